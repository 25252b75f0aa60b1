#pragma once
// The tables of a field-measurement print form, written from the "fieldMeasurements"
// object the rasterizer answers: station lines, triangulation and X/Y measurements.
#include <string>

#include "core/json_util.h"

class XmlCursor;

namespace MeasureTables {

// One text cell at the current position: the element with "datatype" "fiText" and a
// child "value" holding the text.
void WriteTextCell(XmlCursor& xml, const std::wstring& name, const std::wstring& text);

// Each writer builds its table apart and adds it at the caller's current position only
// when it wrote a row; the result is the number of rows.
int WriteStationLineTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label);
int WriteTriangulationTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label);
int WriteXyTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label);

// The print form's tables from the rasterizer's reply (JSON text): its "fieldMeasurements"
// object through the three writers in order, inside the element at the current position;
// the label heads the first table that has rows. The number of rows; 0 when the reply
// holds no such object.
int WriteFieldMeasurementTables(XmlCursor& xml, const std::wstring& replyJson, const std::wstring& label);

} // namespace MeasureTables

namespace MeasureTables {

// True when the reply (JSON text) carries a "fieldMeasurements" object.
bool ReplyHasFieldMeasurements(const std::wstring& replyJson);

// A reply (JSON text) whose "fieldMeasurements" object lists the station lines and
// triangulation networks found in a diagram's SVG text (their metadata), every length
// formatted in the user's units (the SVG text measures in inches).
std::wstring FieldMeasurementsFromSvg(const std::wstring& svg);

} // namespace MeasureTables
