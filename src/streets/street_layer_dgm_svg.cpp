// The editor's SVG form of the street layer: its shapes, then the fills of intersections
// closed by break lines and curb returns, and the fills of the remaining corners.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/xml/xml_cursor.h"
#include "core/vi_color.h"
#include "shapes/svg_writer.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"

void kStrtLayer::Dgm_WriteSvgShapes(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent,
                                    bool includeStreets)
{
    kLayer::Dgm_WriteSvgShapes(writer, state, extent, includeStreets);
    if (includeStreets)
        WriteSurfaces(writer, state);
}

void kStrtLayer::AppendSurfacePath(const SvgWriter& writer, const std::wstring& surface, const std::wstring& path)
{
    XmlCursor& markup = writer.Markup();
    // One saved position exists per surface and layer: surface "paved" on a layer named "Main"
    // gives "streetsurfacepavedMain". If no position was saved under that key, nothing is written.
    const std::wstring key = L"streetsurface" + surface + GetName();
    markup.SavePos(L"appendToLayer");
    if (markup.RestorePos(key)) {
        markup.AddElem(L"path");
        markup.SetAttrib(L"d", path);
        markup.SetAttrib(L"jqv-role", L"isectFill");
        if (writer.IsOptionTrue(L"intersectionDebug"))
            markup.SetAttrib(L"fill", viColor(0xFF9966, 0).ToSvgColor());
        // Saving the position again after the new element makes the next path of this surface
        // follow it. The cursor then goes back to where the caller had it, whether or not a path
        // was added.
        markup.SavePos(key);
    }
    markup.RestorePos(L"appendToLayer");
}

// Treats break lines as edges between curb return ids and looks for closed loops of at least
// three; such a loop encloses an intersection and is filled as one path. Curb returns outside
// these loops get their own corner fill at the end.
void kStrtLayer::WriteSurfaces(const SvgWriter& writer, ShapePathContext& state)
{
    // The border pieces: every street's break lines joining two curb returns.
    struct Piece {
        SPoint start, end;
        uint32_t first = 0, second = 0;
    };
    std::vector<Piece> pieces;
    for (kStrt* street : Streets())
        for (const auto& line : street->breakLines)
            if (line && line->id1 && line->id2)
                pieces.push_back({line->p1, line->p2, line->id1, line->id2});
    auto curbReturn = [&](uint32_t id) { return dynamic_cast<kCrbRet*>(FindShape(int32_t(id))); };
    auto append = [&](std::wstring& path, uint32_t id) {
        if (kCrbRet* c = curbReturn(id)) {
            state.Push(c);
            c->AppendSurfacePath(path, state);
            state.Pop();
        }
    };
    std::set<uint32_t> covered;
    while (pieces.size() >= 3) {
        const Piece& head = pieces.front();
        uint32_t s = head.first, n = head.second;
        if (kCrbRet* c = curbReturn(s)) {
            const SPoint& p = c->apex;
            // The apex's side of the first piece sets the walking direction. For a piece from
            // (0,0) to (100,0), an apex at (0,50) gives 5000 > 0 and keeps the order; at (0,-50)
            // the ends swap. The doubles avoid integer overflow in the products.
            const bool left = (double(p.y) - head.start.y) * (double(head.end.x) - head.start.x) >
                              (double(head.end.y) - head.start.y) * (double(p.x) - head.start.x);
            if (!left)
                std::swap(s, n);
        }
        std::wstring path;
        append(path, s);
        append(path, n);
        std::vector<size_t> used{0};
        // Walk from piece to piece through shared ids until the start returns. Pieces 1-2, 2-3 and
        // 3-1 start with s = 1 and n = 2, go on to 3, then reach 1 and stop; curb returns 1, 2 and
        // 3 are each appended once.
        while (n != s) {
            size_t next = pieces.size();
            for (size_t i = 0; i < pieces.size() && next == pieces.size(); ++i)
                if (std::find(used.begin(), used.end(), i) == used.end() &&
                    (pieces[i].first == n || pieces[i].second == n))
                    next = i;
            if (next == pieces.size())
                break;
            used.push_back(next);
            n = pieces[next].first == n ? pieces[next].second : pieces[next].first;
            if (n == s)
                break;
            append(path, n);
        }
        // Two pieces joining the same two curb returns also lead back to the start but enclose no
        // intersection, hence the minimum of three.
        if (used.size() >= 3 && n == s) {
            path += L" Z";
            kCrbRet* named = curbReturn(head.first);
            const std::wstring surface = named ? named->GetSurfaceName() : std::wstring(L"paved");
            if (!path.empty())
                AppendSurfacePath(writer, surface, path);
            for (size_t i : used) {
                covered.insert(pieces[i].first);
                covered.insert(pieces[i].second);
            }
            std::sort(used.begin(), used.end());
            // Erase from the highest index down, so the remaining indexes stay valid. The
            // reference head is dead after this point.
            for (auto it = used.rbegin(); it != used.rend(); ++it)
                pieces.erase(pieces.begin() + std::ptrdiff_t(*it));
        } else {
            // Every pass makes progress.
            pieces.erase(pieces.begin());
        }
    }
    for (kCrbRet* c : CurbReturns()) {
        if (covered.count(uint32_t(c->GetId())))
            continue;
        state.Push(c);
        c->Dgm_ExportCornerFill(writer, state);
        state.Pop();
    }
}
