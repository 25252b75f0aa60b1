#pragma once
// The family of products whose files this program edits, and the document file
// extensions of that family.
#include <string>
#include <string_view>
#include <vector>

// Name of the running product ("Vistrel" until the globals manager sets it).
std::wstring GetRunningProductName();
void SetRunningProductName(std::wstring name);

// True when the running product edits files that fileProduct (the product name of a case
// file header) wrote; false for an unknown running product, or an empty or unknown name.
// Names compare without regard to case, surrounding blanks and NUL padding.
bool IsProductFamilyApp(std::wstring_view fileProduct);
bool IsProductFamilyApp(std::wstring_view runningProduct, std::wstring_view fileProduct);

// Extensions (with their dots, lower case) of the family's document files, in a fixed
// order; the same list serves as LegacyDiagramExtensions.
const std::vector<std::wstring>& DocumentExtensions();
inline const std::vector<std::wstring>& LegacyDiagramExtensions() { return DocumentExtensions(); }
