#pragma once
// Rows of the navigator tree: the connector lines and the text box of one row, and the
// numbered properties the row's item carries.
#include <cstdint>
#include <string>
#include <vector>

#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class kShape;

struct NavEntry {
    std::wstring label;
    bool bold = false;
    bool italic = false;
    uint32_t level = 0;      // 0 for a scene
    int32_t iconId = 0;
    int32_t kind = 0;        // 2 for a scene
    int32_t targetId = 0;
    std::wstring targetName;
    int32_t parentId = 0;
    std::wstring parentName;
    int32_t extra = 0;
    int32_t top = 0, bottom = 0, indent = 0, x = 0;
};

// The geometry of one row.
struct NavRowLayout {
    std::vector<std::vector<SPoint>> connectors;  // one black line per point list
    WorldRect textBox;
};

// Appends the connector point lists of the entry and advances entry.x.
void AddNavConnectors(NavEntry& entry, const std::vector<NavEntry*>& entries,
                      std::vector<std::vector<SPoint>>& parts);
// Lays the row out at top, rowHeight high: sets the entry's top, bottom, indent and x.
NavRowLayout LayoutNavRow(NavEntry& entry, int32_t top, int32_t rowHeight, const std::vector<NavEntry*>& entries);
// Sets the row properties of the navigator item (81 is the text box id).
void SetNavProperties(kShape& item, const NavEntry& entry, int32_t textBoxId);
