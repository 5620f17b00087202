# Shared build rules of the Velmora targets.

function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# The layers: a library sees its own folder and the folders of the layers
# below it, nothing else. Its include root in the build tree holds one link
# per visible folder, so includes keep their repository-root form
# ("services/llm/LlmClient.h") while an upward include does not compile.
function(velmora_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(GLOB stale LIST_DIRECTORIES true ${root}/*)
  foreach(link IN LISTS stale)
    get_filename_component(folder ${link} NAME)
    if(NOT folder IN_LIST ARGN)
      file(REMOVE ${link})
    endif()
  endforeach()
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# A core library made of every source below its folder, so that adding a file
# or a folder needs no edit here; `main.cpp` belongs to the executable.
#   velmora_add_library(<name> LAYERS <folders below> LIBS <linked targets>)
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "LAYERS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  # moc re-scans only the files it saw last time: when the glob finds a new
  # or lost file, or moc's options change (the word after the list), make it
  # scan the library again.
  string(SHA1 source_list_hash "${sources};metatypes")
  if(NOT source_list_hash STREQUAL "${VELMORA_SOURCE_LIST_${name}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    set(VELMORA_SOURCE_LIST_${name} "${source_list_hash}" CACHE INTERNAL "")
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  velmora_include_root(${name} ${folder} ${ARG_LAYERS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  # The QML module's type description reads the classes of the layers below
  # (its foreign singletons, the base of QmlRichText) from these.
  qt_extract_metatypes(${name})
  velmora_warnings(${name})
endfunction()

# The QML module "Velmora" on the app library: every .qml file under qml/
# (path kept below the module root, so qml/Main.qml is
# qrc:/qt/qml/Velmora/Main.qml) and every file under resources/ (kept as it
# lies, e.g. :/qt/qml/Velmora/resources/fonts/Onest-Regular.ttf). The static
# plugin `plugin_target` is what the executable and the Quick tests link;
# they import it with Q_IMPORT_QML_PLUGIN(VelmoraPlugin).
function(velmora_add_qml_module target plugin_target)
  set(root ${CMAKE_SOURCE_DIR})
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE ${root} ${root}/qml/*.qml)
  foreach(file IN LISTS qml_files)
    string(REGEX REPLACE "^qml/" "" alias ${file})
    set_source_files_properties(${root}/${file} PROPERTIES QT_RESOURCE_ALIAS ${alias})
    file(STRINGS ${root}/${file} head LIMIT_COUNT 5)
    if(head MATCHES "pragma Singleton")
      set_source_files_properties(${root}/${file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
  endforeach()
  list(TRANSFORM qml_files PREPEND ${root}/)
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS RELATIVE ${root} ${root}/resources/*)
  list(FILTER resource_files EXCLUDE REGEX "(LICENSE|README|\\.md$)")
  foreach(file IN LISTS resource_files)
    set_source_files_properties(${root}/${file} PROPERTIES QT_RESOURCE_ALIAS ${file})
  endforeach()
  list(TRANSFORM resource_files PREPEND ${root}/)
  qt_add_qml_module(${target}
    URI Velmora
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    PLUGIN_TARGET ${plugin_target}
    # Its C++ types use QtQuick's (QQuickTextDocument): named so that qmllint
    # and qmlcachegen find them.
    DEPENDENCIES QtQuick
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Velmora
    QML_FILES ${qml_files}
    RESOURCES ${resource_files})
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
