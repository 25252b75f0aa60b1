#pragma once
// DgmScale: how long one paper unit is in a drawing's world, and how many integer world
// units (Lu) make one world unit. Conversions between twips, paper units, world units
// and other lengths; parsing and formatting of lengths with unit words.
//
// The conversions the drawing context needs are inline here, so that the shape model
// can use them without linking the drawing library. Parsing, formatting, fitting and
// the printable rectangle are in dgm_scale.cpp.
//
// A zero divisor is reported ("Divisor is 0 at %s %d") through the installed reporter
// and the conversion answers 0; a non-finite value never becomes an integer.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "platform/win32/win_types.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class CDC;

// The services the scale reads outside itself. Installed by the globals manager at
// start-up; every member may be left empty (defaults: fixed English unit words, US
// units, feet and inches, the error logged).
struct DgmScaleEnvironment {
    CSettingsMgr* userSettings = nullptr;               // user settings store
    std::shared_ptr<const kWorldUnitList> userWords;     // unit words of the user's language
    std::shared_ptr<const std::vector<std::wstring>> userPointWords;
    std::function<bool()> isMetric;                      // [User] MeasurementSystem is 1
    std::function<int()> usLinearStyle;                  // [WorldSettings] UomUsLinear
};

class DgmScale {
public:
    int32_t paperUnit = 0;      // 1 pixel, 2 inch, 3 centimetre; 0 no mapping
    int32_t worldUnit = 0;      // 1 pixel, 2 foot, 3 metre, 4 inch, 5 centimetre, 6 point
    double ratio = 10.0;        // world units per paper unit
    int16_t unitsPerUnit = 100; // Lu per world unit

    DgmScale() = default;
    DgmScale(int32_t paper, int32_t world, double r, int16_t units)
        : paperUnit(paper), worldUnit(world), ratio(r), unitsPerUnit(units)
    {
    }
    friend bool operator==(const DgmScale&, const DgmScale&) = default;

    // ---- environment -------------------------------------------------------------
    // Set once at start-up, before drawing threads run.
    static void SetEnvironment(DgmScaleEnvironment env) { EnvStorage() = std::move(env); }
    static const DgmScaleEnvironment& Environment() { return EnvStorage(); }
    // Vertical pixels per inch of the display (96 when headless).
    static int DisplayDpi() { return DisplayDpiValue().load(std::memory_order_relaxed); }
    static void SetDisplayDpi(int dpi) { DisplayDpiValue().store(dpi, std::memory_order_relaxed); }
    // Reports "Divisor is 0 at <file> <line>". Conversions run inside painting and
    // dragging, so the default reporter logs the text instead of opening a box.
    static void ReportDivisorZero(const char* file, int line) { DivisorReporter()(file, line); }
    static void SetDivisorReporter(std::function<void(const char*, int)> reporter)
    {
        DivisorReporter() = reporter ? std::move(reporter) : DefaultDivisorReporter();
    }

    // ---- unit sizes and conversions ------------------------------------------------
    static double WorldUnitSize(int kind)
    {
        switch (kind) {
        case 1: return DisplayDpi() > 0 ? 0.0254 / DisplayDpi() : 1.0;
        case 2: return 12 * 0.0254;  // 0.30479999999999996
        case 3: return 1.0;
        case 4: return 0.0254;
        case 5: return 0.01;
        case 6: return 0.0254 / 72;
        default: return 1.0;
        }
    }
    static double PaperUnitSize(int kind)
    {
        switch (kind) {
        case 1: return DisplayDpi() > 0 ? 0.0254 / DisplayDpi() : 1.0;
        case 2: return 0.0254;
        case 3: return 0.01;
        default: return 1.0;
        }
    }
    double TwipsToPaper(int twips) const
    {
        switch (paperUnit) {
        case 1: return DisplayDpi() * double(twips) / 1440.0;
        case 2: return twips / 1440.0;
        case 3: return twips * 0.0017638888888888888;
        default: return 0.0;
        }
    }
    int32_t TwipsToLu(int twips) const { return RoundHalfTowardZero(TwipsToPaper(twips) * ratio * unitsPerUnit); }
    double LuToWorld(int32_t lu) const
    {
        if (unitsPerUnit == 0) {
            ReportDivisorZero(__FILE__, __LINE__);
            return 0.0;
        }
        return double(lu) / unitsPerUnit;
    }
    int LuToTwips(int32_t lu) const
    {
        if (ratio == 0.0) {
            ReportDivisorZero(__FILE__, __LINE__);
            return 0;
        }
        const double p = LuToWorld(lu) / ratio;
        switch (paperUnit) {
        case 1:
            if (DisplayDpi() == 0) {
                ReportDivisorZero(__FILE__, __LINE__);
                return 0;
            }
            return Truncate(p * 1440.0 / DisplayDpi());
        case 2: return Truncate(p * 1440.0);
        case 3: return Truncate(p / 2.54 * 1440.0);
        default: return 0;
        }
    }
    bool IsOneToOne() const { return PaperUnitSize(paperUnit) == WorldUnitSize(worldUnit) && ratio == 1.0; }

    int32_t UnitToLu(double v, int kind) const;
    double LuToUnit(int32_t lu, int kind) const;
    int LuToHimetric(int32_t lu) const;
    double ScaleFactorTo(const DgmScale& other) const;
    // (new units per unit / new unit size) / (old units per unit / old unit size).
    static double ConversionRatio(const DgmScale& oldScale, const DgmScale& newScale);

    // ---- texts --------------------------------------------------------------------
    static std::wstring GetUnitLabel(int worldKind);
    std::wstring Describe() const;
    // The parser: steps 0 none, 1 up, 2 down, 3 fine up, 4 fine down, 5 tenth up,
    // 6 tenth down.
    bool ParseMeasurement(int step, const std::wstring& text, int defaultKind, std::wstring& withUnits,
                          std::wstring& withoutUnits, int32_t& lu, bool nonNegative, int* foundKind,
                          const kWorldUnitList& table, bool metric, int usStyle) const;
    bool ParseUserLength(const std::wstring& text, int32_t& lu) const;
    bool ParseSettingLength(const std::wstring& text, int32_t& lu) const;
    int32_t ReadLengthSetting(const std::wstring& section, const std::wstring& key, const std::wstring& defText,
                              int32_t fallback) const;
    static int GetUnitKindOfText(const std::wstring& text, const kWorldUnitList& table,
                                 const std::vector<std::wstring>& pointWords);
    static int FindUnitKind(const std::wstring& text, const kWorldUnitList& table,
                            const std::vector<std::wstring>& pointWords)
    {
        return GetUnitKindOfText(text, table, pointWords);
    }
    // The unit kind of the user's unit word that occurs earliest in the text, 6 for a
    // point word, 0 for none.
    static int GetUserUnitKindOfText(const std::wstring& text);
    static const std::vector<std::wstring>& GetUserPointWords();
    // The unit words of the user's language (the fixed English words when none are set),
    // the user's measurement system and US length style.
    static const kWorldUnitList& GetUserUnitWords();
    static bool UserIsMetric();
    static int UserUsStyle();
    std::wstring FormatLength(double v, bool metric, bool withUnits, int usStyle) const;
    std::wstring FormatLu(int32_t lu) const;
    std::wstring FormatLuAsPoints(int32_t lu) const;
    static std::wstring FormatInches(double v);
    static std::wstring FormatCentimetres(double v);
    static std::wstring FormatPoints(double v, bool withUnit);
    bool StepPointSize(int step, const std::wstring& text, std::wstring& result, std::wstring& number,
                       const std::vector<std::wstring>& pointWords) const;

    // ---- printing -----------------------------------------------------------------
    // Zoom pair that fits a drawing's bounds onto the printed page. The drawing is
    // given by its page-size properties (1008 width, 1009 height, inches as text), its
    // bounds and its scale. (1, 0) for bounds without a positive width or height.
    static std::pair<double, double> FitToPageZoom(const std::wstring& pageWidth, const std::wstring& pageHeight,
                                                   const WorldRect& bounds, const DgmScale& scale, CDC* printer);
    static RECT ComputePrintableRect(CDC* dc, double left, double top, double right, double bottom);

    // Truncation toward zero that maps non-finite values to 0 and saturates.
    static int Truncate(double v)
    {
        if (!std::isfinite(v))
            return 0;
        if (v >= 2147483647.0)
            return 2147483647;
        if (v <= -2147483648.0)
            return -2147483647 - 1;
        return int(v);
    }

private:
    static DgmScaleEnvironment& EnvStorage()
    {
        static DgmScaleEnvironment env;
        return env;
    }
    static std::atomic<int>& DisplayDpiValue()
    {
        static std::atomic<int> dpi{96};
        return dpi;
    }
    static std::function<void(const char*, int)> DefaultDivisorReporter()
    {
        return [](const char* file, int line) {
            LOG_ERR(GlobalUtil::FormatText(L"Divisor is 0 at %s %d", file, line));
        };
    }
    static std::function<void(const char*, int)>& DivisorReporter()
    {
        static std::function<void(const char*, int)> reporter = DefaultDivisorReporter();
        return reporter;
    }
};
