/*
 * Keeps the spelling options in a small binary archive and derives the dictionary paths from the
 * language and two folders. LoadOptions reads the file and then calls UpdateDictionaryPaths, which
 * in turn calls SaveOptions, so a load also writes the options file.
 */
#include "spelling/spell_options.h"

#include <exception>

#include "core/file_util.h"
#include "core/log.h"
#include "core/safe_path.h"
#include "platform/archive/archive.h"
#include "spelling/spell_util.h"

void CSpellOptions::ReadFrom(CArchive& ar, bool wantLanguage)
{
    // The order is the file format and must match SaveOptions. The language comes last, so it can
    // be left unread when one is already set.
    ar >> m_autoReplace >> m_ignoreUppercase >> m_ignoreNumbers >> m_ignoreAddresses >> m_ignoredPersist >>
        m_checkAfterWord;
    if (wantLanguage)
        m_language = ar.ReadString();
}

int CSpellOptions::LoadOptions(std::wstring_view path)
{
    std::wstring file(path.empty() ? std::wstring_view(m_optionsFilePath) : path);
    int result = kOk;
    try {
        std::string bytes;
        int cause = 0;
        if (!SpellUtil::ReadFileBytes(file, bytes, cause)) {
            result = kCannotOpen;
        } else {
            try {
                CArchive ar(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
                ReadFrom(ar, m_language.empty());
            } catch (const ArchiveException&) {
                // Values read before the archive failed stay in place; the remaining members keep
                // what they had.
                result = kArchiveError;
            }
        }
    } catch (const std::exception&) {
        LOG_SCOPE(Log::EXC, "CSpellOptions::LoadOptions",
                  L"Exception thrown during CSpellOptions::LoadOptions" + file);
        throw;
    }
    // Runs after a failed read too, so the paths are set and a missing options file is created
    // from the current values.
    UpdateDictionaryPaths();
    return result;
}

int CSpellOptions::SaveOptions(std::wstring_view path)
{
    std::wstring file(path.empty() ? std::wstring_view(m_optionsFilePath) : path);
    try {
        CArchive ar;
        ar << m_autoReplace << m_ignoreUppercase << m_ignoreNumbers << m_ignoreAddresses << m_ignoredPersist
           << m_checkAfterWord;
        ar.WriteString(m_language);
        std::span<const uint8_t> bytes = ar.GetStoredBytes();
        int cause = 0;
        if (!SpellUtil::WriteFileBytes(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                       cause))
            return kCannotOpen;
        return kOk;
    } catch (const ArchiveException&) {
        return kArchiveError;
    } catch (const std::exception&) {
        LOG_SCOPE(Log::EXC, "CSpellOptions::SaveOptions",
                  L"Exception thrown during CSpellOptions::SaveOptions" + file);
        throw;
    }
}

void CSpellOptions::UpdateDictionaryPaths()
{
    if (m_language.empty())
        m_language = L"en_US";
    // The language names files in two folders: only a bare name does.
    const std::wstring files =
        FileUtil::CheckedFileName(m_language + L"_Replace.dic").empty() ? std::wstring(L"en_US") : m_language;
    // A language that is no bare file name gives en_US files, though m_language itself is kept and
    // saved. For EN_US the main path ends in dic/EN_US.dic and the user list in EN_US_User.dic.
    m_mainPath = FileUtil::JoinPath(FileUtil::JoinPath(m_dictionaryRoot, L"dic"), files + L".dic");
    std::wstring base = FileUtil::JoinPath(m_userFolder, files);
    m_customPath = base + L"_Custom.dic";
    m_replacePath = base + L"_Replace.dic";
    m_userPath = base + L"_User.dic";
    SaveOptions({});
}
