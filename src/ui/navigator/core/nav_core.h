#pragma once
// The navigator pane without a window system: its rows, their layout, how an item is
// found for highlighting, and which item takes over when one is deleted or moved.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navcore {

// Item kinds: the frame's client kinds.
constexpr int kKindForm = 2, kKindLegacy = 4, kKindWebDiagram = 16, kKindRichText = 32, kKindAttachment = 64;
// Context menus of the forms panel.
constexpr int kMenuCaseForm = 113, kMenuMasterForm = 2587, kMenuDiagram = 2609;
// Menus of a hosted diagram: the row holds one occurrence (no Delete) or more, without
// or with a saved view shown.
constexpr int kMenuHostedSingle = 2582, kMenuHosted = 2608, kMenuHostedViewSingle = 2600, kMenuHostedView = 2584;
// Document kinds.
constexpr int kDocFormsetMaster = 1, kDocCase = 7;

// One icon of a panel: what activating it shows.
struct NavRow {
    int kind = 0;
    std::wstring id;   // scene id in decimal, or the attachment's Guid
    std::wstring name; // scene or attachment name
    std::wstring caption;
    std::wstring text3, text4;
    int menuId = 0;
    int view = 0;
    bool evidence = false; // some evidence link points at this attachment
    // Packed DIBs of the item's icon and evidence-link marker; empty when it has none.
    std::vector<uint8_t> icon, marker;
};

// The pixels of a packed 24- or 32-bit uncompressed DIB as top-down RGB rows; false
// (nothing set) for anything else or when the bits do not fit the block.
bool DibToRgb(const std::vector<uint8_t>& dib, int& width, int& height, std::vector<uint8_t>& rgb);
// The largest size of width x height's shape that fits a box of side `side` (at least
// one pixel each way; never enlarged).
void FitInSquare(int width, int height, int side, int& outWidth, int& outHeight);

// A scene of the workbook as the pane sees it.
struct NavScene {
    uint32_t id = 0;
    int sceneType = 0; // 1 form, 10/11 attachment pages, others diagrams
    std::wstring name, label;
    bool hidden = false; // hidden in the form editor
};

// What an icon of the document's navigation scene carries: its numbered properties as
// text (kind 2601, key 2602, name 2603, further texts 2604 and 2605, menu 2606, label
// 2607, view 2608, evidence mark 87).
struct NavItemProps {
    std::wstring kind, key, name, text3, text4, menu, label, view, linked;
};
// The row the pane shows for an icon: a form opens in the legacy editor while form
// entry mode is off, and so does a diagram that is not held as SVG (web false).
// Attachments are activated under their label (the frame reads a picture's kind from
// its extension); a zero further number is no text.
NavRow RowFromItem(const NavItemProps& item, bool formEntryMode, bool web);

// Rectangles of one row of a panel client width wide: the icon square centred at
// the top, its caption line below.
struct NavRowBox {
    int x = 0, y = 0, width = 0, height = 0;
    int iconX = 0, iconY = 0, iconSize = 0;
    int captionY = 0, captionHeight = 0;
};
NavRowBox LayoutNavRow(int index, int clientWidth, int iconSize, int captionHeight);
// The row under a client point (scrolled content coordinates), or -1.
int NavRowAt(int y, int rowCount, int iconSize, int captionHeight);
// Height of a panel of rowCount rows.
int NavContentHeight(int rowCount, int iconSize, int captionHeight);

// The first row matching an active item: kind and id, view for web diagrams, and for
// rich-text forms the further text; -1 when none.
int FindNavRow(const std::vector<NavRow>& rows, int kind, const std::wstring& id, int view, const std::wstring& text3);

// The form that a deleted form's window switches to: the next form, stepping over
// hidden ones; past the last, the form before the last, hidden or not. 0 when there
// is none or it is the form itself (nothing is deleted then).
uint32_t FormDeleteSuccessor(const std::vector<NavScene>& forms, uint32_t id);
// The next index, or the previous one for the last; -1 for a single scene or a bad index.
int NeighbourIndex(int index, int count);
// The attachment shown after deleting id: the next in panel order, the one before for
// the last; empty when it is the only one or not listed.
std::wstring AttachmentSuccessor(const std::vector<std::wstring>& ids, const std::wstring& id);

// What a device-tree item stands for, from its text: 0 the root (its text holds the
// root's), 1 "Browse" (holds the browse text), 2 a device; 3 when no item is selected.
enum AttachMode { kAttachRoot = 0, kAttachBrowse = 1, kAttachDevice = 2, kAttachNone = 3 };
AttachMode AttachModeOf(bool hasItem, const std::wstring& text, const std::wstring& rootText,
                        const std::wstring& browseText);

// Moving a form of a case one step (step -1 up, +1 down; other steps change nothing):
// the form is taken out and put back before `beforeId`, or at the end when toEnd.
struct FormMovePlan {
    bool moves = false;
    uint32_t beforeId = 0;
    bool toEnd = false;
};
FormMovePlan PlanCaseFormMove(const std::vector<NavScene>& forms, uint32_t id, int step);
// The index a scene of another document moves to (top -32767, bottom +32767, else by
// step); nothing when it would leave the list or stay.
std::optional<int> PlanSceneMove(int index, int count, int step);

// The attachment move commands that apply: 40030/40032 up, 40031/40033 down.
std::vector<int> AttachmentMoveCommands(const std::vector<std::wstring>& images, const std::vector<std::wstring>& others,
                                        const std::wstring& guid);

// The text an attachment rename offers and the extension put back after it: the name
// without its last extension, or the whole name with the extension of its file path.
struct RenameParts {
    std::wstring text, extension;
};
RenameParts SplitAttachmentName(const std::wstring& sceneName, const std::wstring& filePath);
// The stored name from the entered text.
std::wstring JoinAttachmentName(const std::wstring& text, const std::wstring& extension);

// Height of the panels' 8-point label font in twentieths of a point (negative): the pixel
// height at logPixelsY (a point taken as 1/56 inch in touch mode) read back as points.
int NavLabelFontHeight(int logPixelsY, bool touch);
// Height of the forms window: what it wants (a tenth of the frame's height at least, else
// its content and a margin) when that fits into half of the space from its caption's
// bottom to the limit (the tree's top, else the pane's bottom), else that half.
struct NavFormsHeight {
    int height = 0;
    bool scrollBar = false; // the content does not fit
};
NavFormsHeight NavFormsWindowHeight(int frameHeight, int contentHeight, int captionBottom, int limit);

} // namespace navcore
