#pragma once
// The formset localisation XML of a formset master: its translatable properties, and
// per scene its labels and the localisable properties of its form items.
#include <functional>
#include <optional>
#include <string>

class CDossekDoc;

// The XML text (UTF-8 declaration line ended by CR LF, then the document).
std::wstring WriteLocalizationXml(CDossekDoc& doc);

// Create Localization XML: written to the file the user picks (askPath gets the
// proposed name; nothing: cancelled); the outcome shown through show (5078 or 5079).
void OnCreateLocalizationXml(CDossekDoc& doc, const std::wstring& localizationFileName,
                             const std::function<std::optional<std::wstring>(const std::wstring&)>& askPath,
                             const std::function<void(const std::wstring&)>& show);
