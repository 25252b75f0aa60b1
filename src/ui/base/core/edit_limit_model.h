#pragma once
// How much of an insertion fits an edit field under a character limit.
#include <cstddef>

namespace ui {

// How much of an insertion of `inserted` characters fits a field of `current`
// characters under `limit` (0 for no limit): the text already there is never cut.
size_t EditInsertFits(size_t current, size_t selected, size_t inserted, size_t limit);

} // namespace ui
