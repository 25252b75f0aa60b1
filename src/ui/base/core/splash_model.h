#pragma once
// The splash screen's timing and the layout it shares with the about box.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32/win_types.h"

namespace ui {

constexpr uint32_t kSplashMinimumMs = 1500;
constexpr uint32_t kSplashHiddenStartMs = 15000;
constexpr uint32_t kSplashShorteningMs = 3500;

// Start time of the splash in 32-bit milliseconds; presses move it back.
class SplashClock {
public:
    void Start(uint32_t now, bool hiddenStart = false)
    {
        m_start = now;
        m_hidden = hiddenStart;
    }
    void OnPress() { m_start -= kSplashShorteningMs; }
    // Wrapping subtraction: right across the 49.7-day wrap of the tick count.
    bool Due(uint32_t now) const
    {
        return uint32_t(now - m_start) >= (m_hidden ? kSplashHiddenStartMs : kSplashMinimumMs);
    }
    uint32_t StartTime() const { return m_start; }

private:
    uint32_t m_start = 0;
    bool m_hidden = false;
};

// Client size without a picture.
constexpr SIZE kSplashPlainClient{360, 180};
// The text fields: notice line, maker's name, version.
constexpr int kSplashNoticeId = 8701;
constexpr int kSplashMakerId = 8702;
constexpr int kSplashVersionId = 8704;
constexpr int kSplashLineStep = 16;

struct SplashLayout {
    SIZE client;
    RECT notice, maker, version; // client pixels
};

// The client is the picture's size (or the plain size); the maker and version fields
// sit 16 and 32 pixels below the notice field, which keeps its template place. Without
// a picture the three lines are moved up to stay inside the client. With right-to-left
// layout the fields move right by 58 % of the client width.
SplashLayout ComputeSplashLayout(std::optional<SIZE> picture, const RECT& notice, const RECT& maker,
                                 const RECT& version, bool rightToLeft);

// The version field's text: the version or "?.?.?.?", a blank and "(64-bit)".
std::wstring SplashVersionText(const std::wstring& version);

// The picture's offset in the about box: half the width difference, in both directions.
int AboutPictureOffset(int clientWidth, int pictureWidth);

} // namespace ui
