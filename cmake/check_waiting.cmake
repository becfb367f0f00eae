# Checks that nothing in the sources waits in a nested event loop:
#   cmake -DSOURCE_DIR=<src> -P check_waiting.cmake
# A modal run (runModal, a dialog's or menu's exec(), the static QFileDialog/QMessageBox/
# QInputDialog getters) or a QEventLoop inside a handler returns to a widget or a pointer grab
# that may be gone, which is how a click on the canvas used to kill the application. Questions
# go through Prompts, dialogs open with open(), menus pop up with Floating::popup.
#
# The few places that must wait are listed below with the number of lines that do and why; a
# new one, or one more line in a listed file, fails the check.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> -P check_waiting.cmake")
endif()

# What waits: a regular expression per kind.
set(kinds runModal eventLoop exec staticDialog)
set(pattern_runModal "runModal")
set(pattern_eventLoop "QEventLoop[ \t]+[A-Za-z_]|QEventLoop[ \t]*\\*|QEventLoop::exec")
set(pattern_exec "(^|[^A-Za-z0-9_])exec[ \t]*\\(")
set(pattern_staticDialog "QFileDialog::get|QMessageBox::(information|warning|critical|question|about)|QInputDialog::get|QColorDialog::getColor|QFontDialog::getFont")

# file|kind|lines|why
set(allowed
  # The application's own event loop, and the one that shows why a second instance stops.
  "app/main/main.cpp|exec|2|the application's event loop"
  # The web engine asks for a page dialog's answer (alert, confirm, prompt) and for chosen
  # files before its call returns; it calls from its own messages, never from a click of ours.
  "web/ui/web_view_host.cpp|eventLoop|1|the engine's page dialogs answer before returning"
  "web/ui/web_view_host.cpp|exec|1|the engine's page dialogs answer before returning"
  "web/ui/web_view_host.cpp|staticDialog|3|the engine's file chooser answers before returning"
  # The drawing layer flushes its pending save to the page when the window closes (user input
  # excluded, at most a second).
  "ink/ui/board_surface.cpp|eventLoop|2|flushing the drawing's save"
  "ink/ui/board_surface.cpp|exec|2|flushing the drawing's save"
)

foreach(entry IN LISTS allowed)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 kind)
  list(GET parts 2 lines)
  set(ALLOW_${file}_${kind} ${lines})
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(SORT sources)
set(problems "")
set(files 0)
foreach(file IN LISTS sources)
  math(EXPR files "${files} + 1")
  file(STRINGS ${SOURCE_DIR}/${file} text)
  foreach(kind IN LISTS kinds)
    set(found 0)
    set(where "")
    set(number 0)
    foreach(line IN LISTS text)
      math(EXPR number "${number} + 1")
      # Comments may name what is not done.
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "${pattern_${kind}}")
        math(EXPR found "${found} + 1")
        string(APPEND where " ${number}")
      endif()
    endforeach()
    set(allowed_lines 0)
    if(DEFINED ALLOW_${file}_${kind})
      set(allowed_lines ${ALLOW_${file}_${kind}})
    endif()
    if(NOT found EQUAL allowed_lines)
      string(APPEND problems "  ${file}: ${found} line(s) of kind ${kind} (allowed ${allowed_lines}), at line(s)${where}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Nested event loops outside the list in cmake/check_waiting.cmake (ask through Prompts, "
                      "open dialogs with open(), pop menus up with Floating::popup; a listed place that no longer "
                      "waits is taken off the list):\n${problems}")
endif()
message(STATUS "${files} files, no nested event loop outside the listed places")
