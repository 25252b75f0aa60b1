#pragma once
// Window ids handed to the toolkit. wx gives ids 4999..5999 stock meanings (labels,
// icons, default actions), so control ids in that band move to 0x10000 + id; every
// other id passes unchanged, -1 becomes wxID_ANY (also -1).
namespace ui::IdMap {

constexpr int kStockLow = 4999;
constexpr int kStockHigh = 5999;
constexpr int kRemapBase = 0x10000;

constexpr bool InStockBand(int id) { return id >= kStockLow && id <= kStockHigh; }
constexpr int ToWx(int id) { return InStockBand(id) ? kRemapBase + id : id; }
constexpr int FromWx(int wxId)
{
    return wxId >= kRemapBase + kStockLow && wxId <= kRemapBase + kStockHigh ? wxId - kRemapBase : wxId;
}

} // namespace ui::IdMap
