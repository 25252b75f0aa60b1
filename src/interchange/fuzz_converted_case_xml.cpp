// Fuzz target: transformed case XML read by the conversion's reader into a new case file
// against a small installed formset; a failed read leaves no case file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "interchange/case_conversions.h"

namespace {

struct ConvertedXmlFuzzEnv {
    std::filesystem::path dir;
    std::wstring formset, xml, target;

    ConvertedXmlFuzzEnv()
    {
        Log::GetLogger().SetMask(0);  // refused files are logged, which only slows the run
        char pattern[] = "/tmp/fuzz_converted_case_xml.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        const std::wstring data = Unicode::FromUtf8((dir / "data").string());
        kAppdataPath::SetDataFolderProvider([data] { return data; });
        formset = Unicode::FromUtf8((dir / "Incident.zkvt").string());
        xml = Unicode::FromUtf8((dir / "out.xml").string());
        target = Unicode::FromUtf8((dir / "case.vqs").string());
        CDossekDoc master;
        master.SetDocPropertyInt(22, DocType_Case);
        master.SetDocProperty(1, L"Incident.zkvt");
        master.SetDocProperty(3, L"2.1");
        auto* form = new kDrawing(L"Crash", DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        form->SetProperty(77, L"Incident Report");
        form->AddLayer(L"Form Lines");
        form->AddLayer(L"Form Entry");
        master.GetWorkbook()->Scenes().AddTail(form);
        if (!master.StoreToFile(formset))
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ConvertedXmlFuzzEnv env;
    {
        std::ofstream out(std::filesystem::path(Unicode::ToUtf8(env.xml)), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::filesystem::path target(Unicode::ToUtf8(env.target));
    std::error_code ec;
    std::filesystem::remove(target, ec);
    std::wstring errorText;
    const int result = LoadConvertedCaseXml(env.xml, env.target, env.formset, errorText);
    const bool written = std::filesystem::exists(target, ec);
    if (result == 0 && written)
        std::abort();  // a failed read leaves no case file
    if (result == 1 && !written)
        std::abort();
    if (result == 0 && errorText.empty())
        std::abort();  // a failure always says why
    std::filesystem::remove(target, ec);
    return 0;
}
