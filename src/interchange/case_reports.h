#pragma once
// The validation report of a case: its formset master's required forms, metadata and
// image output forms, custom settings and case-name format, then its forms' property
// issues, written as an HTML report and shown.
#include "interchange/html_report.h"

class CDossekDoc;

// Writes and shows the report of the case; master is its formset master (null: none,
// its checks are skipped). False when the document is no case or no file was written.
bool ValidateDossekReport(CDossekDoc& doc, CDossekDoc* master, const kReportEnvironment& env);
