/*
 * Builds a case document in memory and saves it as a compound file while the struct is being
 * constructed. The constructor fills the workbook scene by scene, marks the document as a case and
 * writes it through a storage. Check ok before opening path, and keep the struct alive as long as
 * the file is needed.
 */
#pragma once
// A case file for the frame's benchmarks: the first scene a form, the others diagrams,
// 20 shapes each, in a temporary folder that goes with it.
#include <filesystem>
#include <string>

#include "document/dossek_doc.h"
#include "drawing/workbook_coll.h"
#include "tests/support/temp_dir.h"

struct BenchCaseFile {
    // Must stay declared before path, whose initializer reads it.
    TempDir dir{"bench_frame_case"};
    std::filesystem::path path = dir / "bench.vqs";
    bool ok = false;

    explicit BenchCaseFile(int scenes)
    {
        CDossekDoc doc;
        kWrkBk* wb = doc.GetWorkbook();
        for (int s = 0; s < scenes; ++s) {
            auto* d = new kDrawing(L"Scene " + std::to_wstring(s), DgmScale(2, 2, 20.0, 100));
            d->SetProperty(82, s == 0 ? L"1" : L"9");
            kLayer* layer = d->AddLayer(L"Symbols");
            for (int i = 0; i < 20; ++i) {
                auto* shape = new kShape();
                shape->SetProperty(17, L"Item " + std::to_wstring(i));
                layer->AddShape(shape, false);
            }
            wb->Scenes().AddTail(d);
        }
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        StoragePtr root;
        std::wstring err;
        // The chain stops at the first failure, so root is used only once the storage exists.
        ok = SUCCEEDED(StgCreateStorageEx(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                          &CDossekDoc::StorageOptions(), root)) &&
             doc.StoreContentsStream(root.get(), err) && SUCCEEDED(root->Commit());
    }
};
