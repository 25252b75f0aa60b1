// Fuzz target: an XML file examined before an import (diagram workbook, case metadata,
// installed formset, versions), against one installed formset.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc_host.h"
#include "interchange/case_conversions.h"

namespace {

struct EvaluateFuzzHost : DossekDocHost {
    std::wstring folder;
    std::wstring GetFormsetsFolder() const override { return folder; }
    std::optional<std::wstring> GetInstalledFormsetProperty(const std::wstring& name, uint16_t id) override
    {
        if (name != L"Incident.zkvt")
            return std::nullopt;
        // The padded numbers and trailing comma of the property 39 text put blanks and an empty
        // last item before whatever splits it.
        return id == 3 ? L"2.1" : id == 39 ? L" 2.0, 3 ," : L"Incident Report";
    }
};

// The host is registered by address, so this object has to outlive the runs; the static in the
// entry point sees to that.
struct EvaluateFuzzEnv {
    EvaluateFuzzHost host;
    std::wstring xml;
    EvaluateFuzzEnv()
    {
        Log::GetLogger().SetMask(0);
        char pattern[] = "/tmp/fuzz_xml_evaluate.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        const std::filesystem::path dir(pattern);
        std::ofstream(dir / "Incident.zkvt") << "formset";
        host.folder = Unicode::FromUtf8(dir.string());
        xml = Unicode::FromUtf8((dir / "input.xml").string());
        SetDossekDocHost(&host);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EvaluateFuzzEnv env;
    {
        // The inner block ends the stream's life, which flushes the input to disk before
        // EvaluateDossekXml opens it.
        std::ofstream out(std::filesystem::path(Unicode::ToUtf8(env.xml)), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::wstring formsetPath, transformPath, message;
    int fromMobile = -1;
    const int code = EvaluateDossekXml(env.xml, formsetPath, fromMobile, transformPath, message);
    // This test depends on Ready being the lowest code and NoMetadata the highest; a code added
    // outside that range would abort here.
    if (code < XmlEvaluation::Ready || code > XmlEvaluation::NoMetadata)
        std::abort();
    // These two codes must name a formset; for the others the path is not checked.
    if ((code == XmlEvaluation::Ready || code == XmlEvaluation::VersionDiffers) && formsetPath.empty())
        std::abort();
    return 0;
}
