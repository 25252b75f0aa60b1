#pragma once
// Items of repeating rows end their names with the row number in brackets ("Name[2]").
#include <string>

namespace RowStep {

// The name of the same item `step` rows further down (negative: up): the number between the
// last "[" and the first "]" after it replaced by number + step. False when the name has no
// such brackets.
bool NeighbourName(const std::wstring& name, int step, std::wstring& out);

} // namespace RowStep
