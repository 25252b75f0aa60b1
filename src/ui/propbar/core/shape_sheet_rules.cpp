/*
 * Works out what a settings sheet shows and writes for the line, fill and text of one shape.
 * Values in force are found by walking from the target outward to the first style that carries
 * them. A fill travels from ReadSheetFill into a SheetFill, through the Choose functions, which
 * return a changed copy, and back into the target's style through WriteSheetFill. The target is
 * reached by pointer and its ancestors through the drawing, so a scratch copy can be edited
 * against the real surroundings. No function keeps state between calls.
 */
#include "ui/propbar/core/shape_sheet_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <numbers>

#include "core/res_string.h"
#include "core/text_util.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/shape.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "drawing/layer.h"

namespace propbar {

namespace {

constexpr int32_t kSheetWhite = 0xFFFFFF;

bool SheetIsBlackOrWhite(int32_t c)
{
    return c == 0 || c == kSheetWhite;
}

// A full turn is folded to 0 after rounding, so 6.28 radians, about 359.8 degrees, gives 0 and not
// 360. Other multiples of a turn are left alone.
int SheetRoundDegrees(double radians)
{
    if (!std::isfinite(radians))
        return 0;
    int degrees = int(std::lround(radians * 180.0 / std::numbers::pi));
    return degrees == 360 ? 0 : degrees;
}

double SheetRadians(int degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Gives null when the style has no fill element. The pointer belongs to the style, so
// WriteSheetFill fetches it again after style calls that may exchange the element.
ksFill* SheetOwnFill(kShape& s)
{
    return DynamicDowncast<ksFill>(s.GetStyle().FindFill());
}

} // namespace

// The full depth returns the target pointer without a lookup, so an edited copy is seen in place
// of the shape stored at that path. Greater depths give null, and without a drawing only the
// target can be reached.
kShape* SheetTarget::At(size_t depth) const
{
    if (depth >= path.size())
        return depth == path.size() ? target : nullptr;
    if (!drawing)
        return nullptr;
    return drawing->FindByPath(path, 0, depth);
}

// ---- line page ----

int32_t SheetLineColorInForce(const SheetTarget& t)
{
    for (size_t n = t.path.size() + 1; n-- > 0;) {
        kShape* s = t.At(n);
        viColor c;
        if (s && s->GetStyle().GetLineColor(c))
            return c.GetColor() == viColor::kNotSet ? 0 : c.GetColor();
    }
    return 0;
}

int SheetLinePatternInForce(const SheetTarget& t)
{
    for (size_t n = t.path.size() + 1; n-- > 0;) {
        kShape* s = t.At(n);
        int16_t p = 0;
        if (s && s->GetStyle().GetLinePattern(p))
            return p;
    }
    return 0;
}

uint16_t SheetWeightInForce(const SheetTarget& t)
{
    for (size_t n = t.path.size() + 1; n-- > 0;) {
        kShape* s = t.At(n);
        // The weight counts only when bit 1 of IncludeBits says that this style carries one.
        if (s && (s->GetStyle().IncludeBits & 1))
            return s->GetStyle().LineWeightLu;
    }
    return 0;
}

// Has three outcomes: parsed is false for unreadable text, parsed alone means there is nothing to
// store, and parsed with write carries the new weight. It changes no shape; WriteSheetLineWidth
// does that.
SheetWidthEntry PlanSheetLineWidth(const DgmScale& scale, int step, const std::wstring& text, int defaultKind,
                                   bool metric, int usStyle, uint16_t inForce, uint16_t own)
{
    SheetWidthEntry e;
    std::wstring bare;
    int32_t lu = 0;
    if (!scale.ParseMeasurement(step, text, defaultKind, e.shown, bare, lu, true, nullptr, DgmScale::GetUserUnitWords(),
                                metric, usStyle))
        return e;
    e.parsed = true;
    // The weight is stored in 16 bits. Without the clamp 70000 would wrap to 4464; with it the
    // result is 65535.
    lu = std::clamp<int32_t>(lu, 0, 0xFFFF);
    // Text that still reads as the width in force causes no write, so confirming an inherited
    // width doesn't make it the shape's own.
    if (e.shown == scale.FormatLuAsPoints(inForce))
        return e;
    if (uint16_t(lu) != own) {
        e.write = true;
        e.weight = uint16_t(lu);
    }
    return e;
}

void WriteSheetLineWidth(const SheetTarget& t, uint16_t weight)
{
    if (!t.target)
        return;
    t.target->GetStyle().SetLineWeight(weight);
    t.target->PropagateStyle();
}

int SheetLineUnit(const SheetTarget& t, bool metric)
{
    if (t.drawing) {
        const std::wstring scene = t.drawing->GetProperty(82);
        // These two scenes use unit 6 whatever the metric setting is.
        if (scene == L"1" || scene == L"4")
            return 6;
    }
    return metric ? 5 : 4;
}

// ---- interior page ----

SheetBlendRows SheetBlendRowsFor(const SheetTarget& t)
{
    SheetBlendRows rows;
    if (t.path.empty() || !t.target)
        return rows;
    // A layer qualifies by its name alone, compared without regard to case; other shapes qualify
    // by what they are or allow. Two-colour rows imply gradient rows, but not the other way round.
    if (auto* layer = dynamic_cast<kLayer*>(t.target))
        rows.twoColour = GlobalUtil::ToUpper(layer->GetName()) == L"SYMBOL";
    else
        rows.twoColour = t.target->Qry_AsFigureWrap() != nullptr || t.target->Qry_FillPatterns5To7Ok();
    rows.gradients = rows.twoColour || t.target->Qry_GradientFillOk();
    return rows;
}

// Colour and pattern are searched for separately, so they can come from different depths. The
// target's own fill element, if there is one, then replaces what the walks found with its exact
// colours and angle.
SheetFill ReadSheetFill(const SheetTarget& t)
{
    SheetFill f;
    f.main = viColor(kSheetWhite, 0);
    bool found = false;
    for (size_t n = t.path.size() + 1; n-- > 0 && !found;) {
        kShape* s = t.At(n);
        viColor c;
        if (s && s->GetStyle().GetFillColor(c)) {
            f.main = c;
            // The flag marks a colour that came from an ancestor and not from the target.
            if (n != t.path.size())
                f.main.SetFlags(uint8_t(f.main.GetFlags() | viColor::kInherited));
            found = true;
        }
    }
    f.second = viColor();
    f.pattern = 1;
    for (size_t n = t.path.size() + 1; n-- > 0;) {
        kShape* s = t.At(n);
        int16_t p = 0;
        if (s && s->GetStyle().GetFillPattern(p)) {
            f.pattern = p;
            break;
        }
    }
    f.angle = 0;
    ksFill* own = t.target ? SheetOwnFill(*t.target) : nullptr;
    // Without an own fill the walked values are the answer. Pattern 0 is returned as pattern 1
    // with the colour kNone, even when the target has a fill element.
    if (!own || f.pattern == 0) {
        if (f.pattern == 0) {
            f.pattern = 1;
            f.main = viColor(viColor::kNone, 0);
        }
        return f;
    }
    const int p = own->Pattern;
    if (p == FillPattern::Solid) {
        viColor back;
        // Looking up with count and at avoids operator[], which would add an entry to the shape's
        // list during a read.
        f.main = own->ColorList.count(0) ? own->ColorList.at(0) : f.main;
        // With a white main colour the second stays unset. The solid case returns before the step
        // below that fills in a missing second colour.
        if (own->GetFillBackColor(back) && f.main.GetColor() != kSheetWhite)
            f.second = back;
        return f;
    }
    if (FillPattern::IsLinear(p)) {
        // Only the first two stops are needed, since the further ones written by WriteSheetFill
        // repeat the same two colours. Stop positions are not part of SheetFill; the writer takes
        // them from the element.
        std::vector<GradientTransition> stops;
        if (own->GetGradientTransitions(stops) && !stops.empty()) {
            f.main = stops[0].colour;
            if (stops.size() > 1)
                f.second = stops[1].colour;
        }
        f.angle = SheetRoundDegrees(own->GetFillAngle());
    } else if (FillPattern::IsRadial(p)) {
        viColor a, b;
        double x = 0, y = 0;
        if (own->GetGradientEnds(a, b, x, y)) {
            f.main = a;
            f.second = b;
        }
        f.angle = SheetRoundDegrees(own->GetFillAngle());
    } else if (FillPattern::IsBitmap(p)) {
        viColor c, back;
        if (own->GetFillColor(c))
            f.main = c;
        if (own->GetFillBackColor(back))
            f.second = back;
    }
    if (!f.second.IsSet())
        f.second = f.main;
    return f;
}

// A pattern whose colours don't meet its branch's condition, such as a blend without a second
// colour, is not stored. PropagateStyle still runs in that case.
void WriteSheetFill(const SheetTarget& t, const SheetFill& fill)
{
    if (!t.target)
        return;
    kStyle& style = t.target->GetStyle();
    ksFill* own = SheetOwnFill(*t.target);
    if (!own) {
        // Setting a plain white fill is the way to get an element of the target's own, which the
        // branches below need.
        style.SetFillColorRGB(kSheetWhite, 1, 0);
        own = SheetOwnFill(*t.target);
        if (!own)
            return;
    }
    const int p = fill.pattern;
    const bool bothColours = fill.main.IsColor() && fill.second.IsColor();
    if (p == FillPattern::Solid) {
        if (fill.main.IsColor()) {
            style.SetFillColor(fill.main, 1);
            if ((own = SheetOwnFill(*t.target)) != nullptr) {
                // An unset second colour removes slot 1, so the former one doesn't linger there.
                if (fill.second.IsSet())
                    own->ColorList[1] = viColor(fill.second.GetColor(), 0);
                else
                    own->ColorList.erase(1);
            }
        } else if (fill.main.IsNone()) {
            style.ClearFill();
        }
    } else if (FillPattern::IsLinear(p) && bothColours) {
        // The old stops and pattern must be read before SetBlendStart changes the element, because
        // positions the user moved are carried over from them.
        std::vector<GradientTransition> before;
        const int hadPattern = own->Pattern;
        if (!own->GetGradientTransitions(before)) {
            style.SetFillColor(fill.main, 1);
            own = SheetOwnFill(*t.target);
        }
        own->SetBlendStart(fill.main, uint16_t(p));
        if (p == FillPattern::BlendBorderToBorder) {
            own->SetSecondColor(fill.second, 1.0);
        } else if (p == FillPattern::BlendToFocusLine) {
            // The focus line keeps its place only if the pattern is unchanged and has its three
            // stops; otherwise it starts at the middle.
            const double at = hadPattern == p && before.size() == 3 ? before[1].position : 0.5;
            own->SetSecondColor(fill.second, at);
        } else {
            // This blend has five stops: the start colour, then second, main, second and main
            // again at 1.0. The three inner positions are taken from the old stops 1 to 3 when the
            // pattern is the same, else the quarters are used.
            double at[3] = {0.25, 0.5, 0.75};
            if (hadPattern == p && before.size() == 5)
                for (int i = 0; i < 3; ++i)
                    at[i] = before[size_t(i) + 1].position;
            own->SetSecondColor(fill.second, at[0]);
            own->SetSecondColor(fill.main, at[1]);
            own->SetSecondColor(fill.second, at[2]);
            own->SetSecondColor(fill.main, 1.0);
        }
        own->SetFillAngle(SheetRadians(fill.angle));
        // The gradient went into the element directly, so the style's own bits are updated by
        // hand. RestoreSheetFill clears bit 2 again.
        style.IncludeBits |= 2;
        style.FlagBits &= uint8_t(~1);
    } else if (FillPattern::IsRadial(p) && bothColours) {
        viColor a, b;
        double x = 0.5, y = 0.0;
        // On success x and y hold the present gradient's point, so a change of colour or angle
        // keeps it. On failure they are set back to the defaults, in case the call had written to
        // them.
        if (!own->GetGradientEnds(a, b, x, y)) {
            style.SetFillColor(fill.main, 1);
            own = SheetOwnFill(*t.target);
            x = 0.5;
            y = 0.0;
        }
        own->SetGradient(fill.main, fill.second, x, y, SheetRadians(fill.angle));
        own->Pattern = uint16_t(p);
        own->SetFillAngle(SheetRadians(fill.angle));
        style.IncludeBits |= 2;
        style.FlagBits &= uint8_t(~1);
    } else if (FillPattern::IsBitmap(p) && fill.main.IsColor() && fill.second.IsSet()) {
        // The second colour only has to be set here, while the blends above need both to pass
        // IsColor.
        style.SetFillColor(fill.main, uint16_t(p));
        if ((own = SheetOwnFill(*t.target)) != nullptr)
            own->ColorList[1] = fill.second;
    }
    t.target->PropagateStyle();
}

int32_t SheetFallbackColor(const SheetTarget& t)
{
    if (t.path.empty())
        return viColor::kNotSet;
    // Starting one below the full depth leaves the target out, so this is the colour it would
    // inherit. If no ancestor has one, the result is white.
    for (size_t n = t.path.size(); n-- > 0;) {
        kShape* s = t.At(n);
        viColor c;
        if (s && s->GetStyle().GetFillColor(c))
            return c.GetColor();
    }
    return kSheetWhite;
}

bool SheetIsUnitSide(const SheetTarget& t)
{
    if (!t.target)
        return false;
    return GlobalUtil::ToUpper(t.target->GetProperty(21)) == L"UNIT" &&
           GlobalUtil::ToUpper(t.target->GetProperty(22)) == L"SIDE";
}

// Handles three groups: 1, 5 to 22, and 102 upward. Any other number changes only the pattern.
// Since m and s refer to the returned copy, current keeps the old pattern and angle for the
// comparisons below.
SheetFill ChooseSheetPattern(const SheetFill& current, int chosen, int32_t fallback, bool unitSide)
{
    SheetFill f = current;
    viColor& m = f.main;
    viColor& s = f.second;
    const bool fallbackUsable = fallback != viColor::kNone && fallback != viColor::kNotSet;
    auto startFromFallback = [&] {
        if (fallbackUsable) {
            m = viColor(fallback, 0);
            m.SetFlags(viColor::kInherited);
        } else {
            m = viColor(kSheetWhite, 0);
        }
    };
    if (chosen == 1) {
        if (!m.IsSet()) {
            m = viColor(fallback, 0);
            m.SetFlags(viColor::kInherited);
        }
        // Brightness is dropped only when coming from another pattern; choosing 1 again keeps it.
        if (current.pattern != 1)
            m.SetBrightness(0);
        s.SetBrightness(0);
        f.angle = 0;
    } else if (chosen >= 5 && chosen <= 22) {
        if (!m.IsColor()) {
            startFromFallback();
            m.SetBrightness(int16_t(SheetIsBlackOrWhite(m.GetColor()) ? 0 : -15));
        }
        if (!s.IsColor()) {
            s.SetFlags(0);
            const bool afterSolid = current.pattern == 1;
            // Brightness doesn't apply to pure black or white, so two shades of them would look
            // alike. After a solid fill both ends become a near grey at -15 and 10; after other
            // patterns black is paired with white and white with black.
            if (m.GetColor() == 0) {
                if (afterSolid) {
                    m = viColor(0x808080, -15);
                    s = viColor(0x808080, 10);
                } else {
                    s = viColor(kSheetWhite, 0);
                }
            } else if (m.GetColor() == kSheetWhite) {
                if (afterSolid) {
                    m = viColor(0xF0F0F0, -15);
                    s = viColor(0xF0F0F0, 10);
                } else {
                    s = viColor(0, 0);
                }
            } else {
                s = viColor(m.GetColor(), 0);
                // The second end gets the plain colour, and the main end is darkened unless it is
                // dark already: 20 becomes -15, but -30 stays.
                if (m.GetBrightness() >= 0)
                    m.SetBrightness(-15);
            }
        }
        // An angle survives a change among 5, 6 and 7, so 6 at 45 degrees becomes 7 at 45.
        // Patterns 21 and 22 keep it only when chosen again; going from 21 to 22 starts at 15.
        if (chosen <= 7)
            f.angle = current.pattern >= 5 && current.pattern <= 7 ? current.angle : (unitSide ? 90 : 0);
        else if (chosen == 21 || chosen == 22)
            f.angle = chosen == current.pattern ? current.angle : 15;
    } else if (chosen >= 102) {
        if (!m.IsColor()) {
            startFromFallback();
            m.SetBrightness(0);
        }
        if (!s.IsSet())
            s = viColor(0, 0);
        f.angle = 0;
    }
    f.pattern = chosen;
    return f;
}

SheetFill ChooseSheetColor(const SheetFill& current, int kind, int32_t color)
{
    SheetFill f = current;
    auto take = [&](viColor& c) {
        // The comparison uses the colour as seen, with brightness worked in, and must come before
        // SetColor overwrites it. Picking the colour already shown adds the inherited flag; a
        // different one clears the flags.
        const int32_t shown = SheetBrightnessApplies(c) && c.GetBrightness() != 0 ? c.GetEffectiveColor() : c.GetColor();
        const bool same = color == shown;
        c.SetColor(color);
        if (same) {
            c.SetFlags(uint8_t(c.GetFlags() | viColor::kInherited));
        } else {
            c.SetFlags(0);
            if (color == viColor::kNone)
                c.SetBrightness(0);
        }
        if (!SheetBrightnessApplies(c))
            c.SetBrightness(0);
    };
    if (kind == 0) {
        take(f.main);
    } else if (kind == 3) {
        take(f.second);
        // Two identical ends would give no visible blend, so the second is pushed the other way: a
        // main brightness of 20 gives -35, while 0 or less gives 35.
        if (f.second.GetColor() == f.main.GetColor() && f.second.GetBrightness() == f.main.GetBrightness())
            f.second.SetBrightness(int16_t(f.main.GetBrightness() > 0 ? -35 : 35));
    }
    return f;
}

int CutSheetBrightness(int position)
{
    // Integer division cuts toward zero, so 13 gives 10 and -13 gives -10.
    return position / 5 * 5;
}

int StepSheetAngle(int angle, bool up, int pattern)
{
    // The remainder keeps its sign in C++: 355 up gives 0, but 0 down gives -5. For radial
    // patterns each limit is checked only in the direction of the step, so 120 up stays at 120 and
    // 15 down stays at 15.
    int a = (up ? angle + 5 : angle - 5) % 360;
    if (FillPattern::IsRadial(pattern)) {
        if (up && a > 120)
            a = 120;
        if (!up && a <= 14)
            a = 15;
    }
    return a;
}

bool SheetBrightnessApplies(const viColor& c)
{
    return c.IsColor() && !SheetIsBlackOrWhite(c.GetColor());
}

SheetFillLabels SheetFillLabelsFor(int pattern)
{
    SheetFillLabels l;
    switch (pattern) {
    case 0: l.secondEnabled = false; break;
    case 1: break;
    case 5: l = {5920, 5921, true, true}; break;
    case 6: l = {5922, 5923, true, true}; break;
    case 7: l = {5922, 5924, true, true}; break;
    case 21: l = {5922, 5925, true, true}; break;
    // Of the remaining patterns only those from 102 up let the second colour be changed.
    default: l.secondEnabled = pattern > 101; break;
    }
    return l;
}

int SheetOwnFillPattern(const SheetTarget& t)
{
    const ksFill* own = t.target ? SheetOwnFill(*t.target) : nullptr;
    // -1 means that the target has no fill element, which keeps it apart from an own pattern 0.
    return own ? int(own->Pattern) : -1;
}

int SheetAngleTextId(const SheetTarget& t)
{
    const ksFill* own = t.target ? SheetOwnFill(*t.target) : nullptr;
    if (!own)
        return 0;
    if (FillPattern::IsLinear(own->Pattern))
        return 5926;
    if (FillPattern::IsRadial(own->Pattern))
        return 5927;
    return 0;
}

void RestoreSheetFill(const SheetTarget& t)
{
    // The parent is required because one of its flag bits is copied below; a target without one is
    // left unchanged. Once the element is gone, ReadSheetFill finds the ancestors' fill again.
    kShape* parent = t.Parent();
    if (t.path.empty() || !t.target || !parent)
        return;
    kStyle& style = t.target->GetStyle();
    style.RemoveElement(RUNTIME_CLASS(ksFill));
    style.FlagBits |= uint8_t(parent->GetStyle().FlagBits & 1);
    style.IncludeBits &= uint8_t(~2);
    t.target->PropagateStyle();
}

// ---- text page ----

SheetTextInForce SheetTextFor(kShape* drawing, const std::vector<uint32_t>& path, kShape* target)
{
    SheetTextInForce r;
    InitDefaultLogFont(r.font);
    LOGFONTW font;
    InitDefaultLogFont(font);
    ksText collected(font, 1, 1);
    // Clearing the bits keeps the default font and alignment from counting as values that were
    // found.
    collected.IncludeBits = 0;
    const SheetTarget t{drawing, path, target};
    for (size_t n = path.size() + 1; n-- > 0;) {
        kShape* s = t.At(n);
        const auto* own = s ? dynamic_cast<const ksText*>(s->GetStyle().FindText()) : nullptr;
        // The mask asks only for attributes not collected yet, so inner styles win. If the shape
        // sets colour (1) and its layer colour and font (17), the layer is asked with mask 0xFE
        // and adds just the font.
        if (own)
            collected.TakeIncludedFrom(*own, uint8_t(~collected.IncludeBits));
    }
    if (collected.IncludeBits & 16)
        r.font = collected.Font;
    if (collected.IncludeBits & 4)
        r.horizontal = collected.AlignHorz;
    if (collected.IncludeBits & 8)
        r.vertical = collected.AlignVert;
    if (collected.IncludeBits & 1)
        r.textColor = collected.TextColor.GetColor();
    if (collected.IncludeBits & 2)
        r.backColor = collected.BkColor.GetColor();
    return r;
}

ksText* EnsureSheetText(const SheetTarget& t)
{
    if (!t.target)
        return nullptr;
    if (auto* own = dynamic_cast<ksText*>(t.target->GetStyle().FindText()))
        return own;
    // A new element starts from the font and alignment in force, so adding it doesn't by itself
    // change how the text looks.
    const SheetTextInForce f = SheetTextFor(t.drawing, t.path, t.target);
    return t.target->GetStyle().FindOrAddText(f.font, f.horizontal, f.vertical);
}

// The text is tried as a point size first and as a length second. Points become negative twips, so
// 12 gives -240; lengths become positive Lu.
SheetFontSize PlanSheetFontSize(const DgmScale& scale, int step, const std::wstring& text, bool metric, int usStyle)
{
    SheetFontSize r;
    std::wstring shown, number;
    if (scale.StepPointSize(step, text, shown, number, DgmScale::GetUserPointWords())) {
        const double points = std::wcstod(number.c_str(), nullptr);
        r.parsed = true;
        r.height = -std::abs(int32_t(std::lround(points * 20.0)));
        r.shown = shown;
        return r;
    }
    std::wstring bare;
    int32_t lu = 0;
    if (!scale.ParseMeasurement(step, text, metric ? 5 : 4, shown, bare, lu, true, nullptr,
                                DgmScale::GetUserUnitWords(), metric, usStyle))
        return r;
    r.parsed = true;
    // At least 1, because zero or less would be taken for twips by FormatSheetFontSize. The shown
    // text is formatted again from the height after this limit.
    r.height = std::max<int32_t>(lu, 1);
    r.shown = scale.FormatLu(r.height);
    return r;
}

std::wstring FormatSheetFontSize(const DgmScale& scale, int32_t height, bool metric, int usStyle)
{
    if (height <= 0)
        return FormatTwipsAsPoints(height) + L" " + LoadResString(6110);
    return scale.FormatLength(scale.LuToWorld(height), metric, true, usStyle);
}

int32_t ToggleSheetBold(int32_t weight)
{
    // Every weight other than 700 turns bold, so 600 goes to 700 and not to 400.
    return weight == 700 ? 400 : 700;
}

std::wstring CutSheetFaceName(const std::wstring& face)
{
    // A LOGFONTW face name has room for 32 characters including the terminating zero.
    return face.substr(0, std::min<size_t>(face.size(), 31));
}

std::wstring EditTextPointText(int32_t height)
{
    return FormatTwipsAsPoints(height);
}

// The items must be in ascending numeric order. An equal value goes after its match: "10" among
// "8", "10", "12" gives index 2. Text without a number counts as 0.
size_t EditTextSizeInsertAt(const std::vector<std::wstring>& items, const std::wstring& text)
{
    const double value = std::wcstod(text.c_str(), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
        if (std::wcstod(items[i].c_str(), nullptr) > value)
            return i;
    return items.size();
}

std::wstring EditTextStoredText(const std::wstring& typed)
{
    // Empty input also counts as blank. Text with any other character is kept exactly, surrounding
    // spaces included.
    const bool blank = std::all_of(typed.begin(), typed.end(),
                                   [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t'; });
    return blank ? std::wstring() : typed;
}

EditBox EditTextBox(const EditBox& preview, int boxWidth, int boxHeight)
{
    const int width = preview.right - preview.left, height = preview.bottom - preview.top;
    EditBox b;
    // In a preview from 0 to 200 a box 80 wide runs from 60 to 140. A box larger than the preview
    // is cut to its edges instead of getting a negative start.
    b.left = std::max(0, (width - boxWidth) / 2);
    b.right = std::min(b.left + boxWidth, preview.right);
    b.top = std::max(preview.top + height / 2 - boxHeight / 2, preview.top);
    b.bottom = std::min(b.top + boxHeight, preview.bottom);
    return b;
}

EditBox FitEditBox(const EditBox& textBox, const EditBox& preview, int vertical, int lines, int lineHeight)
{
    const int height = lines * lineHeight;
    // Vertical 0 puts the lines at the top of the text box, 2 at the bottom, and other values in
    // the middle. For a box from 50 to 150, two lines of 16 in the middle start at 84, and the 3
    // pixel margins give 81 to 119.
    int top = vertical == 0   ? textBox.top
              : vertical == 2 ? textBox.bottom - height
                              : (textBox.top + textBox.bottom) / 2 - height / 2;
    EditBox r{textBox.left, top - 3, textBox.right, top + height + 3};
    // Text too tall for the preview is cut at its edges, so the edit box never extends above or
    // below it.
    r.top = std::max(r.top, preview.top);
    r.bottom = std::min(r.bottom, preview.bottom);
    r.left = std::max(r.left, 0);
    r.right = std::min(r.right, preview.right - preview.left);
    return r;
}

} // namespace propbar
