#pragma once
// The scratch folder and small installed formset that the case XML fuzz targets read against.
#include <unistd.h>

#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"

struct CaseXmlFuzzEnv {
    std::filesystem::path dir;
    std::wstring formset, xml, target;

    // name: of the scratch folder; input: the file each run writes; grouped: the form
    // belongs to the form group "Incident Report".
    CaseXmlFuzzEnv(const std::string& name, const char* input, bool grouped)
    {
        Log::GetLogger().SetMask(0);  // refused files are logged, which only slows the run
        std::string pattern = "/tmp/" + name + ".XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        const std::wstring data = Unicode::FromUtf8((dir / "data").string());
        kAppdataPath::SetDataFolderProvider([data] { return data; });
        formset = Unicode::FromUtf8((dir / "Incident.zkvt").string());
        xml = Unicode::FromUtf8((dir / input).string());
        target = Unicode::FromUtf8((dir / "case.vqs").string());
        CDossekDoc master;
        master.SetDocPropertyInt(22, DocType_Case);
        master.SetDocProperty(1, L"Incident.zkvt");
        master.SetDocProperty(3, L"2.1");
        auto* form = new kDrawing(L"Crash", DgmScale(2, 2, 48.0, 100));
        if (grouped) {
            form->SetPropertyInt(82, 1);
            form->SetProperty(77, L"Incident Report");
        }
        form->AddLayer(L"Form Lines");
        form->AddLayer(L"Form Entry");
        master.GetWorkbook()->Scenes().AddTail(form);
        if (!master.StoreToFile(formset))
            std::abort();
    }

    // Writes one run's input and removes the case file an earlier run left.
    void Prepare(const uint8_t* data, size_t size) const
    {
        {
            std::ofstream out(std::filesystem::path(Unicode::ToUtf8(xml)), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        }
        RemoveTarget();
    }

    bool TargetWritten() const
    {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::path(Unicode::ToUtf8(target)), ec);
    }

    void RemoveTarget() const
    {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(Unicode::ToUtf8(target)), ec);
    }
};
