/*
 * Splits an accelerator table into two maps, one keyed by virtual key and modifiers, the other by
 * character and modifiers. A separate list keeps the virtual-key chords in table order for the
 * reverse lookup from command to chords; character entries are not in it. The constructor fills
 * all three, and the lookups only read them.
 */
#include "ui/base/core/accel_map.h"

#include "ui/base/core/vk_map.h"

namespace ui {

AccelChordMap::AccelChordMap(const std::vector<AccelEntry>& entries)
{
    for (const AccelEntry& e : entries) {
        const uint8_t mods = uint8_t(e.flags & (FSHIFT | FCONTROL | FALT));
        if (!(e.flags & FVIRTKEY)) {
            m_chars.emplace(std::make_pair(uint32_t(e.key), mods), e.cmd);
            continue;
        }
        if (e.key <= 0x06 && e.key != 0x03) // mouse buttons (VK_CANCEL is a key)
            continue;
        const KeyChord chord{e.key, mods};
        // Only a chord that was really inserted enters m_order, so ChordsOf cannot list a chord
        // that Find resolves to another command.
        if (m_keys.emplace(chord, e.cmd).second)
            m_order.emplace_back(chord, e.cmd);
    }
}

std::optional<uint16_t> AccelChordMap::Find(uint16_t vk, uint8_t mods) const
{
    auto it = m_keys.find(KeyChord{vk, uint8_t(mods & (kModShift | kModCtrl | kModAlt))});
    if (it == m_keys.end())
        return std::nullopt;
    return it->second;
}

std::optional<uint16_t> AccelChordMap::FindChar(uint32_t ch, uint8_t mods) const
{
    auto it = m_chars.find({ch, uint8_t(mods & (kModShift | kModCtrl | kModAlt))});
    if (it == m_chars.end())
        return std::nullopt;
    return it->second;
}

std::vector<KeyChord> AccelChordMap::ChordsOf(uint16_t cmd) const
{
    std::vector<KeyChord> out;
    for (const auto& [chord, c] : m_order)
        if (c == cmd)
            out.push_back(chord);
    return out;
}

} // namespace ui
