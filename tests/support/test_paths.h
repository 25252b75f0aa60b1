#pragma once
// Where a test finds its data and the build's outputs. The paths are compiled into one
// small object of the build, so test sources compile alike in every checkout (and share
// the compiler cache); VISTREL_TEST_DATA_DIR and VISTREL_BINARY_DIR expand to these calls.
const char* VistrelTestDataDir();
const char* VistrelBinaryDir();
