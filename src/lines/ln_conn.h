#pragma once
// Placement records of the line symbol's components: kConn (one value) and kLnConn
// (distance along the line and perpendicular offset, positive to the left).
#include <cstdint>

#include "platform/archive/runtime_class.h"

class kConn : public CObject {
    DECLARE_SERIAL(kConn)
public:
    kConn() = default;
    int16_t Value = 0;
    // Schema byte 1 (read and ignored), the int16 value.
    void Serialize(CArchive& ar) override;
};

class kLnConn : public kConn {
    DECLARE_SERIAL(kLnConn)
public:
    kLnConn() = default;
    kLnConn(int32_t along, int32_t offset) : Along(along), Offset(offset) {}
    int32_t Along = 0;
    int32_t Offset = 0;
    // Schema byte 1 (read and ignored), along, offset; the kConn value is not written.
    void Serialize(CArchive& ar) override;
    // Both multiplied and rounded with halves toward zero.
    void Scale(const double& f);
};
