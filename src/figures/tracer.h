#pragma once
// The cached point list that traces a curved figure into straight segments.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/spoint.h"

class SDC;
class StreetGeometry;

class kTracer : public CObject {
    DECLARE_DYNAMIC(kTracer)
public:
    static constexpr double kNoGap = 2147483647.0;
    // A trace never holds more points than this, whatever the zoom.
    static constexpr size_t kMaxPoints = 1u << 16;

    kTracer() = default;
    kTracer(const kTracer&) = default;
    kTracer& operator=(const kTracer&) = default;

    std::vector<SPoint> points;
    int32_t dirty = 1;
    double gap = kNoGap;

    // Back to the placeholder state with the given points.
    void Reset(std::vector<SPoint> placeholder = {});
    // Rebuilds through `append` when dirty or when `gap` is finer than the stored
    // one; true when rebuilt.
    bool UpdateAt(double newGap, const std::function<void(std::vector<SPoint>&, double)>& append);
    bool Update(SDC& dc, const std::function<void(std::vector<SPoint>&, double)>& append);
    // Bezier through up to 20 control points at the given gap (cached like Update);
    // no control points raise std::invalid_argument.
    bool UpdateBezier(const std::vector<SPoint>& controls, double gap);
    bool TraceBezier(const SPoint& start, const SPoint& control, const SPoint& end, double gap)
    {
        return UpdateBezier({start, control, end}, gap);
    }
    // The ring round a street's surface: its first stripe's outline, then its last
    // stripe's outline backwards, traced at the gap; nothing with fewer than two
    // stripes. Answers 1.
    int TraceBetweenStripes(const StreetGeometry& street, double gap);
    int TraceBetweenStripes(const StreetGeometry& street, SDC& dc);
    void OffsetPoints(int32_t dx, int32_t dy);
    void MirrorAboutVertical(int32_t x);
    void MirrorAboutHorizontal(int32_t y);
    // Jitters the points sideways by up to the amplitude; repeats exactly.
    void Roughen(double amplitude);
    // Open polyline; from both ends so that a dash pattern starts alike at both ends.
    void Draw(SDC& dc, bool fromBothEnds) const;
};

// The repeatable generator behind rough outlines and irregular stripes.
class TraceRandom {
public:
    class Generator {
    public:
        explicit Generator(uint32_t seed = 1) : m_state(seed) {}
        // 0 .. 32767, the classic linear congruential sequence.
        int Next()
        {
            m_state = m_state * 1103515245u + 12345u;
            return int((m_state / 65536u) % 32768u);
        }

    private:
        uint32_t m_state;
    };
};
