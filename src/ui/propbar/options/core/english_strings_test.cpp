// Every test of this program starts with the English string table loaded, as the
// program does.
#include "tests/support/string_table.h"

namespace {
const bool g_optionsCoreEnglishStrings = test_strings::EnglishForEveryTest();
} // namespace
