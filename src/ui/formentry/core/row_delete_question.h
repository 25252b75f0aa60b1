#pragma once
// The question asked before a row is deleted together with the diagrams its views show.
#include <string>
#include <vector>

namespace RowDeleteQuestion {

// The question text (from the resource library) followed by the row's name and every
// diagram that goes with it, one a line.
std::wstring Text(const std::wstring& question, const std::wstring& rowName, const std::vector<std::wstring>& diagrams);

} // namespace RowDeleteQuestion
