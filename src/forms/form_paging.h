#pragma once
// Output pages of a form whose rows grow: the rows place themselves page by page on
// new host scenes appended to the workbook (headers and footers on every page,
// flowing rows, texts carried over).
#include <functional>
#include <memory>
#include <string>
#include <vector>

class kDrawing;
class kParentResources;
class kWrkBk;
class SDC;
class kDocumentServices;
struct WorldRect;

namespace FormPaging {
// Pages made for the form, in order. The form is the output copy: it is prepared for
// output first (collapsed rows expanded, empty occurrences removed, hidden rows
// collapsed, rows linked); placements, grown texts and carried-over rests are
// written into it.
// Each page is the host page named by the form's MergePrtHost (1016) in the formset
// master of job (null: the context's document), laid out in its body area; progress is
// called at the top of every page.
std::vector<kDrawing*> PrepareRowOutputPages(kWrkBk& workbook, kDrawing& form, SDC& dc,
                                             const kParentResources* context = nullptr,
                                             const std::function<void()>& progress = {},
                                             kDocumentServices* job = nullptr);

// A new page for the form's rows: a copy of the formset master's form hostName whose
// "Form Entry" shape named "Body" gives body (the shape is removed); otherwise (logged
// when hostName is set) a blank page "<name in formset>_Print" with the form's
// attributes and its two row layers' styles, body (0, 0, 0, 0).
std::unique_ptr<kDrawing> CreatePrintHostPage(const kParentResources* context, kDrawing& form,
                                              const std::wstring& hostName, WorldRect& body);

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
