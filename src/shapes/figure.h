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
    virtual int GetToolHintId() const { return 0; }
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
    virtual double GetSagitta() const { return 0.0; }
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
    int GetToolHintId() const override { return 5080; }  // how to draw a line
    std::wstring GetDescriptionText() const override { return L"line"; }
    std::wstring GetKindWord() const override { return L"line"; }
    SPoint GetStartPoint() const override { return m_start; }
    SPoint GetEndPoint() const override { return m_end; }
    static constexpr int kCursorId = 4290;

protected:
    SPoint m_start;
    SPoint m_end;
};
