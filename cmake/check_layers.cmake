# Checks the library graph that src/CMakeLists.txt declares against the sources:
#   cmake -DGRAPH=<layers.cmake written at configure time> -DSOURCE_DIR=<src> -P check_layers.cmake
# Fails when
#   - the declared DEPS form a cycle;
#   - a library's file includes a header of a library it does not depend on (directly or
#     through its dependencies);
#   - a library declares a dependency none of its files includes a header of;
#   - a file includes a project header with angle brackets (<board/board.h>) or through a path
#     that climbs out of its folder ("../board.h"): such includes would slip past the rules above.
# A quoted include is looked up as the compiler does: beside the including file first, then in
# the source folder.
cmake_minimum_required(VERSION 3.25)
if(NOT GRAPH OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DGRAPH=<file> -DSOURCE_DIR=<dir> -P check_layers.cmake")
endif()
include(${GRAPH})  # sets VESK_LAYER_LIBS, VESK_LAYER_<lib>_DEPS, VESK_LAYER_<lib>_FILES

foreach(lib IN LISTS VESK_LAYER_LIBS)
  foreach(file IN LISTS VESK_LAYER_${lib}_FILES)
    if(DEFINED OWNER_${file})
      message(FATAL_ERROR "${file} belongs to both ${OWNER_${file}} and ${lib}")
    endif()
    set(OWNER_${file} ${lib})
  endforeach()
endforeach()

# Everything a library may include from: itself and what its DEPS reach. A library that
# reaches itself sits on a cycle.
set(problems "")
foreach(lib IN LISTS VESK_LAYER_LIBS)
  set(reach "")
  set(todo ${VESK_LAYER_${lib}_DEPS})
  while(todo)
    list(POP_FRONT todo next)
    if(next IN_LIST reach)
      continue()
    endif()
    list(APPEND reach ${next})
    list(APPEND todo ${VESK_LAYER_${next}_DEPS})
  endwhile()
  if(lib IN_LIST reach)
    string(APPEND problems "  ${lib} depends on itself through its DEPS (a cycle)\n")
  endif()
  set(REACH_${lib} ${reach})
endforeach()

set(checked 0)
foreach(lib IN LISTS VESK_LAYER_LIBS)
  set(used "")
  foreach(file IN LISTS VESK_LAYER_${lib}_FILES)
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(line MATCHES "include[ \t]*<([^>]+)>")
        # Angle brackets: the compiler finds a project header this way only through the
        # include path, so the header counts as the project's when it exists in the source
        # folder.
        set(header ${CMAKE_MATCH_1})
        if(EXISTS ${SOURCE_DIR}/${header} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${header})
          string(APPEND problems "  ${file} (${lib}) includes the project header ${header} with angle brackets; write #include \"${header}\"\n")
        endif()
        continue()
      endif()
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      set(beside "${dir}/${header}")
      if(dir STREQUAL "")
        set(beside "${header}")
      endif()
      if(EXISTS ${SOURCE_DIR}/${beside})
        cmake_path(NORMAL_PATH beside OUTPUT_VARIABLE resolved)
      else()
        cmake_path(NORMAL_PATH header OUTPUT_VARIABLE resolved)
      endif()
      if(header MATCHES "(^|/)\\.\\.(/|$)")
        if(EXISTS ${SOURCE_DIR}/${resolved} OR resolved MATCHES "^\\.\\./")
          string(APPEND problems "  ${file} (${lib}) includes \"${header}\" through a parent folder; write the path from the source folder\n")
          continue()
        endif()
      endif()
      math(EXPR checked "${checked} + 1")
      if(NOT DEFINED OWNER_${resolved})
        continue()  # generated files and headers outside the libraries
      endif()
      set(owner ${OWNER_${resolved}})
      list(APPEND used ${owner})
      if(NOT owner STREQUAL lib AND NOT owner IN_LIST REACH_${lib})
        string(APPEND problems "  ${file} (${lib}) includes ${resolved} of ${owner}, which ${lib} does not depend on\n")
      endif()
    endforeach()
  endforeach()
  foreach(dep IN LISTS VESK_LAYER_${lib}_DEPS)
    if(NOT dep IN_LIST used)
      string(APPEND problems "  ${lib} declares ${dep} but includes none of its headers\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "The libraries' includes do not follow their declared layers:\n${problems}")
endif()
list(LENGTH VESK_LAYER_LIBS count)
message(STATUS "${count} libraries, ${checked} includes within the declared layers")
