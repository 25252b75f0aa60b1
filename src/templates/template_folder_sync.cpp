// Synchronisation of the template folders with the template database: full loads,
// updates that replace legacy templates, the start-up synchronisation, and the file
// operations around legacy templates.
#include <algorithm>
#include <filesystem>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/product_family.h"
#include "core/text_util.h"
#include "templates/template_database_manager.h"
#include "templates/template_host.h"

namespace {

namespace fs = std::filesystem;
using GlobalUtil::FromUtf8;
using GlobalUtil::ToUtf8;

const std::wstring kLegacyTemplateExtension = L".qlpt";

// Last component of a folder path (trailing separators dropped).
std::wstring LastComponent(std::wstring folder)
{
    // "T/yards/" yields "yards"; a path made up only of separators, such as "/", ends up empty.
    while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    const size_t sep = folder.find_last_of(L"/\\");
    return sep == std::wstring::npos ? folder : folder.substr(sep + 1);
}

// A template's group: the configured one for files in the configured folder itself.
std::wstring TemplateGroup(const std::wstring& holdingFolder, const std::wstring& folderName,
                           const std::wstring& groupName)
{
    // With folder T and group Private, T/A.vqs gets Private but T/Streets/A.vqs gets Streets; with
    // an empty group T/A.vqs gets T.
    return (groupName.empty() || holdingFolder != folderName) ? holdingFolder : groupName;
}

std::vector<std::wstring> LegacyAndTemplateExtensions()
{
    std::vector<std::wstring> exts = LegacyDiagramExtensions();
    exts.push_back(kLegacyTemplateExtension);
    return exts;
}

// The existing files named like path with one of exts, in the order of exts. The stem is
// matched as written, the extension in any letter case (as the folder listings do), so
// Plan.QLPT is a twin of Plan.svg.
std::vector<std::wstring> ExistingTwins(const std::wstring& path, const std::vector<std::wstring>& exts)
{
    // Because the extension is dropped, path itself is found too when its own extension is in
    // exts. DeleteLegacyTemplates relies on this when ProcessLegacyTemplate hands it the legacy
    // file.
    const std::wstring stemPath = FileUtil::ReplaceExtension(path, L"");
    const size_t sep = stemPath.find_last_of(L"/\\");
    const std::wstring folder = sep == std::wstring::npos ? std::wstring() : stemPath.substr(0, sep + 1);
    const std::wstring stem = sep == std::wstring::npos ? stemPath : stemPath.substr(sep + 1);
    std::vector<std::wstring> names;  // other entries of the folder that begin with the stem
    // An empty stem would match every name in the folder, so then only the exact spellings below
    // are tried.
    if (!stem.empty()) {
        std::error_code ec;
        // If the folder cannot be listed, ec ends the loop without an exception; the exact
        // spellings are still probed below.
        fs::directory_iterator it(fs::path(ToUtf8(folder.empty() ? std::wstring(L".") : folder)), ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::wstring name = FromUtf8(it->path().filename().string());
            if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0)
                names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
    }
    std::vector<std::wstring> out;
    for (const std::wstring& ext : exts) {
        const std::wstring exact = stemPath + ext;
        if (FileUtil::FileExists(exact))
            out.push_back(exact);
        for (const std::wstring& name : names) {
            const std::wstring tail = name.substr(stem.size());
            // The exact spelling was added above and would otherwise be listed twice.
            if (tail != ext && GlobalUtil::EqualsNoCase(tail, ext))
                out.push_back(folder + name);
        }
    }
    return out;
}

} // namespace

// Adds to twins without clearing it, so LoadTemplatesInDB can gather the twins of many files in
// one set. The file at path need not exist.
void CTemplateDatabaseManager::CollectLegacyTwins(const std::wstring& path, std::set<std::wstring>& twins)
{
    for (std::wstring& twin : ExistingTwins(path, LegacyAndTemplateExtensions()))
        twins.insert(std::move(twin));
}

bool CTemplateDatabaseManager::HasLegacyTwin(const std::wstring& path)
{
    std::set<std::wstring> twins;
    CollectLegacyTwins(path, twins);
    return !twins.empty();
}

// Without force, path itself must exist: with Plan.svg missing, Plan.qlpt stays, so a legacy file
// is not removed on behalf of an SVG that is not there.
void CTemplateDatabaseManager::DeleteLegacyTemplates(const std::wstring& path, bool force)
{
    if (!FileUtil::FileExists(path) && !force)
        return;
    std::vector<std::wstring> exts{kLegacyTemplateExtension};
    const auto& legacy = LegacyDiagramExtensions();
    exts.insert(exts.end(), legacy.begin(), legacy.end());
    for (const std::wstring& twin : ExistingTwins(path, exts)) {
        std::error_code ec;
        if (fs::remove(fs::path(ToUtf8(twin)), ec) && !ec)
            LOG_INF(L"Deteleted legacy template: " + twin);
        else
            LOG_ERR(L"Could not detelete legacy template: " + twin);
    }
}

bool CTemplateDatabaseManager::PutSvgTemplate(const std::wstring& path, bool keepLegacy)
{
    const bool stored = PutTemplate(ToUtf8(path), {});
    // Legacy files go only once the SVG is in the database; a refused SVG leaves them in place.
    if (stored && !keepLegacy)
        DeleteLegacyTemplates(path, false);
    return stored;
}

std::wstring CTemplateDatabaseManager::GroupOfTemplateFile(const std::wstring& path) const
{
    const size_t sep = path.find_last_of(L"/\\");
    if (sep == std::wstring::npos)
        return {};
    const std::wstring holding = sep == 0 ? std::wstring(L"/") : path.substr(0, sep);
    std::wstring folder, group;
    for (const auto& [folderUtf8, groupUtf8] : GetTemplateFolders()) {
        // Folders that hold the same file lie on one path, so the longer one is the deeper. For
        // T/yards/a.svg with T and T/yards/ configured, T/yards/ wins in whatever order the map
        // gives them.
        const std::wstring candidate = FromUtf8(folderUtf8);
        // The deepest configured folder holding the file decides.
        if (FileUtil::IsFolderInFolders(holding, {candidate}) && candidate.size() > folder.size()) {
            folder = candidate;
            group = FromUtf8(groupUtf8);
        }
    }
    if (folder.empty())
        return {};
    return TemplateGroup(LastComponent(holding), LastComponent(folder), group);
}

// Converts one legacy file to SVG and stores it under the legacy path with the extension .svg,
// also when the SVG was written to a temporary file. UpdateTemplateDB looks up that same path to
// see whether the file still needs converting. The early returns all come before any deletion.
void CTemplateDatabaseManager::ProcessLegacyTemplate(const std::wstring& legacyPath, const std::wstring& folderName,
                                                     const std::wstring& groupName, bool keepLegacy, bool keepSvg)
{
    const size_t sep = legacyPath.find_last_of(L"/\\");
    if (sep == std::wstring::npos)
        return;
    const std::wstring folder = sep == 0 ? std::wstring(L"/") : legacyPath.substr(0, sep);
    const std::wstring holdingFolder = LastComponent(legacyPath.substr(0, sep));
    const std::wstring sourcePath = FileUtil::ReplaceExtension(legacyPath, L".svg");
    std::wstring svgTarget = sourcePath;
    bool temporary = false;
    if (!FileUtil::EnsureWritable(folder)) {
        std::wstring tempPath, error;
        if (!kAppdataPath::MakeTempFilePath(tempPath, L"svg", m_tempLifetime, error)) {
            LOG_ERR(L"No temporary file for template " + legacyPath + L": " + error);
            return;
        }
        svgTarget = tempPath;
        temporary = true;
    }
    // A file already there (one the database refused, or one locked while it was
    // listed) is the user's: the conversion would overwrite it and then delete it.
    if (!temporary && FileUtil::FileExists(svgTarget)) {
        LOG_ERR(L"Not converting template " + legacyPath + L": " + svgTarget + L" exists");
        return;
    }
    const std::wstring group = TemplateGroup(holdingFolder, folderName, groupName);
    auto converter = GetLegacyTemplateConverter();
    const int converted = converter ? converter->ConverLegacyTemplateToSvgTemplate(legacyPath, svgTarget, group) : -1;
    if (converted != 0) {
        LOG_ERR(GlobalUtil::FormatText(
            L"SvgUtil::ConverLegacyTemplateToSvgTemplate failed while processing template: %s", legacyPath));
        return;
    }
    const bool stored = PutLegacyTemplate(ToUtf8(sourcePath), temporary ? ToUtf8(svgTarget) : std::string());
    // legacyPath exists here, so no force is needed. The call removes it along with its twins:
    // storing Plan.qlpt also removes Plan.vqs.
    if (stored && !keepLegacy)
        DeleteLegacyTemplates(legacyPath, false);
    // Runs whether or not the store succeeded. A file already at the SVG path ended the call
    // above, so this one was made here.
    if (!keepSvg) {
        std::error_code ec;
        if (!fs::remove(fs::path(ToUtf8(svgTarget)), ec) || ec)
            LOG_ERR(L"Could not delete template file: " + svgTarget);
    }
}

// Three passes per folder set the precedence: SVG first, then .qlpt, then the legacy diagram
// formats. A file whose twin was handled in an earlier pass is not converted. Returns false when a
// stop request cuts the load short.
bool CTemplateDatabaseManager::LoadTemplatesInDB(bool keepLegacy, bool keepSvg)
{
    std::set<std::wstring> processed;
    const FolderMap folders = GetTemplateFolders();
    const auto unreadable = [&](const std::wstring& path) {
        {
            std::lock_guard lock(m_foldersMutex);
            m_problemItems.insert(path);
        }
        LOG_ERR(L"Unable to read template: " + path);
    };
    for (const auto& [folderUtf8, groupUtf8] : folders) {
        const std::wstring folder = FromUtf8(folderUtf8);
        const std::wstring group = FromUtf8(groupUtf8);
        const std::wstring folderName = LastComponent(folder);

        std::vector<std::wstring> files;
        FileUtil::GetFilesInFolder(folder, {L".svg"}, files);
        for (const std::wstring& file : files) {
            if (m_stopRequested)
                return false;
            // An unreadable SVG does not mark its twins. In a writable folder Plan.qlpt is still
            // not converted, because ProcessLegacyTemplate stops at the existing Plan.svg.
            if (!FileUtil::IsFileShareable(file)) {
                unreadable(file);
                continue;
            }
            PutSvgTemplate(file, keepLegacy);
            // Done whatever PutSvgTemplate returned, so a refused SVG also keeps its twins from
            // being converted.
            CollectLegacyTwins(file, processed);
            Tick();
        }

        files.clear();
        FileUtil::GetFilesInFolder(folder, {kLegacyTemplateExtension}, files);
        for (const std::wstring& file : files) {
            if (m_stopRequested)
                return false;
            if (!FileUtil::IsFileShareable(file)) {
                unreadable(file);
                continue;
            }
            if (!processed.count(file))
                ProcessLegacyTemplate(file, folderName, group, keepLegacy, keepSvg);
            // Marked even when the conversion failed, so Plan.vqs beside a failing Plan.qlpt is
            // not tried in the next pass.
            processed.insert(file);
            CollectLegacyTwins(file, processed);
            Tick();
        }

        files.clear();
        FileUtil::GetFilesInFolder(folder, LegacyDiagramExtensions(), files);
        for (const std::wstring& file : files) {
            if (m_stopRequested)
                return false;
            // Checked before the share test, so a twin that is skipped anyway is not reported as a
            // problem when it is locked.
            if (processed.count(file)) {
                Tick();
                continue;
            }
            if (!FileUtil::IsFileShareable(file)) {
                unreadable(file);
                continue;
            }
            ProcessLegacyTemplate(file, folderName, group, keepLegacy, keepSvg);
            Tick();
        }
    }
    return true;
}

// Brings the rows in line with the folders and leaves the legacy files alone. Rows of dropped
// folders and vanished files go first, then the SVG files are stored, then legacy files that still
// have no row are converted. Returns false on a stop request.
bool CTemplateDatabaseManager::UpdateTemplateDB()
{
    DeleteTemplatesInFolders(GetDroppedFolders());
    const FolderMap folders = GetTemplateFolders();
    OrphanMap orphans;
    MessageList messages;
    if (FindOrphanedTemplates(folders, orphans, messages) != 0)
        for (const auto& [code, text] : messages)
            LOG_ERR(FromUtf8(text));
    for (const auto& [sourceUtf8, group] : orphans) {
        if (m_stopRequested)
            return false;
        const std::wstring source = FromUtf8(sourceUtf8);
        const std::wstring folder = FileUtil::GetParentPath(source);
        // A row without its file may come from a converted legacy template whose SVG was removed,
        // so Old.qlpt keeps the row of Old.svg. A folder that is neither local nor reachable
        // proves nothing about its files, so rows there stay as well.
        if ((IsLocal(folder) || FileUtil::IsDir(folder)) && !HasLegacyTwin(source))
            DeleteTemplateFromDB(source);
    }
    for (const auto& [folderUtf8, groupUtf8] : folders) {
        const std::wstring folder = FromUtf8(folderUtf8);
        std::vector<std::wstring> files;
        FileUtil::GetFilesInFolder(folder, {L".svg"}, files);
        for (const std::wstring& file : files) {
            if (m_stopRequested)
                return false;
            PutSvgTemplate(file, true);
            Tick();
        }
        const std::wstring folderName = LastComponent(folder);
        files.clear();
        FileUtil::GetFilesInFolder(folder, LegacyAndTemplateExtensions(), files);
        for (const std::wstring& file : files) {
            if (m_stopRequested)
                return false;
            // Needs the SVG pass before it: the row of Plan.svg keeps Plan.qlpt from being
            // converted. Of Plan.qlpt and Plan.vqs, the second is skipped once the first is
            // stored. A file whose conversion failed has no row and is tried again on the next
            // run.
            if (!IsTemplateInDB(FileUtil::ReplaceExtension(file, L".svg")))
                ProcessLegacyTemplate(file, folderName, FromUtf8(groupUtf8), true, false);
            Tick();
        }
    }
    return true;
}
