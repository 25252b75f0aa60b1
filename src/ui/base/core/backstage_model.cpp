/*
 * Builds the File backstage's contents as plain lists of numbers and strings, which a caller turns
 * into controls. The functions keep no state between calls: reader mode, installed documents,
 * folders and export definitions come in as arguments, and the order of the pushes is the order of
 * display. Outside data enters in two places, the file check on recent documents and the string
 * resource used to describe custom export targets.
 */
#include "ui/base/core/backstage_model.h"

#include <algorithm>

#include <cwctype>

#include "core/file_util.h"
#include "core/res_string.h"

namespace ui {

// Reader mode leaves out New, Save, Save As and Import, so 9 of the 13 entries remain. Both
// separators stay in either mode. The two flags in each row are the initial enabled state and
// manualUpdate, in that order.
std::vector<BackstageEntry> BackstageEntries(bool readerMode)
{
    using K = BackstageEntry::Kind;
    std::vector<BackstageEntry> out;
    if (!readerMode)
        out.push_back({K::Command, kBackstageNew, 0, true, false, "Failed to create 'new' ribbon backstage command"});
    out.push_back({K::Tab, kBackstageOpenTab, 156, true, false, "Failed to create 'open' ribbon backstage page"});
    if (!readerMode) {
        out.push_back({K::Command, kBackstageSave, 0, false, false, "Failed to create 'save' ribbon backstage command"});
        out.push_back({K::Tab, kBackstageSaveAsTab, 805, false, false, "Failed to create 'save as' ribbon backstage page"});
    }
    out.push_back({K::Separator});
    out.push_back({K::Tab, kBackstageShareTab, 809, true, false, "Failed to create 'share' ribbon backstage page"});
    if (!readerMode)
        out.push_back({K::Tab, kBackstageImportTab, 808, true, true, "Failed to create 'import' ribbon backstage page"});
    out.push_back({K::Tab, kBackstageExportTab, 807, true, true, "Failed to create 'export' ribbon backstage page"});
    out.push_back({K::Separator});
    out.push_back({K::Tab, kBackstagePrintTab, 820, false, false, "Failed to create 'print' ribbon backstage page"});
    out.push_back({K::Tab, kBackstageHelpTab, 812, true, false, "Failed to create 'help' ribbon backstage page"});
    out.push_back({K::Command, kBackstageOptions, 0, false, false, nullptr});
    out.push_back({K::Command, kBackstageExit, 0, true, true, nullptr});
    return out;
}

namespace {
BackstageItemSpec BackstageLarge(int icon, int text, uintptr_t data, int description = 0)
{
    BackstageItemSpec s;
    s.kind = 1;
    s.iconId = icon;
    s.textId = text;
    s.data = data;
    s.descriptionId = description;
    return s;
}
BackstageItemSpec BackstageSeparator()
{
    BackstageItemSpec s;
    s.kind = 4;
    return s;
}
// Carries data 1, as the documents folder does in ComputerFolderItems; recent folders carry 0.
BackstageItemSpec BackstageDefaultFolder(int icon, const std::wstring& folder)
{
    BackstageItemSpec s;
    s.kind = 2;
    s.iconId = icon;
    s.textId = 5021;
    s.detail = folder;
    s.data = 1;
    return s;
}
// The last component of a folder path, trailing separators dropped.
std::wstring BackstageFolderName(std::wstring path)
{
    // Without this trim "/a/b/" would give an empty name instead of "b". A path made up only of
    // separators still ends up empty.
    while (!path.empty() && (path.back() == L'/' || path.back() == L'\\'))
        path.pop_back();
    const size_t cut = path.find_last_of(L"/\\");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}
} // namespace

// Replaces %1, %2 and %3 once each, as plain text (values are never read as markers).
std::wstring FillExportDescription(const std::wstring& format, const std::vector<std::wstring>& values)
{
    std::wstring out;
    for (size_t i = 0; i < format.size(); ++i) {
        // Each occurrence of a marker is replaced, and a marker without a value vanishes: with the
        // values {x, y}, "%1-%3" becomes "x-". Other sequences such as %0 or %4, and a lone % at
        // the end, are copied unchanged. Values go straight to the output, so a "%2" inside one is
        // not expanded.
        if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] >= L'1' && format[i + 1] <= L'3') {
            const size_t n = size_t(format[i + 1] - L'1');
            if (n < values.size())
                out += values[n];
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

// The data values tell the targets apart and mean the same here and in SaveAsPageTargets: 1 is the
// default folder, 2 Computer and 3 Browse. Only this page has 0, the recent documents.
std::vector<BackstageItemSpec> OpenPageTargets(const std::wstring& defaultFolder)
{
    std::vector<BackstageItemSpec> out;
    out.push_back(BackstageLarge(41049, 40530, 0));
    if (!defaultFolder.empty())
        out.push_back(BackstageDefaultFolder(41049, defaultFolder));
    out.push_back(BackstageLarge(41050, 40529, 2));
    out.push_back(BackstageSeparator());
    out.push_back(BackstageLarge(41051, 40535, 3, 40538));
    return out;
}

std::vector<BackstageItemSpec> SaveAsPageTargets(const std::wstring& defaultFolder)
{
    std::vector<BackstageItemSpec> out;
    out.push_back(BackstageLarge(41050, 40529, 2));
    if (!defaultFolder.empty())
        out.push_back(BackstageDefaultFolder(41053, defaultFolder));
    out.push_back(BackstageSeparator());
    out.push_back(BackstageLarge(41051, 40535, 3, 40538));
    return out;
}

std::vector<RecentDocumentItem> ListRecentDocuments(const std::vector<std::wstring>& names)
{
    std::vector<RecentDocumentItem> out;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring& path = names[i];
        if (path.empty() || !FileUtil::IsFile(path))
            continue;
        const size_t cut = path.find_last_of(L"/\\");
        RecentDocumentItem item;
        // The position in the input, not in the result: for {"", "/a/b.txt"} with an existing file
        // the single item has index 1, name "b.txt" and folder "/a/", separator included.
        item.index = int(i);
        item.name = cut == std::wstring::npos ? path : path.substr(cut + 1);
        item.folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<BackstageItemSpec> ComputerFolderItems(const std::vector<std::wstring>& recentFolders,
                                                   const std::wstring& documentsFolder)
{
    std::vector<BackstageItemSpec> out;
    for (const std::wstring& folder : recentFolders) {
        BackstageItemSpec s;
        s.kind = 2;
        s.iconId = 41053;
        s.text = BackstageFolderName(folder);
        s.detail = folder;
        s.data = 0;
        out.push_back(std::move(s));
    }
    // Tested before the documents folder is added, so a separator never opens the list.
    if (!out.empty())
        out.push_back(BackstageSeparator());
    if (!documentsFolder.empty()) {
        BackstageItemSpec s;
        s.kind = 2;
        s.iconId = 41052;
        s.text = BackstageFolderName(documentsFolder);
        s.detail = documentsFolder;
        // The check for an empty folder above makes back() valid here. The name was taken from the
        // path as given, so the added slash affects only the detail.
        if (s.detail.back() != L'/')
            s.detail += L'/';
        s.data = 1;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<BackstageTargetSpec> ImportTargets(bool readerMode)
{
    std::vector<BackstageTargetSpec> out;
    // The values follow the field order of BackstageTargetSpec: kind, command, icon, title string,
    // literal title, description string, literal description, extension. The literals stay empty
    // because the string ids supply the texts.
    out.push_back({2, 40979, 40979, 40859, L"", 40858, L"", L""});
    if (!readerMode)
        out.push_back({1, 32826, 32826, 40556, L"", 40559, L"", L""});
    out.push_back({3, 41020, 41020, 41018, L"", 41019, L"", L""});
    return out;
}

BackstageTargetSpec ShareTarget() { return {1, 57612, 41058, 40562, L"", 40563, L"", L""}; }

// Without a document, or for a kind other than 1 and 7, the list is empty. Kind 1 gets two fixed
// targets; kind 7 gets the custom definitions first, and the standard targets are then placed
// among them.
ExportTargetList ExportTargets(int docKind, bool hasDocument, const std::vector<CustomExportDefinition>& defs,
                               const std::wstring& userLocale, bool readerMode, const std::wstring& formsetProp1,
                               const std::wstring& formsetProp2)
{
    ExportTargetList out;
    if (!hasDocument)
        return out;
    auto& list = out.targets;
    // An empty list takes its first item at index 0, whatever index was asked.
    auto insertAt = [&list](size_t index, BackstageTargetSpec t) {
        list.insert(list.begin() + std::ptrdiff_t(std::min(index, list.size())), std::move(t));
    };
    if (docKind == 1) {
        list.push_back({5, 40104, 40104, 40549, L"", 40550, L"", L""});
        list.push_back({6, 40105, 40105, 40551, L"", 40552, L"", L""});
        return out;
    }
    if (docKind != 7)
        return out;
    // With no definitions at all both standard targets are on. Otherwise each needs a definition
    // of its own, standardKind 3 or 4, with a menu text; a definition without one is skipped
    // before its kind is looked at.
    bool pdf = defs.empty(), ppt = defs.empty();
    for (size_t n = 0; n < defs.size(); ++n) {
        const CustomExportDefinition& d = defs[n];
        if (d.menuText.empty())
            continue;
        if (d.standardKind == 3) {
            pdf = true;
            continue;
        }
        if (d.standardKind == 4) {
            ppt = true;
            continue;
        }
        BackstageTargetSpec t;
        t.kind = 1;
        // n counts skipped and standard definitions too, so the third definition sends 40162 even
        // when it is the first one listed. Numbering by list position would break the link back to
        // the definitions.
        t.command = kCustomExportFirstCommand + int(n);
        t.iconId = 41056;
        t.title = d.menuText;
        t.descriptionId = 40554;
        t.description = FillExportDescription(LoadResString(40554), {formsetProp1, formsetProp2, d.typeDescription});
        t.extension = d.extension;
        list.push_back(std::move(t));
    }
    std::wstring locale = userLocale;
    // Lower-cased so that "en-US" and "en-us" both pass the comparison below.
    std::transform(locale.begin(), locale.end(), locale.begin(), [](wchar_t c) { return wchar_t(std::towlower(wint_t(c))); });
    if (pdf && locale == L"en-us")
        insertAt(1, {3, 40011, 40011, 40541, L"", 40547, L"", L"pdf"});
    // Also inserted at index 1, so it pushes the PDF target back: custom targets A and B give A,
    // ppt, pdf, B. With no custom targets PDF lands at 0 and this one at 1, so the order is pdf,
    // ppt.
    if (ppt && !readerMode)
        insertAt(1, {4, 40049, 40049, 40542, L"", 40548, L"", L"ppt"});
    if (!readerMode)
        list.push_back({2, 40107, 40107, 40540, L"", 40546, L"", L""});
    // Set for kind 7 whatever the list holds. In reader mode with no definitions and a locale
    // other than en-us the list is empty, so this flag does not promise a first item.
    out.preselect = true;
    return out;
}

// Reader mode drops the quick start, release notes and 40647 buttons whatever the flags say, while
// the attribution button depends on its flag alone. The last three are unconditional, so the
// result is never empty.
std::vector<HelpButtonSpec> HelpButtons(bool readerMode, bool quickStart, bool releaseNotes, bool attribution)
{
    std::vector<HelpButtonSpec> out;
    if (quickStart && !readerMode)
        out.push_back({33145, 40614, 40615, 104004, 104005});
    if (releaseNotes && !readerMode)
        out.push_back({40157, 40618, 40619, 104008, 104009});
    if (attribution)
        out.push_back({40158, 40635, 40636, 104024, 104025});
    if (!readerMode)
        out.push_back({40647, 40624, 40625, 104016, 104017});
    out.push_back({41096, 41097, 41098, 104056, 104057});
    out.push_back({40648, 40626, 40627, 104018, 104019});
    out.push_back({57664, 40622, 40623, 104022, 104023});
    return out;
}

std::vector<POINT> HelpGridPositions(int count, int cy)
{
    std::vector<POINT> out;
    int x = 33, y = 72;
    for (int i = 0; i < count; ++i) {
        // A cell must end strictly above cy. With cy 400 the rows at 72 and 192 fit (192 and 312
        // are below 400), but 312 + 120 = 432 does not, so the third button starts the next column
        // at (293, 72).
        if (y + 120 < cy) {
            out.push_back({x, y});
            y += 120;
        } else {
            x += 260;
            out.push_back({x, 72});
            // The button just placed took the column's top cell without a height test, so the next
            // candidate row is 72 + 120.
            y = 192;
        }
    }
    return out;
}

} // namespace ui
