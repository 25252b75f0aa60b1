// Opening a case of 200 scenes and 100 attachments of 1 MB: the root storage, the
// header check and the "Contents" stream (scenes stay packed, attachment streams are
// not read), measured against reading the same file's bytes once with cat in the
// same run. The ratio is Open / Cat; the open's damage probe is measured alone.
// Saving a case of 100 attachments of 5 MB with 5 new ones waiting: in place (a
// transacted commit) against the whole-file road (everything rewritten through the
// pending docfile and moved), with the bytes each writes (/proc/self/io) per file size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fstream>

#include "core/appdata_path.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/workbook_coll.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds the case in its own temporary folder, which lives as long as the object. dir is declared
// before path because path's initializer uses it. A failed creation, contents write or commit
// aborts, since timings over a half-built case would mean nothing.
struct CaseFile {
    TempDir dir{"bench_document"};
    std::filesystem::path path = dir / "bench.vqs";

    // withSvg: each diagram carries its SVG text, so that the open keeps its layers packed.
    explicit CaseFile(bool withSvg = false)
    {
        CDossekDoc doc;
        kWrkBk* wb = doc.GetWorkbook();
        for (int s = 0; s < 200; ++s) {
            auto* d = new kDrawing(L"Scene " + std::to_wstring(s), DgmScale(2, 2, 20.0, 100));
            // Scene 0 is the odd one out: it gets value 1 and no SVG, while the other 199 get
            // value 3 and, with withSvg, a text of their own. BM_OpenPackedCase therefore looks at
            // index 1.
            d->SetProperty(82, s == 0 ? L"1" : L"3");
            if (withSvg && s > 0)
                d->SetDiagramSvg(L"<svg viewBox=\"0 0 100 100\"><rect width=\"" + std::to_wstring(s) + L"\"/></svg>");
            kLayer* layer = d->AddLayer(L"Symbols");
            for (int i = 0; i < 200; ++i) {
                auto* shape = new kShape();
                shape->SetProperty(17, L"Item " + std::to_wstring(i));
                layer->AddShape(shape, false);
            }
            wb->Scenes().AddTail(d);
        }
        StoragePtr root;
        if (FAILED(StgCreateStorageEx(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                      &CDossekDoc::StorageOptions(), root)))
            std::abort();
        std::wstring err;
        if (!doc.StoreContentsStream(root.get(), err))
            std::abort();
        StoragePtr attachments;
        root->CreateStorage(L"Attachments", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, attachments);
        std::vector<uint8_t> block(1 << 20);
        // Varied bytes instead of a constant fill: byte 0 is 0, byte 1 is 2654435761 >> 13 =
        // 324027, whose low eight bits are 187.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint8_t(i * 2654435761u >> 13);
        for (int a = 0; a < 100; ++a) {
            StoragePtr sub;
            StreamPtr stream;
            attachments->CreateStorage(L"Att" + std::to_wstring(a), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub);
            CLSID id{};
            id.Data1 = uint32_t(a + 1);
            sub->SetClass(id);
            sub->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream);
            // Changes the first byte so that the 100 otherwise equal blocks differ from one
            // another.
            block[0] = uint8_t(a);
            stream->WriteAll(block.data(), block.size());
        }
        attachments.reset();
        if (FAILED(root->Commit()))
            std::abort();
    }
};

// Built on the first call and kept until the process ends, so BM_OpenCase and BM_CatCase read the
// very same file. Both call it before their loops, which keeps the building out of the timings.
CaseFile& Case()
{
    static CaseFile file;
    return file;
}

CaseFile& PackedCase()
{
    static CaseFile file(true);
    return file;
}

// Pending docfiles of the benchmarks go to a temporary data folder.
TempDir& DataDir()
{
    static TempDir dir("bench_document_data");
    return dir;
}

// Points the data folder at DataDir for one scope. It has to be in place before a document writes
// its pending docfile and to outlast that document, so the benchmarks that use a document declare
// it first.
struct DataFolder {
    DataFolder()
    {
        const std::wstring folder = Unicode::FromUtf8(DataDir().path().string());
        kAppdataPath::SetDataFolderProvider([folder] { return folder; });
    }
    ~DataFolder() { kAppdataPath::SetDataFolderProvider(nullptr); }
};

// wchar counts bytes handed to write calls, write_bytes those sent towards the disk. Both are
// running totals for the process, so SaveBench takes differences. If the file cannot be read they
// stay 0.
struct IoCounts {
    int64_t wchar = 0, writeBytes = 0;
    static IoCounts Now()
    {
        IoCounts c;
        std::ifstream in("/proc/self/io");
        std::string key;
        int64_t value;
        while (in >> key >> value) {
            if (key == "wchar:")
                c.wchar = value;
            else if (key == "write_bytes:")
                c.writeBytes = value;
        }
        return c;
    }
};

struct BenchHost : DossekDocHost {
    std::wstring folder;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetFormsetsFolder() const override { return folder; }
};

constexpr size_t kAttachmentBytes = 5u << 20;

// Puts one attachment where an unsaved one waits: a storage in the pending docfile plus a workbook
// in the document's list, both carrying the same GUID. PreparePendingFile has to come first,
// because the pending docfile is used at once.
void AddWaitingAttachment(CDossekDoc& doc, int n)
{
    static std::vector<uint8_t> block = [] {
        std::vector<uint8_t> b(kAttachmentBytes);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 2654435761u >> 13);
        return b;
    }();
    wchar_t guid[40];
    // n appears at both ends in hex: 101 gives 00000065-0000-0000-0000-000000000065. The 36
    // characters and the terminator fit in the buffer of 40.
    std::swprintf(guid, 40, L"%08X-0000-0000-0000-%012X", n, n);
    StoragePtr att, sub;
    StreamPtr stream;
    doc.GetPendingDocfile()->OpenStorage(L"Attachments", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, att);
    att->CreateStorage(L"A" + std::to_wstring(n), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub);
    GUID id;
    DossekStorage::GuidFromText(guid, id);
    sub->SetClass(id);
    sub->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream);
    block[0] = uint8_t(n);
    stream->WriteAll(block.data(), block.size());
    auto* w = new kWrkBk();
    w->SetProperty(60, guid);
    w->SetProperty(92, std::to_wstring(n));
    auto* scene = new kDrawing(L"File", DgmScale());
    scene->SetProperty(82, L"11");
    w->Scenes().AddTail(scene);
    doc.Attachments().InsertAt(w, 99999);
}

// Saves a case of 100 saved attachments, then per iteration 5 new ones: in place, or
// (wholeFile) under alternating names so that the whole file is written and moved.
void SaveBench(benchmark::State& state, bool wholeFile)
{
    DataFolder data;
    TempDir dir("bench_document_save");
    BenchHost host;
    host.folder = Unicode::FromUtf8(dir.path().string());
    // Has the name set as FormsetFileName below and lies in the host's formsets folder, the pair
    // that FormsetMasterStore works from.
    std::ofstream(dir / "Traffic.zkvt") << "formset";
    SetDossekDocHost(&host);
    {
        // The inner block destroys the document before the host is withdrawn, because the
        // destructor's DeleteContents still asks the host for the read-only state.
        CDossekDoc doc;
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        doc.GetWorkbook()->Scenes().AddTail(form);
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        doc.PreparePendingFile(error);
        int n = 1;
        for (; n <= 100; ++n)
            AddWaitingAttachment(doc, n);
        const std::wstring paths[2] = {Unicode::FromUtf8((dir / "a.vqs").string()),
                                       Unicode::FromUtf8((dir / "b.vqs").string())};
        if (!doc.OnSaveDocument(paths[0]))
            state.SkipWithError("first save failed");
        int64_t written = 0, disk = 0, fileBytes = 0;
        int turn = 0;
        for (auto _ : state) {
            state.PauseTiming();
            for (int k = 0; k < 5; ++k)
                AddWaitingAttachment(doc, n++);
            const IoCounts before = IoCounts::Now();
            state.ResumeTiming();
            // turn goes up first, so whole-file saves go to b, a, b, and none repeats the name of
            // the save before it; the first save went to a. In place the target stays a.
            const std::wstring& target = wholeFile ? paths[++turn % 2] : paths[0];
            if (!doc.OnSaveDocument(target))
                state.SkipWithError("save failed");
            state.PauseTiming();
            const IoCounts after = IoCounts::Now();
            written += after.wchar - before.wchar;
            disk += after.writeBytes - before.writeBytes;
            fileBytes += int64_t(std::filesystem::file_size(Unicode::ToUtf8(target)));
            state.ResumeTiming();
        }
        // Bytes written per byte of file size. Five new attachments are 25 MiB, so against 105
        // attachments of 5 MiB their data alone is about 0.05, while writing the whole file once
        // is about 1. The fallback of 1 avoids dividing by zero.
        state.counters["written_per_file"] = double(written) / double(fileBytes ? fileBytes : 1);
        state.counters["disk_per_file"] = double(disk) / double(fileBytes ? fileBytes : 1);
    }
    SetDossekDocHost(nullptr);
}

void BM_SaveInPlace(benchmark::State& state) { SaveBench(state, false); }
// The count is fixed because each pass adds five attachments: both save benchmarks then measure
// files of 105, 110 and 115 attachments.
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveWholeFile(benchmark::State& state) { SaveBench(state, true); }
BENCHMARK(BM_SaveWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenCase(benchmark::State& state)
{
    DataFolder data;
    const std::wstring path = Unicode::FromUtf8(Case().path.string());
    for (auto _ : state) {
        // The document is created and destroyed inside the loop, so its teardown is timed with the
        // open.
        CDossekDoc doc;
        if (!doc.OnOpenDocument(path) || doc.GetWorkbook()->GetSceneCount() != 200)
            state.SkipWithError("open failed");
    }
    // Counts the whole file although the attachments are not read. BM_CatCase uses the same
    // figure, so the two rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(Case().path)));
}
BENCHMARK(BM_OpenCase)->Unit(benchmark::kMillisecond);

// The same case whose 199 diagrams stay packed through the open (they carry SVG text),
// and the damage probe the open runs over them, alone.
void BM_OpenPackedCase(benchmark::State& state)
{
    DataFolder data;
    const std::wstring path = Unicode::FromUtf8(PackedCase().path.string());
    for (auto _ : state) {
        CDossekDoc doc;
        if (!doc.OnOpenDocument(path) || doc.GetWorkbook()->GetSceneCount() != 200 ||
            !doc.GetWorkbook()->GetSceneAt(1)->IsPacked())
            state.SkipWithError("open failed or unpacked the diagrams");
    }
}
BENCHMARK(BM_OpenPackedCase)->Unit(benchmark::kMillisecond);

void BM_ProbePackedCase(benchmark::State& state)
{
    DataFolder data;
    // Opened once outside the loop, so that the probe alone is timed.
    CDossekDoc doc;
    if (!doc.OnOpenDocument(Unicode::FromUtf8(PackedCase().path.string())))
        state.SkipWithError("open failed");
    for (auto _ : state)
        if (!doc.GetWorkbook()->ProbeDamagedScenes().empty())
            state.SkipWithError("damage found");
}
BENCHMARK(BM_ProbePackedCase)->Unit(benchmark::kMillisecond);

void BM_CatCase(benchmark::State& state)
{
    // The time includes starting a shell and cat, which std::system does on each pass.
    const std::string command = "cat '" + Case().path.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(Case().path)));
}
BENCHMARK(BM_CatCase)->Unit(benchmark::kMillisecond);

} // namespace
