#pragma once
// The narrow view of a street that figures work with.
#include <cstdint>

#include "shapes/figure.h"

// What the figures read of a street (crosswalk fitting, the street surface); the
// street shape implements it.
class StreetGeometry {
public:
    virtual ~StreetGeometry() = default;
    // The street's centre line (null when it has none).
    virtual const outlineFigure* GetAxis() const = 0;
    // The cross-section components, in order.
    virtual int GetComponentCount() const = 0;
    // A band's width; 0 for stripes and other components.
    virtual int32_t GetComponentWidth(int index) const = 0;
    // The two outlines of a border stripe component; false for other components.
    virtual bool GetStripeOutlines(int index, const outlineFigure** first, const outlineFigure** second) const = 0;
    // A copy owned by the caller (null when it cannot be made).
    virtual StreetGeometry* Clone() const = 0;
    virtual void RotateAbout(double angle, const SPoint& centre) = 0;
    virtual bool HitTest(const SPoint& p, double tolerance) const = 0;
    virtual int32_t GetId() const = 0;
};
