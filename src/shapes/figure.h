#pragma once
// The base of the figure classes (abstract figures in world units), open outlines
// and the straight line figure, with the default bodies the shape model relies on.
// The figures library derives the concrete figures from these.
#include <cstdint>
#include <string>

#include "platform/archive/runtime_class.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class SDC;
class Matrix;
class kShape;

class kFigure : public CObject {
    DECLARE_DYNAMIC(kFigure)
public:
    ~kFigure() override = default;

    // The two followers forward to AppendDimensionText; the base appends nothing.
    virtual void AppendDimensionText(std::wstring& out) const { (void)out; }
    virtual void AppendDimensionTextShort(std::wstring& out) const { AppendDimensionText(out); }
    virtual void AppendDimensionTextLong(std::wstring& out) const { AppendDimensionText(out); }
    virtual double DistanceTo(const SPoint&) const { return 0.0; }
    virtual WorldRect GetBoundRect() const { return {}; }
    virtual WorldRect GetBounds(WorldRect& out) const
    {
        out = GetBoundRect();
        return out;
    }
    virtual SPoint GetCenter() const { return RectCenter(GetBoundRect()); }
    virtual void RotateAbout(double, const SPoint&) {}
    virtual void Rotate(double angle) { RotateAbout(angle, GetCenter()); }
    virtual void Draw(SDC&) {}
    virtual void DrawSelection(SDC& dc) { Draw(dc); }
    virtual void DrawTracking(SDC& dc) { Draw(dc); }
    virtual void DrawTrackingAt(SDC& dc) { DrawTracking(dc); }
    virtual int GetTypeNameId() const { return 0; }
    virtual int GetPromptId() const { return 0; }

    // Geometry slots; the figures library gives them their bodies.
    virtual bool Contains(const SPoint&) const { return false; }
    virtual bool HitTest(const SPoint&, double) const { return false; }
    virtual WorldRect GetBoxBoundRect() const { return GetBoundRect(); }
    virtual kFigure* Clone() const { return nullptr; }
    // A new shape owning a clone of the figure; null until the makers are installed.
    virtual kShape* CreateShape() const { return nullptr; }
    virtual int GetCursor() const { return 0; }  // cursor resource id
    virtual bool FindHandle(const SPoint&, int*, int*, double*) const { return false; }
    virtual void MoveHandle(const SPoint&, int, int, double) {}
    virtual void Transform(const Matrix&) {}
    virtual void Scale(const double&) {}
    virtual void Offset(const int32_t[2]) {}
    virtual void MoveCenterTo(const SPoint& p)
    {
        const SPoint c = RectCenter(GetBoundRect());
        const int32_t d[2] = {int32_t(int64_t(p.x) - c.x), int32_t(int64_t(p.y) - c.y)};
        Offset(d);
    }
    virtual void AlignTop(int32_t y) { OffsetBy(0, int64_t(y) - GetBoundRect().top); }
    virtual void AlignBottom(int32_t y) { OffsetBy(0, int64_t(y) - GetBoundRect().bottom); }
    virtual void AlignLeft(int32_t x) { OffsetBy(int64_t(x) - GetBoundRect().left, 0); }
    virtual void AlignRight(int32_t x) { OffsetBy(int64_t(x) - GetBoundRect().right, 0); }
    virtual void MirrorAboutVertical(int32_t) {}
    virtual void MirrorAboutHorizontal(int32_t) {}
    virtual void DrawCreateFeedback(SDC& dc) { DrawTracking(dc); }
    virtual void SetFromDrag(const SPoint&, const SPoint&) {}

private:
    void OffsetBy(int64_t dx, int64_t dy)
    {
        const int32_t d[2] = {int32_t(dx), int32_t(dy)};
        Offset(d);
    }
};

// A figure enclosing an area, with its oriented box (the rectangle it fills when
// turned back to rotation 0).
class closedFigure : public kFigure {
    DECLARE_DYNAMIC(closedFigure)
public:
    virtual SPoint GetBoxCenter() const { return GetCenter(); }
    virtual int32_t GetWidth() const { return 0; }
    virtual int32_t GetHeight() const { return 0; }
    virtual double GetRotation() const { return 0.0; }
    virtual bool IsSquare() const { return false; }
    virtual bool CanRotate() const { return true; }
    virtual bool HasRotateHandle() const { return true; }
    virtual std::wstring GetTypeName() const { return {}; }
};

class outlineFigure : public kFigure {
    DECLARE_DYNAMIC(outlineFigure)
public:
    virtual SPoint GetStartPoint() const { return {}; }
    virtual SPoint GetEndPoint() const { return {}; }
    virtual SPoint GetMidPoint() const { return {}; }
    virtual SPoint GetPointAtDistance(double) const { return {}; }
    virtual SPoint GetPointAtDistanceFromEnd(double) const { return {}; }
    virtual SPoint GetPointAtDistanceAndOffset(double, double) const { return {}; }
    virtual SPoint GetPointAtFraction(double) const { return {}; }
    virtual double GetLength() const { return 0.0; }
    virtual std::wstring GetDescriptionText() const { return {}; }
    virtual std::wstring GetKindWord() const { return L"outlinefigure"; }
};

// The straight line figure.
class olLn : public outlineFigure {
    DECLARE_DYNAMIC(olLn)
public:
    olLn() = default;
    olLn(const SPoint& start, const SPoint& end) : m_start(start), m_end(end) {}

    int GetTypeNameId() const override { return 5385; }  // "Line"
    int GetPromptId() const override { return 5080; }  // how to draw a line
    std::wstring GetDescriptionText() const override { return L"line"; }
    std::wstring GetKindWord() const override { return L"line"; }
    SPoint GetStartPoint() const override { return m_start; }
    SPoint GetEndPoint() const override { return m_end; }
    static constexpr int kCursorId = 4290;

protected:
    SPoint m_start;
    SPoint m_end;
};
