/*
 * Wraps two path macros in functions, keeping their values out of the header.
 */
#include "tests/support/test_paths.h"

const char* VistrelTestDataDir() { return VISTREL_TEST_PATHS_DATA; }
const char* VistrelBinaryDir() { return VISTREL_TEST_PATHS_BINARY; }
