# Shared build rules of the Velmora targets.

function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# A core library made of every source below its folder, so that adding a file
# needs no edit here. `main.cpp` belongs to the executable, never to a library.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  # moc re-scans only the files it saw last time: when the glob finds a new
  # or lost file, make it scan the library again.
  string(SHA1 source_list_hash "${sources}")
  if(NOT source_list_hash STREQUAL "${VELMORA_SOURCE_LIST_${name}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    set(VELMORA_SOURCE_LIST_${name} "${source_list_hash}" CACHE INTERNAL "")
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  velmora_warnings(${name})
endfunction()

# The QML module: every .qml file under qml/ (path kept below the module root,
# so qml/Main.qml is qrc:/qt/qml/Velmora/Main.qml) and every file under
# resources/ (kept as it lies, e.g.
# :/qt/qml/Velmora/resources/fonts/Onest-Regular.ttf).
function(velmora_add_qml_module target)
  set(root ${CMAKE_SOURCE_DIR})
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE ${root} ${root}/qml/*.qml)
  foreach(file IN LISTS qml_files)
    string(REGEX REPLACE "^qml/" "" alias ${file})
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${alias})
    file(STRINGS ${root}/${file} head LIMIT_COUNT 5)
    if(head MATCHES "pragma Singleton")
      set_source_files_properties(${file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
  endforeach()
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS RELATIVE ${root}
    ${root}/resources/*)
  list(FILTER resource_files EXCLUDE REGEX "(LICENSE|README|\\.md$)")
  qt_add_qml_module(${target}
    URI Velmora
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml_files}
    RESOURCES ${resource_files})
endfunction()

# One test executable per tst_*.cpp file; it links every core library and the
# test support.
function(velmora_add_tests dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  # tst_<name>_<part>.cpp beside tst_<name>.cpp is a part of that test, not a
  # test of its own.
  set(mains "")
  foreach(source IN LISTS tests)
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(folder ${source} DIRECTORY)
    set(is_part FALSE)
    foreach(other IN LISTS tests)
      get_filename_component(other_name ${other} NAME_WE)
      get_filename_component(other_folder ${other} DIRECTORY)
      if(other_folder STREQUAL folder AND name MATCHES "^${other_name}_")
        set(is_part TRUE)
      endif()
    endforeach()
    if(NOT is_part)
      list(APPEND mains ${source})
    endif()
  endforeach()
  foreach(source IN LISTS mains)
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB extra CONFIGURE_DEPENDS ${folder}/${name}_*.cpp ${folder}/${name}_*.h)
    add_executable(${name} ${source} ${extra})
    target_link_libraries(${name} PRIVATE velmora_testsupport velmora_app Qt6::Test)
    target_compile_definitions(${name} PRIVATE
      VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
      VELMORA_TEST_DIR="${folder}")
    velmora_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;no_proxy=*;NO_PROXY=*;http_proxy=;https_proxy=;QT_LOGGING_RULES=qt.qpa.*=false"
      TIMEOUT 300)
  endforeach()
endfunction()

# Files of a top-level folder as resources of a library, at ":/<folder>/...",
# so that the app and the tests that link the library read the same files.
function(velmora_add_folder_resources target folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/${folder}/*)
  list(FILTER files EXCLUDE REGEX "(LICENSE|README|\\.md$)")
  list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/)
  qt_add_resources(${target} ${target}_${folder} PREFIX / BASE ${CMAKE_SOURCE_DIR} FILES ${files})
endfunction()
