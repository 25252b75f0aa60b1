#pragma once
// Paths: closed figures of straight edges recorded in logical units, turned into a
// device-pixel region of a context's mapping, and clipping to that area. The area is
// the alternate (even-odd) fill of the figures, as a polygon fills.
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"

class GdiPath {
public:
    // Starts a new path (what was recorded goes).
    void BeginPath();
    // Ends the recording; the path keeps its figures.
    void EndPath();
    bool IsRecording() const { return m_recording; }
    bool IsEmpty() const;

    // Records only between BeginPath and EndPath. A MoveTo starts a new figure; every
    // figure is closed when the area is taken.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void CloseFigure();
    void AddPolygon(const POINT* pts, int count);
    void AddPolyline(const POINT* pts, int count);

    const std::vector<std::vector<POINT>>& Figures() const { return m_figures; }
    // Whether each figure was closed (polygons, closed shapes, CloseFigure); a stroke
    // joins a closed figure's last point to its first.
    bool IsClosed(size_t figure) const { return figure < m_closed.size() && m_closed[figure]; }

private:
    std::vector<std::vector<POINT>> m_figures;
    std::vector<bool> m_closed;
    bool m_recording = false;
    bool m_figureOpen = false;
};

// The path's area in device pixels through the context's mapping; false (and an empty
// region) when the path encloses nothing.
bool PathToRegion(const CDC& dc, const GdiPath& path, CRgn& out);
// Combines the clip with the path's area (RGN_COPY, RGN_AND, RGN_OR, RGN_DIFF,
// RGN_XOR); answers the clip's kind, or RGN_ERROR for an empty path.
int SelectClipPath(CDC& dc, const GdiPath& path, int mode);

// While a context records a path (BeginPath .. EndPath) its Ellipse, RoundRect, Arc,
// Pie and Chord calls record too: curves as points about two device pixels apart, as
// they are drawn (counter-clockwise on the device); arcs stay open.

// Closes the figure the context is recording; false when it records none.
bool CloseFigure(CDC& dc);
// Fill, stroke or both with the context's brush and pen, then the path is used up;
// false without an ended path. Figures fill closed, in the context's fill mode.
bool FillPath(CDC& dc);
bool StrokePath(CDC& dc);
bool StrokeAndFillPath(CDC& dc);
// LineTo to each point in turn: the picture of the single calls (every segment its own
// line), stroked at once; the current position ends at the last point. Inverting pens
// and recording take the calls one by one.
bool LineToEach(CDC& dc, const POINT* pts, int count);
// MoveTo the first and LineTo the second point of each pair in turn: the picture of the
// single calls (every pair its own line), with the lines of a thin pen along the pixel
// axes stroked at once; the current position ends at the last point.
bool LineToEachPair(CDC& dc, const POINT* ends, int pairs);
