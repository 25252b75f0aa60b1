#pragma once
// The one place each batch action reaches the case XML interchange; each call says
// whether its file was written, so a script sees the action's own failure and code.
#include <string>

#include "core/k_result.h"

class CDossekDoc;

namespace BatchInterchange {
// The XmlContent text of the case (sections chosen by [SaveAsXml]).
kResult StoreToXml(CDossekDoc& doc, std::wstring& xml);
// Writes the implicit XML of the case to path; attachmentFilter is empty, "formOnly",
// "imagesOnly" or "customImagesOnly". False (errorText set) unless the file was written.
bool DossekStoreToImplicitXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& attachmentFilter,
                              std::wstring& errorText);
// Inspects case XML and finds the installed formset it needs: 0 or 4 convertible, 1
// convertible with another formset version, 2 a diagram workbook, else not importable.
int EvaluateDossekXml(const std::wstring& xmlPath, std::wstring& formsetPath, bool& mobile, std::wstring& transformPath,
                      std::wstring& message);
// Creates a case at outPath from the formset and reads the implicit XML into it.
bool DossekLoadFromImplicitXml(const std::wstring& xmlPath, const std::wstring& outPath,
                               const std::wstring& formsetPath, std::wstring& errorText, bool mobile);
// Converts an open case to the formset through XML and writes the case at outPath.
bool Exec_ConvertDossek(CDossekDoc& doc, const std::wstring& outPath, const std::wstring& formsetPath,
                        const std::wstring& xsdLinkPath, std::wstring& errorText);
// Converts case XML into a case at outPath.
bool Exec_ConvertDossekFromXml(const std::wstring& xmlPath, const std::wstring& outPath,
                               const std::wstring& formsetPath, const std::wstring& xsdLinkPath,
                               std::wstring& errorText);
// Takes the export XML out of a mobile archive and creates the case at outPath.
bool ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& outPath,
                                   std::wstring& errorText);
} // namespace BatchInterchange
