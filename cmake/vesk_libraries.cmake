# How a folder of src/ declares its libraries. Every library names the libraries it uses
# directly; the layer check (cmake/check_layers.cmake, test "layers") reads the graph these
# functions record and fails on a cycle or on an include of a library not depended on.

# vesk_layer(<library> DEPS <libraries> FILES <absolute paths>): records a library's place in
# the graph.
function(vesk_layer lib)
  cmake_parse_arguments(A "" "" "DEPS;FILES" ${ARGN})
  set(files "")
  foreach(f IN LISTS A_FILES)
    if(f MATCHES "\\.(cpp|h)$")
      file(RELATIVE_PATH rel ${VESK_SRC_DIR} ${f})
      list(APPEND files ${rel})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VESK_LAYER_LIBS ${lib})
  set_property(GLOBAL APPEND PROPERTY VESK_LAYER_${lib}_DEPS ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY VESK_LAYER_${lib}_FILES ${files})
endfunction()

# vesk_library(<library> [UI] [DEPS <vesk libraries>] [LIBS <other link items>] FILES <files>):
# a static library of the given files, which links exactly the libraries it declares (and what
# they link). UI libraries link Qt's widget modules. Every library reads headers by their path
# from src/ ("board/board.h"); which of them it may include is the layer check's business.
function(vesk_library lib)
  cmake_parse_arguments(A "UI" "" "DEPS;LIBS;FILES" ${ARGN})
  add_library(${lib} STATIC ${A_FILES})
  target_include_directories(${lib} PUBLIC ${VESK_SRC_DIR})
  target_link_libraries(${lib} PUBLIC ${A_DEPS} ${A_LIBS})
  if(A_UI)
    target_link_libraries(${lib} PUBLIC Qt6::Gui Qt6::Widgets Qt6::Svg)
    set_property(GLOBAL APPEND PROPERTY VESK_UI_LIBS ${lib})
  else()
    set_property(GLOBAL APPEND PROPERTY VESK_CORE_LIBS ${lib})
  endif()
  vesk_layer(${lib} DEPS ${A_DEPS} FILES ${A_FILES})
  if(VESK_UNITY)
    vesk_unity_batches(${lib} ${VESK_UNITY_BATCH_SIZE} BASES ${VESK_SRC_DIR})
    # A type of an anonymous namespace used by a class of the same file is fine in its own
    # file; GCC warns about it only once that file is included into a batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${lib} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# vesk_subsystem(DEPS <core libraries> [LIBS <link items>] [UI_DEPS <libraries>] [UI_LIBS <items>]
#                [EXCLUDE <files>]): the folder's core library vesk_<folder> (its *.cpp and those
# of its subfolders but ui/ and main/) and, when it has views, vesk_<folder>_ui (ui/ and */ui/).
# The views sit on their folder's core library and on what UI_DEPS names (the shared look,
# vesk_ui_kit, and what they may touch of the window, vesk_shell, only where they use them).
function(vesk_subsystem)
  cmake_parse_arguments(A "" "" "DEPS;LIBS;UI_DEPS;UI_LIBS;EXCLUDE" ${ARGN})
  get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB core CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${dir}/*/*.cpp ${dir}/*/*.h)
  file(RELATIVE_PATH relDir ${VESK_SRC_DIR} ${dir})
  # Relative to src/: the checkout path itself may contain a "main" or "ui" folder.
  list(FILTER nested EXCLUDE REGEX "/src/${relDir}/(.*/)?(ui|main)/")
  list(APPEND core ${nested})
  foreach(excluded IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM core ${dir}/${excluded})
  endforeach()
  set(own "")
  if(core)
    set(own vesk_${name})
    vesk_library(vesk_${name} DEPS ${A_DEPS} LIBS ${A_LIBS} FILES ${core})
  endif()
  file(GLOB_RECURSE views CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h ${dir}/*/ui/*.cpp ${dir}/*/ui/*.h)
  if(views)
    vesk_library(vesk_${name}_ui UI DEPS ${own} ${A_UI_DEPS}
      LIBS ${A_UI_LIBS} FILES ${views})
  endif()
endfunction()
