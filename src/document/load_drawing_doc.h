#pragma once
// Loading a case file into a new case document outside the document template (batch
// actions).
#include <memory>
#include <string>

class CDossekDoc;

// Creates an empty case document and loads the file at path into it. On failure logs
// "Error loading <path>" and the load error at ERR, shows the error in a message box
// when showMessage is set, and returns null (the error text in *errorText when given).
// The caller owns the returned document.
std::unique_ptr<CDossekDoc> LoadDrawingDocFromFile(const std::wstring& path, bool showMessage,
                                                   std::wstring* errorText = nullptr);
