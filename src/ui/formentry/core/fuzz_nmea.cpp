// Drives the GPS sentence reader over arbitrary bytes: lines are assembled from the
// stream in pieces, each line is read as a fix and a fix is written as texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/formentry/core/gps_sentence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    GpsSentence::LineAssembler lines;
    const size_t cut = size ? data[0] % (size + 1) : 0;
    for (std::string_view part : {bytes.substr(0, cut), bytes.substr(cut)})
        for (const std::string& line : lines.Feed(part)) {
            if (line.size() + 2 > GpsSentence::kMaxLine)
                __builtin_trap();
            GpsSentence::Fix fix;
            if (GpsSentence::ReadFix(line, fix) == GpsSentence::Parse::Fix) {
                if (fix.latitude < -90 * 60000 || fix.latitude > 90 * 60000 || fix.longitude < -180 * 60000 ||
                    fix.longitude > 180 * 60000)
                    __builtin_trap();
                GpsSentence::CoordinateText(fix.latitude, true, L"\x00b0");
                GpsSentence::CoordinateText(fix.longitude, false, L"\x00b0");
                if (GpsSentence::GridText(fix).size() > 15)
                    __builtin_trap();
            }
        }
    return 0;
}
