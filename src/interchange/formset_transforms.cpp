#include "interchange/formset_transforms.h"

#include <filesystem>
#include <system_error>

#include "core/file_util.h"
#include "core/log.h"
#include "core/safe_path.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/formset_master.h"
#include "interchange/xml_reader_writer.h"
#include "platform/xml/xml_cursor.h"

namespace {

std::wstring JoinFormsetsPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty())
        return name;
    const wchar_t last = folder.back();
    return (last == L'/' || last == L'\\') ? folder + name : folder + L"/" + name;
}

// One pass over every "Formset" entry in document order; true at the first match.
bool MatchTransformEntry(XmlCursor& list, const std::wstring& formsetFile, const std::wstring& version, bool mobile,
                         std::wstring& convertTo, std::wstring& transform)
{
    list.ResetPos();
    while (list.FindElem(L"//Formset")) {
        if (!GlobalUtil::EqualsNoCase(list.GetAttrib(L"convertFrom"), formsetFile) ||
            !GlobalUtil::EqualsNoCase(list.GetAttrib(L"version"), version))
            continue;
        if (GlobalUtil::EqualsNoCase(list.GetAttrib(L"product"), L"Mobile") != mobile)
            continue;
        convertTo = list.GetAttrib(L"convertTo");
        transform = list.GetAttrib(L"transform");
        return true;
    }
    return false;
}

} // namespace

std::wstring ResolveInstalledFile(const std::wstring& folder, const std::wstring& name)
{
    // Names come from cases and from the transform list: nothing outside the folder.
    if (!name.empty() && FileUtil::CheckedRelativePath(name).empty()) {
        LOG_WRN(L"A file outside the formsets folder is not used: " + name);
        return {};
    }
    const std::wstring exact = JoinFormsetsPath(folder, name);
    if (name.empty() || FileUtil::FileExists(exact))
        return exact;
    std::error_code ec;
    const std::filesystem::path dir(Unicode::ToUtf8(folder.empty() ? L"." : folder));
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring candidate = Unicode::FromUtf8(it->path().filename().string());
        if (GlobalUtil::EqualsNoCase(candidate, name) && it->is_regular_file(ec))
            return JoinFormsetsPath(folder, candidate);
    }
    return exact;
}

kResult FindFormsetTransform(const std::wstring& formsetFile, const std::wstring& version, std::wstring& convertTo,
                             std::wstring& transformPath, bool mobile)
{
    kResult result;
    const std::wstring folder = GetDossekDocHost().GetFormsetsFolder();
    const std::wstring listPath = ResolveInstalledFile(folder, kFormsetTransformListName);
    if (!FileUtil::FileExists(listPath))
        return result;
    CXmlReader reader;
    if (!reader.Open(listPath))
        return result;
    XmlCursor& list = reader.Doc();
    // The version's own entries first; then the entries that name no version.
    for (const std::wstring& passVersion : {version, std::wstring()}) {
        std::wstring to, transform;
        if (MatchTransformEntry(list, formsetFile, passVersion, mobile, to, transform)) {
            transformPath = ResolveInstalledFile(folder, transform);
            if (!to.empty()) {
                convertTo = to;
                if (!FileUtil::FileExists(transformPath)) {
                    result = KRESULT(0);
                    result.AddMessage(8305).ReplaceArg(transformPath);
                }
                return result;
            }
        }
        if (passVersion.empty())
            break;
    }
    return result;
}

kResult FindFormsetTransformForCase(CDossekDoc& doc, std::wstring& convertTo, std::wstring& transformPath)
{
    DossekDocHost& host = GetDossekDocHost();
    // The version the case was made with: its embedded master's, never the installed one
    // (that one is what an older case is converted to).
    const std::optional<kFormsetVersion> embedded = host.GetFormsetMasterVersion(doc, true);
    if (!embedded)
        return kResult();
    // The name as the embedded master spells it (the fix-up below compares exactly).
    const std::wstring name = host.GetFormsetMasterFileName(doc, true);
    std::wstring version = embedded->text;
    if (embedded->number != 0) {
        // Older masters numbered these formsets' versions differently.
        if ((name == L"Site Pre-Plan.zkvt" && version == L"2") || (name == L"Site Pre-Plan CA.zkvt" && version == L"1"))
            version = L"7.3";
    }
    return FindFormsetTransform(name, version, convertTo, transformPath, false);
}
