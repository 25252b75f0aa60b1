#pragma once
// A page of a formset form filled from implicit case XML, for the print book's forms
// that host the content of another form.
#include <memory>
#include <string>

#include "shapes/world_rect.h"

class CDossekDoc;
class kDrawing;
class kWrkBk;

// A copy of the master's form formName filled from xmlText (its root element holds the
// form's data as the case XML has it); extent receives the master form's bounds. Null
// when the master, the form or the XML is missing (logged, no message). The caller
// owns the page.
// Refreshes the case's photo form (the master's property 18 names it) from the case's
// images: the first form of book whose Name in Formset is that name, ignoring case,
// gets its "ImageBody" row's marked rows deleted and its items loaded from the images'
// XML against the master's form, then recalculates. Its name; empty when the case
// has no such form or the master none.
std::wstring UpdateCasePhotoForm(CDossekDoc& doc, CDossekDoc* master, kWrkBk& book);

std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(CDossekDoc& doc, CDossekDoc* master,
                                                       const std::wstring& formName, const std::wstring& xmlText,
                                                       WorldRect& extent);
