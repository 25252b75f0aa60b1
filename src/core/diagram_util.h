#pragma once
// Diagram helpers of the core (namespace DiagramUtil); the document-level ones live
// with the documents.
#include <string>

namespace DiagramUtil {

// "Form" for scene type 1, "Person" 2, "Incident" 3, "Circuit" 4, "Vehicle" 5, else
// "Unspecified".
std::wstring GetSymbolKindName(int sceneType);

} // namespace DiagramUtil
