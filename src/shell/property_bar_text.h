#pragma once
// The property bar's definition with the user's language texts put in, and small text
// helpers of the string table.
#include <cstdint>
#include <functional>
#include <string>

class XmlCursor;

// Texts by (section, key); empty when there is none.
using LocalizedTextLookup = std::function<std::wstring(const std::wstring& section, const std::wstring& key)>;

// After the id of each entry inserts textp, texti and tip (class and control entries)
// or descrip (actions), each only when its text is not empty, so that readers taking
// the first child of a name find the localized text.
void LocalizePropertyBarDefinition(XmlCursor& doc, const LocalizedTextLookup& lookup);

// The string-table entry with "%1" replaced by the number.
void FormatString1Int(std::wstring& out, uint32_t stringId, int32_t number);
