/*
 * Holds the line, fill, draw mode and command elements of a style chain, together with the tracker
 * operations used while a shape is drawn or dragged. Line and draw mode setters store a value and
 * mark it in IncludeBits, and ApplyToSelector and CopyTo act on marked attributes. The fill works
 * differently: Pattern decides which entries of two keyed lists count, ColorList for colours and
 * PlacementList for positions and the angle, so Pattern has to be set before entries are added.
 * Serialize, Scale, ApplyToSelector and CopyTo end by calling the kBaseStyle version, which
 * carries the operation to the rest of the chain.
 */
#include "shapes/style_elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/graphics_util.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/style_selector.h"

// Classes with the SERIAL form can be created again from an archive; the three with the DYNAMIC
// form only take part in run-time class checks.
IMPLEMENT_SERIAL(ksLn, kBaseStyle, 1)
IMPLEMENT_SERIAL(ksFill, kBaseStyle, 1)
IMPLEMENT_SERIAL(ksDrwMod, kBaseStyle, 1)
IMPLEMENT_SERIAL(ksCmd, kBaseStyle, 1)
IMPLEMENT_DYNAMIC(ksDrawTracker, kBaseStyle)
IMPLEMENT_DYNAMIC(ksDragTracker, kBaseStyle)
IMPLEMENT_DYNAMIC(ksHandleCache, kBaseStyle)

namespace {


[[noreturn]] void BadSchema(const char* cls, int schema)
{
    throw ArchiveException(ArchiveException::badSchema, std::string(cls) + " schema " + std::to_string(schema));
}

// Rounds and then limits to the 16-bit range instead of wrapping: a position of 3.5 gives 35000
// and is stored as 32767.
int16_t SaturateI16(double v)
{
    int32_t r = RoundHalfTowardZero(v);
    return int16_t(std::clamp<int32_t>(r, INT16_MIN, INT16_MAX));
}

// Halves round toward zero, so 3 scaled by 0.5 gives 1 and 1 scaled by 0.5 gives 0. A negative
// product also ends at 0.
uint16_t ScaleU16(uint16_t v, double f)
{
    int32_t r = RoundHalfTowardZero(f * v);
    return uint16_t(std::clamp<int32_t>(r, 0, 0xFFFF));
}

COLORREF Effective(const viColor& c)
{
    return COLORREF(c.GetEffectiveColor());
}

// Colours of the fill: brightness applied except to black and white.
COLORREF FillEffective(const viColor& c)
{
    const int32_t v = c.GetColor();
    if (c.GetBrightness() == 0 || v == 0 || v == 0xFFFFFF)
        return COLORREF(v);
    return Effective(c);
}

// Reads the schema 1 form of a colour, a bare 32-bit value; brightness becomes 0.
void ReadColorValue(CArchive& ar, viColor& out)
{
    int32_t v = 0;
    ar >> v;
    out = viColor(v, 0);
}

} // namespace

// A pattern that has no caption gives 0.
int FillPattern::CaptionId(int pattern)
{
    switch (pattern) {
    case 1: return 6000;
    case 112: return 6001;
    case 103: return 6002;
    case 104: return 6003;
    case 106: return 6004;
    case 114: return 6005;
    case 111: return 6006;
    case 118: return 6007;
    case 107: return 6008;
    case 119: return 6009;
    case 115: return 6010;
    case 117: return 6011;
    case 21: return 6012;
    case 5: return 6020;
    case 6: return 6021;
    case 7: return 6022;
    default: return 0;
    }
}

// ---- ksLn -------------------------------------------------------------------------

void ksLn::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        LineColor.Serialize(ar);
        ar << Pattern << Dash << Gap;
    } else {
        const uint8_t schema = SerializeByte(ar, 0);
        // Only the colour differs between the schemas: a bare value in 1, a complete viColor in 2.
        // The three words after it are read the same way for both.
        if (schema == 1)
            ReadColorValue(ar, LineColor);
        else if (schema == 2)
            LineColor.Serialize(ar);
        else
            BadSchema("ksLn", schema);
        ar >> Pattern >> Dash >> Gap;
    }
    // Has to stay last: the base part also writes the next element, so a field added after this
    // call would land behind the whole rest of the chain.
    kBaseStyle::Serialize(ar);
}

kBaseStyle* ksLn::SetLineColor(const viColor& c)
{
    // Bit 1 marks the colour, bit 2 the pattern and bit 4 the dash lengths. The getters return
    // false for an attribute whose bit is clear, whatever value the field holds.
    IncludeBits |= 1;
    LineColor = c;
    return this;
}

kBaseStyle* ksLn::SetLineColorRGB(COLORREF c, int16_t b)
{
    IncludeBits |= 1;
    LineColor = viColor(int32_t(c), b);
    return this;
}

kBaseStyle* ksLn::SetLinePattern(uint16_t p)
{
    Pattern = p;
    IncludeBits |= 2;
    // Leaving the custom pattern withdraws the dash lengths, so ApplyToSelector and CopyTo no
    // longer pass them on. Dash and Gap themselves keep their values.
    if (p != LinePattern::Custom)
        IncludeBits &= uint8_t(~4);
    return this;
}

kBaseStyle* ksLn::SetLineDash(uint16_t dash, uint16_t gap)
{
    IncludeBits |= 4;
    Dash = dash;
    Gap = gap;
    // Runs after bit 4 is set because it may clear it again. On a new element, dash 6 and gap 4
    // end with Custom and bits 2 and 4, while dash 0 ends with Solid and bit 2 alone.
    SetLinePattern(dash != 0 ? LinePattern::Custom : LinePattern::Solid);
    return this;
}

kBaseStyle* ksLn::Scale(double f)
{
    // A length that has been scaled down to 0 stays 0, whatever factor comes later.
    if (Dash != 0)
        Dash = ScaleU16(Dash, f);
    if (Gap != 0)
        Gap = ScaleU16(Gap, f);
    return kBaseStyle::Scale(f);
}

void ksLn::ApplyToSelector(kStyleSelector& s)
{
    if (IncludeBits & 1)
        s.Pen().lopnColor = Effective(LineColor);
    if (IncludeBits & 2) {
        SdcLogPen& pen = s.Pen();
        // Patterns beyond the custom dash (from damaged files) draw solid.
        const uint16_t p = Pattern <= LinePattern::Custom ? Pattern : LinePattern::Solid;
        // dashKind keeps the custom kind, while lopnStyle gets PS_SOLID in its place; the lengths
        // follow under bit 4.
        pen.dashKind = p;
        pen.lopnStyle = p == LinePattern::Custom ? PS_SOLID : p;
    }
    if (IncludeBits & 4) {
        SdcLogPen& pen = s.Pen();
        pen.dashLength = Dash;
        pen.gapLength = Gap;
    }
    kBaseStyle::ApplyToSelector(s);
}

bool ksLn::GetLineColor(viColor& out) const
{
    if (!(IncludeBits & 1))
        return false;
    out = LineColor;
    return true;
}

bool ksLn::GetLinePattern(int16_t& out) const
{
    if (!(IncludeBits & 2))
        return false;
    out = int16_t(Pattern);
    return true;
}

bool ksLn::GetLineDash(int16_t& dash, int16_t& gap) const
{
    if (!(IncludeBits & 4))
        return false;
    dash = int16_t(Dash);
    gap = int16_t(Gap);
    return true;
}

void ksLn::CopyTo(kStyle& target) const
{
    // Goes through the target's setters, which mark the bits there. Attributes not set here leave
    // the target's own values alone.
    if (IncludeBits & 1)
        target.SetLineColor(LineColor);
    if (IncludeBits & 2)
        target.SetLinePattern(Pattern);
    if (IncludeBits & 4)
        target.SetLineDash(Dash, Gap);
    kBaseStyle::CopyTo(target);
}

// ---- ksFill -----------------------------------------------------------------------

ksFill::ksFill()
{
    // Gives a new fill a main colour, so GetFillColor succeeds from the start.
    ColorList[0] = viColor(0, 0);
}

void ksFill::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        ar << Pattern;
        // In the order of the map's 17 hash buckets.
        auto bucket = [](int16_t k) { return (uint32_t(int32_t(k)) >> 4) % 17; };
        std::vector<int16_t> keys;
        for (const auto& [k, v] : ColorList)
            keys.push_back(k);
        // The archive order follows the bucket number, not the key: keys 0 to 15 fall in bucket 0
        // and 101 in bucket 6, but 272 is in bucket 0 again and goes ahead of 101. The stable sort
        // keeps the list's own order within a bucket.
        std::stable_sort(keys.begin(), keys.end(), [&](int16_t a, int16_t b) { return bucket(a) < bucket(b); });
        ar.WriteCount(keys.size());
        for (int16_t k : keys) {
            ar << k;
            ColorList[k].Serialize(ar);
        }
        keys.clear();
        for (const auto& [k, v] : PlacementList)
            keys.push_back(k);
        std::stable_sort(keys.begin(), keys.end(), [&](int16_t a, int16_t b) { return bucket(a) < bucket(b); });
        ar.WriteCount(keys.size());
        for (int16_t k : keys)
            ar << k << PlacementList[k];
    } else {
        // Reading starts from nothing, so the entry made by the constructor does not mix with the
        // archived ones. The gradient rectangle is not archived and is reset here.
        ColorList.clear();
        PlacementList.clear();
        GradientRect.centre = SPoint();
        GradientRect.width = 0;
        GradientRect.height = 0;
        const uint8_t schema = SerializeByte(ar, 0);
        if (schema == 1) {
            ReadSchema1(ar);
        } else if (schema == 2 || schema == 3) {
            ar >> Pattern;
            // Each colour entry: key (2) + colour (8) bytes.
            const size_t colours = ar.ReadCount(10);
            for (size_t i = 0; i < colours; ++i) {
                int16_t k = 0;
                ar >> k;
                viColor c;
                c.Serialize(ar);
                // If a key occurs twice, the later entry replaces the earlier one.
                ColorList[k] = c;
            }
            const size_t places = ar.ReadCount(4);
            for (size_t i = 0; i < places; ++i) {
                int16_t k = 0, v = 0;
                ar >> k >> v;
                // Schema 3 stores positions in ten-thousandths and the angle in minutes. A schema
                // 2 position of 50 becomes 5000 and an angle of 45 becomes 2700; results too large
                // for 16 bits are held at the limit.
                if (schema == 2) {
                    // Positions were percent and the angle degrees.
                    if (k == 4 || k == 5 || k >= 101)
                        v = SaturateI16(v * 100.0);
                    else if (k == 6)
                        v = SaturateI16(v * 60.0);
                }
                PlacementList[k] = v;
            }
        } else {
            BadSchema("ksFill", schema);
        }
    }
    kBaseStyle::Serialize(ar);
}

void ksFill::ReadSchema1(CArchive& ar)
{
    int32_t colour = 0, second = 0;
    uint16_t pattern = 0;
    ar >> colour >> pattern >> second;
    // Pattern numbers from 2000 up are translated to the current ones, and those not listed become
    // 1.
    if (pattern >= 2000) {
        switch (pattern) {
        case 2000: pattern = 112; break;
        case 2002: pattern = 103; break;
        case 2003: pattern = 104; break;
        case 2007: pattern = 106; break;
        case 2009: pattern = 114; break;
        case 2011: pattern = 117; break;
        case 2012: pattern = 115; break;
        case 2013: pattern = 119; break;
        case 2014: pattern = 118; break;
        case 2015: pattern = 107; break;
        case 2016: pattern = 111; break;
        default: pattern = 1; break;
        }
    }
    // Sets a known starting state, because SetFillColor looks at the present pattern and back
    // colour before it replaces them.
    Pattern = 1;
    ColorList[0] = viColor(0, 0);
    if (colour == -1)
        ClearFill();
    else
        SetFillColorRGB(COLORREF(colour), pattern, 0);
    // Comes after the main colour because SetFillBackColorRGB decides by the member Pattern
    // whether it accepts the colour.
    if (pattern >= FillPattern::FirstBitmap || (pattern == 1 && second == -1))
        SetFillBackColorRGB(COLORREF(second), 0);
}

kBaseStyle* ksFill::ClearFill()
{
    Pattern = FillPattern::None;
    ColorList.clear();
    PlacementList.clear();
    return this;
}

kBaseStyle* ksFill::SetFillColor(const viColor& c, uint16_t p)
{
    if (c.GetColor() == -1) {
        ClearFill();
        return this;
    }
    viColor main;
    // Setting a colour on a fill that already has this blend pattern recolours the blend: entries
    // equal to the main colour take the new value, others stay. While some entry had another
    // colour or differs from c in brightness, the fill remains a blend. If all entries would look
    // alike, it falls through and becomes a solid fill.
    if (p == Pattern && FillPattern::IsBlend(Pattern) && GetFillColor(main)) {
        bool allMatched = true, sameBrightness = true;
        for (auto& [k, e] : ColorList) {
            // main is a copy, so the comparison still uses the old colour after the first entries
            // have changed.
            if (e.GetColor() != main.GetColor()) {
                allMatched = false;
                continue;
            }
            e.SetColor(c.GetColor());
            e.SetFlags(0);
            if (e.GetBrightness() != c.GetBrightness())
                sameBrightness = false;
        }
        if (!(allMatched && sameBrightness))
            return this;
        p = FillPattern::Solid;
    }
    viColor back;
    // Fetched before the lists are emptied, as the back colour may have to be put back.
    const bool hadBack = GetFillBackColor(back);
    ColorList.clear();
    PlacementList.clear();
    ColorList[0] = c;
    // Bitmap patterns keep their back colour. A solid fill keeps only the value -1, and only under
    // a colour other than black and white: with -1 stored, a change from red to blue keeps it, a
    // change to white drops it.
    if (hadBack && (p >= FillPattern::FirstBitmap ||
                    (p == FillPattern::Solid && back.GetColor() == -1 && c.GetColor() != 0xFFFFFF && c.GetColor() != 0)))
        ColorList[1] = back;
    Pattern = p;
    return this;
}

kBaseStyle* ksFill::SetFillColorRGB(COLORREF c, uint16_t p, int16_t b)
{
    return SetFillColor(viColor(int32_t(c), b), p);
}

kBaseStyle* ksFill::SetFillBackColorRGB(COLORREF c, int16_t b)
{
    // The not-set value removes the entry. Otherwise bitmap patterns accept the colour, a solid
    // fill accepts only -1, and for other patterns the call changes nothing.
    if (int32_t(c) == viColor::kNotSet)
        ColorList.erase(1);
    else if (Pattern >= FillPattern::FirstBitmap)
        ColorList[1] = viColor(int32_t(c), b);
    else if (Pattern == FillPattern::Solid && int32_t(c) == -1)
        ColorList[1] = viColor(-1, 0);
    return this;
}

kBaseStyle* ksFill::SetFillAngle(double a)
{
    // Zero is stored as no entry, so GetFillAngle answers with its default: 15 degrees for a
    // radial pattern, 0 for the others.
    if (a == 0) {
        PlacementList.erase(6);
        return this;
    }
    // Radial angles are held between 15 and 120 degrees, linear ones pass unchanged, and patterns
    // without an angle ignore the call.
    if (FillPattern::IsRadial(Pattern))
        a = std::clamp(a, std::numbers::pi / 12, 2 * std::numbers::pi / 3);
    else if (!FillPattern::IsLinear(Pattern))
        return this;
    // Catches NaN, which the clamp lets through, and an infinite angle on a linear pattern, before
    // the conversion to an integer.
    if (!std::isfinite(a))
        return this;
    double degrees = a * 180.0 / std::numbers::pi;
    if (degrees == 360.0)
        degrees = 0;
    // Stored in minutes of a degree: pi / 2 is 90 degrees and gives 5400.
    PlacementList[6] = int16_t(RoundHalfTowardZero(degrees * 60.0));
    return this;
}

bool ksFill::GetFillColor(viColor& out) const
{
    // The main colour under key 0 goes first, then the start colour of a blend under key 2. With
    // neither, an empty pattern reports -1 and others report failure, leaving out unchanged.
    if (auto it = ColorList.find(0); it != ColorList.end()) {
        out = it->second;
        return true;
    }
    if (auto it = ColorList.find(2); it != ColorList.end()) {
        out = it->second;
        return true;
    }
    if (Pattern == FillPattern::None) {
        out = viColor(-1, 0);
        return true;
    }
    return false;
}

bool ksFill::GetFillPattern(int16_t& out) const
{
    out = int16_t(Pattern);
    return true;
}

bool ksFill::GetFillBackColor(viColor& out) const
{
    auto it = ColorList.find(1);
    if (it == ColorList.end())
        return false;
    out = it->second;
    return true;
}

double ksFill::GetFillAngle() const
{
    if (auto it = PlacementList.find(6); it != PlacementList.end())
        return it->second / 60.0 * std::numbers::pi / 180.0;
    if (FillPattern::IsRadial(Pattern))
        return std::numbers::pi / 12;
    return 0.0;
}

void ksFill::ApplyToSelector(kStyleSelector& s)
{
    viColor c;
    const bool hasColor = GetFillColor(c);
    if (Pattern == FillPattern::None || (hasColor && c.IsNone())) {
        s.SelectNullBrush();
    } else if (hasColor) {
        const COLORREF eff = FillEffective(c);
        s.SetBkColor(eff);
        // Patterns 5 to 22 get a plain brush in the main colour, just like a solid fill.
        if (Pattern == FillPattern::Solid || (Pattern >= 5 && Pattern <= 22)) {
            LOGBRUSH& b = s.Brush();
            b.lbStyle = BS_SOLID;
            b.lbColor = eff;
            b.lbHatch = 0;
        } else if (Pattern >= FillPattern::FirstBitmap) {
            LOGBRUSH& b = s.Brush();
            b.lbStyle = BS_PATTERN;
            b.lbColor = eff;
            // lbHatch carries the pattern number here, where a Win32 pattern brush would hold a
            // bitmap handle.
            b.lbHatch = Pattern;
        }
    }
    viColor back;
    if (GetFillBackColor(back)) {
        // R2_MASKPEN combines pen and surface with AND, and white leaves the surface as it is, so
        // the pattern's text colour pixels let the background show through.
        if (back.IsNone()) {
            s.SetRop2(R2_MASKPEN);
            s.SetPatternTextColor(0xFFFFFF);
        } else {
            s.SetPatternTextColor(FillEffective(back));
        }
    }
    kBaseStyle::ApplyToSelector(s);
}

void ksFill::CopyTo(kStyle& target) const
{
    // Calls a setter only to get a fill element into the target chain. The colour given here is
    // replaced at once by the lists below, and if the target still has no fill, nothing is copied.
    if (!target.FindFill()) {
        if (Pattern != FillPattern::None)
            target.SetFillColorRGB(0xFFFFFF, 1, 0);
        else
            target.ClearFill();
    }
    if (auto* tf = DynamicDowncast<ksFill>(target.FindFill())) {
        tf->ColorList = ColorList;
        tf->PlacementList = PlacementList;
        tf->Pattern = Pattern;
        tf->FlagBits = FlagBits;
        tf->GradientRect = GradientRect;
    }
    kBaseStyle::CopyTo(target);
}

void ksFill::ApplyInheritedColor(const viColor& c)
{
    // The flag is set by OnSymbolColorInherit; entries without it keep their colour.
    for (auto& [k, e] : ColorList)
        if (e.GetFlags() & viColor::kInherited)
            e.SetColor(c.GetColor());
}

void ksFill::SetBlendStart(const viColor& colour, uint16_t pattern)
{
    // Drops the angle and the old stops too, so callers that want to keep them must read them
    // first and set them again afterwards.
    ColorList.clear();
    PlacementList.clear();
    Pattern = pattern;
    ColorList[2] = colour;
}

void ksFill::SetSecondColor(const viColor& colour, double position)
{
    // Needs the pattern given to SetBlendStart. The border-to-border blend ignores the position;
    // the focus line blend stores it, so 0.5 becomes 5000 under key 4.
    switch (Pattern) {
    case FillPattern::BlendBorderToBorder: ColorList[3] = colour; break;
    case FillPattern::BlendToFocusLine:
        ColorList[4] = colour;
        PlacementList[4] = SaturateI16(position * 10000);
        break;
    case FillPattern::BlendCustom:
        // In a custom blend, position 1 is the end colour under key 3. Other stops take the next
        // free key from 101 on: 0.25 and then 0.5 give keys 101 and 102, with no sorting by
        // position.
        if (position == 1.0) {
            ColorList[3] = colour;
            break;
        }
        // k is an int so that it can pass INT16_MAX and end the loop; a 16-bit counter could not.
        for (int k = 101; k <= INT16_MAX; ++k) {
            if (!ColorList.count(int16_t(k))) {
                ColorList[int16_t(k)] = colour;
                PlacementList[int16_t(k)] = SaturateI16(position * 10000);
                break;
            }
        }
        break;
    default: break;
    }
}

void ksFill::SetGradient(const viColor& colour2, const viColor& colour4, double x, double y, double angle)
{
    ColorList.clear();
    PlacementList.clear();
    Pattern = FillPattern::RadialFocusPoint;
    ColorList[2] = colour2;
    ColorList[4] = colour4;
    PlacementList[4] = SaturateI16(x * 10000);
    PlacementList[5] = SaturateI16(y * 10000);
    // Works only after Pattern is set, since SetFillAngle limits the angle by it.
    SetFillAngle(angle);
}

void ksFill::SetGradientPlacement(double x, double y)
{
    if (!FillPattern::IsRadial(Pattern))
        return;
    PlacementList[4] = SaturateI16(x * 10000);
    PlacementList[5] = SaturateI16(y * 10000);
}

void ksFill::UpdateGradientBox(const kShape& shape, const SPoint& point)
{
    if (!FillPattern::IsRadial(Pattern))
        return;
    kRect box;
    if (!shape.GetOrientedBox(box))
        return;
    SPoint p = point;
    // Turns the point back about the centre by the box's rotation, so that the fractions below can
    // be taken along upright axes.
    if (box.rotation != 0) {
        p.RotateAbout(-box.rotation, box.centre);
        box.rotation = 0;
        box.UpdateCorners();
    }
    // Avoids dividing by zero; an empty box leaves the placement as it was.
    if (box.width <= 0 || box.height <= 0)
        return;
    // x runs from 0 at the left edge to 1 at the right, y from the centre in half heights. For a
    // box 200 wide and 100 high centred on (100, 0), the point (50, 25) gives x = 0.25 and y =
    // 0.5.
    const double left = box.centre.x - box.width / 2.0;
    const double x = (p.x - left) / box.width;
    const double y = (double(p.y) - box.centre.y) / (box.height / 2.0);
    SetGradientPlacement(x, y);
}

bool ksFill::GetGradientFocus(const kShape& shape, SPoint& out) const
{
    viColor c2, c4;
    double x = 0, y = 0;
    kRect box;
    if (!GetGradientEnds(c2, c4, x, y) || !shape.GetOrientedBox(box))
        return false;
    // The corners are read next, so they must first match the box's centre, size and rotation.
    box.UpdateCorners();
    const SPoint* c = box.corners.pt;
    const double sx = (double(c[0].x) + c[1].x) / 2, sy = (double(c[0].y) + c[1].y) / 2;
    const double ex = (double(c[2].x) + c[3].x) / 2, ey = (double(c[2].y) + c[3].y) / 2;
    const double len = std::hypot(ex - sx, ey - sy);
    // Walks the fraction x along the axis between the middles of two opposite edges, then steps
    // sideways by y half heights. With an axis from (0, 0) to (200, 0), height 100, x = 0.25 and y
    // = 0.5, it reaches (50, 0) and then (50, 25).
    double px = sx + (ex - sx) * x, py = sy + (ey - sy) * x;
    const double d = y * box.height / 2.0;
    // A sideways step below one unit is left out, and the length test prevents a division by zero.
    if (std::fabs(d) >= 1.0 && len > 0) {
        const double ux = (ex - sx) / len, uy = (ey - sy) / len;
        px += -uy * d;
        py += ux * d;
    }
    out = SPoint(RoundHalfTowardZero(px), RoundHalfTowardZero(py));
    return true;
}

bool ksFill::GetGradientEnds(viColor& colour2, viColor& colour4, double& x, double& y) const
{
    auto c2 = ColorList.find(2), c4 = ColorList.find(4);
    auto p4 = PlacementList.find(4), p5 = PlacementList.find(5);
    // Needs both colours and both positions, and leaves the outputs untouched if one is missing.
    // Pattern is not checked, so the entries alone decide.
    if (c2 == ColorList.end() || c4 == ColorList.end() || p4 == PlacementList.end() || p5 == PlacementList.end())
        return false;
    colour2 = c2->second;
    colour4 = c4->second;
    x = p4->second / 10000.0;
    y = p5->second / 10000.0;
    return true;
}

bool ksFill::GetGradientTransitions(std::vector<GradientTransition>& list) const
{
    auto colour = [&](int16_t k) { return ColorList.find(k); };
    // Stops are appended to whatever the list already holds, and a false result adds none.
    switch (Pattern) {
    case FillPattern::BlendBorderToBorder: {
        auto a = colour(2), b = colour(3);
        if (a == ColorList.end() || b == ColorList.end())
            return false;
        list.emplace_back(2, 0.0, a->second);
        list.emplace_back(3, 1.0, b->second);
        return true;
    }
    case FillPattern::BlendToFocusLine: {
        auto a = colour(2), f = colour(4);
        auto p = PlacementList.find(4);
        if (a == ColorList.end() || f == ColorList.end() || p == PlacementList.end())
            return false;
        // The start colour is listed at both ends: with 5000 stored, the stops lie at 0, 0.5 and
        // 1.
        list.emplace_back(2, 0.0, a->second);
        list.emplace_back(4, p->second / 10000.0, f->second);
        list.emplace_back(2, 1.0, a->second);
        return true;
    }
    case FillPattern::BlendCustom: {
        auto a = colour(2), b = colour(3);
        if (a == ColorList.end() || b == ColorList.end())
            return false;
        list.emplace_back(2, 0.0, a->second);
        for (int k = 101; k <= INT16_MAX; ++k) {
            auto c = colour(int16_t(k));
            auto p = PlacementList.find(int16_t(k));
            // Custom stops must use consecutive keys; the first key lacking a colour or a position
            // ends the search, and later ones are not seen.
            if (c == ColorList.end() || p == PlacementList.end())
                break;
            list.emplace_back(int16_t(k), p->second / 10000.0, c->second);
        }
        list.emplace_back(3, 1.0, b->second);
        return true;
    }
    default: return false;
    }
}

void ksFill::StepGradientDown()
{
    // The angle in degrees from the stored minutes (no trip through radians), so that
    // halves round toward zero as every style rounding does.
    const auto stored = PlacementList.find(6);
    const double degrees = stored != PlacementList.end() ? stored->second / 60.0
                           : FillPattern::IsRadial(Pattern) ? 15.0
                                                            : 0.0;
    int32_t g = RoundHalfTowardZero(degrees);
    if (g == 360)
        g = 0;
    if (FillPattern::IsLinear(Pattern)) {
        // Linear angles go down by one degree and may turn negative: 0 gives -1, and -359 wraps to
        // 0.
        int32_t n = g - 1;
        if (n < -359 || n > 359)
            n = 0;
        SetFillAngle(n * std::numbers::pi / 180.0);
    } else if (FillPattern::IsRadial(Pattern)) {
        // Small radial angles also go down by one degree, but SetFillAngle keeps them at 15 or
        // more, so 15 stays 15.
        if (g < 18) {
            SetFillAngle(std::max(g - 1, 8) * std::numbers::pi / 180.0);
            return;
        }
        // Larger radial angles are parts of a full circle, and one step adds a part: 90 degrees is
        // 4 parts, so 5 parts give 72 degrees. The smaller angles have returned above, so degrees
        // cannot be 0 here.
        const int32_t n = std::clamp(RoundHalfTowardZero(360.0 / degrees) + 1, 4, 48);
        SetFillAngle(2 * std::numbers::pi / double(n));
    }
}

void ksFill::OnSymbolColorInherit(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code != BroadcastCode::SymbColorInherit)
        return;
    if (!argument.empty() && argument[0] == L'#') {
        const int32_t v = GraphicsUtil::ParseHexColor(argument);
        for (auto& [k, e] : ColorList) {
            // Marks the entries that have exactly the named colour, so that ApplyInheritedColor
            // can replace them later. The record counts as acted on even when no entry matches.
            if (e.GetColor() == v && !(e.GetFlags() & viColor::kInherited)) {
                e.SetFlags(viColor::kInherited);
                if (e.IsNone())
                    e.SetBrightness(0);
            }
        }
        record.acted = 1;
    }
    if (!FillPattern::IsBlend(Pattern))
        return;
    if (Pattern == FillPattern::BlendBorderToBorder || Pattern == FillPattern::BlendToFocusLine) {
        const int16_t secondKey = Pattern == FillPattern::BlendBorderToBorder ? 3 : 4;
        auto a = ColorList.find(2), b = ColorList.find(secondKey);
        // Skipped when the two colours already have brightness -15 and 10, so a repeated message
        // does not rebuild the blend.
        if (a != ColorList.end() && b != ColorList.end() &&
            !(a->second.GetBrightness() == -15 && b->second.GetBrightness() == 10)) {
            // Colours, position and angle are copied out first because SetBlendStart empties both
            // lists. The calls below then rebuild the blend in the order the pattern requires, the
            // angle last.
            viColor start = a->second, second = b->second;
            start.SetBrightness(-15);
            second.SetBrightness(10);
            double position = 1.0;
            if (auto p = PlacementList.find(4); Pattern == FillPattern::BlendToFocusLine && p != PlacementList.end())
                position = p->second / 10000.0;
            const double angle = GetFillAngle();
            const uint16_t pattern = Pattern;
            SetBlendStart(start, pattern);
            SetSecondColor(second, position);
            SetFillAngle(angle);
            record.acted = 1;
        }
    }
    viColor c2, c4;
    double x = 0, y = 0;
    // Handles the radial gradient in the same way. A focus line blend also uses keys 2 and 4 but
    // normally has no position under key 5, so it fails this test.
    if (GetGradientEnds(c2, c4, x, y) && !(c2.GetBrightness() == -15 && c4.GetBrightness() == 10)) {
        const double angle = GetFillAngle();
        c2.SetBrightness(-15);
        c4.SetBrightness(10);
        SetGradient(c2, c4, x, y, angle);
        record.acted = 1;
    }
}

// ---- ksDrwMod ---------------------------------------------------------------------

void ksDrwMod::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        ar << Rop2 << BkMode;
        BkColor.Serialize(ar);
    } else {
        const uint8_t schema = SerializeByte(ar, 0);
        if (schema != 1 && schema != 2)
            BadSchema("ksDrwMod", schema);
        ar >> Rop2 >> BkMode;
        // As with the line element, schema 1 holds a bare colour value and schema 2 a complete
        // viColor.
        if (schema == 1)
            ReadColorValue(ar, BkColor);
        else
            BkColor.Serialize(ar);
    }
    kBaseStyle::Serialize(ar);
}

kBaseStyle* ksDrwMod::SetRop2(uint8_t r)
{
    Rop2 = r;
    // The bits mean something else here than in the line element: 1 is the drawing operation, 2
    // the background mode and 4 the background colour.
    IncludeBits |= 1;
    return this;
}

kBaseStyle* ksDrwMod::SetBkMode(uint8_t m)
{
    BkMode = m;
    IncludeBits |= 2;
    return this;
}

kBaseStyle* ksDrwMod::SetBkColor(const viColor& c)
{
    BkColor = c;
    IncludeBits |= 4;
    return this;
}

void ksDrwMod::ApplyToSelector(kStyleSelector& s)
{
    if (IncludeBits & 1)
        s.SetRop2(Rop2);
    if (IncludeBits & 2)
        s.SetBkMode(BkMode);
    // A fill element sets the same background colour of the selector, so the order of the two in
    // the chain matters.
    if (IncludeBits & 4)
        s.SetBkColor(Effective(BkColor));
    kBaseStyle::ApplyToSelector(s);
}

void ksDrwMod::CopyTo(kStyle& target) const
{
    if (IncludeBits & 1)
        target.SetRop2(Rop2);
    if (IncludeBits & 2)
        target.SetBkMode(BkMode);
    kBaseStyle::CopyTo(target);
}

// ---- ksCmd ------------------------------------------------------------------------

void ksCmd::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        ar.WriteString(First);
        ar.WriteString(Second);
    } else {
        const uint8_t schema = SerializeByte(ar, 0);
        if (schema != 1)
            BadSchema("ksCmd", schema);
        First = ar.ReadString();
        Second = ar.ReadString();
    }
    kBaseStyle::Serialize(ar);
}

void ksCmd::CopyTo(kStyle& target) const
{
    // There is no family setter that adds a command, so a missing one is inserted by hand. The
    // plain pointer is taken before ownership moves into the chain.
    auto* cmd = DynamicDowncast<ksCmd>(target.FindCmd());
    if (!cmd) {
        auto fresh = std::make_unique<ksCmd>();
        cmd = fresh.get();
        target.InsertAfter(std::move(fresh));
    }
    cmd->First = First;
    cmd->Second = Second;
    kBaseStyle::CopyTo(target);
}

// ---- transient elements ---------------------------------------------------------

void ksDragTracker::TakeDimLines(std::vector<std::unique_ptr<kDimLineFeedback>>& lines)
{
    // Destroys the former lines and takes over the new ones. The argument must not be DimLines
    // itself, which is emptied first.
    DimLines.clear();
    for (auto& l : lines)
        DimLines.push_back(std::move(l));
    // After the moves the caller's list holds only null pointers, so it is emptied.
    lines.clear();
}

void ksDragTracker::UpdateDimLines(std::vector<std::unique_ptr<kDimLineFeedback>>& lines, SDC* screen)
{
    // Without a screen nothing changes and the caller keeps the lines.
    if (!screen)
        return;
    if (!lines.empty() && lines.size() == DimLines.size()) {
        for (size_t i = 0; i < lines.size(); ++i) {
            kDimLineFeedback& old = *DimLines[i];
            if (old.start == lines[i]->start && old.end == lines[i]->end)
                continue;
            // The order counts: DrawText runs with the old values, then they change, then it runs
            // with the new ones. Lines whose ends have not moved are passed over and not drawn a
            // second time.
            old.DrawText(*screen);
            old.AssignFrom(*lines[i]);
            old.DrawText(*screen);
        }
        lines.clear();
        return;
    }
    // When the counts differ, or no new lines come in, the whole set is drawn once more, replaced
    // and drawn anew. An empty list therefore leaves the tracker without lines.
    for (auto& l : DimLines)
        l->DrawText(*screen);
    TakeDimLines(lines);
    for (auto& l : DimLines)
        l->DrawText(*screen);
}

ksDrawTracker* kBaseStyle::EnsureDrawTracker()
{
    if (auto* t = DynamicDowncast<ksDrawTracker>(FindDrawTracker()))
        return t;
    auto t = std::make_unique<ksDrawTracker>();
    // The chain owns the tracker; the returned pointer is good only until the element is removed.
    ksDrawTracker* raw = t.get();
    InsertAfter(std::move(t));
    return raw;
}

void kBaseStyle::BeginDrag(const kShape& shape, const WorldRect& startRect, uint32_t dragKind, const SPoint& startPoint)
{
    if (FindDragTracker())
        return;
    auto t = std::make_unique<ksDragTracker>();
    t->DragKind = dragKind;
    t->BodySnapshot = shape.SaveBodyToMemory();
    t->StartRect = startRect;
    t->Bounds = shape.GetBounds();
    t->StartPoint = startPoint;
    // Starts equal to the start point, so the first call of FollowWholeDrag moves the shape by the
    // distance from there.
    t->LastPoint = startPoint;
    const WorldRect& b = t->Bounds;
    // Midpoint rounded down, whichever end is larger: 0 and 5 give 2, and 5 and 0 give 5 - 3 = 2
    // as well. The 64-bit difference cannot overflow for 32-bit coordinates.
    auto half = [](int64_t lo, int64_t hi) {
        const int64_t d = hi - lo;
        return int32_t(lo + (d >= 0 ? d / 2 : -((-d + 1) / 2)));
    };
    t->Centre = SPoint(half(b.left, b.right), half(b.bottom, b.top));
    InsertAfter(std::move(t));
}

ksDragTracker* DragTrackerOf(kShape& s)
{
    // Null when no drag is in progress, so callers have to test the result.
    return dynamic_cast<ksDragTracker*>(s.GetStyle().FindDragTracker());
}

void FollowWholeDrag(kShape& s, ksDragTracker& t, const SPoint& point)
{
    // Moves by the distance from the last point, not from the start: from (10, 10) to (13, 8) is
    // an offset of (3, -2). LastPoint must be updated afterwards, or the next call would add the
    // same distance again.
    s.Offset(int32_t(int64_t(point.x) - t.LastPoint.x), int32_t(int64_t(point.y) - t.LastPoint.y));
    t.LastPoint = point;
}
