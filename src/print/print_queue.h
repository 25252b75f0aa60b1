#pragma once
// Printing a case on a printing-system queue without a window: the case's pages are
// written as a PDF to a working file, which the queue takes as one job; the working
// file is removed on every path.
#include <string>

#include "core/k_result.h"

class CDossekDoc;

// Prints the case's pages on the named queue ("name" or "name/instance"); an empty name
// is the printing system's default queue. jobId (optional) receives the job's number.
// Failure carries one text: no such printer, no pages, or what the server answered.
kResult PrintCaseToQueue(CDossekDoc& document, const std::wstring& queue, int* jobId = nullptr);
