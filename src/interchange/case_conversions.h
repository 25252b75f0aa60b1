#pragma once
// Cases into and out of XML: evaluation of an XML file before an import, imports of case
// XML and mobile archives, conversions through XSL transforms, the upgrade of older
// cases on opening, and workbooks turned into cases.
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

// The case file targetPath from the mobile archive (.vqsm) at mobilePath; 1 or 0.
int ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& targetPath);
int ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& targetPath,
                                  std::wstring& errorText);
// Imports a case XML file into doc (a new, empty document) and leaves it untitled.
bool Exec_ConvertXMLFileToDossek(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetPath,
                                 int fromMobile);
// Transforms the XML and imports the result with the installed formset formsetName.
int ImportXmlWithTransform(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetName,
                           const std::wstring& transformPath, int reserved, std::wstring& errorText);

// Converts doc into the new case file targetPath with the installed formset
// formsetName, through the transform when transformPath is not empty. 1 or 0.
int Exec_ConvertDossek(CDossekDoc& doc, const std::wstring& targetPath, const std::wstring& formsetName,
                       const std::wstring& transformPath, int reserved, std::wstring& errorText);
// Transforms an XML file and builds the case file targetPath from the result. 1 or 0.
int Exec_ConvertDossekFromXml(const std::wstring& xmlPath, const std::wstring& targetPath,
                              const std::wstring& formsetName, const std::wstring& transformPath, int reserved,
                              std::wstring& errorText);
// Examines the case file path and converts it to the installed formset when it must be
// upgraded (convertedPath: the converted temporary case file, else empty).
kResult Exec_AnalyzeDossekUpgrade(const std::wstring& path, std::wstring& convertedPath, bool& readOnly);
// Replaces doc's workbook by the drawing document at workbookPath converted to a case.
bool Exec_ImportWorkbook(CDossekDoc& doc, const std::wstring& workbookPath, const std::wstring& formsetName,
                         const std::wstring& transformPath, const std::wstring& title, int reserved,
                         std::wstring& errorText);
// Gives a document of diagrams only the workbook of a case made from its diagrams.
bool Exec_ConvertDiagramWorkbookToDossek(CDossekDoc& doc, int reserved, std::wstring& errorText);
// Writes the diagram workbook XML of doc's workbook; false when nothing was written.
bool StoreDiagramWorkbookXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& schemaLocation);
