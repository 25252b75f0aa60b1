// Case XML of a case of 200 forms and 100 photos of 1 MB: the export beside base64 of
// the photo bytes to /dev/null, the import beside base64 -d of their Base64 text, in
// the same run. The ratios are Export / Base64Encode and Import / Base64Decode; each
// run also reports the process's peak memory beside the XML file's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/appdata_path.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "interchange/case_xml.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Times case XML export and import against the base64 command working on the same photo data. A
// single world object, built on first use, writes the formset, has a Python script generate the
// photos and the XML, and imports that XML once to get the case that the export benchmark opens.
// The benchmarks fetch this world before their timed loops, so the setup is not measured. The
// world installs global hooks for the host and the data folder, which must stay in place while
// documents are in use.
std::wstring BenchWide(const fs::path& p) { return Unicode::FromUtf8(p.string()); }

// Supplies the two answers the bench overrides. The folder must be set before the host is
// installed, as it is where the bench formset is stored.
struct XmlBenchHost : DossekDocHost {
    std::wstring folder;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetFormsetsFolder() const override { return folder; }
};

// Writes 100 PNG photos of about 1 MB (noise, stored uncompressed), their bytes in one
// file, their Base64 text in another, and the case XML holding them after 200 forms.
constexpr const char* kMakeInputs = R"PY(
import base64, os, struct, sys, zlib
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
side = 590
photos = []
for n in range(100):
    raw = b''.join(b'\0' + os.urandom(side * 3) for _ in range(side))
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b'')
    photos.append(png)
with open(os.path.join(out, 'photos.bin'), 'wb') as f:
    f.write(b''.join(photos))
with open(os.path.join(out, 'photos.b64'), 'wb') as f:
    f.write(b''.join(base64.encodebytes(p) for p in photos))
with open(os.path.join(out, 'case.xml'), 'wb') as f:
    f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<CASE><Metadata><FormsetName>Bench.zkvt</FormsetName>'
            b'<FormsetVersion>1</FormsetVersion></Metadata><FormGroupList><IncidentReport><FormList>')
    f.write(b'<Crash><AllForm/></Crash>' * 200)
    f.write(b'</FormList></IncidentReport></FormGroupList><attachmentList>')
    for n, p in enumerate(photos):
        f.write(b'<Attachment filename="photo%d.png"><image><bits format="png">' % n)
        f.write(base64.encodebytes(p))
        f.write(b'</bits></image></Attachment>')
    f.write(b'</attachmentList></CASE>')
)PY";

// Owns the inputs on disk and the installed host. The temporary directory is the first member, so
// it is destroyed after the others.
struct XmlBenchWorld {
    TempDir dir{"bench_interchange"};
    XmlBenchHost host;
    fs::path formset, xml, casePath, photos, photosBase64;
    // Stays false unless every setup step succeeds; export and import check it and skip with an
    // error.
    bool ready = false;

    XmlBenchWorld()
    {
        Log::GetLogger().SetMask(0);
        const std::wstring data = BenchWide(dir / "data");
        // The lambda holds its own copy of the path, because it is called after this constructor
        // has returned.
        kAppdataPath::SetDataFolderProvider([data] { return data; });
        host.folder = BenchWide(dir.path());
        SetDossekDocHost(&host);
        formset = dir / "Bench.zkvt";
        xml = dir / "case.xml";
        casePath = dir / "case.vqs";
        photos = dir / "photos.bin";
        photosBase64 = dir / "photos.b64";
        CDossekDoc master;
        master.SetDocPropertyInt(22, DocType_Case);
        // Name and version repeat the FormsetName and FormsetVersion in the generated XML, just as
        // the form name matches its Crash elements.
        master.SetDocProperty(1, L"Bench.zkvt");
        master.SetDocProperty(3, L"1");
        auto* form = new kDrawing(L"Crash", DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        form->SetProperty(RowProp::FormGroupName, L"Incident Report");
        form->AddLayer(L"Form Lines");
        form->AddLayer(L"Form Entry");
        master.GetWorkbook()->Scenes().AddTail(form);
        const fs::path script = dir / "make_inputs.py";
        {
            std::FILE* f = std::fopen(script.c_str(), "w");
            if (!f)
                return;
            // The script makes rows of 1 + 590 * 3 = 1771 bytes, 590 of them, so a photo has
            // 1,044,890 bytes before the small PNG overhead. Compression level 0 keeps that size.
            std::fputs(kMakeInputs, f);
            std::fclose(f);
        }
        const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + dir.path().string() + "'";
        std::wstring error;
        // The order matters: the formset must be stored and the XML generated before the import
        // can read both, and a failing step stops the ones after it.
        ready = master.StoreToFile(BenchWide(formset)) && std::system(cmd.c_str()) == 0 &&
                DossekLoadFromImplicitXml(BenchWide(xml), BenchWide(casePath), BenchWide(formset), error, 0, 0) == 1;
    }
    ~XmlBenchWorld()
    {
        // The global pointer refers to the host member, so it has to be cleared before that member
        // goes away.
        SetDossekDocHost(nullptr);
        kAppdataPath::SetDataFolderProvider(nullptr);
    }
};

XmlBenchWorld& World()
{
    static XmlBenchWorld world;
    return world;
}

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. The peak belongs to the whole
// process and does not fall, so a benchmark that runs later reports at least the peak of earlier
// ones, setup included. The base64 child processes are not counted.
void ReportMemory(benchmark::State& state, const fs::path& xmlFile)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::error_code ec;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["xml_MB"] = double(fs::file_size(xmlFile, ec)) / (1024.0 * 1024.0);
}

void BM_Export(benchmark::State& state)
{
    XmlBenchWorld& w = World();
    CDossekDoc doc;
    // The case is opened once, outside the loop, so that the time covers the export alone.
    if (!w.ready || !doc.OnOpenDocument(BenchWide(w.casePath))) {
        state.SkipWithError("the bench case could not be made");
        return;
    }
    const fs::path out = w.dir / "export.xml";
    for (auto _ : state) {
        if (!DossekStoreToImplicitXml(doc, BenchWide(out), L"", false).Succeeded())
            state.SkipWithError("export failed");
    }
    // Must come before the remove, as it reads the size of the exported file.
    ReportMemory(state, out);
    fs::remove(out);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Base64Encode(benchmark::State& state)
{
    XmlBenchWorld& w = World();
    const std::string cmd = "base64 '" + w.photos.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("base64 failed");
}
// Wall-clock time is needed here, because the work happens in a child process whose CPU time is
// not charged to this one.
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Import(benchmark::State& state)
{
    XmlBenchWorld& w = World();
    if (!w.ready) {
        state.SkipWithError("the bench case could not be made");
        return;
    }
    const fs::path target = w.dir / "imported.vqs";
    for (auto _ : state) {
        std::wstring error;
        // The result 1 is the success value, as in the setup.
        if (DossekLoadFromImplicitXml(BenchWide(w.xml), BenchWide(target), BenchWide(w.formset), error, 0, 0) != 1)
            state.SkipWithError("import failed");
        // Deleting the imported case gives the next iteration the same starting point, and the
        // pause keeps the delete out of the measured time.
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    ReportMemory(state, w.xml);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Base64Decode(benchmark::State& state)
{
    XmlBenchWorld& w = World();
    // This text comes from the same encoder as the bits in case.xml, so both sides decode the same
    // characters.
    const std::string cmd = "base64 -d '" + w.photosBase64.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("base64 -d failed");
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
