#include "parvex/driver/progress.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/vb.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text_util.h"

namespace parvex {

float ProgressFillLeft(int16_t value, int16_t minimum, int16_t maximum, float width)
{
    const Int16 range = Int16(int(maximum) - int(minimum));
    if (range.value() == 0)
        Raise(vberr::kDivisionByZero);
    return std::floor(-width) + width / float(range.value()) * float(value);
}

void HeadlessProgress::UpdatePB(int16_t value, int16_t minimum, int16_t maximum, int16_t)
{
    ++updates;
    fillVisible = true;
    try {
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
    return !(display && *display) && !(wayland && *wayland);
}

} // namespace parvex
