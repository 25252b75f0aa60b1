#pragma once
// The conversion driver: chooses a document's diagram, prepares and writes it, or
// describes every diagram as JSON.
#include <string>

#include "shapes/svg_writer.h"

class CMerrowindDoc;
class kDrawing;
class kWrkBk;

namespace OmbrelConversion {

// The diagram a document converts: the scene the first linking form shows, else the
// first scene that is not a form; null when none.
kDrawing* FindDiagramToConvert(CMerrowindDoc& doc);
// Prepares the drawing in memory and writes its SVG document (post-pass included).
std::wstring ConvertDrawing(kDrawing& drawing, CMerrowindDoc& doc, const SvgOptionMap& options,
                            bool xmlDeclaration);
// 0 with the SVG text of the chosen diagram; 1 with an empty text when none.
int ConvertDocumentDiagram(CMerrowindDoc& doc, bool withTemplate, std::wstring& text);
// {"Description", "Diagrams": [{"Name", "Title", "Description", "Svg"}...]}.
std::wstring BuildWorkbookJson(CMerrowindDoc& doc);
// "legacyIsect" and "ensureMinStrokeWidth", plus "insertDmgTmlMatadata" when asked.
SvgOptionMap DiagramOptions(bool withTemplate);

} // namespace OmbrelConversion
