#pragma once
// A page of a formset form filled from implicit case XML, for the print book's forms
// that host the content of another form.
#include <memory>
#include <string>

#include "shapes/world_rect.h"

class CDossekDoc;
class kDrawing;

// A copy of the master's form formName filled from xmlText (its root element holds the
// form's data as the case XML has it); extent receives the master form's bounds. Null
// when the master, the form or the XML is missing (logged, no message). The caller
// owns the page.
std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(CDossekDoc& doc, CDossekDoc* master,
                                                       const std::wstring& formName, const std::wstring& xmlText,
                                                       WorldRect& extent);
