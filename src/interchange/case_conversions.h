#pragma once
#include <functional>
// Cases from XML: evaluation of an XML file before an import, imports of case XML and
// mobile archives, imports through XSL transforms.
#include <string>

#include "core/k_result.h"

class CDossekDoc;

// Result codes of EvaluateDossekXml.
namespace XmlEvaluation {
inline constexpr int Ready = 0;
inline constexpr int VersionDiffers = 1;
inline constexpr int DiagramWorkbook = 2;
inline constexpr int FormsetMissing = 3;
inline constexpr int TransformApplies = 4;
inline constexpr int NoMetadata = 5;
} // namespace XmlEvaluation

// Examines an XML file before an import (codes above).
int EvaluateDossekXml(const std::wstring& xmlPath, std::wstring& formsetPath, int& fromMobile,
                      std::wstring& transformPath, std::wstring& message);
// Markup of the element at elementPath (absolute) of the file; empty when absent.
std::wstring GetXmlSubDocument(const std::wstring& path, const std::wstring& elementPath, std::wstring& errorText);

// The case file targetPath from the mobile archive (.vqsm) at mobilePath; 1 or 0 (the
// reason logged and, in the second form, given back in errorText).
int ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& targetPath);
int ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& targetPath,
                                  std::wstring& errorText);
// Imports a case XML file into doc (a new, empty document) and leaves it untitled;
// warnings and failures are shown through the document host.
bool Exec_ConvertXMLFileToDossek(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetPath,
                                 int fromMobile);
// Transforms the XML and imports the result with the installed formset formsetName
// (a file name of the formsets folder, or a full path); 1 or 0 with the reason in errorText.
int ImportXmlWithTransform(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetName,
                           const std::wstring& transformPath, int reserved, std::wstring& errorText);

// Converts doc into the new case file targetPath with the installed formset formsetName
// (a file name of the formsets folder, or a full path), through the transform when
// transformPath is not empty. 1 or 0 with the reason in errorText.
int Exec_ConvertDossek(CDossekDoc& doc, const std::wstring& targetPath, const std::wstring& formsetName,
                       const std::wstring& transformPath, int reserved, std::wstring& errorText);
// Transforms the XML file (a transform is required) and builds the case file targetPath
// from the result with the installed formset formsetName (as above), through
// LoadConvertedCaseXml. 1 or 0 with the reason in errorText.
int Exec_ConvertDossekFromXml(const std::wstring& xmlPath, const std::wstring& targetPath,
                              const std::wstring& formsetName, const std::wstring& transformPath, int reserved,
                              std::wstring& errorText);
// The case file targetPath from the transformed case XML at xmlPath and the formset file
// at formsetPath: of a root "CASE", LatentData, FormGroupList and attachmentList are read
// and every other child is passed over; an error in the forms leaves what was read (its
// text stays in errorText) and the case is still written. A file without that root gives
// a case without forms. 1 when the case file was written, 0 with the reason in errorText
// (the file cannot be parsed, the formset not loaded, the case not saved).
int LoadConvertedCaseXml(const std::wstring& xmlPath, const std::wstring& targetPath, const std::wstring& formsetPath,
                         std::wstring& errorText);
// Transforms diagram workbook XML into case XML (a temporary "out.xml") and imports it
// into doc, a new, empty document, as Exec_ConvertXMLFileToDossek does.
bool Exec_ConvertDiagramWorkbookXml(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetName,
                                    const std::wstring& transformPath, int reserved, std::wstring& message);
// Replaces doc's workbook by that of the drawing document at workbookPath converted to a
// case of formsetName through transformPath; a non-empty title becomes doc's title.
// False (logged, errorText set) when the document does not load or convert.
bool Exec_ImportWorkbook(CDossekDoc& doc, const std::wstring& workbookPath, const std::wstring& formsetName,
                         const std::wstring& transformPath, const std::wstring& title, int reserved,
                         std::wstring& errorText);
// Gives doc, a document without forms, the workbook of a case made from its diagrams:
// pickFormset names the workbook formset and its transform (false keeps its error text);
// doc is converted through them, its legacy diagrams become SVG with its template
// metadata. True without change when doc already holds a form; false (errorText set)
// when the conversion fails.
bool Exec_ConvertDiagramWorkbookToDossek(
    CDossekDoc& doc,
    const std::function<bool(std::wstring& formset, std::wstring& transform, std::wstring& errorText)>& pickFormset,
    std::wstring& errorText);
// Examines the case file at path before it opens and converts it to the installed
// formset when it must be upgraded (convertedPath: the converted temporary case file,
// else empty); readOnly set when the case should open read-only. Shows its messages.
kResult Exec_AnalyzeDossekUpgrade(const std::wstring& path, std::wstring& convertedPath, bool& readOnly);
