#pragma once
// The validation report of a formset master: the saved formset's required and metadata
// forms, then one table row per form item with what the designer has to mend.
#include "interchange/html_report.h"

class CDossekDoc;

// Writes and shows the report; false when nothing was written (another kind, unsaved
// changes: string 5033, a copy that cannot be loaded, no report file).
bool ValidateFormsetReport(CDossekDoc& doc, const kReportEnvironment& env);
