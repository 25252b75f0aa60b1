// Opening a case of 200 scenes and 100 attachments of 1 MB: the root storage, the
// header check and the "Contents" stream (scenes stay packed, attachment streams are
// not read), measured against reading the same file's bytes once with cat in the
// same run. The ratio is Open / Cat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/dossek_doc.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

struct CaseFile {
    TempDir dir{"bench_document"};
    std::filesystem::path path = dir / "bench.vqs";

    CaseFile()
    {
        CDossekDoc doc;
        kWrkBk* wb = doc.GetWorkbook();
        for (int s = 0; s < 200; ++s) {
            auto* d = new kDrawing(L"Scene " + std::to_wstring(s), DgmScale(2, 2, 20.0, 100));
            d->SetProperty(82, s == 0 ? L"1" : L"3");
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
            block[0] = uint8_t(a);
            stream->WriteAll(block.data(), block.size());
        }
        attachments.reset();
        if (FAILED(root->Commit()))
            std::abort();
    }
};

CaseFile& Case()
{
    static CaseFile file;
    return file;
}

void BM_OpenCase(benchmark::State& state)
{
    const std::wstring path = Unicode::FromUtf8(Case().path.string());
    for (auto _ : state) {
        CDossekDoc doc;
        if (!doc.OnOpenDocument(path) || doc.GetWorkbook()->GetSceneCount() != 200)
            state.SkipWithError("open failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(Case().path)));
}
BENCHMARK(BM_OpenCase)->Unit(benchmark::kMillisecond);

void BM_CatCase(benchmark::State& state)
{
    const std::string command = "cat '" + Case().path.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(Case().path)));
}
BENCHMARK(BM_CatCase)->Unit(benchmark::kMillisecond);

} // namespace
