// Core benchmarks: the XML cursor against pugixml on a 50 MB document, and JSON path access.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/json_util.h"
#include "platform/xml/xml_cursor.h"

namespace {

// About 50 MB: records of fields with attributes and text, indented like real files.
const std::string& BigXml()
{
    static const std::string doc = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Cases>\r\n";
        std::mt19937 rng(1);
        int i = 0;
        while (s.size() < 50u * 1000 * 1000) {
            s += "  <Case id=\"" + std::to_string(i++) + "\" kind=\"incident\">\r\n";
            for (int f = 0; f < 8; ++f)
                s += "    <Field name=\"f" + std::to_string(f) + "\" type=\"text\">value " +
                     std::to_string(rng() % 100000) + " &amp; more text of the field</Field>\r\n";
            s += "    <Notes><![CDATA[free <text> of the case]]></Notes>\r\n  </Case>\r\n";
        }
        s += "</Cases>\r\n";
        return s;
    }();
    return doc;
}

const std::filesystem::path& BigXmlFile()
{
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "bench_core_50mb.xml";
        std::ofstream(p, std::ios::binary) << BigXml();
        return p;
    }();
    return path;
}

constexpr unsigned kCursorFlags = pugi::parse_ws_pcdata | pugi::parse_cdata | pugi::parse_escapes |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                  pugi::parse_doctype;

size_t WalkPugi(pugi::xml_node n)
{
    size_t count = 0;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            ++count;
            benchmark::DoNotOptimize(c.attribute("name").value());
            count += WalkPugi(c);
        }
    return count;
}

size_t WalkCursor(XmlCursor& x)
{
    size_t count = 0;
    while (x.FindElem()) {
        ++count;
        benchmark::DoNotOptimize(x.GetAttrib(L"name"));
        x.IntoElem();
        count += WalkCursor(x);
        x.OutOfElem();
    }
    return count;
}

void BM_Pugixml_LoadAndWalk50MB(benchmark::State& state)
{
    const std::string file = BigXmlFile().string();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_file(file.c_str(), kCursorFlags);
        benchmark::DoNotOptimize(WalkPugi(doc));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_Pugixml_LoadAndWalk50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_LoadAndWalk50MB(benchmark::State& state)
{
    const std::wstring file = BigXmlFile().wstring();
    for (auto _ : state) {
        XmlCursor x;
        x.Load(file);
        benchmark::DoNotOptimize(WalkCursor(x));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_LoadAndWalk50MB)->Unit(benchmark::kMillisecond);

void BM_Pugixml_Load50MB(benchmark::State& state)
{
    const std::string file = BigXmlFile().string();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file.c_str(), kCursorFlags));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_Pugixml_Load50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_Load50MB(benchmark::State& state)
{
    const std::wstring file = BigXmlFile().wstring();
    for (auto _ : state) {
        XmlCursor x;
        benchmark::DoNotOptimize(x.Load(file));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_Load50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_FindByName50MB(benchmark::State& state)
{
    XmlCursor x;
    x.Load(BigXmlFile().wstring());
    for (auto _ : state) {
        x.ResetPos();
        x.FindElem(L"Cases");
        x.IntoElem();
        size_t n = 0;
        while (x.FindElem(L"Case")) {
            x.FindChildElem(L"Notes");
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_XmlCursor_FindByName50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_GetDoc50MB(benchmark::State& state)
{
    XmlCursor x;
    x.Load(BigXmlFile().wstring());
    for (auto _ : state)
        benchmark::DoNotOptimize(x.GetDocUtf8());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_GetDoc50MB)->Unit(benchmark::kMillisecond);

const std::wstring& JsonText()
{
    static const std::wstring text = [] {
        std::wstring s = L"{\"userSettings\":{";
        for (int i = 0; i < 200; ++i)
            s += L"\"k" + std::to_wstring(i) + L"\":" + std::to_wstring(i) + L",";
        s += L"\"streetDefaults\":{\"lanes\":[{\"width\":12.5},{\"width\":10}],\"name\":\"Main\"}}}";
        return s;
    }();
    return text;
}

void BM_Json_Parse(benchmark::State& state)
{
    for (auto _ : state) {
        JsonDocument doc;
        benchmark::DoNotOptimize(JsonUtil::ParseJson(JsonText(), doc));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JsonText().size() * sizeof(wchar_t)));
}
BENCHMARK(BM_Json_Parse);

void BM_Json_FindValueByPath(benchmark::State& state)
{
    JsonDocument doc;
    JsonUtil::ParseJson(JsonText(), doc);
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonUtil::FindValueByPath(doc, L"userSettings/streetDefaults/lanes/1/width"));
        benchmark::DoNotOptimize(JsonUtil::FindValueByPath(doc, L"userSettings/k199"));
    }
}
BENCHMARK(BM_Json_FindValueByPath);

void BM_Json_SetNamedValuesAndWrite(benchmark::State& state)
{
    for (auto _ : state) {
        JsonDocument doc;
        doc.SetObject();
        JsonUtil::SetNamedValues(doc, L"userSettings",
                                 {{L"strokeWidth", std::wstring(L"4\"")}, {L"dimInactiveLayer", true},
                                  {L"uom", std::wstring(L"feetAndInches")}, {L"map/minWidth", 100}},
                                 doc.GetAllocator());
        benchmark::DoNotOptimize(JsonUtil::ToJsonString(doc));
    }
}
BENCHMARK(BM_Json_SetNamedValuesAndWrite);

} // namespace
