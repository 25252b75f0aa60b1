#pragma once
// What the File backstage lists, without windows: its left-column entries, the targets
// of its pages, the recent documents it offers and the Help page's grid.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

namespace ui {

// ---- left column ----
struct BackstageEntry {
    enum class Kind : uint8_t { Command, Tab, Separator };
    Kind kind = Kind::Command;
    int id = 0;          // command id; for a tab also its caption's string id
    int templateId = 0;  // page dialog template of a tab
    bool enabled = true; // initial state
    bool manualUpdate = false; // control flag 8: updates leave the enabled state alone
    const char* failText = nullptr;
};
constexpr int kBackstageExit = 57665, kBackstageSave = 40512, kBackstageOpenTab = 40419,
              kBackstageSaveAsTab = 40420, kBackstageShareTab = 8913, kBackstageImportTab = 8912,
              kBackstageExportTab = 8068, kBackstagePrintTab = 821, kBackstageHelpTab = 8914,
              kBackstageNew = 40418, kBackstageOptions = 33400;
// The entries in order, the Exit command last.
std::vector<BackstageEntry> BackstageEntries(bool readerMode);

// ---- list items of the pages ----
struct BackstageItemSpec {
    int kind = 1;        // 1 Large, 2 Medium, 3 Small, 4 Separator
    int iconId = 0;
    int textId = 0;      // string id of the text, 0: `text` as given
    std::wstring text;
    std::wstring detail;
    int descriptionId = 0;
    uintptr_t data = 0;
};
// Open page targets: Recent Documents, the default folder (when set), Computer, a
// separator, Browse.
std::vector<BackstageItemSpec> OpenPageTargets(const std::wstring& defaultFolder);
// Save As page targets: Computer, the default folder (when set), a separator, Browse.
std::vector<BackstageItemSpec> SaveAsPageTargets(const std::wstring& defaultFolder);

// One recent document the Open page lists: its index in the recent list is kept.
struct RecentDocumentItem {
    int index = 0;
    std::wstring name;   // file name
    std::wstring folder; // the path without the file name
};
// The recent names that name existing regular files, each with its own index; empty
// names, folders, FIFOs and missing files are skipped.
std::vector<RecentDocumentItem> ListRecentDocuments(const std::vector<std::wstring>& names);

// Folder items: recent folders (last component, path as stored), a separator when any,
// then the documents folder (path with a trailing separator).
std::vector<BackstageItemSpec> ComputerFolderItems(const std::vector<std::wstring>& recentFolders,
                                                   const std::wstring& documentsFolder);

// ---- Import, Share, Export ----
struct BackstageTargetSpec {
    int kind = 0;
    int command = 0; // the command the page's button sends
    int iconId = 0;
    int titleId = 0;
    std::wstring title; // when titleId is 0
    int descriptionId = 0;
    std::wstring description;
    std::wstring extension;
};
std::vector<BackstageTargetSpec> ImportTargets(bool readerMode);
BackstageTargetSpec ShareTarget();
// The state upload, a Share target while its update enables it.
constexpr int kShareUploadCommand = 40014;

// A custom export definition of the case's formset.
struct CustomExportDefinition {
    std::wstring menuText;
    int standardKind = 0; // 3 generic PDF, 4 generic presentation, else 0..2
    std::wstring typeDescription;
    std::wstring extension;
};
// Custom targets send 40160 + their position in the definitions.
constexpr int kCustomExportFirstCommand = 40160;
// The Export page's targets in list order; `preselect` is false where nothing is
// preselected (formset masters and other kinds). A custom target's description is string
// 40554 with the formset's properties 1 and 2 and the definition's type description.
struct ExportTargetList {
    std::vector<BackstageTargetSpec> targets;
    bool preselect = false;
};
ExportTargetList ExportTargets(int docKind, bool hasDocument, const std::vector<CustomExportDefinition>& defs,
                               const std::wstring& userLocale, bool readerMode, const std::wstring& formsetProp1,
                               const std::wstring& formsetProp2);

// String 40554 with %1, %2 and %3 filled in as plain text.
std::wstring FillExportDescription(const std::wstring& format, const std::vector<std::wstring>& values);

// ---- Help ----
struct HelpButtonSpec {
    int command = 0;
    int captionId = 0;
    int descriptionId = 0;
    uint32_t disabledIcon = 0, normalIcon = 0; // even: the disabled look; odd: the normal look
};
// The buttons whose condition holds; the three flags say whether the quick start guide,
// the release notes and the attribution document are installed.
std::vector<HelpButtonSpec> HelpButtons(bool readerMode, bool quickStart, bool releaseNotes, bool attribution);
// Top-left corners of `count` help buttons in a page `cy` pixels high: cells of 260 by
// 120 from (33, 72), filling columns top to bottom.
std::vector<POINT> HelpGridPositions(int count, int cy);

} // namespace ui
