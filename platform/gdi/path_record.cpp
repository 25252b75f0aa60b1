/*
 * Records figures as lists of points and turns them into a pixel region for clipping. Recording
 * calls take effect only between BeginPath and EndPath, and m_figures and m_closed grow together,
 * one flag per figure. PathToRegion maps the points to device pixels and scans the outline row by
 * row; SelectClipPath hands the result to the context.
 */
#include "platform/gdi/path_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// No region is built over more rows than this (a huge path at deep zoom).
constexpr int64_t kMaxRows = 1 << 16;

// Pixels from l up to but not including r; the comparison lets whole rows be matched.
struct Span {
    int l, r;
    bool operator==(const Span&) const = default;
};

} // namespace

void GdiPath::BeginPath()
{
    m_figures.clear();
    m_closed.clear();
    m_recording = true;
    m_figureOpen = false;
}

// The figures stay, so the path can be used until the next BeginPath.
void GdiPath::EndPath()
{
    m_recording = false;
    m_figureOpen = false;
}

bool GdiPath::IsEmpty() const
{
    // Fewer than three points enclose no area, so a path of single lines counts as empty.
    return std::none_of(m_figures.begin(), m_figures.end(), [](const auto& f) { return f.size() >= 3; });
}

void GdiPath::MoveTo(int x, int y)
{
    if (!m_recording)
        return;
    m_figures.push_back({POINT{x, y}});
    m_closed.push_back(false);
    m_figureOpen = true;
}

void GdiPath::LineTo(int x, int y)
{
    if (!m_recording)
        return;
    if (!m_figureOpen) {
        // A line with no start begins at the last figure's end, as a pen would.
        const POINT from = m_figures.empty() || m_figures.back().empty() ? POINT{x, y} : m_figures.back().back();
        m_figures.push_back({from});
        m_closed.push_back(false);
        m_figureOpen = true;
    }
    m_figures.back().push_back(POINT{x, y});
}

void GdiPath::CloseFigure()
{
    // The flag is only a record here: PathToRegion joins the last point to the first either way.
    if (m_recording && m_figureOpen && !m_closed.empty())
        m_closed.back() = true;
    m_figureOpen = false;
}

void GdiPath::AddPolygon(const POINT* pts, int count)
{
    if (!m_recording || !pts || count < 1)
        return;
    m_figures.emplace_back(pts, pts + count);
    m_closed.push_back(true);
    m_figureOpen = false;
}

void GdiPath::AddPolyline(const POINT* pts, int count)
{
    if (!m_recording || !pts || count < 1)
        return;
    // The figure stays open, so a following LineTo extends it.
    MoveTo(pts[0].x, pts[0].y);
    for (int i = 1; i < count; ++i)
        LineTo(pts[i].x, pts[i].y);
}

bool PathToRegion(const CDC& dc, const GdiPath& path, CRgn& out)
{
    out.CreateRectRgn(0, 0, 0, 0);
    struct Edge {
        double x0, y0, x1, y1;
    };
    std::vector<Edge> edges;
    double top = HUGE_VAL, bottom = -HUGE_VAL;
    for (const auto& f : path.Figures()) {
        if (f.size() < 3)
            continue;
        std::vector<POINT> d(f);
        dc.LPtoDP(d.data(), int(d.size()));
        for (size_t i = 0; i < d.size(); ++i) {
            const POINT& a = d[i];
            const POINT& b = d[(i + 1) % d.size()];
            // A level edge crosses no row centre, and its zero height would divide by zero below.
            if (a.y == b.y)
                continue;
            edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y)});
            top = std::min({top, double(a.y), double(b.y)});
            bottom = std::max({bottom, double(a.y), double(b.y)});
        }
    }
    if (edges.empty())
        return false;
    const int64_t y0 = int64_t(top), y1 = int64_t(bottom);
    if (y1 - y0 > kMaxRows)
        return false;
    // Pixel rows sampled at their centres; equal rows in a run make one rectangle.
    std::vector<Span> run, row;
    int64_t runStart = y0;
    std::vector<double> xs;
    bool any = false;
    auto flush = [&](int64_t endRow) {
        for (const Span& s : run) {
            CRgn piece;
            piece.CreateRectRgn(s.l, int(runStart), s.r, int(endRow));
            out.CombineRgn(&out, &piece, RGN_OR);
            any = true;
        }
    };
    // Row y1 has its centre below all edges, so it comes out empty and flushes the last run.
    for (int64_t y = y0; y <= y1; ++y) {
        const double cy = double(y) + 0.5;
        xs.clear();
        for (const Edge& e : edges) {
            const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
            if (cy < lo || cy >= hi)
                continue;
            // The edge from (0, 0) to (10, 4) crosses row 1, centre 1.5, at x = 3.75.
            xs.push_back(e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
        }
        std::sort(xs.begin(), xs.end());
        row.clear();
        // Crossings pair up by the even-odd rule, so overlapping figures cut holes. A pixel counts
        // when its centre lies between the pair: a left crossing at 3.75 starts at pixel 4.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int l = int(std::ceil(xs[i] - 0.5)), r = int(std::ceil(xs[i + 1] - 0.5));
            if (r > l)
                row.push_back({l, r});
        }
        if (row != run) {
            flush(y);
            run = row;
            runStart = y;
        }
    }
    flush(y1 + 1);
    return any;
}

int SelectClipPath(CDC& dc, const GdiPath& path, int mode)
{
    CRgn rgn;
    // PathToRegion comes first so that rgn is filled for every mode. A path without area still
    // goes on for RGN_AND and RGN_COPY, with an empty region; other modes leave the clip alone.
    if (!PathToRegion(dc, path, rgn) && mode != RGN_AND && mode != RGN_COPY)
        return RGN_ERROR;
    if (path.IsEmpty())
        return RGN_ERROR;
    return dc.SelectClipRgn(&rgn, mode);
}
