// The test main of view tests: with a QApplication.
#define VESK_TEST_GUI 1
#include "support/test_main.cpp"
