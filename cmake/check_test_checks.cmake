# Checks that no gtest test uses Qt Test's checks:
#   cmake -DTESTS_DIR=<tests> -P check_test_checks.cmake
# QVERIFY, QCOMPARE, QTRY_* and the like report to Qt Test and then `return` from the function
# they sit in. Inside a gtest test that return ends the body quietly and gtest reports the test
# as passed, so the check can never fail. gtest tests wait with
#   ASSERT_TRUE(test::waitFor([&] { return ...; }, ms)) << "what did not happen";
# (tests/support/wait.h) and compare with EXPECT_EQ / ASSERT_EQ.
#
# A file that is a Qt Test program (QTEST_MAIN and its kin) may use them; every other source
# under the tests folder may not. Each use found is named by file and line.
cmake_minimum_required(VERSION 3.25)
if(NOT TESTS_DIR)
  message(FATAL_ERROR "usage: cmake -DTESTS_DIR=<dir> -P check_test_checks.cmake")
endif()

set(pattern "(^|[^A-Za-z0-9_])(QTRY_[A-Z_]+|QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z_]*|QFAIL|QSKIP|QEXPECT_FAIL)[ \t]*\\(")
set(qtTestProgram "QTEST_(MAIN|GUILESS_MAIN|APPLESS_MAIN|WIDGETLESS_MAIN)")

file(GLOB_RECURSE sources RELATIVE ${TESTS_DIR} ${TESTS_DIR}/*.cpp ${TESTS_DIR}/*.h)
list(FILTER sources EXCLUDE REGEX "(^|/)node_modules/")
list(SORT sources)
set(problems "")
set(files 0)
foreach(file IN LISTS sources)
  math(EXPR files "${files} + 1")
  file(READ ${TESTS_DIR}/${file} whole)
  if(whole MATCHES "${qtTestProgram}")
    continue()
  endif()
  # One list entry per line, empty lines kept so that the count gives the line number; what
  # would split or join entries (semicolons, brackets, backslashes) is taken out first.
  string(REPLACE ";" "," whole "${whole}")
  string(REPLACE "\\" "/" whole "${whole}")
  string(REPLACE "[" "<" whole "${whole}")
  string(REPLACE "]" ">" whole "${whole}")
  string(REPLACE "\n" ";" lines "${whole}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments may name what is not done.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${pattern}")
      string(APPEND problems "  tests/${file}:${number}: ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Qt Test checks in gtest tests end the test quietly and can never fail it; use gtest "
                      "checks (ASSERT_TRUE(test::waitFor(...)) << \"...\", EXPECT_EQ, ...):\n${problems}")
endif()
message(STATUS "${files} test sources, no Qt Test check in a gtest test")
