#pragma once
// Selection handles: marks at a selected shape's corners, ends and control points. A
// handle keeps its position in world units and its box in device pixels, so it keeps
// one screen size at every zoom; all device geometry is computed in the constructor.
#include <cstdint>

#include "platform/archive/runtime_class.h"
#include "platform/win32/win_types.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class SDC;
class CSettingsMgr;

// The handle radius in device pixels (3 until set; always 3..5).
int HandleRadius();
// Takes [Visual] HandleRadius from the settings store (the current radius as default).
void LoadHandleRadius(CSettingsMgr* settings);
void SetHandleRadius(int radius);

// Non-zero when touch handling is on: [TouchScreen] OverrideTouchScreen 1 turns it on
// for the rest of the run (on this thread), -1 turns it on and is read again at every
// call; otherwise off.
int IsTouchScreen();
// The override IsTouchScreen recorded from the setting: 0 until it met one, then 1, -1 or 0.
int TouchOverrideState();
// Forgets the decision (the settings are read again at the next call).
void ResetTouchScreen();

class CHandlePoint : public CObject {
    DECLARE_DYNAMIC(CHandlePoint)
public:
    CHandlePoint(const SPoint& position, const SPoint& reference, const int& index, uintptr_t cursor,
                 int cursorPriority, int code, SDC& dc, int part);
    ~CHandlePoint() override;

    SPoint position;
    SPoint reference;
    WorldRect hitBox;
    RECT deviceBox{};
    uintptr_t cursor = 0;
    int32_t cursorPriority = 0;
    int32_t code = 0;
    int32_t index = 0;
    int32_t part = -1;

    virtual void Draw(SDC& dc);
    virtual bool HitTest(const SPoint& p) const;
    virtual int32_t Qry_Reserved() const { return 0; }

    // hitBox as the hit test sees it (grown in touch mode).
    WorldRect TouchBox() const;
};

class CRectHandlePoint : public CHandlePoint {
    DECLARE_DYNAMIC(CRectHandlePoint)
public:
    using CHandlePoint::CHandlePoint;
    void Draw(SDC& dc) override;
};

class CCircleHandlePoint : public CHandlePoint {
    DECLARE_DYNAMIC(CCircleHandlePoint)
public:
    using CHandlePoint::CHandlePoint;
    void Draw(SDC& dc) override;
};

class CDiamondHandlePoint : public CHandlePoint {
    DECLARE_DYNAMIC(CDiamondHandlePoint)
public:
    CDiamondHandlePoint(const SPoint& position, const SPoint& reference, const int& index, uintptr_t cursor,
                        int cursorPriority, int code, SDC& dc, int part);
    POINT points[4]{};
    void Draw(SDC& dc) override;

private:
    SPoint m_world[4];
};

class CSplitHandlePoint : public CHandlePoint {
    DECLARE_DYNAMIC(CSplitHandlePoint)
public:
    CSplitHandlePoint(const SPoint& position, const double& angle, const int& index, uintptr_t cursor,
                      int cursorPriority, SDC& dc, int part);
    double angle = 0;
    POINT points[4]{};
    SPoint worldPoints[4];
    void Draw(SDC& dc) override;
    bool HitTest(const SPoint& p) const override;
};

class CBarHandlePoint : public CHandlePoint {
    DECLARE_DYNAMIC(CBarHandlePoint)
public:
    CBarHandlePoint(const SPoint& position, const double& angle, const int& index, uintptr_t cursor, SDC& dc,
                    int minThickness);
    double angle = 0;
    POINT deviceEnds[2]{};
    SPoint worldEnds[2];
    int32_t thickness = 0;
    int32_t penWidth = 0;
    void Draw(SDC& dc) override;
    bool HitTest(const SPoint& p) const override;
};

class CArrowHandlePoint : public CHandlePoint {
    DECLARE_DYNAMIC(CArrowHandlePoint)
public:
    CArrowHandlePoint(const SPoint& position, const SPoint& reference, const double& angle, const int& index,
                      uintptr_t cursor, int cursorPriority, int code, SDC& dc);
    double angle = 0;
    POINT points[3]{};
    SPoint worldPoints[3];
    void Draw(SDC& dc) override;
    bool HitTest(const SPoint& p) const override;
};

// The cursor a pointer position asks for: the hit handle of highest priority wins.
struct kCursorRequest {
    SPoint point;
    int32_t priority = 0;
    uintptr_t cursor = 0;
};
