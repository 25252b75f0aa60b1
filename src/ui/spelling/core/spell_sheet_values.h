#pragma once
// The values the spelling options sheet carries between the spell manager and its four
// pages: copied in before the sheet runs, copied back only after OK.
#include <cstdint>
#include <string>
#include <vector>

class CSpellMgr;

struct SpellSheetValues {
    // General page, in the stored order of the options file.
    int32_t autoReplace = 0;
    int32_t ignoreUppercase = 0;
    int32_t ignoreNumbers = 0;
    int32_t ignoreAddresses = 0;
    int32_t ignoredPersist = 0;
    int32_t checkAfterWord = 1; // passes through: no control exchanges it
    std::wstring language;
    std::wstring mainPath, userPath, customPath, replacePath;
    // User and custom pages: one word a line, each followed by CR LF.
    std::wstring userWords;
    std::wstring customWords;
    // Replacement page: the text form of every pair.
    std::vector<std::wstring> pairTexts;

    void LoadFrom(const CSpellMgr& mgr);
    // Sets the options and replaces (and writes) the three lists. The options file is
    // the caller's.
    void StoreTo(CSpellMgr& mgr) const;
};

// The pair texts joined for the replacement list: each followed by CR LF.
std::wstring SpellJoinPairTexts(const std::vector<std::wstring>& pairTexts);
// The text form of the rows of the replacement page, each row a normalised pair; rows
// that do not form a pair are left out.
std::vector<std::wstring> SpellPairTextsFromRows(const std::vector<std::pair<std::wstring, std::wstring>>& rows);
// The pairs of the replacement page at its start: the manager's pairs sorted by UTF-16
// code units, each split into its two words.
std::vector<std::pair<std::wstring, std::wstring>> SpellRowsFromPairs(std::vector<std::wstring> pairTexts);
