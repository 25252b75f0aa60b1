/*
 * Supplies minimal style elements and shapes that override just enough of the base classes to make
 * the tests' results predictable. The style elements answer a line, text or tracker query with
 * themselves, so a search along a style chain finds them. The shapes keep one rectangle, with y
 * growing upwards, and take the rest from the base. Where a kind is archived, its own data and the
 * base part must be stored and loaded in the same order.
 */
#pragma once
// Small shape and style kinds for the tests of the shape model.
#include <algorithm>
#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/color_access.h"
#include "shapes/shape.h"
#include "shapes/style.h"

// A line element: a colour it owns once set.
class tsLine : public kBaseStyle {
    DECLARE_SERIAL(tsLine)
public:
    int32_t color = 0;
    kBaseStyle* SetLineColor(const viColor& c) override
    {
        // Bit 1 marks the colour as set here. Until then GetLineColor returns false, even though
        // the member already holds 0.
        IncludeBits |= 1;
        color = ColorValueOf(c);
        return this;
    }
    // The second argument is dropped, and GetLineColor later builds its answer with 0 in that
    // place.
    kBaseStyle* SetLineColorRGB(COLORREF c, int16_t) override
    {
        IncludeBits |= 1;
        color = int32_t(c);
        return this;
    }
    kBaseStyle* SetLinePattern(uint16_t) override
    {
        // Only the fact that a pattern was set is recorded, not the pattern itself.
        IncludeBits |= 2;
        return this;
    }
    bool GetLineColor(viColor& out) const override
    {
        if (!(IncludeBits & 1))
            return false;
        out = MakeViColor(color, 0);
        return true;
    }
    kBaseStyle* FindLine() override { return this; }
    void CopyTo(kStyle& target) const override
    {
        // A colour that was never set isn't passed on, so the target keeps its own.
        if (IncludeBits & 1)
            target.SetLineColorRGB(COLORREF(color), 0);
        kBaseStyle::CopyTo(target);
    }
    void Serialize(CArchive& ar) override
    {
        // The leading byte is written and read at the same place on both paths. Leaving it out of
        // one would shift the colour and the base data after it.
        if (ar.IsStoring()) {
            SerializeByte(ar, 1);
            ar << color;
        } else {
            SerializeByte(ar, 0);
            ar >> color;
        }
        kBaseStyle::Serialize(ar);
    }
};

// A transient element that is never archived.
class tsTracker : public kBaseStyle {
    DECLARE_DYNAMIC(tsTracker)
public:
    const kBaseStyle* FindDragTracker() const override { return this; }
    kBaseStyle* FindDragTracker() override { return this; }
};

// A text element that answers the shape's text.
class tsText : public kBaseStyle {
    DECLARE_SERIAL(tsText)
public:
    std::wstring text;
    const kBaseStyle* FindText() const override { return this; }
    kBaseStyle* FindText() override { return this; }
    // Points at the element's own string, so the result is only good while this element exists.
    const std::wstring* GetTextString() const override { return &text; }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            SerializeByte(ar, 1);
            ar.WriteString(text);
        } else {
            SerializeByte(ar, 0);
            text = ar.ReadString();
        }
        kBaseStyle::Serialize(ar);
    }
};

// A box shape with its own rectangle and an extra flag group 5.
class tsBox : public kShape {
    DECLARE_SERIAL(tsBox)
public:
    WorldRect box;
    uint32_t extra = 0;
    tsBox() = default;
    explicit tsBox(WorldRect r) : box(r) {}
    WorldRect GetBounds() const override { return box; }
    void Offset(int32_t dx, int32_t dy) override
    {
        box.left += dx;
        box.right += dx;
        box.top += dy;
        box.bottom += dy;
    }
    void Transform(const Matrix& m) override
    {
        // The corners are moved one by one and the new box is drawn around them. A turn that isn't
        // a multiple of 90 degrees therefore enlarges the box, and turning back doesn't restore
        // it.
        SPointQuad q = QuadFromRect(box);
        for (SPoint& p : q.pt)
            p.Transform(m);
        box = QuadBounds(q);
    }
    double DistanceTo(const SPoint& p) const override
    {
        // Each term is 0 while the point lies within that span, so a point inside the box has
        // distance 0. For the box {0, 10, 10, 0} and the point (13, 14), the gaps 3 and 4 give 5.
        double dx = std::max({double(box.left) - p.x, 0.0, double(p.x) - box.right});
        double dy = std::max({double(box.bottom) - p.y, 0.0, double(p.y) - box.top});
        return std::sqrt(dx * dx + dy * dy);
    }
    int32_t Qry_FlagGroup(uint32_t** word) override
    {
        // The pointer may be null when only the group number is wanted. Otherwise the caller gets
        // the live member and can write through it.
        if (word)
            *word = &extra;
        return 5;
    }
    kShape* Clone() const override
    {
        // The caller owns the result. The rectangle goes in through the constructor, and extra
        // comes over with the copied attributes.
        auto* c = new tsBox(box);
        c->CopyAttributesFrom(*this);
        return c;
    }
    void SerializeBody(CArchive& ar) override
    {
        // The body has no version or length of its own, so both branches must list the fields in
        // the same order.
        if (ar.IsStoring())
            ar << box.left << box.top << box.right << box.bottom << extra;
        else
            ar >> box.left >> box.top >> box.right >> box.bottom >> extra;
    }
    void Serialize(CArchive& ar) override
    {
        // The base header comes first, then the same body that a body snapshot stores by itself.
        kShape::Serialize(ar);
        SerializeBody(ar);
    }
};

// A form row kind: remembers resizes.
class tsRow : public tsBox {
public:
    using tsBox::tsBox;
    bool Qry_IsFormRow() const override { return true; }
    // A positive amount makes the row taller at its lower edge, because y grows upwards.
    void Exec_ResizeRow(int32_t bottomDown) override { box.bottom -= bottomDown; }
};
