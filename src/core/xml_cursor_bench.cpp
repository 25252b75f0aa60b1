// The XML cursor against pugixml on a 50 MB document: load, walk (every element and
// one attribute), save to a file, and finding elements by name. Each cursor figure
// has pugixml doing the same work beside it.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <string>

#include "platform/xml/xml_cursor.h"

namespace {

// About 50 MB: records of fields with attributes and text, indented like real files.
const std::string& BigXml()
{
    // Built once, on first use, and shared by the benchmarks; its size is also the byte count for
    // their throughput figures.
    static const std::string doc = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Cases>\r\n";
        // A fixed seed makes the document the same in each run, so figures can be compared.
        std::mt19937 rng(1);
        int i = 0;
        // The size is checked between records only, so the last Case is complete and the document
        // ends a little over 50,000,000 bytes.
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

// A temporary folder that holds the document as in.xml and takes the output of the save
// benchmarks. The destructor removes it with all its contents.
struct Files {
    std::filesystem::path folder;
    Files()
    {
        // mkdtemp replaces the six X in place and returns the same buffer, so it needs a writable
        // string that lives until folder has copied the path.
        std::string t = (std::filesystem::temp_directory_path() / "vistrel-bench-xml-XXXXXX").string();
        folder = ::mkdtemp(t.data());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a benchmark opens it. Binary mode keeps the length equal to BigXml().size().
        std::ofstream(folder / "in.xml", std::ios::binary) << BigXml();
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

const Files& Temp()
{
    // Created by the first benchmark that asks for the folder, outside its timed loop, and
    // destroyed at normal process exit.
    static Files files;
    return files;
}

// Passing flags replaces pugixml's defaults. parse_ws_pcdata keeps the blank text between
// elements, which a default load drops, so the raw save writes the indentation too; without
// parse_eol the CR LF pairs stay as they are.
constexpr unsigned kCursorFlags = pugi::parse_ws_pcdata | pugi::parse_cdata | pugi::parse_escapes |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                  pugi::parse_doctype;

// pugixml: every element and its "name" attribute as wide text, as the cursor hands
// it back.
size_t WalkPugi(pugi::xml_node n)
{
    size_t count = 0;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            ++count;
            pugi::xml_attribute a;
            // Ends at the "name" attribute or at a null one. pugixml gives an empty string as the
            // value of a null attribute, so Case and Notes elements need no special path.
            for (a = c.first_attribute(); a && std::strcmp(a.name(), "name") != 0; a = a.next_attribute()) {}
            std::wstring value;
            // Widening byte by byte is enough because the generated document is plain ASCII.
            for (const char* p = a.value(); *p; ++p)
                value.push_back(wchar_t(*p));
            benchmark::DoNotOptimize(value);
            count += WalkPugi(c);
        }
    return count;
}

// Visits the elements from the cursor's current level down and counts them. IntoElem and OutOfElem
// must stay paired: the recursion uses up the children, and OutOfElem brings the cursor back to
// their parent so that the next FindElem goes on with its sibling.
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

void BM_Pugixml_Load50MB(benchmark::State& state)
{
    const std::string file = (Temp().folder / "in.xml").string();
    // The document is created and destroyed inside the loop, so freeing the tree is part of the
    // measured time, as it is for the cursor below.
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file.c_str(), kCursorFlags));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_Pugixml_Load50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_Load50MB(benchmark::State& state)
{
    const std::wstring file = (Temp().folder / "in.xml").wstring();
    for (auto _ : state) {
        XmlCursor x;
        benchmark::DoNotOptimize(x.Load(file));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_Load50MB)->Unit(benchmark::kMillisecond);

void BM_Pugixml_Walk50MB(benchmark::State& state)
{
    // Loaded once before the loop; the figure covers the walk alone.
    pugi::xml_document doc;
    doc.load_file((Temp().folder / "in.xml").c_str(), kCursorFlags);
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkPugi(doc));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_Pugixml_Walk50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_Walk50MB(benchmark::State& state)
{
    XmlCursor x;
    x.Load((Temp().folder / "in.xml").wstring());
    for (auto _ : state) {
        // A walk leaves the cursor at the end of the document. Without the reset, the iterations
        // after the first would find nothing.
        x.ResetPos();
        benchmark::DoNotOptimize(WalkCursor(x));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_Walk50MB)->Unit(benchmark::kMillisecond);

void BM_Pugixml_LoadAndWalk50MB(benchmark::State& state)
{
    const std::string file = (Temp().folder / "in.xml").string();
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
    const std::wstring file = (Temp().folder / "in.xml").wstring();
    for (auto _ : state) {
        // A new cursor for each pass starts at the top after loading, so no reset is needed here.
        XmlCursor x;
        x.Load(file);
        benchmark::DoNotOptimize(WalkCursor(x));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_LoadAndWalk50MB)->Unit(benchmark::kMillisecond);

// Saving: pugixml writes its document to a file as the cursor does (raw, no
// declaration added).
void BM_Pugixml_Save50MB(benchmark::State& state)
{
    pugi::xml_document doc;
    doc.load_file((Temp().folder / "in.xml").c_str(), kCursorFlags);
    // The iterations overwrite the same output file, which goes away with the temporary folder.
    const std::string out = (Temp().folder / "pugi-out.xml").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.save_file(out.c_str(), "", pugi::format_raw | pugi::format_no_declaration));
    // Throughput is counted in bytes of the source document, not of the file written.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_Pugixml_Save50MB)->Unit(benchmark::kMillisecond);

void BM_XmlCursor_Save50MB(benchmark::State& state)
{
    XmlCursor x;
    x.Load((Temp().folder / "in.xml").wstring());
    const std::wstring out = (Temp().folder / "cursor-out.xml").wstring();
    for (auto _ : state)
        benchmark::DoNotOptimize(x.Save(out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_Save50MB)->Unit(benchmark::kMillisecond);

// Finds the Case records by name and, in each, the Notes child. Notes comes after eight Field
// elements, so the child search has to pass all of them.
void BM_XmlCursor_FindByName50MB(benchmark::State& state)
{
    XmlCursor x;
    x.Load((Temp().folder / "in.xml").wstring());
    for (auto _ : state) {
        x.ResetPos();
        x.FindElem(L"Cases");
        x.IntoElem();
        size_t n = 0;
        while (x.FindElem(L"Case")) {
            // Looks among the children while the cursor stays on the Case, so the outer loop can
            // go on to the next one without OutOfElem.
            x.FindChildElem(L"Notes");
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_XmlCursor_FindByName50MB)->Unit(benchmark::kMillisecond);

// Measures producing the document as UTF-8 text in memory, without a file.
void BM_XmlCursor_GetDoc50MB(benchmark::State& state)
{
    XmlCursor x;
    x.Load((Temp().folder / "in.xml").wstring());
    for (auto _ : state)
        benchmark::DoNotOptimize(x.GetDocUtf8());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigXml().size()));
}
BENCHMARK(BM_XmlCursor_GetDoc50MB)->Unit(benchmark::kMillisecond);

} // namespace
