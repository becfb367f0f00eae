# Checks that every reading of the wall clock goes through Clock:
#   cmake -DSOURCE_DIR=<src> -P check_clock.cmake
# An owner that stamps or compares times is handed a Clock (tests hand it one they move by hand);
# a direct read of the time of day elsewhere escapes that, so it fails here. Measuring how long
# something takes is no reading of the time of day: steady clocks (std::chrono::steady_clock,
# QElapsedTimer, QDeadlineTimer, CLOCK_MONOTONIC, CLOCK_BOOTTIME) stay allowed.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> -P check_clock.cmake")
endif()

# What reads the wall clock.
set(pattern "QDateTime::current|QDate::currentDate|QTime::currentTime|system_clock::now|utc_clock::now|file_clock::now|gettimeofday|CLOCK_REALTIME|(^|[^A-Za-z0-9_.>])time[ \t]*\\([ \t]*(nullptr|NULL|0|&)")

# Clock itself is the one place that may.
set(allowed common/clock.h common/clock.cpp)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(SORT sources)
set(problems "")
set(files 0)
foreach(file IN LISTS sources)
  math(EXPR files "${files} + 1")
  if(file IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} text)
  set(number 0)
  foreach(line IN LISTS text)
    math(EXPR number "${number} + 1")
    # Comments may name what is not done.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${pattern}")
      string(STRIP "${line}" shown)
      string(APPEND problems "  ${file}:${number}: ${shown}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Wall-clock reads outside Clock (common/clock.h; read the time through the Clock the owner is "
                      "handed, or Clock::system()):\n${problems}")
endif()
message(STATUS "${files} files, no wall-clock read outside Clock")
