#pragma once
// The navigator's scenes: one icon item (kNavItem) per form entry, diagram, attachment
// or symbol, stacked top down in world units of one screen pixel. The items carry what
// opens them in numbered properties.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"
#include "shapes/nav_item.h"

class kNavItem;
class kShape;

namespace NavScene {
// Panes (scene types asked for).
inline constexpr int kFormsPane = 1, kSymbolsPane = 9, kAttachmentsPane = 10;
// Item properties.
inline constexpr uint16_t kMainPart = 81, kFile = 8, kCursor = 25, kLinked = 87, kKind = 2601, kKey = 2602,
                          kName = 2603, kExtraNumber = 2604, kExtraText = 2605, kMenu = 2606, kLabel = 2607,
                          kExtraValue = 2608;
// Item kinds.
inline constexpr int kKindForm = 2, kKindSymbol = 4, kKindDiagram = 16, kKindRichText = 32, kKindAttachment = 64;
// Part roles (property 94 of a part).
inline constexpr int kRoleFrame = 1, kRoleIcon = 4, kRoleExhibit = 8, kRoleMarker = 16, kRoleLabel = 32;
// Context menus.
inline constexpr int kMenuCaseForm = 113, kMenuMasterForm = 2587, kMenuDiagram = 2609, kMenuDeletable = 2610;

// The cursor named for an attachment file: "VIDEO" for a video extension (any case),
// else "ARROW".
std::wstring FileCursorName(const std::wstring& filePath);
} // namespace NavScene

// One label box from x 6 to 6 + 2 * (2h / 5), y down to y - h; 81 names it.
std::unique_ptr<kNavItem> MakeTextNavItem(const std::wstring& label, int32_t y, int32_t h, const LOGFONTW& font);
// Frame, icon (when given), label and exhibit label (when not empty); 81 names the frame
// and 87 holds the linked state.
std::unique_ptr<kNavItem> MakeAttachmentNavItem(const std::wstring& label, const std::wstring& exhibit,
                                                std::unique_ptr<kShape> icon, bool linked, int32_t y, int32_t h,
                                                const LOGFONTW& font);
// The icon with its label 3 units below it; 81 names the icon.
std::unique_ptr<kNavItem> MakeSymbolNavItem(const std::wstring& label, std::unique_ptr<kShape> icon, int32_t y,
                                            int32_t h, const LOGFONTW& font);
// A form-pane entry at y: its tree connector lines and its label box; the font's weight
// and italic are set from the entry.
std::unique_ptr<kNavItem> MakeEntryNavItem(NavEntry& entry, int32_t y, int32_t h, LOGFONTW& font,
                                           const std::vector<NavEntry*>& entries);
