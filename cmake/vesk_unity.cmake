# Unity builds: the files of a target are compiled in batches, so the headers a batch shares are
# parsed once. The board's records change often and most of the code reads them: the files that
# include them, directly or through other headers, are batched apart from those that do not, so
# that a change to the records rebuilds only batches that read them.
#
# A batch hides what one of its files forgot to include when a file before it included it: a
# build with unity off (VESK_UNITY=OFF for the libraries, VESK_TEST_UNITY_BUILD=OFF for the
# tests; the sanitizer build uses both) compiles each file alone and catches it.
set(VESK_UNITY_APART_HEADER ${PROJECT_SOURCE_DIR}/src/board/board.h)

# Sets <out> to ON when <file> includes VESK_UNITY_APART_HEADER, directly or through the project
# headers it includes ("..." includes, looked up beside the file, then in each folder of
# <bases>). The answer for each file is kept for the rest of the configure run. The batches follow
# what files include when CMake last ran: a stale answer costs rebuild time only.
function(vesk_unity_reads_apart file bases out)
  get_property(known GLOBAL PROPERTY "vesk_apart:${file}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "vesk_apart:${file}")
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  # Marked before the includes are followed, so that a cycle ends here.
  set_property(GLOBAL PROPERTY "vesk_apart:${file}" OFF)
  set(answer OFF)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    foreach(base ${dir} ${bases})
      if(EXISTS ${base}/${header})
        get_filename_component(path ${base}/${header} ABSOLUTE)
        if(path STREQUAL VESK_UNITY_APART_HEADER)
          set(answer ON)
        else()
          vesk_unity_reads_apart(${path} "${bases}" answer)
        endif()
        break()
      endif()
    endforeach()
    if(answer)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "vesk_apart:${file}" ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# vesk_unity_batches(<target> <batch size> BASES <include folders>): puts the .cpp files of
# <target> in batches of at most <batch size>, those that read VESK_UNITY_APART_HEADER apart from
# the others. Files marked SKIP_UNITY_BUILD_INCLUSION stay out.
function(vesk_unity_batches target size)
  cmake_parse_arguments(A "" "" "BASES" ${ARGN})
  get_target_property(srcs ${target} SOURCES)
  # A batch includes its files in the target's order. A using-directive outside any function
  # holds for the rest of the batch: a file with one ends its batch, so that the names it brings
  # in reach no file that did not ask for them. The project's own namespace (and the tests'
  # helpers, and the standard literals) are left out: every file of a folder uses them alike.
  foreach(kind apart rest)
    set(${kind}_batch 0)
    set(${kind}_count 0)
  endforeach()
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    vesk_unity_reads_apart(${path} "${A_BASES}" reads)
    if(reads)
      set(kind apart)
    else()
      set(kind rest)
    endif()
    set_source_files_properties(${src} TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP ${kind}_${${kind}_batch})
    math(EXPR ${kind}_count "${${kind}_count} + 1")
    file(STRINGS ${path} directives REGEX "^using namespace [A-Za-z_:]+;")
    list(FILTER directives EXCLUDE REGEX "^using namespace (vesk|vesk::test|test|std::[a-z_]*literals);")
    if(directives OR ${kind}_count EQUAL size)
      math(EXPR ${kind}_batch "${${kind}_batch} + 1")
      set(${kind}_count 0)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
