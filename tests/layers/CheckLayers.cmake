# Builds the two layer probes of tests/CMakeLists.txt: the downward include
# must compile, the upward one must fail for want of the header. Then reads
# the includes of every folder of the libraries below: inside one library
# the build cannot tell its folders apart, so their order is checked here.
cmake_minimum_required(VERSION 3.20)

function(build_probe name result output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_${name}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

build_probe(Downward code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "A downward include did not compile:\n${out}")
endif()

build_probe(Upward code out)
if(code EQUAL 0)
  message(FATAL_ERROR "An upward include compiled: the services library sees the research folder")
endif()
if(NOT out MATCHES "research/records/Hypothesis\\.h: No such file")
  message(FATAL_ERROR "The upward probe failed for another reason:\n${out}")
endif()
message(STATUS "Upward include rejected as expected")

# Each folder of these libraries and the folders of the same library it may
# include besides itself, lowest first.
set(folder_layers
  "script/numbers:"
  "script/frontend:script/numbers"
  "script/interpreter:script/numbers,script/frontend"
  "script/library:script/numbers,script/frontend,script/interpreter"
  "script/evaluation:script/numbers,script/frontend,script/interpreter"
  "script/runtime:script/numbers,script/frontend,script/interpreter,script/library,script/evaluation"
  "research/records:"
  "research/agents:research/records"
  "research/supervisor:research/records,research/agents"
  "text/math:"
  "text/files:"
  "text/rich:text/math")

set(failures "")
set(known "")
foreach(entry ${folder_layers})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(APPEND known ${folder})
  list(LENGTH parts count)
  set(allowed ${folder})
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below "${below}")
    list(APPEND allowed ${below})
  endif()
  string(REGEX MATCH "^[a-z]+" library "${folder}")
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(path ${files})
    file(STRINGS ${path} includes REGEX "^#include \"${library}/[a-z]+/")
    foreach(line ${includes})
      string(REGEX MATCH "\"${library}/[a-z]+/" reached "${line}")
      string(REGEX REPLACE "^\"|/$" "" reached "${reached}")
      if(NOT reached IN_LIST allowed)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
        string(APPEND failures "\n  ${shown} includes ${reached}, a folder above ${folder}")
      endif()
    endforeach()
  endforeach()
endforeach()

# A new folder of these libraries gets its place in the table.
foreach(library script research text)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${library}/*)
  foreach(folder ${folders})
    if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder IN_LIST known)
      string(APPEND failures "\n  ${folder} has no place in the folder layers")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Folders reach above their layer:${failures}")
endif()
message(STATUS "Every folder includes only its own layer and those below")
