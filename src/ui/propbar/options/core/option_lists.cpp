/*
 * Turns the list pages' rules into plain functions over strings, vectors and the ISymbolChoices
 * interface, without any window. The choice functions read the list once, address entries by
 * position through SetActive and then save, except the default region rule, which leaves saving to
 * its caller. The formset functions share one text format: BuildFormsetCategories makes the
 * entries, FormsetEntryKey takes the key out of them, and the hidden list stores such keys between
 * bars. A change to that format has to be made in all of them together.
 */
#include "ui/propbar/options/core/option_lists.h"

#include <algorithm>
#include <map>

#include "core/text_util.h"

namespace options {

// Flags are kept by id and not by position, so a restore still finds its choices when the list
// order has changed in between.
ChoiceSnapshot TakeChoiceSnapshot(ISymbolChoices& choices)
{
    ChoiceSnapshot snapshot;
    for (const SymbolChoice& c : choices.List())
        snapshot.emplace_back(c.id, c.active);
    return snapshot;
}

void RestoreChoiceSnapshot(ISymbolChoices& choices, const ChoiceSnapshot& snapshot)
{
    // Positions in this copy are passed to SetActive, so the order must not change until the loop
    // ends. Ids no longer in the list are skipped, and choices the snapshot lacks keep their
    // present flag.
    const std::vector<SymbolChoice> list = choices.List();
    for (const auto& [id, active] : snapshot)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id) {
                choices.SetActive(i, active);
                break;
            }
    choices.Save();
}

void ApplyCollectionChecks(ISymbolChoices& choices, const std::vector<std::pair<std::wstring, bool>>& items)
{
    const std::vector<SymbolChoice> list = choices.List();
    for (const auto& [label, checked] : items)
        for (size_t i = 0; i < list.size(); ++i)
            if (GlobalUtil::EqualsNoCase(list[i].label, label)) {
                // Two items whose labels differ only in case both land on the first match, and the
                // later item decides its flag.
                choices.SetActive(i, checked);
                break;
            }
    choices.Save();
}

void ApplyRegionChecks(ISymbolChoices& choices, const std::vector<bool>& checks)
{
    // With fewer checks than regions, the remaining regions keep their flags.
    const size_t count = choices.List().size();
    for (size_t i = 0; i < checks.size() && i < count; ++i)
        choices.SetActive(i, checks[i]);
    choices.Save();
}

// Every choice is set on or off, so earlier flags are lost. The region compares without case but
// the two MS ids must match exactly: "en-CA" with system 1 turns on "CA", "ca" and "MS-Metric",
// not "ms-metric". Nothing is saved here.
void ApplyDefaultRegionRule(ISymbolChoices& choices, const std::wstring& locale, int measurementSystem)
{
    const std::wstring region = GlobalUtil::GetLocaleRegionPart(locale);
    const std::vector<SymbolChoice> list = choices.List();
    for (size_t i = 0; i < list.size(); ++i) {
        const std::wstring& id = list[i].id;
        const bool on = (!region.empty() && GlobalUtil::EqualsNoCase(id, region)) ||
                        (id == L"MS-Imperial" && measurementSystem == 0) ||
                        (id == L"MS-Metric" && measurementSystem == 1);
        choices.SetActive(i, on);
    }
}

std::vector<FormsetCategory> BuildFormsetCategories(const std::vector<FormsetInfo>& formsets)
{
    // The map sorts the categories by name; within a category the entries keep the order of the
    // formsets.
    std::map<std::wstring, std::vector<std::wstring>> index;
    for (const FormsetInfo& f : formsets) {
        // A formset without categories is filed under its own description, and one with neither is
        // left out.
        const std::wstring& text = f.categories.empty() ? f.description : f.categories;
        if (text.empty())
            continue;
        for (const std::wstring& piece : GlobalUtil::TokenizeToVector(text, L"|")) {
            const size_t first = piece.find_first_not_of(L" \t\r\n");
            if (first == std::wstring::npos)
                continue;
            const size_t last = piece.find_last_not_of(L" \t\r\n");
            const std::wstring category = piece.substr(first, last - first + 1);
            // No bar stands between category and file name, so everything after the first bar is
            // the key: "Crash|FireA.zkvt" gives "FireA.zkvt".
            index[category].push_back(f.description + L"|" + category + f.fileName);
        }
    }
    std::vector<FormsetCategory> out;
    for (auto& [name, entries] : index)
        out.push_back({name, std::move(entries)});
    return out;
}

std::wstring FormsetEntryDescription(const std::wstring& entry) { return entry.substr(0, entry.find(L'|')); }

std::wstring FormsetEntryKey(const std::wstring& entry)
{
    const size_t bar = entry.find(L'|');
    return bar == std::wstring::npos ? entry : entry.substr(bar + 1);
}

bool IsFormsetHidden(const std::wstring& hiddenList, const std::wstring& key)
{
    // The bars on both sides prevent partial matches: "A.zkvt" is not found in "|FireA.zkvt|".
    return hiddenList.find(L"|" + key + L"|") != std::wstring::npos;
}

std::wstring JoinHiddenFormsets(const std::vector<std::wstring>& keys)
{
    if (keys.empty())
        return {};
    std::wstring list = L"|";
    for (const std::wstring& k : keys)
        list += k + L"|";
    return list;
}

std::pair<size_t, size_t> CountHiddenFormsets(const std::vector<FormsetCategory>& categories,
                                              const std::wstring& hiddenList)
{
    size_t all = 0, hidden = 0;
    for (const FormsetCategory& c : categories)
        for (const std::wstring& e : c.entries) {
            // Entries are counted, not formsets, so a formset filed under two categories counts
            // twice.
            ++all;
            if (IsFormsetHidden(hiddenList, FormsetEntryKey(e)))
                ++hidden;
        }
    return {all, hidden};
}

int MeasurementOfLocale(const std::wstring& code) { return code == L"en-US" ? 0 : 1; }

std::wstring InstalledLocaleCode(const std::vector<LocaleChoice>& installed, const std::wstring& locale)
{
    for (const LocaleChoice& l : installed)
        if (GlobalUtil::EqualsNoCase(l.code, locale))
            return l.code;
    return {};
}

std::wstring PathWithEllipsis(const std::wstring& path, const std::function<bool(const std::wstring&)>& fits)
{
    if (fits(path))
        return path;
    const size_t sep = path.find_last_of(L"/\\");
    if (sep == std::wstring::npos)
        return path;
    // The separator stays with the name, so it follows the ellipsis directly.
    const std::wstring name = path.substr(sep);
    const std::wstring folders = path.substr(0, sep);
    // Tries the longest folder part first, down to none at all. For "/home/user/pictures/logo.png"
    // and 20 characters, the name and dots take 12, which leaves 8 for "/home/us". Testing before
    // the decrement keeps the unsigned counter from wrapping when the folder part is empty.
    for (size_t keep = folders.size(); keep-- > 0;) {
        std::wstring shown = folders.substr(0, keep) + L"..." + name;
        if (fits(shown))
            return shown;
    }
    // Returned even though it does not fit, since the file name is never cut.
    return L"..." + name;
}

} // namespace options
