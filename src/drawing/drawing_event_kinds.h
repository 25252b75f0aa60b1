/*
 * Two drawable shapes, one made of four corner points and one made of other shapes, each answer
 * bounds, hits, moves, drawing and cloning from that data alone. Saving and loading both run
 * through Serialize, which handles the base class part first and then calls SerializeBody for the
 * shape's own data, so the order of reading must match the order of writing. The group passes
 * geometry calls on to the shapes it owns. Breaking it up changes nothing directly: it queues
 * commands on the machine it is handed, and these do their work when the machine runs.
 */
#pragma once
// Shapes for the tests of event routing, layer commands and rendering: a filled
// four-corner shape that rotates, a group of shapes that can be broken up again, and
// stand-ins of the form item kinds the layer commands look for by class name.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/res_string.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/layer.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/style_selector.h"

class tQuad : public kShape {
    DECLARE_SERIAL(tQuad)
public:
    tQuad() = default;
    // Corners run from the top left through the top right, with y growing upwards: (0, 100, 100,
    // 0) gives (0,100), (100,100), (100,0), (0,0).
    tQuad(int32_t l, int32_t t, int32_t r, int32_t b) : p{SPoint(l, t), SPoint(r, t), SPoint(r, b), SPoint(l, b)} {}
    SPoint p[4];
    WorldRect GetBounds() const override
    {
        // Starts from a real corner, not from zero, or a shape away from the origin would have
        // bounds reaching back to it.
        WorldRect r{p[0].x, p[0].y, p[0].x, p[0].y};
        for (const SPoint& q : p) {
            r.left = std::min(r.left, q.x), r.right = std::max(r.right, q.x);
            r.top = std::max(r.top, q.y), r.bottom = std::min(r.bottom, q.y);
        }
        return r;
    }
    bool HitTest(const SPoint& q, int tol) const override
    {
        // Tests the bounding box widened by tol, so a point beside a slanted edge but inside the
        // box counts as a hit.
        const WorldRect r = GetBounds();
        return q.x >= r.left - tol && q.x <= r.right + tol && q.y <= r.top + tol && q.y >= r.bottom - tol;
    }
    void Offset(int32_t dx, int32_t dy) override
    {
        for (SPoint& q : p)
            q = SPoint(q.x + dx, q.y + dy);
    }
    void Transform(const Matrix& m) override
    {
        for (SPoint& q : p) {
            const double x = q.x, y = q.y;
            // The point is a row vector and the offset sits in the matrix's third row. Each call
            // rounds to whole units, so repeated transforms can add up rounding.
            q = SPoint(int32_t(std::lround(x * m.At(0, 0) + y * m.At(1, 0) + m.At(2, 0))),
                       int32_t(std::lround(x * m.At(0, 1) + y * m.At(1, 1) + m.At(2, 1))));
        }
    }
    void Scale(double f) override
    {
        for (SPoint& q : p)
            q = SPoint(int32_t(std::lround(q.x * f)), int32_t(std::lround(q.y * f)));
    }
    void Draw(SDC& dc) override
    {
        kStyleSelector sel(dc, GetStyle());
        dc.DrawPolygon(p, 4);
    }
    kShape* Clone() const override
    {
        // Created through the runtime class, so a derived class that declares its own serial class
        // is cloned as its own type.
        auto* c = static_cast<tQuad*>(GetRuntimeClass()->CreateObject());
        std::copy(std::begin(p), std::end(p), c->p);
        c->CopyAttributesFrom(*this);
        c->SetId(GetId());
        return c;
    }
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        SerializeBody(ar);
    }
    void SerializeBody(CArchive& ar) override
    {
        for (SPoint& q : p) {
            if (ar.IsStoring())
                ar << q.x << q.y;
            else
                ar >> q.x >> q.y;
        }
    }
};

// A group: its parts are copies; ungrouping puts them back on the layer.
class tGroup : public kShape {
    DECLARE_SERIAL(tGroup)
public:
    std::vector<std::unique_ptr<kShape>> parts;
    WorldRect GetBounds() const override
    {
        WorldRect r{};
        for (const auto& s : parts)
            RectUnion(r, s->GetBounds());
        return r;
    }
    bool HitTest(const SPoint& q, int tol) const override
    {
        for (const auto& s : parts)
            if (s->HitTest(q, tol))
                return true;
        return false;
    }
    void Offset(int32_t dx, int32_t dy) override
    {
        for (auto& s : parts)
            s->Offset(dx, dy);
    }
    void Transform(const Matrix& m) override
    {
        for (auto& s : parts)
            s->Transform(m);
    }
    void Draw(SDC& dc) override
    {
        for (auto& s : parts)
            s->Draw(dc);
    }
    bool Qry_CanUngroup() const override { return true; }
    bool Qry_CommandEnabled(int32_t id, std::wstring* text = nullptr) const override
    {
        return id == 33356 || kShape::Qry_CommandEnabled(id, text);
    }
    void Ntfy_event(event_cmd& e, kCmdMachine& m) override
    {
        if (e.command != 33356) {
            kShape::Ntfy_event(e, m);
            return;
        }
        // The path ends in the group's own id. With that replaced by 0, {3, 12} becomes {3, 0},
        // and the parts are added beside the group, not inside it.
        std::vector<uint32_t> add = m.GetPath();
        add.back() = 0;
        const std::wstring name = LoadResString(5554);
        m.AddCommand(new kCmdDelete(m.GetOwner(), m.GetPath(), name));
        bool first = true;
        for (auto& s : parts) {
            // Clones are queued because the group keeps owning its parts. The flag after true is
            // set for the first part only.
            m.AddCommand(new kCmdAddShape(m.GetOwner(), add, s->Clone(), true, first, name));
            first = false;
        }
    }
    kShape* Clone() const override
    {
        // A deep copy: each part is cloned, so the two groups share no shapes.
        auto* c = new tGroup();
        for (const auto& s : parts)
            c->parts.emplace_back(s->Clone());
        c->CopyAttributesFrom(*this);
        c->SetId(GetId());
        return c;
    }
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        SerializeBody(ar);
    }
    void SerializeBody(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << uint32_t(parts.size());
            for (auto& s : parts)
                ar.WriteObject(s.get());
        } else {
            uint32_t n = 0;
            ar >> n;
            parts.clear();
            for (uint32_t i = 0; i < n && i < 1000; ++i)
                parts.push_back(ar.ReadObject<kShape>());
        }
    }
};

class fiText : public formItem {
    DECLARE_SERIAL(fiText)
public:
    using formItem::formItem;
};
