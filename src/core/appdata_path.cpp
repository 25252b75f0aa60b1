/*
 * Supplies the data folder and builds full paths for temporary files in it. A path request first
 * asks GetDataFolder, which uses the installed provider or the default folder, then normalizes the
 * result and makes sure the directory exists before any name is joined to it. The provider is
 * shared by all threads and guarded by one mutex.
 */
#include "core/appdata_path.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/safe_path.h"
#include "core/text_util.h"

namespace {

std::mutex g_mutex;
std::function<std::wstring()> g_provider;

std::wstring FolderError(int err)
{
    std::wstring text = LoadResString(5170);
    if (err)
        text += L" " + FileUtil::SystemErrorText(err);
    return text;
}

// The usable data folder, or empty with errorText set.
std::wstring UsableFolder(std::wstring& errorText)
{
    std::wstring folder = kAppdataPath::GetDataFolder();
    if (folder.empty()) {
        errorText = FolderError(0);
        return {};
    }
    folder = FileUtil::NormalizePath(folder);
    if (!FileUtil::EnsureDir(folder) || !FileUtil::IsDir(folder)) {
        struct stat st {};
        // If stat succeeds, something already stands at the path, so the error is reported as
        // ENOTDIR; otherwise the errno of stat itself says why.
        int err = ::stat(Unicode::ToUtf8(folder).c_str(), &st) == 0 ? ENOTDIR : errno;
        errorText = FolderError(err) + L" (" + folder + L")";
        LOG_ERR(errorText);
        return {};
    }
    return folder;
}

} // namespace

void kAppdataPath::SetDataFolderProvider(std::function<std::wstring()> provider)
{
    std::lock_guard lock(g_mutex);
    g_provider = std::move(provider);
}

std::wstring kAppdataPath::GetDataFolder()
{
    // The provider is copied under the lock and called after it is released. The mutex is not
    // recursive, so a provider that came back into this class would deadlock if called with the
    // lock held.
    std::function<std::wstring()> provider;
    {
        std::lock_guard lock(g_mutex);
        provider = g_provider;
    }
    return provider ? provider() : FileUtil::GetAppDataProductFolder();
}

std::wstring kAppdataPath::LifetimeStamp(int64_t lifetimeSeconds)
{
    if (lifetimeSeconds < 0)
        lifetimeSeconds = 0;
    // Leftover seconds are dropped: 90061 seconds give 1 day, 1 hour and 1 minute, "010101", and
    // anything under a minute gives "000000".
    int64_t days = lifetimeSeconds / 86400;
    int hours = int(lifetimeSeconds % 86400 / 3600);
    int minutes = int(lifetimeSeconds % 3600 / 60);
    // All three fields are capped together, so 100 days becomes "992359"; capping the days alone
    // would give the shorter "990000".
    if (days > 99) {
        days = 99;
        hours = 23;
        minutes = 59;
    }
    return GlobalUtil::FormatText(L"%02d%02d%02d", int(days), hours, minutes);
}

bool kAppdataPath::MakeTempFilePath(std::wstring& path, std::wstring_view suffix, int64_t lifetimeSeconds,
                                    std::wstring& errorText)
{
    path.clear();
    errorText.clear();
    std::wstring folder = UsableFolder(errorText);
    if (folder.empty())
        return false;
    std::wstring guid = GlobalUtil::NewGuidString();
    if (guid.empty()) {
        errorText = L"No GUID could be made";
        return false;
    }
    path = FileUtil::JoinPath(folder, L"tmp!" + LifetimeStamp(lifetimeSeconds) + L"!" + guid + L"." + std::wstring(suffix));
    return true;
}

bool kAppdataPath::MakeNamedTempFilePath(std::wstring_view name, std::wstring_view suffix, std::wstring& path,
                                         std::wstring& errorText)
{
    path.clear();
    errorText.clear();
    // The name is checked before the folder, so a call with an empty name creates no directory.
    std::wstring bare = FileUtil::ReduceToFileName(name);
    if (bare.empty()) {
        errorText = L"A temporary file needs a name";
        return false;
    }
    std::wstring folder = UsableFolder(errorText);
    if (folder.empty())
        return false;
    // Without a suffix no dot is added.
    path = FileUtil::JoinPath(folder, bare + (suffix.empty() ? L"" : L"." + std::wstring(suffix)));
    return true;
}
