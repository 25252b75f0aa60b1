#pragma once
// Output pages of a form whose rows grow: the rows place themselves page by page on
// new host scenes appended to the workbook (headers and footers on every page,
// flowing rows, texts carried over).
#include <vector>

class kDrawing;
class kParentResources;
class kWrkBk;
class SDC;

namespace FormPaging {
// Pages made for the form, in order. The form is the output copy: it is prepared for
// output first (collapsed rows expanded, empty occurrences removed, hidden rows
// collapsed, rows linked); placements, grown texts and carried-over rests are
// written into it.
std::vector<kDrawing*> PrepareRowOutputPages(kWrkBk& workbook, kDrawing& form, SDC& dc,
                                             const kParentResources* context = nullptr);

// Output preparation of a form's rows, in the order paging runs them.
// Expands every row a collapse remembered the height of.
void ExpandAllRows(kDrawing& form);
// Removes empty later occurrences (with the empty occurrences around them) and empty
// rows flagged RowSupPrint.
void RemoveEmptyRows(kDrawing& form);
// Collapses, without remembering their height, rows of FormRowType 20, rows hidden
// in print and empty rows flagged RowSupPrint.
void CollapseSuppressedRows(kDrawing& form);
} // namespace FormPaging
