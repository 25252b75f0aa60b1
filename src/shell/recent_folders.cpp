/*
 * Stores string lists as numbered keys in a section of an INI file and keeps the list of recently
 * used folders, newest first and at most three after an addition. Reading parses the file
 * directly, while deleting and saving go through the private-profile functions. AddRecentFolder
 * changes only the list in memory; writing it out takes a separate SaveToRegistry call.
 */
#include "shell/recent_folders.h"

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "shell/app_common.h"

namespace fs = std::filesystem;

namespace {

// The key=value lines of one section of an INI file, in file order.
std::vector<std::pair<std::wstring, std::wstring>> ReadSection(const RegistryKey& key)
{
    std::vector<std::pair<std::wstring, std::wstring>> values;
    std::string bytes;
    std::wstring reason;
    if (!FileUtil::ReadSmallFile(key.filePath, bytes, reason)) {
        // A missing file just means no values; only a file that exists but can't be read is
        // logged.
        if (FileUtil::FileExists(key.filePath))
            LOG_SCOPE(Log::WRN, "PersistentStringList::_ForEachValue",
                      L"Unable to read " + key.filePath + L" (" + reason + L")");
        return values;
    }
    std::istringstream in(bytes);
    std::string line;
    bool inSection = false;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte order mark would otherwise hide the bracket of a section header on the
        // first line.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        std::wstring text = GlobalUtil::Trim(Unicode::FromUtf8(line));
        if (text.empty() || text[0] == L';')
            continue;
        // The two brackets differ, so the text has at least two characters and size() - 2 can't
        // wrap.
        if (text.front() == L'[' && text.back() == L']') {
            inSection = GlobalUtil::EqualsNoCase(GlobalUtil::Trim(text.substr(1, text.size() - 2)), key.section);
            continue;
        }
        // Splits at the first equals sign, so a value may contain more: "0=/a=b/" gives the name
        // "0" and the value "/a=b/".
        size_t eq = text.find(L'=');
        if (!inSection || eq == std::wstring::npos)
            continue;
        std::wstring value = GlobalUtil::Trim(text.substr(eq + 1));
        // The size check keeps a lone quote from being taken for a pair.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
            value = value.substr(1, value.size() - 2);
        values.emplace_back(GlobalUtil::Trim(text.substr(0, eq)), value);
    }
    return values;
}

// Canonical form of a folder with a trailing separator; the absolute form when
// canonicalisation fails (logged when asked).
std::wstring FolderKeyText(const std::wstring& folder, bool logFallback)
{
    fs::path p(Unicode::ToUtf8(FileUtil::NormalizePath(folder)));
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    if (ec) {
        // This overload can throw; AddRecentFolder catches it, rejecting a new folder or pruning a
        // listed one.
        c = fs::absolute(p);
        if (logFallback)
            LOG_SCOPE(Log::INF, "CAppCommon::AddRecentFolder",
                      L"AddRecentFolder: canonicalization failed, using absolute path");
    }
    std::wstring text = Unicode::FromUtf8(c.string());
    // The added separator makes "/data" and "/data/" compare equal in the fallback form too.
    if (text.empty() || (text.back() != L'/' && text.back() != L'\\'))
        text += L'/';
    return text;
}

bool IsExistingDir(const std::wstring& path)
{
    // With the error code, a missing or unreachable path yields false and no exception.
    std::error_code ec;
    return fs::is_directory(fs::path(Unicode::ToUtf8(FileUtil::NormalizePath(path))), ec);
}

} // namespace

void PersistentStringList::_ForEachValue(
    const std::function<void(const std::wstring&, const std::wstring&)>& callback) const
{
    // Checked before the key, so an empty callback throws even when the store isn't open.
    if (!callback)
        throw std::bad_function_call();
    if (!m_key.IsOpen())
        return;
    // The section is read completely before the first call, so a callback may change the file
    // without disturbing the loop.
    for (const auto& [name, data] : ReadSection(m_key))
        callback(name, data);
}

void PersistentStringList::_DeleteValues(const std::vector<std::wstring>& names)
{
    // A failed deletion is logged and the remaining names are still tried.
    for (const auto& name : names)
        if (!DeletePrivateProfileKey(m_key.section, name, m_key.filePath))
            LOG_SCOPE(Log::WRN, "PersistentStringList::_DeleteValues",
                      L"Failed to delete string with value '" + name + L"'; Error: " + std::to_wstring(errno));
}

// One rewrite of the store for the whole list.
bool PersistentStringList::SaveToRegistry()
{
    // An empty list is not written and returns false, which leaves the values already in the store
    // as they are.
    if (empty() || !m_key.IsOpen())
        return false;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    // The names are the positions "0", "1" and so on, so file order keeps list order.
    for (const auto& element : *this)
        entries.emplace_back(std::to_wstring(entries.size()), element);
    // Cleared first so that the logged number can't be left over from an earlier call.
    errno = 0;
    if (!WritePrivateProfileSection(m_key.section, entries, m_key.filePath)) {
        // The store is rewritten as a whole: no value of the list was saved.
        const int error = errno;
        // The error was copied beforehand, because logging may itself change errno.
        for (const auto& [name, element] : entries)
            LOG_SCOPE(Log::WRN, "PersistentStringList::SaveToRegistry",
                      L"Failed to save string with value '" + element + L"'; Error: " + std::to_wstring(error));
        return false;
    }
    return true;
}

// Returns true when the folder ends up at the front, whether it was new, moved or already there.
// An empty, missing or unreadable path returns false and leaves the list untouched.
bool CAppCommon::AddRecentFolder(const std::wstring& folder)
{
    constexpr const char* scope = "CAppCommon::AddRecentFolder";
    LOG_SCOPE(Log::INF, scope, L"AddRecentFolder ENTRY: " + folder);
    if (folder.empty()) {
        LOG_SCOPE(Log::WRN, scope, L"AddRecentFolder: empty path provided");
        return false;
    }
    std::wstring element, key;
    try {
        if (!IsExistingDir(folder)) {
            LOG_SCOPE(Log::WRN, scope, L"AddRecentFolder: path does not exist or is not a directory: " + folder);
            return false;
        }
        element = FolderKeyText(folder, true);
        // Canonical paths name one folder each: compared as they are (letter case counts).
        key = element;
    } catch (const std::exception& e) {
        LOG_SCOPE(Log::ERR, scope, L"AddRecentFolder: exception parsing path: " + Unicode::FromUtf8(e.what()));
        return false;
    }
    // Prunes empty and vanished entries on the way to a match. Only a kept entry advances the
    // iterator, since erase already returns the next one; entries behind a match aren't examined.
    for (auto it = m_recentFolders.begin(); it != m_recentFolders.end();) {
        try {
            if (it->empty()) {
                LOG_SCOPE(Log::INF, scope, L"AddRecentFolder: pruning empty recent-folder entry");
                it = m_recentFolders.erase(it);
                continue;
            }
            if (!IsExistingDir(*it)) {
                LOG_SCOPE(Log::INF, scope, L"AddRecentFolder: pruning stale recent-folder: " + *it);
                it = m_recentFolders.erase(it);
                continue;
            }
            if (FolderKeyText(*it, false) == key) {
                if (it == m_recentFolders.begin()) {
                    LOG_SCOPE(Log::INF, scope, L"AddRecentFolder: folder already at front: " + *it);
                } else {
                    // Relinks the node without copying it: A, B, C becomes C, A, B when C is added
                    // again. The list doesn't grow, so no trimming is needed before returning.
                    m_recentFolders.splice(m_recentFolders.begin(), m_recentFolders, it);
                    LOG_SCOPE(Log::INF, scope,
                              L"AddRecentFolder: moved existing folder to front: " + m_recentFolders.front());
                }
                return true;
            }
            ++it;
        } catch (const fs::filesystem_error& e) {
            LOG_SCOPE(Log::WRN, scope,
                      L"AddRecentFolder: exception comparing existing recent folder - pruning. Error: " +
                          Unicode::FromUtf8(e.what()));
            // The exception came before the iterator moved, so this removes the entry that caused
            // it.
            it = m_recentFolders.erase(it);
        } catch (const std::exception& e) {
            LOG_SCOPE(Log::WRN, scope,
                      L"AddRecentFolder: unknown exception while processing recent folder - pruning. Error: " +
                          Unicode::FromUtf8(e.what()));
            it = m_recentFolders.erase(it);
        }
    }
    m_recentFolders.push_front(element);
    LOG_SCOPE(Log::INF, scope, L"AddRecentFolder: added folder to recent list: " + element);
    // A loop, because the list may hold more than three entries beforehand. Adding D to A, B, C
    // gives D, A, B, C and drops C.
    while (m_recentFolders.size() > 3) {
        LOG_SCOPE(Log::INF, scope, L"AddRecentFolder: trimming oldest recent folder");
        m_recentFolders.pop_back();
    }
    return true;
}

PersistentStringList CAppCommon::GetRecentFolders() const
{
    // The caller gets a copy, so changing it doesn't affect the application's list.
    return m_recentFolders;
}
