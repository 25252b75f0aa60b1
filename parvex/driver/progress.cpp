/*
 * Computes the fill of a progress bar and stands in for the progress window and message boxes when
 * no display is used. HeadlessProgress sends each update through ProgressFillLeft and logs a
 * failure instead of passing it on. Captions go through ProgressLabelText, whose result depends on
 * the user's locale.
 */
#include "parvex/driver/progress.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/vb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text_util.h"
#include "platform/win32/unicode.h"

#include <iconv.h>

namespace parvex {

float ProgressFillLeft(int16_t value, int16_t minimum, int16_t maximum, float width)
{
    // Subtracting as int shows Int16 the true difference: 32767 - (-32768) = 65535 raises overflow
    // instead of wrapping.
    const Int16 range = Int16(int(maximum) - int(minimum));
    if (range.value() == 0)
        Raise(vberr::kDivisionByZero);
    // The fill slides in from the left: 50 in 0 to 100 gives -3495 + 34.95 * 50 = -1747.5.
    return std::floor(-width) + width / float(range.value()) * float(value);
}

ProgressFillSpan VisibleFill(float fillLeft, float width)
{
    ProgressFillSpan span;
    span.left = std::max(0.0f, fillLeft);
    span.right = std::min(width, fillLeft + width);
    // A fill at -4000 would end at -505, so right is moved up to left (0) and the width is never
    // negative.
    if (span.right < span.left)
        span.right = span.left;
    return span;
}

std::wstring ProgressLabelText(const std::wstring& text, const std::wstring& userLocale)
{
    if (!GlobalUtil::EqualsNoCase(userLocale, L"en-US"))
        return text;
    // Windows-1256 bytes, '?' for a character the code page lacks.
    std::string bytes;
    iconv_t cd = iconv_open("CP1256", "UTF-8");
    for (wchar_t c : text) {
        std::string one;
        Unicode::AppendUtf8(one, char32_t(c));
        char out[8];
        char* in = one.data();
        size_t inLeft = one.size(), outLeft = sizeof out;
        char* o = out;
        if (cd != iconv_t(-1) && iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) && inLeft == 0)
            bytes.append(out, size_t(o - out));
        else
            bytes += uint8_t(c) == c && c < 0x80 ? char(c) : '?';
        // Resets the converter, so a character that failed cannot affect the next one.
        if (cd != iconv_t(-1))
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    return Unicode::FromWindows1252(bytes);
}

void HeadlessProgress::SetCaption(std::wstring& text)
{
    // The caller's string is overwritten too; for en-US, passing it again converts it again.
    text = ProgressLabelText(text, GlobalUtil::GetUserLocaleName());
    caption = text;
}

void HeadlessProgress::UpdatePB(int16_t value, int16_t minimum, int16_t maximum, int16_t)
{
    ++updates;
    fillVisible = true;
    try {
        // If this raises, fillLeft keeps its last value, though the update is already counted.
        fillLeft = ProgressFillLeft(value, minimum, maximum);
    } catch (const std::exception& e) {
        if (m_log)
            m_log->LogProcessError("FormItemInfoCls::UpdatePB - " + ErrorReportLine(e));
    }
}

void HeadlessProgress::SetRTLLayout(std::wstring& value)
{
    if (GlobalUtil::ToLower(value) == L"1")
        rtl = true;
}

int HeadlessMessageBox(const std::wstring& text, uint32_t style, const std::wstring& caption)
{
    const char* kind = style == kMbIconError ? "error" : style == kMbIconInformation ? "information" : "message";
    std::fprintf(stderr, "%s (%s): %s\n", caption.empty() ? "Parvex" : GlobalUtil::ToUtf8(caption).c_str(), kind,
                 GlobalUtil::ToUtf8(text).c_str());
    return 1;
}

bool RunHeadless()
{
    const char* flag = std::getenv("PARVEX_HEADLESS");
    if (flag && std::strcmp(flag, "1") == 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A display variable that is set but empty counts as no display.
    return !(display && *display) && !(wayland && *wayland);
}

} // namespace parvex
