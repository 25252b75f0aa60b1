// Parses arbitrary UTF-8 text as a length with unit words under the scale, the units
// and the step the first byte picks, and formats the value back; a length that was
// formatted with its units must parse again.
#include "drawing/dgm_scale.h"

#include "platform/win32/unicode.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

const kWorldUnitList& Words()
{
    static const kWorldUnitList table = [] {
        CSettingsMgr store;
        store.InitWorldUnits();
        return store.GetWorldUnits();
    }();
    return table;
}

const std::vector<std::wstring>& PointWords()
{
    static const std::vector<std::wstring> words = [] {
        CSettingsMgr store;
        store.InitWorldUnits();
        return store.GetPointWords();
    }();
    return words;
}

const DgmScale kScales[] = {
    DgmScale(2, 2, 20.0, 100),  // 1 inch = 20 feet
    DgmScale(3, 3, 2.5, 100),   // 1 cm = 2.5 m
    DgmScale(2, 4, 1.0, 1),     // one to one, inches
    DgmScale(1, 1, 1.0, 1),     // pixels
    DgmScale(2, 6, 1.0, 1000),  // points
    DgmScale(3, 5, 0.001, 1),
    DgmScale(2, 2, 1e9, 32767),
    DgmScale(2, 2, 1.0, 0),     // no Lu per unit
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const bool quiet = [] {
        DgmScale::SetDivisorReporter([](const char*, int) {});
        return true;
    }();
    (void)quiet;
    const uint8_t pick = data[0], pick2 = data[1];
    const DgmScale& scale = kScales[pick % std::size(kScales)];
    const int step = (pick >> 3) % 7;
    const bool metric = (pick >> 6) & 1;
    const bool nonNegative = (pick >> 7) & 1;
    const int defaultKind = pick2 % 7;
    const int usStyle = (pick2 >> 3) % 5;
    const std::wstring text = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));

    std::wstring withUnits, withoutUnits;
    int32_t lu = 0;
    int kind = 0;
    const bool ok = scale.ParseMeasurement(step, text, defaultKind, withUnits, withoutUnits, lu, nonNegative, &kind,
                                           Words(), metric, usStyle);
    DgmScale::GetUnitKindOfText(text, Words(), PointWords());
    std::wstring result, number;
    scale.StepPointSize(step, text, result, number, PointWords());
    scale.ParseUserLength(text, lu);
    scale.ParseSettingLength(text, lu);
    if (!ok)
        return 0;
    scale.FormatLu(lu);
    scale.FormatLuAsPoints(lu);
    scale.FormatLength(scale.LuToWorld(lu), metric, true, usStyle);
    scale.LuToTwips(lu);
    if (!withUnits.empty()) {
        std::wstring a, b;
        int32_t again = 0;
        if (!scale.ParseMeasurement(0, withUnits, defaultKind == 0 ? 2 : defaultKind, a, b, again, nonNegative,
                                    nullptr, Words(), metric, usStyle))
            std::abort();
    }
    return 0;
}
