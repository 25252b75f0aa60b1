#pragma once
// The progress window and message boxes as the generator's sequence sees them; the
// windowed forms live in parvex/ui, the headless forms here.
#include <cstdint>
#include <functional>
#include <string>

namespace parvex {

class ErrorClass;

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void UpdatePB(int16_t value, int16_t minimum, int16_t maximum, int16_t delayMs) = 0;
    virtual void ClosePB() = 0;
    virtual void SetCaption(std::wstring& text) = 0;
    virtual void SetAutomationCaption(std::wstring& text) = 0;
    virtual void SetRTLLayout(std::wstring& value) = 0;
    virtual void Show() = 0;
};

// Fill width and bar layout in twips.
constexpr float kProgressFillWidth = 3495.0f;
// Left edge of the fill: floor(-W) + W / (maximum - minimum) * value, in single
// precision. Raises overflow (6) when maximum - minimum leaves the 16-bit range and
// division by zero (11) when it is 0.
float ProgressFillLeft(int16_t value, int16_t minimum, int16_t maximum, float width = kProgressFillWidth);
// The part of the bar (0 to kProgressFillWidth) that a fill as wide as the bar covers
// with its left edge at fillLeft; empty (right <= left) when none.
struct ProgressFillSpan {
    float left = 0, right = 0;
};
ProgressFillSpan VisibleFill(float fillLeft, float width = kProgressFillWidth);

// The text the hidden message label takes: for the user locale en-US, the text's
// Windows-1256 bytes read back as Windows-1252 characters; else the text unchanged.
std::wstring ProgressLabelText(const std::wstring& text, const std::wstring& userLocale);

// Message box styles the generator uses.
constexpr uint32_t kMbOk = 0;
constexpr uint32_t kMbIconError = 16;
constexpr uint32_t kMbIconInformation = 64;
// Shows text with style; an empty caption means the program's title. Returns the button (1: OK).
using MessageBoxFn = std::function<int(const std::wstring& text, uint32_t style, const std::wstring& caption)>;

// No window: bar updates only compute the fill (failures are logged as the window logs
// them) and do not pause; message boxes go to standard error.
class HeadlessProgress : public IProgressWindow {
public:
    explicit HeadlessProgress(ErrorClass* log) : m_log(log) {}
    void UpdatePB(int16_t value, int16_t minimum, int16_t maximum, int16_t delayMs) override;
    void ClosePB() override { closed = true; }
    void SetCaption(std::wstring& text) override;
    void SetAutomationCaption(std::wstring& text) override { title = text; }
    void SetRTLLayout(std::wstring& value) override;
    void Show() override { shown = true; }

    float fillLeft = -kProgressFillWidth;
    bool fillVisible = false;
    bool rtl = false;
    bool shown = false;
    bool closed = false;
    int updates = 0;
    std::wstring caption, title;

private:
    ErrorClass* m_log;
};

int HeadlessMessageBox(const std::wstring& text, uint32_t style, const std::wstring& caption);
// True when no window can be shown: PARVEX_HEADLESS=1, or no display.
bool RunHeadless();

} // namespace parvex
