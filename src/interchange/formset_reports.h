#pragma once
// The reports of a formset master: the saved copy they read, and the GUID reports (an
// HTML page for the user and a text file written beside the formset file at each save).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interchange/html_report.h"

class CDossekDoc;
class kDrawing;
class formItem;

// A fresh copy of a formset master loaded from its saved file, with its forms in
// workbook order (the "Formset Tables" form left out).
struct FormsetReportSource {
    std::unique_ptr<CDossekDoc> copy;
    std::vector<kDrawing*> forms;

    // Loads the copy of a formset master (kind 1). With unsavedMessage (a string id), a
    // modified document shows it and gives nothing. The loader shows its own errors.
    static std::unique_ptr<FormsetReportSource> Load(CDossekDoc& doc, uint32_t unsavedMessage);
};

// The form items of every layer of the form, in layer and shape order.
std::vector<formItem*> FormsetReportItems(kDrawing& form);

// "<stem>_GUID_Report.txt" beside the formset file.
std::wstring FormsetGuidTextReportPath(const std::wstring& formsetPath);

// Writes the text GUID report of the saved formset master beside its file; false when
// nothing was written (not a formset master, no copy, the file cannot be opened).
bool WriteFormsetGuidTextReport(CDossekDoc& doc, const kReportEnvironment& env);

// Writes and shows the HTML GUID report of the saved formset master; false when nothing
// was written.
bool CreateFormsetGuidReport(CDossekDoc& doc, const kReportEnvironment& env);
