// First start of a version on the machine: a marker in the Util folder, and the copy of
// the per-locale documents, the presentation generator and the formsets' presentation
// templates from the install folder into the Util folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "shell/globals_mgr.h"

namespace fs = std::filesystem;

namespace {

fs::path FirstRunPath(const std::wstring& p)
{
    return fs::path(Unicode::ToUtf8(p));
}

std::wstring FirstRunFromPath(const fs::path& p)
{
    return Unicode::FromUtf8(p.string());
}

// With an error code, a missing or unreachable path gives false instead of an exception.
bool IsFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::wstring FirstRunLower(std::wstring s)
{
    for (auto& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

} // namespace

// True tells the caller to do the first-run copy. markerPath is empty when there is no usable Util
// folder, but it is filled in even when the marker already exists.
bool CGlobalsMgr::IsFirstRunMachineWide(std::wstring& markerPath)
{
    markerPath.clear();
    if (m_utilFolder.empty() || !FileUtil::EnsureDir(m_utilFolder))
        return false;
    const std::wstring version = m_appVersion ? m_appVersion->GetVersionText() : m_buildVersion;
    // The version goes into the file name with underscores: 8.1.6.36462 gives
    // firstrun_8_1_6_36462.marker. Another version has another marker and so counts as a first run
    // again.
    std::wstring token = version;
    for (auto& c : token)
        if (c == L'.')
            c = L'_';
    markerPath = FileUtil::JoinPath(m_utilFolder, L"firstrun_" + token + L".marker");
    // Create-new: of two programs starting together exactly one creates it.
    int fd = ::open(Unicode::ToUtf8(markerPath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The marker stays empty, as its existence alone counts. EEXIST means that an earlier or
    // simultaneous start of this version already made it.
    if (fd >= 0)
        ::close(fd);
    else if (errno == EEXIST)
        return false;
    LOG_SCOPE(Log::INF, "CGlobalsMgr::IsFirstRunMachineWide",
              L"IsFirstRunMachineWide: created marker for version: " + version + L" at: " + markerPath);
    return true;
}

// Does not look at the marker, so a direct call copies again. A missing Locale folder or a failed
// listing gives false, while a missing Forms folder still gives true.
bool CGlobalsMgr::CopyUtilFiles()
{
    const std::wstring util = m_utilFolder;
    if (util.empty())
        return false;
    const fs::path locales = FirstRunPath(FileUtil::JoinPath(m_installFolder, L"Locale"));
    if (!IsFolder(locales))
        return false;
    std::error_code ec;
    fs::directory_iterator it(locales, ec), end;
    if (ec)
        return false;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return false;
        // A separate error code keeps a failed type query on one entry from ending the whole
        // listing.
        std::error_code kindError;
        if (!it->is_directory(kindError))
            continue;
        const std::wstring locale = FirstRunFromPath(it->path().filename());
        for (const wchar_t* name : {L"Attribution", L"QuickStart", L"ReleaseNotes"}) {
            const fs::path source = it->path() / Unicode::ToUtf8(name);
            if (!IsFolder(source))
                continue;
            // The locale's target folder is made only once a source is found, so a locale with
            // none of the three leaves no empty folder.
            const std::wstring target = FileUtil::JoinPath(util, locale);
            FileUtil::EnsureDir(target);
            FileUtil::CopyFolderTree(FirstRunFromPath(source), FileUtil::JoinPath(target, name));
        }
    }
    // An increment that fails turns the iterator into the end iterator, so the loop simply stops
    // and the error is seen only here.
    if (ec)
        return false;

    const fs::path forms = FirstRunPath(m_formsFolder.empty() ? FileUtil::JoinPath(m_installFolder, L"Forms") : m_formsFolder);
    if (!IsFolder(forms))
        return true;
    const std::wstring utilForms = FileUtil::JoinPath(util, L"Forms");
    FileUtil::EnsureDir(utilForms);
    // The generator goes first: it needs no listing of the Forms folder.
    if (IsFolder(forms / "utils"))
        FileUtil::CopyFolderTree(FirstRunFromPath(forms / "utils"), FileUtil::JoinPath(utilForms, L"utils"));
    fs::directory_iterator fit(forms, ec);
    if (ec)
        return false;
    for (; fit != end; fit.increment(ec)) {
        if (ec)
            return false;
        std::error_code kindError;
        if (!fit->is_directory(kindError))
            continue;
        const std::wstring name = FirstRunFromPath(fit->path().filename());
        const std::wstring target = FileUtil::JoinPath(utilForms, name);
        // Utils, for example, lands in Forms/utils, so the generator has one fixed place whatever
        // its source spelling.
        if (FirstRunLower(name) == L"utils") {
            // Another spelling of the generator's folder (copied above when exactly "utils").
            if (name != L"utils")
                FileUtil::CopyFolderTree(FirstRunFromPath(fit->path()), FileUtil::JoinPath(utilForms, L"utils"));
        } else {
            CopyPresentationFiles(FirstRunFromPath(fit->path()), target);
        }
    }
    return !ec;
}

// Copies only the .pptx files directly in source, in any letter case; subfolders are not entered.
void CGlobalsMgr::CopyPresentationFiles(const std::wstring& source, const std::wstring& target)
{
    const fs::path from = FirstRunPath(source);
    if (!IsFolder(from))
        return;
    std::error_code ec;
    fs::directory_iterator it(from, ec), end;
    if (ec)
        return;
    bool made = false;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return;
        std::error_code kindError;
        if (!it->is_regular_file(kindError) || FirstRunLower(FirstRunFromPath(it->path().extension())) != L".pptx")
            continue;
        // The folder is made at the first template, so a formset without any leaves no empty
        // folder. If making it fails, made stays false and the next template tries again.
        if (!made)
            made = FileUtil::EnsureDir(target);
        // An error in one file does not stop the others, and existing files are replaced.
        std::error_code copyError;
        fs::copy_file(it->path(), FirstRunPath(target) / it->path().filename(), fs::copy_options::overwrite_existing,
                      copyError);
    }
}

void CGlobalsMgr::RunFirstRunCopy()
{
    std::wstring marker;
    // The marker is claimed before the copy, so a second program starting now finds it and skips
    // the copy.
    if (IsFirstRunMachineWide(marker) && !CopyUtilFiles())
        LOG_SCOPE(Log::ERR, "CDossekApp::InitInstance", L"Failed to move util files to ProgramData folder.");
}
