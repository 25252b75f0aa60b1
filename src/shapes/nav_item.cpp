/*
 * Lays out one tree row and copies an entry's data to its item. LayoutNavRow sets the row's edges
 * and starting x, then AddNavConnectors moves x right while it emits the lines, and the text box
 * starts where x ends. The list must hold the entries in display order, since the lines depend on
 * what follows.
 */
#include "shapes/nav_item.h"

#include <algorithm>

#include "shapes/shape.h"

void AddNavConnectors(NavEntry& e, const std::vector<NavEntry*>& entries, std::vector<std::vector<SPoint>>& parts)
{
    if (e.level == 0)
        return;
    auto self = std::find(entries.begin(), entries.end(), &e);
    if (self == entries.end())
        return;
    for (uint32_t v = 1; v <= e.level; ++v) {
        bool sibling = false;
        // The scan stops at the first entry above level v, because a later entry at that level
        // belongs to another branch.
        for (auto it = std::next(self); it != entries.end() && (*it)->level >= v; ++it)
            if ((*it)->level == v) {
                sibling = true;
                break;
            }
        std::vector<SPoint> pts;
        if (v < e.level) {
            if (sibling)
                pts = {SPoint(e.x, e.top), SPoint(e.x, e.bottom), SPoint(e.x, e.top)};
            e.x += 2 * e.indent;
        } else {
            const int32_t mid = (e.bottom + e.top) / 2;
            pts = {SPoint(e.x + e.indent, mid), SPoint(e.x, mid), SPoint(e.x, e.top),
                   SPoint(e.x, sibling ? e.bottom : mid)};
            e.x += e.indent * 3 / 2;
        }
        if (!pts.empty())
            parts.push_back(std::move(pts));
    }
}

NavRowLayout LayoutNavRow(NavEntry& e, int32_t top, int32_t rowHeight, const std::vector<NavEntry*>& entries)
{
    e.top = top;
    e.bottom = top - rowHeight;
    e.indent = (2 * rowHeight) / 5;
    // A row height of 25 gives an indent of 10. Level 1 starts at 15 and its text at 30; level 2
    // adds a 20-unit ancestor column, putting its text at 50.
    e.x = e.level != 0 ? e.indent * 3 / 2 : e.indent;
    NavRowLayout row;
    AddNavConnectors(e, entries, row.connectors);
    row.textBox = WorldRect{e.x, e.top, e.x + 2 * e.indent, e.bottom};
    return row;
}

void SetNavProperties(kShape& item, const NavEntry& e, int32_t textBoxId)
{
    item.SetPropertyInt(81, textBoxId);
    item.SetPropertyInt(2601, e.kind);
    item.SetPropertyInt(2602, e.targetId);
    item.SetProperty(2603, e.targetName);
    item.SetPropertyInt(2604, e.parentId);
    item.SetProperty(2605, e.parentName);
    item.SetProperty(2607, e.label);
    item.SetPropertyInt(2608, e.extra);
    item.SetPropertyInt(2606, e.iconId);
}
