# Checks that views take their look from the look kit (src/ui_kit: palette roles, painted panels,
# shared styles) rather than from a style sheet of their own:
#   cmake -DSOURCE_DIR=<src> -P check_style_sheets.cmake
# A style sheet on a widget gives it and every widget below it a style sheet style of its own:
# each is polished, sized and drawn through the sheet's rules, which makes every card on the
# board slower to make and to lay out. The look kit's helpers give the same looks without one.
#
# A view that needs a look only a style sheet gives takes it from a named style of the look kit
# (ui_kit/styles.h); a style sheet set anywhere outside src/ui_kit fails the check and names its line.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> -P check_style_sheets.cmake")
endif()

set(pattern "setStyleSheet[ \t]*\\(")

# file|lines: none. A view that must keep a style sheet of its own for a while would be listed
# here with the number of lines that set one.
set(allowed)

foreach(entry IN LISTS allowed)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 lines)
  set(ALLOW_${file} ${lines})
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(SORT sources)
set(problems "")
set(files 0)
foreach(file IN LISTS sources)
  math(EXPR files "${files} + 1")
  # The look kit itself may use a style sheet where it has no other way.
  if(file MATCHES "^ui_kit/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} text)
  set(found 0)
  set(where "")
  set(number 0)
  foreach(line IN LISTS text)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${pattern}")
      math(EXPR found "${found} + 1")
      string(APPEND where "  ${file}:${number}\n")
    endif()
  endforeach()
  set(allowed_lines 0)
  if(DEFINED ALLOW_${file})
    set(allowed_lines ${ALLOW_${file}})
  endif()
  if(NOT found EQUAL allowed_lines)
    string(APPEND problems "${file}: ${found} line(s) set a style sheet (allowed ${allowed_lines}):\n${where}")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Style sheets outside the look kit and the list in cmake/check_style_sheets.cmake (give the "
                      "widget its look with ui_kit/look.h, a palette role or a painted widget of the look kit; a "
                      "listed file that sets fewer is taken down to its count):\n${problems}")
endif()
message(STATUS "${files} files, no style sheet outside the look kit and the listed views")
