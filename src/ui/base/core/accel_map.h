#pragma once
// An accelerator table as a map of key chords to commands, looked up by the frame
// before the focused control sees a key. Several chords may lead to one command; a
// chord stored twice keeps its first command. Entries naming mouse buttons are left out:
// key events never carry them.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/resources/accelerator_table.h"

namespace ui {

// Modifier bits as accelerator entries store them.
constexpr uint8_t kModShift = FSHIFT, kModCtrl = FCONTROL, kModAlt = FALT;

struct KeyChord {
    uint16_t vk = 0;
    uint8_t mods = 0; // kModShift | kModCtrl | kModAlt
    friend auto operator<=>(const KeyChord&, const KeyChord&) = default;
};

class AccelChordMap {
public:
    AccelChordMap() = default;
    explicit AccelChordMap(const std::vector<AccelEntry>& entries);

    // The command of a chord (virtual key and modifiers); nothing when none.
    std::optional<uint16_t> Find(uint16_t vk, uint8_t mods) const;
    // A typed character (entries without FVIRTKEY); nothing when none.
    std::optional<uint16_t> FindChar(uint32_t ch, uint8_t mods) const;
    // Every chord of a command, in table order.
    std::vector<KeyChord> ChordsOf(uint16_t cmd) const;
    size_t Size() const { return m_keys.size() + m_chars.size(); }
    bool Empty() const { return Size() == 0; }

private:
    std::map<KeyChord, uint16_t> m_keys;
    std::map<std::pair<uint32_t, uint8_t>, uint16_t> m_chars;
    std::vector<std::pair<KeyChord, uint16_t>> m_order;
};

} // namespace ui
