// The presentation control file of 5,000 form items and 300 photo sections, written and
// saved, beside writing its bytes once; the model XML of a layer of 10,000 shapes,
// written and read, beside pugixml parsing and saving the same document. Ratios:
// ControlFile / ControlFileBytesOnce, LayerXmlWrite / PugiSave, LayerXmlRead / PugiParse.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "interchange/presentation_control_file.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Makes 23,003 values: 300 photo sections of 10 keys, 5,000 form items of 4 keys, and 3 single
// entries. Both control file benchmarks use it, so they deal with the same content.
void FillBenchControl(PresentationControlFile& f)
{
    f.Write(L"HostApp", L"ProgramFolder", L"/opt/vistrel");
    f.Write(L"Counts", L"photos", L"300");
    for (int n = 1; n <= 300; ++n) {
        const std::wstring s = L"Photo" + std::to_wstring(n);
        f.WriteInt(s, L"width", 800);
        f.WriteInt(s, L"height", 600);
        f.Write(s, L"path", L"/home/user/.local/share/Vistrel 8.1/tmp!000400!" + std::to_wstring(n) + L".jpg");
        f.Write(s, L"name", L"Photo of the scene " + std::to_wstring(n));
        f.Write(s, L"guid", L"6F9619FF-8B86-D011-B42D-00C04FC964FF");
        // This value and the form item values contain CR LF, so the workload includes text that
        // spans lines.
        f.Write(s, L"descrip", L"Front of the vehicle\r\nfrom the north");
        f.Write(s, L"MetaItem1", L"Photographer");
        f.Write(s, L"Label1", L"Taken by");
        f.Write(s, L"Text1", L"Officer Jones");
        f.WriteInt(s, L"ItemCount", 1);
    }
    for (int n = 1; n <= 5000; ++n) {
        const std::wstring s = L"FormItem" + std::to_wstring(n);
        f.Write(s, L"Name", L"txtItem" + std::to_wstring(n));
        f.Write(s, L"Value", L"A value of form item " + std::to_wstring(n) + L"\r\nover two lines");
        f.Write(s, L"Type", L"fiText");
        f.Write(s, L"Label", L"Label " + std::to_wstring(n));
    }
    f.WriteInt(L"FormText", L"ItemCount", 5000);
}

// The object is created and filled inside the loop, so each pass times building all the values as
// well as saving them. Only the folder and path are prepared beforehand.
void BM_ControlFile(benchmark::State& state)
{
    TempDir dir("bench_control");
    const std::wstring path = Unicode::FromUtf8((dir / "c.ini").string());
    for (auto _ : state) {
        PresentationControlFile f;
        FillBenchControl(f);
        benchmark::DoNotOptimize(f.Save(path));
    }
}
BENCHMARK(BM_ControlFile)->Unit(benchmark::kMillisecond);

// The baseline: filling and serialising happen once, before the loop, so a pass times just
// opening, writing and closing a file of the same bytes.
void BM_ControlFileBytesOnce(benchmark::State& state)
{
    TempDir dir("bench_control");
    PresentationControlFile f;
    FillBenchControl(f);
    const std::string bytes = f.Bytes();
    for (auto _ : state) {
        std::ofstream out(dir / "c.ini", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Reports the size of the file beside the time, so that a change in the content can be told
    // from a change in speed.
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ControlFileBytesOnce)->Unit(benchmark::kMillisecond);

// Built on first use and then shared by every caller for the life of the process. Callers must
// leave it unchanged, or later benchmarks would measure another document.
kLayer& BenchLayer()
{
    static kLayer* layer = [] {
        auto* l = new kLayer(L"Sketch");
        for (int i = 0; i < 10000; ++i) {
            // Places shapes on a grid of 100 columns and 100 rows, 50 units apart: i = 1234 gives
            // x = 34 * 50 = 1700 and y = 12 * 50 = 600.
            auto* box = new kCfWrap(new cfRect(SPoint((i % 100) * 50, (i / 100) * 50), 40, 30, 0.0));
            // The low byte of i varies the red part, so neighbouring shapes differ in colour; i =
            // 300 gives 44.
            box->GetStyle().SetFillColorRGB(RGB(i & 0xFF, 0x80, 0x40), 1, 0);
            l->AddShape(box, false);
        }
        return l;
    }();
    return *layer;
}

// Passing true makes XmlExchange write; BM_LayerXmlRead passes false to the same method to read
// the text back.
std::wstring BenchLayerXml()
{
    XmlCursor out;
    out.AddElem(L"kLayer");
    out.IntoElem();
    BenchLayer().XmlExchange(out, nullptr, true);
    return out.GetDoc();
}

void BM_LayerXmlWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchLayerXml());
}
BENCHMARK(BM_LayerXmlWrite)->Unit(benchmark::kMillisecond);

// The text is made before the loop. A pass covers parsing it, stepping into the root element and
// filling a fresh layer, so no shapes carry over between passes.
void BM_LayerXmlRead(benchmark::State& state)
{
    const std::wstring doc = BenchLayerXml();
    for (auto _ : state) {
        XmlCursor in(doc);
        in.FindElem(L"kLayer");
        in.IntoElem();
        kLayer back;
        back.XmlExchange(in, nullptr, false);
        benchmark::DoNotOptimize(back.GetShapes().Shapes().size());
    }
}
BENCHMARK(BM_LayerXmlRead)->Unit(benchmark::kMillisecond);

// Converting to UTF-8 stays outside the timing, so this is the bare parse of the document that
// BM_LayerXmlRead reads.
void BM_PugiParse(benchmark::State& state)
{
    const std::string doc = Unicode::ToUtf8(BenchLayerXml());
    for (auto _ : state) {
        pugi::xml_document d;
        benchmark::DoNotOptimize(d.load_buffer(doc.data(), doc.size()));
    }
}
BENCHMARK(BM_PugiParse)->Unit(benchmark::kMillisecond);

// The tree is parsed once and then serialised to a memory stream in each pass, so no disk time
// enters the comparison with BM_LayerXmlWrite.
void BM_PugiSave(benchmark::State& state)
{
    const std::string doc = Unicode::ToUtf8(BenchLayerXml());
    pugi::xml_document d;
    d.load_buffer(doc.data(), doc.size());
    for (auto _ : state) {
        std::ostringstream out;
        d.save(out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_PugiSave)->Unit(benchmark::kMillisecond);

} // namespace
