// The three measurement table writers of the field-measurement print form.
#include "capture/measure/measure_tables.h"

#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"

namespace MeasureTables {

namespace {

// A string member; empty when missing or of another type.
std::wstring TableText(const JsonValue& object, const wchar_t* name)
{
    if (!object.IsObject())
        return {};
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::wstring(it->value.GetString(), it->value.GetStringLength())
               : std::wstring();
}

const JsonValue* TableMember(const JsonValue& object, const wchar_t* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

// Each element of the array member (none when it is not an array).
template <class F>
void ForEachRow(const JsonValue& object, const wchar_t* name, F&& f)
{
    const JsonValue* array = TableMember(object, name);
    if (array && array->IsArray())
        for (const JsonValue& element : array->GetArray())
            f(element);
}

void WriteRow(XmlCursor& xml, const JsonValue& marker, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> cells)
{
    xml.AddElem(L"Item");
    xml.IntoElem();
    for (const auto& [column, member] : cells)
        WriteTextCell(xml, column, TableText(marker, member));
    xml.OutOfElem();
}

void WriteLabelHeader(XmlCursor& xml, const std::wstring& label)
{
    xml.AddElem(L"CH");
    xml.IntoElem();
    WriteTextCell(xml, L"DiagramLabel", label);
    xml.OutOfElem();
}

int FinishTable(XmlCursor& xml, XmlCursor& table, int rows)
{
    table.OutOfElem();
    if (rows > 0)
        xml.AddSubDoc(table.GetDoc());
    return rows;
}

} // namespace

void WriteTextCell(XmlCursor& xml, const std::wstring& name, const std::wstring& text)
{
    xml.AddElem(name);
    xml.SetAttrib(L"datatype", L"fiText");
    xml.IntoElem();
    xml.AddElem(L"value", text);
    xml.OutOfElem();
}

int WriteStationLineTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label)
{
    XmlCursor table;
    table.AddElem(L"StationLineBody");
    table.IntoElem();
    int rows = 0;
    ForEachRow(measurements, L"stationLines", [&](const JsonValue& line) {
        table.AddElem(L"StationLine");
        table.IntoElem();
        table.AddElem(L"CH");
        table.IntoElem();
        if (rows == 0 && !label.empty())
            WriteTextCell(table, L"DiagramLabel", label);
        const JsonValue* increment = TableMember(line, L"stationLineIncrement");
        if (increment && increment->IsNumber() && increment->GetDouble() > 0) {
            const JsonValue* text = TableMember(line, L"formattedStationLineIncrement");
            const std::wstring value = text && text->IsString()
                                           ? std::wstring(text->GetString(), text->GetStringLength())
                                           : std::wstring(L"0'");
            WriteTextCell(table, L"Increment", LoadResString(5587) + value);
        }
        table.OutOfElem();
        ForEachRow(line, L"markers", [&](const JsonValue& marker) {
            WriteRow(table, marker,
                     {{L"Id", L"id"},
                      {L"Description", L"description"},
                      {L"Station", L"formattedStation"},
                      {L"Direction", L"formattedDirection"},
                      {L"Distance", L"formattedDistance"}});
            ++rows;
        });
        table.OutOfElem();
    });
    return FinishTable(xml, table, rows);
}

int WriteTriangulationTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label)
{
    XmlCursor table;
    table.AddElem(L"TriangulationBody");
    table.IntoElem();
    int rows = 0;
    const JsonValue* triangulation = TableMember(measurements, L"triangulationMeasurements");
    if (triangulation && triangulation->IsObject()) {
        if (!label.empty())
            WriteLabelHeader(table, label);
        ForEachRow(*triangulation, L"markerPoints", [&](const JsonValue& marker) {
            WriteRow(table, marker,
                     {{L"Id", L"id"},
                      {L"Description", L"description"},
                      {L"RefPt1", L"refPt1"},
                      {L"Distance1", L"formattedDistance1"},
                      {L"RefPt2", L"refPt2"},
                      {L"Distance2", L"formattedDistance2"}});
            ++rows;
        });
    }
    return FinishTable(xml, table, rows);
}

int WriteXyTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label)
{
    XmlCursor table;
    table.AddElem(L"XyBody");
    table.IntoElem();
    int rows = 0;
    ForEachRow(measurements, L"xyMeasurements", [&](const JsonValue& set) {
        table.AddElem(L"Xy");
        table.IntoElem();
        if (rows == 0 && !label.empty())
            WriteLabelHeader(table, label);
        ForEachRow(set, L"markers", [&](const JsonValue& marker) {
            WriteRow(table, marker,
                     {{L"Id", L"id"},
                      {L"X", L"formattedXDistance"},
                      {L"Y", L"formattedYDistance"},
                      {L"Description", L"description"}});
            ++rows;
        });
        table.OutOfElem();
    });
    return FinishTable(xml, table, rows);
}

int WriteFieldMeasurementTables(XmlCursor& xml, const std::wstring& replyJson, const std::wstring& label)
{
    JsonDocument reply;
    if (!JsonUtil::ParseJson(replyJson, reply))
        return 0;
    const JsonValue* measurements = TableMember(reply, L"fieldMeasurements");
    if (!measurements || !measurements->IsObject())
        return 0;
    xml.IntoElem();
    int rows = WriteStationLineTable(xml, *measurements, label);
    rows += WriteTriangulationTable(xml, *measurements, rows ? std::wstring() : label);
    rows += WriteXyTable(xml, *measurements, rows ? std::wstring() : label);
    xml.OutOfElem();
    return rows;
}

} // namespace MeasureTables
