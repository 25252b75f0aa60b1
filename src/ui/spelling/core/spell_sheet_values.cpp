/*
 * Copies the spelling options and word lists out of the manager into plain values and back, and
 * converts replacement pairs between one text per pair and two-column rows. LoadFrom fills the
 * values, SpellRowsFromPairs splits the pair texts into rows, SpellPairTextsFromRows turns rows
 * into texts again, and StoreTo hands the result to the manager. An option copied in one direction
 * needs its counterpart in the other, or it is lost on the round trip.
 */
#include "ui/spelling/core/spell_sheet_values.h"

#include <algorithm>

#include "spelling/spell_mgr.h"
#include "spelling/spell_replace.h"
#include "spelling/spell_util.h"

namespace {

std::wstring SheetWordLines(const SpellWordSet& words)
{
    std::wstring text;
    for (const auto& w : words) {
        text += w;
        text += L"\r\n";
    }
    return text;
}

} // namespace

void SpellSheetValues::LoadFrom(const CSpellMgr& mgr)
{
    const CSpellOptions& o = mgr.m_options;
    autoReplace = o.GetAutoReplace();
    ignoreUppercase = o.GetIgnoreUppercase();
    ignoreNumbers = o.GetIgnoreNumbers();
    ignoreAddresses = o.GetIgnoreAddresses();
    ignoredPersist = o.GetIgnoredPersist();
    checkAfterWord = o.GetCheckAfterWord();
    language = o.GetLanguage();
    mainPath = o.GetMainDictionaryPath();
    userPath = o.GetUserDictionaryPath();
    customPath = o.GetCustomDictionaryPath();
    replacePath = o.GetReplaceDictionaryPath();
    // An unloaded list gives empty text, the same value as a loaded list without words.
    userWords = mgr.m_userList.IsLoaded() ? SheetWordLines(mgr.m_userList.m_words) : std::wstring();
    customWords = mgr.m_customList.IsLoaded() ? SheetWordLines(mgr.m_customList.m_words) : std::wstring();
    // Emptied first so that a second load into the same object cannot keep pairs of the earlier
    // one.
    pairTexts.clear();
    mgr.GetReplacementPairs(pairTexts);
}

void SpellSheetValues::StoreTo(CSpellMgr& mgr) const
{
    CSpellOptions& o = mgr.m_options;
    o.SetAutoReplace(autoReplace);
    o.SetIgnoreUppercase(ignoreUppercase);
    o.SetIgnoreNumbers(ignoreNumbers);
    o.SetIgnoreAddresses(ignoreAddresses);
    o.SetIgnoredPersist(ignoredPersist);
    o.SetCheckAfterWord(checkAfterWord);
    o.SetLanguage(language);
    o.SetMainDictionaryPath(mainPath);
    o.SetUserDictionaryPath(userPath);
    o.SetCustomDictionaryPath(customPath);
    o.SetReplaceDictionaryPath(replacePath);
    mgr.m_userList.SetWords(userWords);
    mgr.m_customList.SetWords(customWords);
    mgr.m_replaceList.SetPairs(SpellJoinPairTexts(pairTexts));
}

std::wstring SpellJoinPairTexts(const std::vector<std::wstring>& pairTexts)
{
    std::wstring text;
    for (const auto& p : pairTexts) {
        text += p;
        text += L"\r\n";
    }
    return text;
}

std::vector<std::wstring> SpellPairTextsFromRows(const std::vector<std::pair<std::wstring, std::wstring>>& rows)
{
    std::vector<std::wstring> out;
    for (const auto& [wrong, right] : rows) {
        CSpellWordPair pair(wrong, right);
        pair.Normalize();
        std::wstring text = pair.ToString();
        // The row " recieve ", "receive" gives "recieve=receive"; a row with an empty first column
        // gives an empty text and no entry. Row order is kept.
        if (!text.empty())
            out.push_back(std::move(text));
    }
    return out;
}

std::vector<std::pair<std::wstring, std::wstring>> SpellRowsFromPairs(std::vector<std::wstring> pairTexts)
{
    // Sorts the by-value copy, so a vector the caller passes by name keeps its order. "b=c",
    // "B=d", "a=z" come out as B, a, b, since capitals have the lower code units.
    std::sort(pairTexts.begin(), pairTexts.end(), SpellUtil::Utf16Less());
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    for (const auto& t : pairTexts) {
        CSpellWordPair pair;
        pair.FromString(t);
        rows.emplace_back(pair.m_wrong, pair.m_right);
    }
    return rows;
}
