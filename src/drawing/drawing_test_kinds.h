#pragma once
// A rectangle shape for the tests of layers, drawings and workbooks.
#include "platform/archive/archive.h"
#include "shapes/shape.h"

class tBox : public kShape {
    DECLARE_SERIAL(tBox)
public:
    tBox() = default;
    tBox(int32_t l, int32_t t, int32_t r, int32_t b) : rect{l, t, r, b} {}
    WorldRect rect;
    WorldRect GetBounds() const override { return rect; }
    bool HitTest(const SPoint& p, int tol) const override
    {
        return p.x >= rect.left - tol && p.x <= rect.right + tol && p.y <= rect.top + tol &&
               p.y >= rect.bottom - tol;
    }
    void Offset(int32_t dx, int32_t dy) override
    {
        rect.left += dx, rect.right += dx, rect.top += dy, rect.bottom += dy;
    }
    kShape* Clone() const override
    {
        // The copy keeps the kind of derived test classes.
        auto* c = static_cast<tBox*>(GetRuntimeClass()->CreateObject());
        c->rect = rect;
        c->CopyAttributesFrom(*this);
        c->SetId(GetId());
        return c;
    }
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        if (ar.IsStoring())
            ar << rect.left << rect.top << rect.right << rect.bottom;
        else
            ar >> rect.left >> rect.top >> rect.right >> rect.bottom;
    }
};

// Stand-ins for the forms model's classes, found by the layer through the registry.
class formItem : public tBox {
    DECLARE_SERIAL(formItem)
public:
    using tBox::tBox;
    std::wstring value;
    std::wstring GetText() const override { return value; }
};
class fiFormRow : public formItem {
    DECLARE_SERIAL(fiFormRow)
public:
    using formItem::formItem;
};
