#pragma once
// Diagram workbook XML: the scenes of a document without forms (case information,
// labels, descriptions and the archived legacy scenes) for a workbook transform to turn
// into case XML.
#include <string>

class CDossekDoc;

// Writes the diagram workbook XML of doc's workbook to path (schemaLocation: the
// xsi:noNamespaceSchemaLocation, empty for none). Nothing is written without a workbook;
// false when the file could not be written.
bool StoreDiagramWorkbookXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& schemaLocation);
