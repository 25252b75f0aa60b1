#pragma once
// Output pages of a form whose rows grow: the rows place themselves page by page on
// new host scenes appended to the workbook (headers and footers on every page,
// flowing rows, texts carried over).
#include <vector>

class kDrawing;
class kWrkBk;
class SDC;

namespace FormPaging {
// Pages made for the form, in order. The form is the output copy: placements, grown
// texts and carried-over rests are written into it.
std::vector<kDrawing*> PrepareRowOutputPages(kWrkBk& workbook, kDrawing& form, SDC& dc);
} // namespace FormPaging
