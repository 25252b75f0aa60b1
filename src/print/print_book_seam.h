#pragma once
// The one call through which a print job has the case workbook build its print book.
#include <functional>

#include "core/k_result.h"

class kWrkBk;
struct kPrintBookRequest;

// Fills request.book from the workbook; failure says why.
kResult RequestPrintBook(kWrkBk& workbook, kPrintBookRequest& request);

// Tests put their own builder in place; an empty function restores the workbook's.
// Returns the previous builder.
using PrintBookBuilder = std::function<kResult(kWrkBk&, kPrintBookRequest&)>;
PrintBookBuilder SetPrintBookBuilder(PrintBookBuilder builder);
