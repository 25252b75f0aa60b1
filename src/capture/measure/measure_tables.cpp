// The three measurement table writers of the field-measurement print form.
#include "capture/measure/measure_tables.h"

#include <cstdlib>
#include <pugixml.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/measure/measure_glyph.h"
#include "capture/measure/station_ln.h"
#include "core/res_string.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"

namespace MeasureTables {

namespace {

// A string member; empty when missing or of another type.
std::wstring TableText(const JsonValue& object, const wchar_t* name)
{
    // Checked first because FindMember may be called on objects only.
    if (!object.IsObject())
        return {};
    const auto it = object.FindMember(name);
    // The length is passed along, so text with an embedded null character is kept whole.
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
    // A missing member gives a null pointer and is treated like a member of another type: f is not
    // called.
    const JsonValue* array = TableMember(object, name);
    if (array && array->IsArray())
        for (const JsonValue& element : array->GetArray())
            f(element);
}

void WriteRow(XmlCursor& xml, const JsonValue& marker, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> cells)
{
    xml.AddElem(L"Item");
    xml.IntoElem();
    // A member missing from the marker still gets its cell, with empty text, so the rows of a
    // table keep the same columns.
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
    // Leaves the table's root element, matching the IntoElem at the start of each writer. A table
    // without marker rows is then dropped whole, including headers already written into it.
    table.OutOfElem();
    if (rows > 0)
        xml.AddSubDoc(table.GetDoc());
    return rows;
}

} // namespace

void WriteTextCell(XmlCursor& xml, const std::wstring& name, const std::wstring& text)
{
    xml.AddElem(name);
    // The attribute belongs to the named element, so it is set before the cursor steps into it to
    // add the value.
    xml.SetAttrib(L"datatype", L"fiText");
    xml.IntoElem();
    xml.AddElem(L"value", text);
    xml.OutOfElem();
}

int WriteStationLineTable(XmlCursor& xml, const JsonValue& measurements, const std::wstring& label)
{
    // The table grows in a document of its own, so nothing reaches the form before it is known
    // whether there are rows.
    XmlCursor table;
    table.AddElem(L"StationLineBody");
    table.IntoElem();
    // Counts markers and not lines: a line without markers adds nothing here.
    int rows = 0;
    ForEachRow(measurements, L"stationLines", [&](const JsonValue& line) {
        table.AddElem(L"StationLine");
        table.IntoElem();
        table.AddElem(L"CH");
        table.IntoElem();
        if (rows == 0 && !label.empty())
            WriteTextCell(table, L"DiagramLabel", label);
        const JsonValue* increment = TableMember(line, L"stationLineIncrement");
        // A missing, zero or negative increment writes no cell. A positive one whose formatted
        // text is missing is shown as 0'.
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
        // Written ahead of the rows; without markers it disappears together with the table.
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
    // Text that can't be parsed counts as no measurements, and the form is left untouched because
    // the cursor has not moved yet.
    if (!JsonUtil::ParseJson(replyJson, reply))
        return 0;
    const JsonValue* measurements = TableMember(reply, L"fieldMeasurements");
    if (!measurements || !measurements->IsObject())
        return 0;
    xml.IntoElem();
    // The label goes to the first table that has rows. With 3 station rows the later tables get an
    // empty label; with 0 it is passed on to the triangulation table and then to the last one.
    int rows = WriteStationLineTable(xml, *measurements, label);
    rows += WriteTriangulationTable(xml, *measurements, rows ? std::wstring() : label);
    rows += WriteXyTable(xml, *measurements, rows ? std::wstring() : label);
    xml.OutOfElem();
    return rows;
}

} // namespace MeasureTables

// ---- measurements read from a diagram's SVG text ----------------------------------------

namespace MeasureTables {

namespace {

std::wstring SvgText(const pugi::xml_attribute& a) { return Unicode::FromUtf8(a.as_string()); }

// A diagram's SVG text measures in inches (its lengths may have decimals): read in
// hundredths of an inch, formatted through a scale of that unit.
constexpr int kSvgUnitsPerInch = 100;

DgmScale SvgLengthScale() { return DgmScale(2, 4, 1.0, kSvgUnitsPerInch); }

// A length attribute in hundredths of an inch (non-finite or missing: 0).
int32_t SvgLength(const pugi::xml_attribute& a) { return MeasureRules::RoundHalfAway(a.as_double(0) * kSvgUnitsPerInch); }

void JsonSet(JsonValue& object, const wchar_t* name, const std::wstring& text, JsonAllocator& alloc)
{
    // Given the allocator, both name and text are copied into the document, so callers may pass
    // temporaries.
    object.AddMember(JsonValue(name, alloc), JsonValue(text.c_str(), rapidjson::SizeType(text.size()), alloc), alloc);
}

// The compass letters of a station line as its SVG writes them: the "text" group's
// third and fourth labels are the left and right labels.
std::pair<std::wstring, std::wstring> SvgSideLabels(const pugi::xml_node& line)
{
    for (pugi::xml_node g : line.children("g")) {
        // Other groups are skipped, and the first text group decides the result even when it has
        // too few labels.
        if (std::string_view(g.attribute("jqv-role").as_string()) != "text")
            continue;
        std::vector<std::wstring> labels;
        for (pugi::xml_node t : g.children("text"))
            labels.push_back(Unicode::FromUtf8(t.text().as_string()));
        auto side = [&labels](size_t i) {
            // A single character is translated to its compass text, a longer label is used as it
            // stands, and a missing one is empty.
            return i < labels.size() && labels[i].size() == 1 ? StationCompassText(uint8_t(labels[i][0]))
                                                              : std::wstring(i < labels.size() ? labels[i] : L"");
        };
        return {side(2), side(3)};
    }
    return {};
}

struct SvgMeasureWalker : pugi::xml_tree_walker {
    // Both are references: the scale and the document that owns the allocator must outlive the
    // walker.
    const DgmScale& scale;
    JsonAllocator& alloc;
    JsonValue stationLines{rapidjson::kArrayType};
    JsonValue markerPoints{rapidjson::kArrayType};

    SvgMeasureWalker(const DgmScale& s, JsonAllocator& a) : scale(s), alloc(a) {}

    bool for_each(pugi::xml_node& node) override
    {
        // A missing attribute reads as an empty string, so ordinary nodes match neither name.
        // Returning true below keeps the traversal going, also into the children of a node just
        // handled.
        const std::string_view agent = node.attribute("jqv-agent").as_string();
        if (agent == "stationLine")
            AddStationLine(node);
        else if (agent == "triangulationNetwork")
            AddNetwork(node);
        return true;
    }

    void AddStationLine(const pugi::xml_node& node)
    {
        // Missing nodes come back as null handles that answer with empty children and attributes,
        // so a line without metadata still gives an entry, with increment 0 and no markers.
        const pugi::xml_node meta = node.child("metadata");
        // An attribute of 2.5 inches becomes 250; halves round away from zero, so -0.125 becomes
        // -13.
        const int32_t increment = SvgLength(meta.attribute("nlenStation"));
        const auto [left, right] = SvgSideLabels(node);
        JsonValue line(rapidjson::kObjectType);
        // The bare number goes in beside its text, because the table writer tests it for being
        // above 0 before it shows the text.
        line.AddMember(L"stationLineIncrement", increment, alloc);
        JsonSet(line, L"formattedStationLineIncrement", scale.FormatLu(increment), alloc);
        JsonValue markers(rapidjson::kArrayType);
        for (pugi::xml_node item : meta.child("markers").children("item")) {
            const int32_t offset = SvgLength(item.attribute("noffset"));
            JsonValue marker(rapidjson::kObjectType);
            JsonSet(marker, L"id", SvgText(item.attribute("smarkerId")), alloc);
            JsonSet(marker, L"description", SvgText(item.attribute("sdescription")), alloc);
            JsonSet(marker, L"formattedStation", scale.FormatLu(SvgLength(item.attribute("nstation"))), alloc);
            // The sign of the offset picks the side, positive for left and negative for right, and
            // the distance below is written without it. An offset of 0 gets no direction.
            JsonSet(marker, L"formattedDirection", offset > 0 ? left : offset < 0 ? right : std::wstring(), alloc);
            // The smallest int32_t has no positive counterpart and abs of it would overflow, so it
            // is replaced by the largest value.
            JsonSet(marker, L"formattedDistance", scale.FormatLu(offset == INT32_MIN ? INT32_MAX : std::abs(offset)),
                    alloc);
            // PushBack moves the value and leaves marker null, which is why a new object is made
            // for each item.
            markers.PushBack(marker, alloc);
        }
        line.AddMember(L"markers", markers, alloc);
        stationLines.PushBack(line, alloc);
    }

    void AddNetwork(const pugi::xml_node& node)
    {
        // If a step of this chain is missing, the loop runs over nothing.
        for (pugi::xml_node item : node.child("metadata").child("triangnetmeaspts").children("item")) {
            JsonValue marker(rapidjson::kObjectType);
            JsonSet(marker, L"id", SvgText(item.attribute("sid")), alloc);
            JsonSet(marker, L"description", SvgText(item.attribute("sdescription")), alloc);
            JsonSet(marker, L"refPt1", SvgText(item.attribute("spt1")), alloc);
            JsonSet(marker, L"formattedDistance1", scale.FormatLu(SvgLength(item.attribute("ndistance1"))), alloc);
            JsonSet(marker, L"refPt2", SvgText(item.attribute("spt2")), alloc);
            JsonSet(marker, L"formattedDistance2", scale.FormatLu(SvgLength(item.attribute("ndistance2"))), alloc);
            markerPoints.PushBack(marker, alloc);
        }
    }
};

} // namespace

bool ReplyHasFieldMeasurements(const std::wstring& replyJson)
{
    JsonDocument reply;
    if (!JsonUtil::ParseJson(replyJson, reply))
        return false;
    const JsonValue* measurements = TableMember(reply, L"fieldMeasurements");
    // An object with empty lists counts as well: this tells whether a reply carries measurements
    // in the expected form, not whether a table would have rows.
    return measurements && measurements->IsObject();
}

std::wstring FieldMeasurementsFromSvg(const std::wstring& svg)
{
    const DgmScale scale = SvgLengthScale();
    JsonDocument reply(rapidjson::kObjectType);
    JsonAllocator& alloc = reply.GetAllocator();
    // The walker builds its arrays with the reply's own allocator, so they can be moved into the
    // reply without copying.
    SvgMeasureWalker walker(scale, alloc);
    pugi::xml_document doc;
    const std::string text = Unicode::ToUtf8(svg);
    // The text was just converted to UTF-8, so the encoding is stated instead of detected. If
    // parsing fails the walk is skipped, and the result is still a complete reply with empty
    // lists.
    if (doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        doc.traverse(walker);
    JsonValue measurements(rapidjson::kObjectType);
    // AddMember moves the array out of the walker, so this has to follow the traversal.
    measurements.AddMember(L"stationLines", walker.stationLines, alloc);
    // Networks share one table: their markers in document order.
    JsonValue triangulation(rapidjson::kObjectType);
    triangulation.AddMember(L"markerPoints", walker.markerPoints, alloc);
    measurements.AddMember(L"triangulationMeasurements", triangulation, alloc);
    // No XY sets are read from the SVG; the empty list keeps the reply in the form the table
    // writers read.
    measurements.AddMember(L"xyMeasurements", JsonValue(rapidjson::kArrayType), alloc);
    reply.AddMember(L"fieldMeasurements", measurements, alloc);
    return JsonUtil::ToJsonString(reply);
}

} // namespace MeasureTables
