/*
 * Turns a XAML drawing, a Viewbox or Canvas of simple shapes, into a flat list of elements and
 * paints that list with cairo. Parse reads the XML and the nominal size, then Parser walks the
 * tree and PathBuilder reduces every outline to move, line, curve and close segments with the
 * canvas offsets already added. Opacity below 1 becomes a pair of push and pop entries around the
 * content, so the list only makes sense when replayed in order. Draw does that replay, scaled into
 * a box; Render calls it on a new image surface, and RenderRgba converts the result to plain
 * bytes.
 */
#include "platform/gdi/xaml_icon.h"

#include <numbers>
#include <cairo.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace gdi {

namespace {

// A number beyond this size makes ReadNumber fail; it is not clamped.
constexpr double kMaxCoordinate = 1e6;
// Handle length for a quarter of a unit circle drawn as one cubic curve, 4/3 * tan(pi/8). Ellipses
// use it directly, while Arc computes the same factor for its own step.
constexpr double kKappa = 0.5522847498307936;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads one number at `pos` (after blanks and one comma); false when there is none.
bool ReadNumber(std::string_view s, size_t& pos, double& v)
{
    while (pos < s.size() && (IsSpace(s[pos]) || s[pos] == ','))
        ++pos;
    // By now pos has moved past the separators, and it stays there even when the result is false.
    if (pos >= s.size())
        return false;
    size_t p = pos;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (s[p] == '+')
        ++p;
    if (p >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[p])) || s[p] == '.' || s[p] == '-'))
        return false;
    // Reading stops at the first character that cannot continue the number, so \"10-5\" gives 10
    // and then -5, and \"1.5.5\" gives 1.5 and then .5.
    auto [end, ec] = std::from_chars(s.data() + p, s.data() + s.size(), v, std::chars_format::general);
    // The finite test is needed because \"-inf\" passes the first-character check above and
    // from_chars accepts it.
    if (ec != std::errc() || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
        return false;
    pos = size_t(end - s.data());
    return true;
}

// A whole attribute as one number.
std::optional<double> AttrNumber(const pugi::xml_node& n, const char* name)
{
    pugi::xml_attribute a = n.attribute(name);
    if (!a)
        return std::nullopt;
    std::string_view s = a.value();
    size_t pos = 0;
    double v = 0;
    if (!ReadNumber(s, pos, v))
        return std::nullopt;
    // Only blanks may follow the number: \" 12 \" is 12, but \"12px\" gives no value.
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
    if (pos != s.size())
        return std::nullopt;
    return v;
}

// A malformed value gets the fallback just as a missing attribute does; neither is an error.
double AttrOr(const pugi::xml_node& n, const char* name, double fallback)
{
    return AttrNumber(n, name).value_or(fallback);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because tolower is undefined for negative char values.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Appends segments to out. The point fields stay in local coordinates and dx, dy are added only
// when a segment is pushed, so relative commands can use cx and cy directly. ParsePathData
// maintains lastCx, lastCy and lastCmd; the drawing methods never touch them.
struct PathBuilder {
    std::vector<XamlIcon::Segment>& out;
    double dx, dy; // canvas offset
    double cx = 0, cy = 0;         // current point (local)
    double sx = 0, sy = 0;         // start of the figure
    double lastCx = 0, lastCy = 0; // last control point for smooth segments
    char lastCmd = 0;
    bool open = false;

    void Move(double x, double y)
    {
        out.push_back({XamlIcon::Op::Move, {x + dx, 0, 0}, {y + dy, 0, 0}});
        cx = sx = x;
        cy = sy = y;
        open = true;
    }
    void Line(double x, double y)
    {
        // After a Close there is no open figure, so a new one starts at the current point: in \"M
        // 0 0 L 5 0 Z L 5 5\" the last line starts at (0, 0).
        if (!open)
            Move(cx, cy);
        out.push_back({XamlIcon::Op::Line, {x + dx, 0, 0}, {y + dy, 0, 0}});
        cx = x;
        cy = y;
    }
    void Curve(double x1, double y1, double x2, double y2, double x, double y)
    {
        if (!open)
            Move(cx, cy);
        out.push_back({XamlIcon::Op::Curve, {x1 + dx, x2 + dx, x + dx}, {y1 + dy, y2 + dy, y + dy}});
        cx = x;
        cy = y;
    }
    void Quad(double qx, double qy, double x, double y)
    {
        // Raises the quadratic to an equal cubic by placing each control point two thirds of the
        // way from an end to q. With ends 0 and 6 and q at 3, they are 2 and 4.
        Curve(cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y);
    }
    void Close()
    {
        // A repeated close adds no segment.
        if (open)
            out.push_back({XamlIcon::Op::Close, {0, 0, 0}, {0, 0, 0}});
        // The current point returns to the figure's start, which is where a following relative
        // command counts from.
        cx = sx;
        cy = sy;
        open = false;
    }
    // Elliptical arc from the current point, converted to at most four cubic curves.
    void Arc(double rx, double ry, double angle, bool large, bool sweep, double x, double y)
    {
        const double x0 = cx, y0 = cy;
        if (x0 == x && y0 == y)
            return;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        // An ellipse without extent in one direction becomes a straight line; this also keeps the
        // divisions below away from zero.
        if (rx == 0 || ry == 0) {
            Line(x, y);
            return;
        }
        const double phi = std::fmod(angle, 360.0) * std::numbers::pi / 180;
        const double c = std::cos(phi), s = std::sin(phi);
        const double hx = (x0 - x) / 2, hy = (y0 - y) / 2;
        // Half the chord, turned into the ellipse's own axes. From here the end points are (x1,
        // y1) and (-x1, -y1), and the centre is found in that frame.
        const double x1 = c * hx + s * hy, y1 = -s * hx + c * hy;
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        // Above 1 the radii are too short to reach both points, so both grow until they just do.
        // From (0, 0) to (10, 0) with radii 1, lambda is 25 and the radii become 5.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After the radii have grown the numerator should be 0 but can round to slightly below it,
        // hence the max before the root.
        double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        // Two ellipses of this size pass through both points; the sign picks the centre that fits
        // the two flags.
        if (large == sweep)
            coef = -coef;
        const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
        // Turns the centre back and moves it to the middle of the chord.
        const double ccx = c * cxp - s * cyp + (x0 + x) / 2, ccy = s * cxp + c * cyp + (y0 + y) / 2;
        const double t1 = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
        double dt = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx) - t1;
        // The raw difference may run the wrong way round, so a full turn is added or taken off:
        // sweep needs a growing angle, clockwise on a surface whose y points down.
        if (!sweep && dt > 0)
            dt -= 2 * std::numbers::pi;
        else if (sweep && dt < 0)
            dt += 2 * std::numbers::pi;
        if (!std::isfinite(dt) || !std::isfinite(ccx) || !std::isfinite(ccy)) {
            Line(x, y);
            return;
        }
        // One curve for each quarter turn begun. The small subtraction keeps an exact quarter that
        // rounded up a little from being split in two.
        const int n = std::clamp(int(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
        const double step = dt / n;
        // Handle length for one step on the unit circle; a quarter turn gives about 0.5523, the
        // value of kKappa.
        const double k = 4.0 / 3 * std::tan(step / 4);
        // Takes a point of the unit circle to the ellipse: scaled by the radii, rotated by phi,
        // moved to the centre.
        auto map = [&](double u, double v, double& ox, double& oy) {
            ox = ccx + rx * c * u - ry * s * v;
            oy = ccy + rx * s * u + ry * c * v;
        };
        double a = t1;
        for (int i = 0; i < n; ++i) {
            const double b = i + 1 == n ? t1 + dt : a + step;
            double p1x, p1y, p2x, p2y, ex, ey;
            map(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a), p1x, p1y);
            map(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b), p2x, p2y);
            // The last curve ends on the given point itself, not on a computed one, so rounding
            // leaves no gap before the next segment.
            if (i + 1 == n) {
                ex = x;
                ey = y;
            } else {
                map(std::cos(b), std::sin(b), ex, ey);
            }
            Curve(p1x, p1y, p2x, p2y, ex, ey);
            a = b;
        }
    }
};

// The path mini-language; false for a malformed text.
bool ParsePathData(std::string_view s, PathBuilder& b, bool& evenOdd)
{
    size_t pos = 0;
    auto skip = [&] {
        while (pos < s.size() && IsSpace(s[pos]))
            ++pos;
    };
    skip();
    // Optional fill rule in front: F0 is even-odd, F1 is nonzero. Without it evenOdd keeps the
    // caller's value.
    if (pos + 1 < s.size() && s[pos] == 'F' && (s[pos + 1] == '0' || s[pos + 1] == '1')) {
        evenOdd = s[pos + 1] == '0';
        pos += 2;
    }
    char cmd = 0;
    bool first = true;
    for (;;) {
        skip();
        if (pos >= s.size())
            break;
        const char c = s[pos];
        // A letter starts a new command; anything else repeats the previous one with new numbers,
        // so \"L 1 1 2 2\" draws two lines.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            cmd = c;
            ++pos;
        } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
            return false; // numbers without a command
        }
        // A path has to begin with a move, since no current point has been set before that.
        if (first && cmd != 'M' && cmd != 'm')
            return false;
        first = false;
        // Checked once per command, before it runs. An arc can add several segments, so the count
        // may end slightly over the limit; Children checks the total again.
        if (b.out.size() >= XamlIcon::kMaxSegments)
            return false;
        const bool rel = std::islower(static_cast<unsigned char>(cmd)) != 0;
        // The origin is fixed before any number is read, so all pairs of a relative curve count
        // from its start: at (10, 10), \"c 1 0 2 0 3 0\" ends at (13, 10).
        const double ox = rel ? b.cx : 0, oy = rel ? b.cy : 0;
        // Seven is the most a command takes, for the arc.
        double v[7];
        auto read = [&](int n) {
            for (int i = 0; i < n; ++i)
                if (!ReadNumber(s, pos, v[i]))
                    return false;
            return true;
        };
        char done = std::toupper(static_cast<unsigned char>(cmd));
        switch (done) {
        case 'M':
            if (!read(2))
                return false;
            b.Move(ox + v[0], oy + v[1]);
            cmd = rel ? 'l' : 'L'; // further pairs are lines
            break;
        case 'L':
            if (!read(2))
                return false;
            b.Line(ox + v[0], oy + v[1]);
            break;
        case 'H':
            if (!read(1))
                return false;
            b.Line(ox + v[0], b.cy);
            break;
        case 'V':
            if (!read(1))
                return false;
            b.Line(b.cx, oy + v[0]);
            break;
        case 'C':
            if (!read(6))
                return false;
            b.Curve(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
            // The second control point is kept in absolute form, for a smooth segment that may
            // follow.
            b.lastCx = ox + v[2];
            b.lastCy = oy + v[3];
            break;
        case 'S': {
            if (!read(4))
                return false;
            double c1x = b.cx, c1y = b.cy;
            // The first control point mirrors the previous one about the current point: at 10 with
            // the last control at 8 it is 12. After anything but a cubic it is the current point
            // itself.
            if (b.lastCmd == 'C' || b.lastCmd == 'S') {
                c1x = 2 * b.cx - b.lastCx;
                c1y = 2 * b.cy - b.lastCy;
            }
            b.Curve(c1x, c1y, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
            b.lastCx = ox + v[0];
            b.lastCy = oy + v[1];
            break;
        }
        case 'Q':
            if (!read(4))
                return false;
            b.Quad(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
            b.lastCx = ox + v[0];
            b.lastCy = oy + v[1];
            break;
        case 'T': {
            if (!read(2))
                return false;
            double qx = b.cx, qy = b.cy;
            // Same mirroring for quadratics. The computed point is stored below, so a chain of T
            // commands keeps mirroring its own result.
            if (b.lastCmd == 'Q' || b.lastCmd == 'T') {
                qx = 2 * b.cx - b.lastCx;
                qy = 2 * b.cy - b.lastCy;
            }
            b.Quad(qx, qy, ox + v[0], oy + v[1]);
            b.lastCx = qx;
            b.lastCy = qy;
            break;
        }
        case 'A':
            if (!read(7))
                return false;
            // The two flags are read as ordinary numbers, so values other than 0 and 1 have to be
            // refused here.
            if ((v[3] != 0 && v[3] != 1) || (v[4] != 0 && v[4] != 1))
                return false;
            b.Arc(v[0], v[1], v[2], v[3] != 0, v[4] != 0, ox + v[5], oy + v[6]);
            break;
        case 'Z':
            b.Close();
            break;
        default:
            return false;
        }
        // Stored in upper case, so relative and absolute forms count alike. It tells S and T
        // whether lastCx and lastCy belong to the segment just before them.
        b.lastCmd = done;
    }
    return true;
}

// Walks the XML tree and appends to out. The counters run over the whole tree, not per level, so
// the limits apply to the icon as a whole.
struct Parser {
    std::vector<XamlIcon::Element>& out;
    std::string error{};
    size_t elements = 0;
    // Path segments of the shapes emitted so far.
    size_t segments = 0;

    // Returns false so that callers can return the call itself. The first reason is kept.
    bool Fail(std::string why)
    {
        if (error.empty())
            error = std::move(why);
        return false;
    }

    // Drops a namespace prefix, so \"x:Canvas\" matches \"Canvas\". The view points into the XML
    // document and must not outlive it.
    static std::string_view LocalName(const pugi::xml_node& n)
    {
        std::string_view name = n.name();
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    static void Paint(const pugi::xml_node& n, const char* attr, bool& on, uint32_t& argb)
    {
        pugi::xml_attribute a = n.attribute(attr);
        if (!a)
            return;
        // A colour that cannot be read or has alpha 0 counts as no paint: on and argb keep their
        // values, so \"#00FF0000\" draws nothing.
        if (std::optional<uint32_t> c = ParseXamlColor(a.value()); c && (*c >> 24) != 0) {
            on = true;
            argb = *c;
        }
    }

    XamlIcon::Element Style(const pugi::xml_node& n, bool fillable)
    {
        XamlIcon::Element e;
        // Lines pass false here, so a Fill on them is ignored.
        if (fillable)
            Paint(n, "Fill", e.fill, e.fillArgb);
        Paint(n, "Stroke", e.stroke, e.strokeArgb);
        e.thickness = std::clamp(AttrOr(n, "StrokeThickness", 1), 0.0, 1e4);
        // Clearing the flag also stops Box from shrinking the shape for a stroke that is not
        // drawn.
        if (e.thickness <= 0)
            e.stroke = false;
        e.miterLimit = std::clamp(AttrOr(n, "StrokeMiterLimit", 10), 1.0, 1e4);
        std::string_view join = n.attribute("StrokeLineJoin").value();
        // Codes that Draw turns into cairo's joins; an unknown or missing name falls to 0, the
        // miter.
        e.join = join == "Round" ? 1 : join == "Bevel" ? 2 : 0;
        auto cap = [](std::string_view c) -> uint8_t { return c == "Round" ? 1 : c == "Square" ? 2 : 0; };
        // There is one cap for both ends and the higher code wins: a Round start with a Square end
        // gives Square.
        e.cap = std::max(cap(n.attribute("StrokeStartLineCap").value()), cap(n.attribute("StrokeEndLineCap").value()));
        return e;
    }

    // Pushes a shape, wrapped in a group when it has its own opacity.
    void Emit(XamlIcon::Element e, double opacity)
    {
        // Counted only for shapes that are really added; Children compares the sum with the limit.
        segments += e.path.size();
        // The group makes fill and stroke fade as one picture; fading each alone would let the
        // fill show through the inner half of the stroke.
        if (opacity < 1) {
            XamlIcon::Element push;
            push.item = XamlIcon::Item::PushGroup;
            out.push_back(std::move(push));
        }
        out.push_back(std::move(e));
        if (opacity < 1) {
            XamlIcon::Element pop;
            pop.item = XamlIcon::Item::PopGroup;
            // The opacity sits on the closing entry because it is applied only when the finished
            // group is painted.
            pop.opacity = opacity;
            out.push_back(std::move(pop));
        }
    }

    // The rectangle of a Rectangle or Ellipse: deflated by half the stroke, as drawn.
    static void Box(const XamlIcon::Element& e, double& x, double& y, double& w, double& h)
    {
        if (e.stroke) {
            // Keeps the stroke inside the given size: 16 x 16 with thickness 2 becomes 14 x 14
            // moved in by 1. Capping t at the sides keeps the result from going negative.
            const double t = std::min({e.thickness, w, h});
            x += t / 2;
            y += t / 2;
            w -= t;
            h -= t;
        }
    }

    bool Shape(const pugi::xml_node& n, std::string_view kind, double dx, double dy)
    {
        const double left = dx + AttrOr(n, "Canvas.Left", 0), top = dy + AttrOr(n, "Canvas.Top", 0);
        const double opacity = std::clamp(AttrOr(n, "Opacity", 1), 0.0, 1.0);
        if (kind == "Path") {
            XamlIcon::Element e = Style(n, true);
            // The builder writes straight into e.path, so e may be moved away only when the path
            // is complete.
            PathBuilder b{e.path, left, top};
            pugi::xml_attribute data = n.attribute("Data");
            if (!data)
                return true; // nothing to draw
            // Unlike a bad number attribute, which falls back, bad path data makes the whole icon
            // fail.
            if (!ParsePathData(data.value(), b, e.evenOdd))
                return Fail("bad path data");
            Emit(std::move(e), opacity);
            return true;
        }
        if (kind == "Rectangle" || kind == "Ellipse") {
            XamlIcon::Element e = Style(n, true);
            double x = left, y = top;
            double w = std::max(0.0, AttrOr(n, "Width", 0)), h = std::max(0.0, AttrOr(n, "Height", 0));
            Box(e, x, y, w, h);
            // Also reached when Width or Height is missing, or when the stroke is as thick as the
            // box; nothing is drawn then.
            if (w <= 0 || h <= 0)
                return true;
            // No offset here: x and y already contain it.
            PathBuilder b{e.path, 0, 0};
            if (kind == "Ellipse") {
                const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
                // Four quarter curves from the rightmost point through bottom, left and top.
                b.Move(cx + rx, cy);
                b.Curve(cx + rx, cy + ry * kKappa, cx + rx * kKappa, cy + ry, cx, cy + ry);
                b.Curve(cx - rx * kKappa, cy + ry, cx - rx, cy + ry * kKappa, cx - rx, cy);
                b.Curve(cx - rx, cy - ry * kKappa, cx - rx * kKappa, cy - ry, cx, cy - ry);
                b.Curve(cx + rx * kKappa, cy - ry, cx + rx, cy - ry * kKappa, cx + rx, cy);
                b.Close();
            } else {
                // Half the side is the most a radius can be, so neighbouring corners never
                // overlap. If either radius is 0 the corners are square.
                const double rx = std::clamp(AttrOr(n, "RadiusX", 0), 0.0, w / 2);
                const double ry = std::clamp(AttrOr(n, "RadiusY", 0), 0.0, h / 2);
                if (rx > 0 && ry > 0) {
                    b.Move(x + rx, y);
                    b.Line(x + w - rx, y);
                    b.Arc(rx, ry, 0, false, true, x + w, y + ry);
                    b.Line(x + w, y + h - ry);
                    b.Arc(rx, ry, 0, false, true, x + w - rx, y + h);
                    b.Line(x + rx, y + h);
                    b.Arc(rx, ry, 0, false, true, x, y + h - ry);
                    b.Line(x, y + ry);
                    b.Arc(rx, ry, 0, false, true, x + rx, y);
                } else {
                    b.Move(x, y);
                    b.Line(x + w, y);
                    b.Line(x + w, y + h);
                    b.Line(x, y + h);
                }
                b.Close();
            }
            Emit(std::move(e), opacity);
            return true;
        }
        if (kind == "Line") {
            XamlIcon::Element e = Style(n, false);
            PathBuilder b{e.path, left, top};
            b.Move(AttrOr(n, "X1", 0), AttrOr(n, "Y1", 0));
            b.Line(AttrOr(n, "X2", 0), AttrOr(n, "Y2", 0));
            Emit(std::move(e), opacity);
            return true;
        }
        if (kind == "Polygon" || kind == "Polyline") {
            XamlIcon::Element e = Style(n, true);
            // Even-odd unless the attribute says exactly Nonzero.
            e.evenOdd = std::string_view(n.attribute("FillRule").value()) != "Nonzero";
            PathBuilder b{e.path, left, top};
            std::string_view pts = n.attribute("Points").value();
            size_t pos = 0;
            double px = 0, py = 0;
            bool any = false;
            // ReadNumber returns false both at the end of the list and at text that is no number;
            // the check after the loop tells the two apart.
            while (ReadNumber(pts, pos, px)) {
                if (!ReadNumber(pts, pos, py))
                    return Fail("odd point list");
                if (e.path.size() >= XamlIcon::kMaxSegments)
                    return Fail("too many points");
                if (any)
                    b.Line(px, py);
                else
                    b.Move(px, py);
                any = true;
            }
            while (pos < pts.size() && (IsSpace(pts[pos]) || pts[pos] == ','))
                ++pos;
            if (pos != pts.size())
                return Fail("bad point list");
            if (!any)
                return true;
            // A polyline stays open for its stroke; cairo closes open figures by itself when
            // filling.
            if (kind == "Polygon")
                b.Close();
            Emit(std::move(e), opacity);
            return true;
        }
        return true; // unknown elements are ignored
    }

    // dx and dy are the sum of the offsets of all canvases around these children. Returns false
    // with error set as soon as one child fails.
    bool Children(const pugi::xml_node& parent, double dx, double dy, int depth)
    {
        if (depth > XamlIcon::kMaxDepth)
            return Fail("nested too deep");
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            // Every element counts, including those Shape ignores.
            if (++elements > XamlIcon::kMaxElements)
                return Fail("too many elements");
            if (segments > XamlIcon::kMaxSegments)
                return Fail("too many path segments");
            const std::string_view kind = LocalName(n);
            if (kind == "Canvas") {
                const double x = dx + AttrOr(n, "Canvas.Left", 0), y = dy + AttrOr(n, "Canvas.Top", 0);
                const double opacity = std::clamp(AttrOr(n, "Opacity", 1), 0.0, 1.0);
                // The children's entries land between push and pop. A failure in between leaves
                // the push unpaired, which does no harm because Parse then discards the icon.
                if (opacity < 1) {
                    XamlIcon::Element push;
                    push.item = XamlIcon::Item::PushGroup;
                    out.push_back(std::move(push));
                }
                if (!Children(n, x, y, depth + 1))
                    return false;
                if (opacity < 1) {
                    XamlIcon::Element pop;
                    pop.item = XamlIcon::Item::PopGroup;
                    pop.opacity = opacity;
                    out.push_back(std::move(pop));
                }
            } else if (!Shape(n, kind, dx, dy)) {
                return false;
            }
        }
        // The test in the loop runs before each child, so the last child's segments are checked
        // only here.
        if (segments > XamlIcon::kMaxSegments)
            return Fail("too many path segments");
        return true;
    }
};

// The lower limit keeps Draw's division by the size meaningful; a NaN fails both comparisons.
bool ValidSize(double v)
{
    return v >= 1e-3 && v <= 1e5;
}

} // namespace

// The result is 0xAARRGGBB with colour values not multiplied by alpha; nullopt when the text is no
// known colour.
std::optional<uint32_t> ParseXamlColor(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text[0] == '#') {
        text.remove_prefix(1);
        uint32_t v = 0;
        // Longer texts push their first digits out of v, but the length switch below refuses them
        // anyway.
        for (char c : text) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = v << 4 | uint32_t(d);
        }
        switch (text.size()) {
        case 3: // #RGB
        case 4: { // #ARGB
            // Multiplying by 0x11 doubles a digit, 8 to 88 and F to FF: \"#8F00\" becomes
            // 0x88FF0000. Without an alpha digit the colour is opaque.
            uint32_t a = text.size() == 4 ? (v >> 12 & 0xF) * 0x11 : 0xFF;
            return a << 24 | (v >> 8 & 0xF) * 0x11 << 16 | (v >> 4 & 0xF) * 0x11 << 8 | (v & 0xF) * 0x11;
        }
        case 6:
            return 0xFF000000u | v;
        case 8:
            return v;
        default:
            return std::nullopt;
        }
    }
    static const struct {
        const char* name;
        uint32_t argb;
    } kNames[] = {{"Transparent", 0x00FFFFFF}, {"Black", 0xFF000000}, {"White", 0xFFFFFFFF},
                  {"Red", 0xFFFF0000},         {"Green", 0xFF008000}, {"Blue", 0xFF0000FF},
                  {"Gray", 0xFF808080},        {"Yellow", 0xFFFFFF00}, {"Orange", 0xFFFFA500}};
    for (const auto& n : kNames)
        if (EqualsNoCase(text, n.name))
            return n.argb;
    return std::nullopt;
}

std::optional<XamlIcon> XamlIcon::Parse(std::string_view text, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<XamlIcon> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.size() > kMaxBytes)
        return fail("icon too large");
    pugi::xml_document doc;
    // No entity expansion beyond the predefined ones; DOCTYPE is skipped.
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r)
        return fail(std::string("XML: ") + r.description());
    pugi::xml_node root = doc.document_element();
    XamlIcon icon;
    // The parser holds a reference to the icon's list, so icon has to stay in place until the walk
    // is done.
    Parser p{icon.m_elements};
    const std::string_view rootName = Parser::LocalName(root);
    if (rootName == "Viewbox") {
        // Only the first child element is asked for a size; text and comments before it are passed
        // over.
        pugi::xml_node inner;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element) {
                inner = n;
                break;
            }
        std::optional<double> w, h;
        if (inner && Parser::LocalName(inner) == "Canvas") {
            w = AttrNumber(inner, "Width");
            h = AttrNumber(inner, "Height");
        }
        // Both values come from the same element, never one from each. A 32 x 32 Viewbox around a
        // 16 x 16 Canvas gives a nominal size of 16 x 16, the units the shapes are written in.
        if (!w || !h) {
            w = AttrNumber(root, "Width");
            h = AttrNumber(root, "Height");
        }
        if (!w || !h || !ValidSize(*w) || !ValidSize(*h))
            return fail("no size");
        icon.m_width = *w;
        icon.m_height = *h;
        // The walk starts at the Viewbox, so the inner Canvas is handled like any other and its
        // own offset and opacity count.
        if (!p.Children(root, 0, 0, 0))
            return fail(p.error);
    } else if (rootName == "Canvas") {
        std::optional<double> w = AttrNumber(root, "Width"), h = AttrNumber(root, "Height");
        if (!w || !h || !ValidSize(*w) || !ValidSize(*h))
            return fail("no size");
        icon.m_width = *w;
        icon.m_height = *h;
        if (!p.Children(root, 0, 0, 0))
            return fail(p.error);
    } else {
        return fail("root is neither Viewbox nor Canvas");
    }
    return icon;
}

// Leaves out the push and pop entries of groups.
size_t XamlIcon::ShapeCount() const
{
    return size_t(std::count_if(m_elements.begin(), m_elements.end(), [](const Element& e) { return e.item == Item::Shape; }));
}

void XamlIcon::Draw(cairo_t* cr, double x, double y, double w, double h) const
{
    if (w <= 0 || h <= 0)
        return;
    // One scale for both directions keeps the proportions, and the rest is split evenly: 16 x 16
    // in a box of 48 x 32 gets scale 2 and starts 8 to the right.
    const double s = std::min(w / m_width, h / m_height);
    cairo_save(cr);
    cairo_translate(cr, x + (w - m_width * s) / 2, y + (h - m_height * s) / 2);
    cairo_scale(cr, s, s);
    // The icon's cell: drawing past the nominal box is cut off, as in a fixed image.
    cairo_rectangle(cr, 0, 0, m_width, m_height);
    cairo_clip(cr);
    auto source = [cr](uint32_t argb) {
        cairo_set_source_rgba(cr, (argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                              (argb >> 24) / 255.0);
    };
    for (const Element& e : m_elements) {
        switch (e.item) {
        case Item::PushGroup:
            // Everything up to the matching pop goes to a temporary surface.
            cairo_push_group(cr);
            continue;
        case Item::PopGroup:
            // This replaces the current source, which is why each shape sets its own colour before
            // painting.
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, e.opacity);
            continue;
        case Item::Shape:
            break;
        }
        if (!e.fill && !e.stroke)
            continue;
        cairo_new_path(cr);
        for (const Segment& g : e.path) {
            switch (g.op) {
            case Op::Move:
                cairo_move_to(cr, g.x[0], g.y[0]);
                break;
            case Op::Line:
                cairo_line_to(cr, g.x[0], g.y[0]);
                break;
            case Op::Curve:
                cairo_curve_to(cr, g.x[0], g.y[0], g.x[1], g.y[1], g.x[2], g.y[2]);
                break;
            case Op::Close:
                cairo_close_path(cr);
                break;
            }
        }
        // Fill comes first so that the stroke lies over it. The preserve calls keep the path,
        // which the stroke needs again.
        if (e.fill) {
            source(e.fillArgb);
            cairo_set_fill_rule(cr, e.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill_preserve(cr);
        }
        if (e.stroke) {
            source(e.strokeArgb);
            cairo_set_line_width(cr, e.thickness);
            cairo_set_miter_limit(cr, e.miterLimit);
            cairo_set_line_join(cr, e.join == 1 ? CAIRO_LINE_JOIN_ROUND : e.join == 2 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
            cairo_set_line_cap(cr, e.cap == 1 ? CAIRO_LINE_CAP_ROUND : e.cap == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
            cairo_stroke_preserve(cr);
        }
        // The path is not part of what cairo_save keeps, so it is cleared here and does not remain
        // in the caller's context.
        cairo_new_path(cr);
    }
    cairo_restore(cr);
}

// The caller owns the surface and must destroy it. Null when a side is outside 1 to 4096 or cairo
// cannot create the surface.
cairo_surface_t* XamlIcon::Render(int w, int h) const
{
    if (w < 1 || h < 1 || w > 4096 || h > 4096)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through a surface in an error state, not a null pointer, and that
    // surface may be destroyed like any other.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    Draw(cr, 0, 0, w, h);
    cairo_destroy(cr);
    // Needed before the pixels are read directly, as RenderRgba does.
    cairo_surface_flush(surface);
    return surface;
}

// Writes rows of w * 4 bytes without padding, in the order R, G, B, A. On failure rgba is left as
// it was.
bool XamlIcon::RenderRgba(int w, int h, std::vector<uint8_t>& rgba) const
{
    cairo_surface_t* surface = Render(w, h);
    if (!surface)
        return false;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        // Rows are stride bytes apart, which may be more than w * 4. Each pixel is one native
        // 32-bit value, so the shifts below work for either byte order.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* o = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, o += 4) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Cairo stores colours multiplied by alpha; this divides them back, rounded. With a =
            // 128 and c = 64 it is (16320 + 64) / 128 = 128. Alpha 0 has no colour to recover and
            // gives 0.
            auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            o[0] = uint8_t(un(p >> 16 & 0xFF));
            o[1] = uint8_t(un(p >> 8 & 0xFF));
            o[2] = uint8_t(un(p & 0xFF));
            o[3] = uint8_t(a);
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

} // namespace gdi
