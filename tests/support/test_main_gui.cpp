// The test main of view tests: with a QApplication. Defined here rather than on the library, so
// that the library's precompiled header, which every view test reuses, is built with the same
// definitions as the tests themselves.
#define VESK_TEST_GUI 1
#include "support/test_main.cpp"
