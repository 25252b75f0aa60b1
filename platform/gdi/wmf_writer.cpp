/*
 * Turns an SVG picture into metafile drawing records, either a whole WMF file or a run of EMF
 * records. The text is parsed with pugixml, its elements with ids are collected, and Converter
 * walks the tree, carrying the transform and the style down to each path, rect and image. Shapes
 * are flattened to straight lines and handed to Writer, which stores 16-bit words, or EmfWriter,
 * which stores 32-bit ones; both offer the Draw and Image that Converter calls. Each painted shape
 * makes and deletes its own pen and brush, so no more than two such objects exist at a time.
 */
#include "platform/gdi/wmf_writer.h"

#include <cairo.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Record functions (MS-WMF).
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kSetMapMode = 0x0103;
constexpr uint16_t kSetBkMode = 0x0102;
constexpr uint16_t kSetPolyFillMode = 0x0106;
constexpr uint16_t kCreatePen = 0x02FA;
constexpr uint16_t kCreateBrush = 0x02FC;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kPolygon = 0x0324;
constexpr uint16_t kPolyline = 0x0325;
constexpr uint16_t kPolyPolygon = 0x0538;
constexpr uint16_t kStretchDib = 0x0F43;
// Coordinates stay well inside 16 bits.
constexpr double kMaxCoordinate = 30000.0;
constexpr int kCurveSteps = 8;
// Nested <use> and groups of a damaged picture stop here.
constexpr int kMaxDepth = 32;

// Maps x to a*x + c*y + e and y to b*x + d*y + f, the order of SVG's matrix(a b c d e f). The
// default is the identity.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Matrix operator*(const Matrix& m) const  // this applied after m
    {
        // The right-hand matrix acts first. For translate(10, 0) times scale(2) the product has a
        // = 2 and e = 10, so x = 1 becomes 2 and then 12.
        return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d, a * m.e + c * m.f + e,
                b * m.e + d * m.f + f};
    }
    void Apply(double& x, double& y) const
    {
        const double nx = a * x + c * y + e, ny = b * x + d * y + f;
        x = nx, y = ny;
    }
    // The square root of the area factor, which gives one number for stroke widths even under an
    // uneven scale: scale(2, 8) gives 4.
    double Scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

// Up to max numbers of a list separated by anything else; how many were read.
int ReadNumbers(std::string_view text, double* out, int max)
{
    int n = 0;
    const std::string buf(text);
    const char* p = buf.c_str();
    while (*p && n < max) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // Nothing numeric here: step over one character and try again, so commas and spaces both
        // separate. A viewBox of "0 0 100,50" gives four numbers.
        if (end == p) {
            ++p;
            continue;
        }
        out[n++] = v;
        p = end;
    }
    return n;
}

// Multiplies the functions from left to right, so the last one written acts first on a point. A
// function other than the three below, or one with too few numbers, counts as the identity; a
// missing bracket ends the reading and keeps what was gathered.
Matrix ParseTransform(const char* text)
{
    Matrix m;
    std::string_view s(text ? text : "");
    size_t at = 0;
    while (at < s.size()) {
        const size_t open = s.find('(', at), close = s.find(')', at);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            break;
        std::string_view name = s.substr(at, open - at);
        while (!name.empty() && (name.front() == ' ' || name.front() == ','))
            name.remove_prefix(1);
        double v[6] = {0, 0, 0, 0, 0, 0};
        const int n = ReadNumbers(s.substr(open + 1, close - open - 1), v, 6);
        Matrix t;
        if (name == "matrix" && n == 6)
            t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (name == "translate" && n >= 1)
            t.e = v[0], t.f = n > 1 ? v[1] : 0;
        else if (name == "scale" && n >= 1)
            t.a = v[0], t.d = n > 1 ? v[1] : v[0];
        m = m * t;
        at = close + 1;
    }
    return m;
}

// "name:value;" pairs of a style attribute (and the presentation attributes beside it).
std::map<std::string, std::string> ReadStyle(const pugi::xml_node& node)
{
    // The separate attributes go in first and the style attribute after them, so style wins where
    // both name a property, as in CSS.
    std::map<std::string, std::string> style;
    for (const char* name : {"fill", "stroke", "stroke-width", "fill-rule", "fill-opacity", "stroke-opacity"})
        if (pugi::xml_attribute a = node.attribute(name))
            style[name] = a.as_string();
    std::string_view s = node.attribute("style").as_string();
    while (!s.empty()) {
        const size_t semi = s.find(';');
        const std::string_view pair = s.substr(0, semi);
        const size_t colon = pair.find(':');
        if (colon != std::string_view::npos) {
            std::string key(pair.substr(0, colon)), value(pair.substr(colon + 1));
            auto trim = [](std::string& t) {
                while (!t.empty() && t.front() == ' ')
                    t.erase(t.begin());
                while (!t.empty() && t.back() == ' ')
                    t.pop_back();
            };
            trim(key), trim(value);
            style[key] = value;
        }
        if (semi == std::string_view::npos)
            break;
        s.remove_prefix(semi + 1);
    }
    return style;
}

// "rgb(r%,g%,b%)", "rgb(r,g,b)" or "#rrggbb" as a COLORREF (0x00bbggrr); false for none.
bool ReadColour(const std::string& text, uint32_t& colour)
{
    if (text.empty() || text == "none")
        return false;
    // Stays black unless a form below sets it, which is why the branch for the name black is
    // empty.
    int rgb[3] = {0, 0, 0};
    if (text[0] == '#' && text.size() >= 7) {
        // The hex digits come red first, while the result has red in the low byte: #FF8000 gives
        // 255, 128, 0 and so 0x000080FF.
        const unsigned long v = std::strtoul(text.c_str() + 1, nullptr, 16);
        rgb[0] = int((v >> 16) & 0xFF), rgb[1] = int((v >> 8) & 0xFF), rgb[2] = int(v & 0xFF);
    } else if (text.rfind("rgb(", 0) == 0) {
        const char* p = text.c_str() + 4;
        for (int i = 0; i < 3; ++i) {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            if (end == p)
                return false;
            if (*end == '%')
                v = v * 255.0 / 100.0, ++end;
            rgb[i] = std::clamp(int(std::lround(v)), 0, 255);
            p = end;
            while (*p == ',' || *p == ' ')
                ++p;
        }
    } else if (text == "black") {
    } else if (text == "white") {
        rgb[0] = rgb[1] = rgb[2] = 255;
    } else {
        // Other colour names and references to gradients count as no paint.
        return false;
    }
    colour = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
    return true;
}

using Polyline = std::vector<std::array<double, 2>>;
// The closed flag decides between a polygon and an open polyline when the path is stroked but not
// filled; a fill closes the figures anyway.
struct Subpath {
    Polyline points;
    bool closed = false;
};

// Reads absolute and relative M, L, C and Z into figures with the curves already flattened. x, y
// is the current point and startX, startY the start of the figure, where Z returns. The last
// command stays in force, so further groups of numbers repeat it. A number that cannot be read
// where one is needed ends the reading and keeps the figures so far.
std::vector<Subpath> ReadPathData(const char* d)
{
    std::vector<Subpath> out;
    double x = 0, y = 0, startX = 0, startY = 0;
    char command = 0;
    const char* p = d ? d : "";
    auto number = [&p](double& v) {
        while (*p == ' ' || *p == ',' || *p == '\n' || *p == '\t' || *p == '\r')
            ++p;
        char* end = nullptr;
        v = std::strtod(p, &end);
        if (end == p)
            return false;
        p = end;
        return true;
    };
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == '\n' || *p == '\t' || *p == '\r')
            ++p;
        if (!*p)
            break;
        if (std::strchr("MLCZmlcz", *p)) {
            command = *p++;
        } else if (!command || std::strchr("Zz", command)) {
            ++p;  // not understood: skipped
            continue;
        }
        if (command == 'Z' || command == 'z') {
            if (!out.empty()) {
                out.back().closed = true;
                x = startX, y = startY;
            }
            // After a close, numbers have no command to repeat, so characters up to the next
            // command letter are skipped.
            command = 0;
            continue;
        }
        // Lower-case letters come after upper-case ones in ASCII, so this one test covers m, l and
        // c.
        const bool relative = command >= 'a';
        if (command == 'M' || command == 'm') {
            double nx, ny;
            if (!number(nx) || !number(ny))
                break;
            x = relative ? x + nx : nx, y = relative ? y + ny : ny;
            startX = x, startY = y;
            out.push_back({{{x, y}}, false});
            // Further pairs after a move are lines: "M 0 0 10 0 10 10" is one figure of three
            // points.
            command = relative ? 'l' : 'L';
        } else if (command == 'L' || command == 'l') {
            double nx, ny;
            if (!number(nx) || !number(ny))
                break;
            x = relative ? x + nx : nx, y = relative ? y + ny : ny;
            if (out.empty())
                out.push_back({{{x, y}}, false});
            else
                out.back().points.push_back({x, y});
        } else {
            double v[6];
            bool ok = true;
            for (double& n : v)
                ok = ok && number(n);
            if (!ok)
                break;
            // All three points of a relative curve count from the point before the curve, so x and
            // y move only after the loop.
            if (relative)
                for (int i = 0; i < 6; i += 2)
                    v[i] += x, v[i + 1] += y;
            if (out.empty())
                out.push_back({{{x, y}}, false});
            // The start is already in the figure, so t runs from 1/8 to 1. From (0, 0) with
            // controls (0, 8) and (8, 8) to (8, 0), step 4 has t = 0.5 and gives (4, 6).
            for (int i = 1; i <= kCurveSteps; ++i) {
                const double t = double(i) / kCurveSteps, u = 1 - t;
                const double px = u * u * u * x + 3 * u * u * t * v[0] + 3 * u * t * t * v[2] + t * t * t * v[4];
                const double py = u * u * u * y + 3 * u * u * t * v[1] + 3 * u * t * t * v[3] + t * t * t * v[5];
                out.back().points.push_back({px, py});
            }
            x = v[4], y = v[5];
        }
    }
    return out;
}

// Each letter adds six bits, and a byte leaves as soon as eight are there. For TWFu, T is 19 and W
// is 22: their twelve bits, 1238, shifted right by the four left over give 77, the letter M. Other
// characters, such as line breaks and the closing =, are passed over, and bits that do not fill a
// byte are dropped.
std::vector<uint8_t> Base64Decode(std::string_view text)
{
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            continue;
        bits = bits << 6 | uint32_t(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    return out;
}

// A PNG flattened on white into a 24-bit bottom-up DIB (header and pixels); false when
// it does not decode.
bool PngToDib(const std::vector<uint8_t>& png, std::vector<uint8_t>& dib, int& iw, int& ih)
{
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t at = 0;
    } reader{&png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // A request past the end means the data is cut off; the error ends the decoding
            // instead of reading beyond the vector.
            if (r->at + length > r->bytes->size())
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns an error surface rather than null, so it is destroyed on this way out too.
        cairo_surface_destroy(s);
        return false;
    }
    iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, iw, ih);
    cairo_t* cr = cairo_create(flat);
    // White goes down first, so transparent parts of the PNG come out white; the 24-bit DIB has no
    // alpha.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo asks for a flush before its pixels are read directly.
    cairo_surface_flush(flat);
    // DIB rows are padded to four bytes: 5 pixels are 15 bytes, which become 16.
    const int stride = (iw * 3 + 3) & ~3;
    // The 40 bytes of a BITMAPINFOHEADER come first. Zeroing the whole buffer also sets the
    // compression field to 0, which means uncompressed, and clears the row padding.
    dib.assign(40 + size_t(stride) * ih, 0);
    auto put32 = [&dib](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(iw));
    // A positive height says that the rows run from bottom to top, which the reversed row order
    // below matches.
    put32(8, uint32_t(ih));
    dib[12] = 1;
    dib[14] = 24;
    put32(20, uint32_t(stride * ih));
    const unsigned char* px = cairo_image_surface_get_data(flat);
    const int srcStride = cairo_image_surface_get_stride(flat);
    for (int row = 0; row < ih; ++row) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(px + size_t(row) * srcStride);
        uint8_t* dst = dib.data() + 40 + size_t(ih - 1 - row) * stride;
        for (int col = 0; col < iw; ++col) {
            // An RGB24 pixel is a native 32-bit value with red at bit 16, and the DIB wants blue,
            // green, red.
            dst[col * 3] = uint8_t(src[col]);
            dst[col * 3 + 1] = uint8_t(src[col] >> 8);
            dst[col * 3 + 2] = uint8_t(src[col] >> 16);
        }
    }
    cairo_surface_destroy(flat);
    cairo_surface_destroy(s);
    return true;
}

// Pen and brush of a path's style: false when it draws nothing.
// The picture's bits and its corners under m; a rectangle without size takes the
// picture's own.
bool PlacedDib(const std::vector<uint8_t>& png, double x, double y, double w, double h, const Matrix& m,
               std::vector<uint8_t>& dib, int& iw, int& ih, double& x0, double& y0, double& x1, double& y1)
{
    if (!PngToDib(png, dib, iw, ih))
        return false;
    if (w <= 0 || h <= 0) {
        w = iw;
        h = ih;
    }
    // Only two opposite corners are mapped, so the result describes an upright rectangle; under a
    // mirroring matrix x1 can be less than x0.
    x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    m.Apply(x0, y0);
    m.Apply(x1, y1);
    return true;
}

struct PathPaint {
    uint32_t fill = 0, stroke = 0;
    bool filled = false, stroked = false, evenOdd = false;
    double width = 0;  // stroke width in the path's units
};
// Missing properties take SVG's initial values: black fill, no stroke, width 1, nonzero rule.
// Opacity is only compared with zero, so 0.3 paints solid and 0 paints nothing.
PathPaint ReadPaint(const std::map<std::string, std::string>& style)
{
    auto get = [&style](const char* key, const char* def) {
        auto it = style.find(key);
        return it == style.end() ? std::string(def) : it->second;
    };
    PathPaint p;
    p.filled = ReadColour(get("fill", "black"), p.fill) && std::atof(get("fill-opacity", "1").c_str()) > 0;
    p.stroked = ReadColour(get("stroke", "none"), p.stroke) && std::atof(get("stroke-opacity", "1").c_str()) > 0;
    p.width = std::atof(get("stroke-width", "1").c_str());
    p.evenOdd = get("fill-rule", "nonzero") == "evenodd";
    return p;
}

// Builds a WMF in memory. Records gather in m_body while the largest record size is tracked,
// because the file header needs both and is written only by Finish. Finish also appends the end
// record, so it is to be called once, after all drawing.
class Writer {
public:
    explicit Writer(double scale) : m_scale(scale) {}

    void Record(uint16_t function, const std::vector<uint16_t>& params)
    {
        // Sizes count 16-bit words, including three for the size and the function: the five
        // parameters of a pen make a record of 8 words.
        const uint32_t size = uint32_t(3 + params.size());
        Word(uint16_t(size & 0xFFFF));
        Word(uint16_t(size >> 16));
        Word(function);
        for (uint16_t w : params)
            Word(w);
        m_maxRecord = std::max(m_maxRecord, size);
    }
    void Raw(uint16_t function, const std::vector<uint8_t>& bytes)
    {
        const uint32_t size = uint32_t(3 + (bytes.size() + 1) / 2);
        Word(uint16_t(size & 0xFFFF));
        Word(uint16_t(size >> 16));
        Word(function);
        m_body.insert(m_body.end(), bytes.begin(), bytes.end());
        if (bytes.size() % 2)
            m_body.push_back(0);
        m_maxRecord = std::max(m_maxRecord, size);
    }
    // Rounds and limits to what a signed word holds, then keeps the bit pattern: -1 becomes
    // 0xFFFF.
    static uint16_t C(double v) { return uint16_t(int16_t(std::lround(std::clamp(v, -32000.0, 32000.0)))); }

    std::vector<uint16_t> Points(const Polyline& line, const Matrix& m) const
    {
        std::vector<uint16_t> out;
        for (auto [x, y] : line) {
            m.Apply(x, y);
            out.push_back(C(x * m_scale));
            out.push_back(C(y * m_scale));
        }
        return out;
    }

    // Pen and brush selected (objects 0 and 1), the shapes drawn, both deleted.
    void Draw(const std::vector<Subpath>& paths, const Matrix& m, const std::map<std::string, std::string>& style)
    {
        const PathPaint paint = ReadPaint(style);
        const uint32_t fill = paint.fill, stroke = paint.stroke;
        const bool filled = paint.filled, stroked = paint.stroked;
        if ((!filled && !stroked) || paths.empty())
            return;
        // The stroke width goes through the matrix's overall scale and then the file's: 2 under
        // scale(3) at 20 units comes to 120.
        const double width = std::max(0.0, paint.width * m.Scale() * m_scale);
        // Pen: PS_SOLID or PS_NULL, width as a point, colour.
        Record(kCreatePen, {uint16_t(stroked ? 0 : 5), C(stroked ? std::max(1.0, width) : 0), 0,
                            uint16_t(stroke & 0xFFFF), uint16_t(stroke >> 16)});
        // A new object takes the lowest free slot. A pen is made even when nothing is stroked, as
        // a null pen, so the pen is slot 0 and the brush slot 1 for each shape.
        Record(kSelectObject, {0});
        // Brush: BS_SOLID or BS_NULL.
        Record(kCreateBrush, {uint16_t(filled ? 0 : 1), uint16_t(fill & 0xFFFF), uint16_t(fill >> 16), 0});
        Record(kSelectObject, {1});
        if (filled) {
            // 1 is alternate and 2 is winding. Set before each fill, since the mode stays in force
            // for later records.
            Record(kSetPolyFillMode, {uint16_t(paint.evenOdd ? 1 : 2)});
            // All figures go into one record, because a hole only appears when the fill rule sees
            // the figures together. The counts are stored before the points, so the two are
            // gathered apart.
            std::vector<uint16_t> counts, points;
            for (const Subpath& s : paths) {
                if (s.points.size() < 2 || s.points.size() > 8000)
                    continue;
                counts.push_back(uint16_t(s.points.size()));
                const std::vector<uint16_t> p = Points(s.points, m);
                points.insert(points.end(), p.begin(), p.end());
            }
            if (!counts.empty() && points.size() < 60000) {
                std::vector<uint16_t> params{uint16_t(counts.size())};
                params.insert(params.end(), counts.begin(), counts.end());
                params.insert(params.end(), points.begin(), points.end());
                // The pen outlines the polygons too when the path is also stroked.
                Record(kPolyPolygon, params);
            }
        } else {
            for (const Subpath& s : paths) {
                if (s.points.size() < 2 || s.points.size() > 8000)
                    continue;
                std::vector<uint16_t> params{uint16_t(s.points.size())};
                const std::vector<uint16_t> p = Points(s.points, m);
                params.insert(params.end(), p.begin(), p.end());
                Record(s.closed ? kPolygon : kPolyline, params);
            }
        }
        Record(kDeleteObject, {0});
        Record(kDeleteObject, {1});
    }

    // A PNG picture of the SVG drawn into the rectangle (x, y, w, h) under m.
    void Image(const std::vector<uint8_t>& png, double x, double y, double w, double h, const Matrix& m)
    {
        std::vector<uint8_t> dib;
        int iw = 0, ih = 0;
        double x0, y0, x1, y1;
        if (!PlacedDib(png, x, y, w, h, m, dib, iw, ih, x0, y0, x1, y1))
            return;
        std::vector<uint8_t> bytes;
        auto word = [&bytes](uint16_t v) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        };
        word(0x0020), word(0x00CC);  // SRCCOPY
        word(0);                     // DIB_RGB_COLORS
        // WMF parameters run in the reverse order of the GDI call, so height comes before width
        // and y before x.
        word(uint16_t(ih)), word(uint16_t(iw)), word(0), word(0);
        word(C((y1 - y0) * m_scale)), word(C((x1 - x0) * m_scale));
        word(C(y0 * m_scale)), word(C(x0 * m_scale));
        bytes.insert(bytes.end(), dib.begin(), dib.end());
        Raw(kStretchDib, bytes);
    }

    std::vector<uint8_t> Finish()
    {
        Record(kEof, {});
        std::vector<uint8_t> out;
        auto word = [&out](uint16_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        // The file size in words: 9 for this header plus the body, which the end record above
        // already belongs to.
        const uint32_t words = uint32_t(9 + m_body.size() / 2);
        word(1), word(9), word(0x0300);
        word(uint16_t(words & 0xFFFF)), word(uint16_t(words >> 16));
        word(2);  // objects: a pen and a brush at a time
        word(uint16_t(m_maxRecord & 0xFFFF)), word(uint16_t(m_maxRecord >> 16));
        word(0);
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    void Word(uint16_t v)
    {
        m_body.push_back(uint8_t(v));
        m_body.push_back(uint8_t(v >> 8));
    }
    double m_scale;
    std::vector<uint8_t> m_body;
    uint32_t m_maxRecord = 3;
};

// The same drawing as enhanced-metafile records (MS-EMF), in 32-bit logical units.
class EmfWriter {
public:
    static constexpr uint32_t kPolygon = 3, kPolyline = 4, kPolyPolygon = 8, kSetBkMode = 18, kSetPolyFillMode = 19,
                              kSelectObject = 37, kCreatePen = 38, kCreateBrush = 39, kDeleteObject = 40,
                              kStretchDibits = 81;
    static constexpr uint32_t kStock = 0x80000000u, kNullBrush = 5, kNullPen = 8;

    explicit EmfWriter(double scale) : m_scale(scale) {}

    void Record(uint32_t type, const std::vector<uint32_t>& params)
    {
        Put(type);
        Put(uint32_t(8 + 4 * params.size()));
        for (uint32_t v : params)
            Put(v);
        ++m_count;
    }
    // The limit leaves room to add two such values in 32 bits, as the bounds of an image do.
    static int32_t C(double v) { return int32_t(std::lround(std::clamp(v, -1.0e8, 1.0e8))); }

    // Pen 1 and brush 2 made and selected, the shapes drawn, both put back and deleted.
    void Draw(const std::vector<Subpath>& paths, const Matrix& m, const std::map<std::string, std::string>& style)
    {
        const PathPaint paint = ReadPaint(style);
        if ((!paint.filled && !paint.stroked) || paths.empty())
            return;
        const double width = std::max(0.0, paint.width * m.Scale() * m_scale);
        // LOGPEN: PS_SOLID or PS_NULL, width (x, y), colour.
        Record(kCreatePen, {1, paint.stroked ? 0u : 5u, uint32_t(C(paint.stroked ? std::max(1.0, width) : 0)), 0,
                            paint.stroke});
        // Handles start at 1 because entry 0 of an EMF handle table stands for the metafile
        // itself.
        Record(kSelectObject, {1});
        // LOGBRUSH: BS_SOLID or BS_NULL, colour, hatch.
        Record(kCreateBrush, {2, paint.filled ? 0u : 1u, paint.fill, 0});
        Record(kSelectObject, {2});
        if (paint.filled) {
            Record(kSetPolyFillMode, {paint.evenOdd ? 1u : 2u});
            std::vector<uint32_t> counts, points;
            for (const Subpath& sp : paths) {
                if (sp.points.size() < 2)
                    continue;
                counts.push_back(uint32_t(sp.points.size()));
                AppendPoints(sp.points, m, points);
            }
            if (!counts.empty()) {
                std::vector<uint32_t> params = Bounds(points);
                params.push_back(uint32_t(counts.size()));
                params.push_back(uint32_t(points.size() / 2));
                params.insert(params.end(), counts.begin(), counts.end());
                params.insert(params.end(), points.begin(), points.end());
                Record(kPolyPolygon, params);
            }
        } else {
            for (const Subpath& sp : paths) {
                if (sp.points.size() < 2)
                    continue;
                std::vector<uint32_t> points;
                AppendPoints(sp.points, m, points);
                std::vector<uint32_t> params = Bounds(points);
                params.push_back(uint32_t(sp.points.size()));
                params.insert(params.end(), points.begin(), points.end());
                Record(sp.closed ? kPolygon : kPolyline, params);
            }
        }
        // Stock objects take the place of the two before they are deleted, since GDI does not free
        // a pen or brush that is still selected. Handles 1 and 2 can then be used again by the
        // next shape.
        Record(kSelectObject, {kStock | kNullPen});
        Record(kSelectObject, {kStock | kNullBrush});
        Record(kDeleteObject, {1});
        Record(kDeleteObject, {2});
    }

    // A PNG picture of the SVG drawn into the rectangle (x, y, w, h) under m.
    void Image(const std::vector<uint8_t>& png, double x, double y, double w, double h, const Matrix& m)
    {
        std::vector<uint8_t> dib;
        int iw = 0, ih = 0;
        double x0, y0, x1, y1;
        if (!PlacedDib(png, x, y, w, h, m, dib, iw, ih, x0, y0, x1, y1))
            return;
        const int32_t dx = C(std::min(x0, x1) * m_scale), dy = C(std::min(y0, y1) * m_scale);
        const int32_t dw = C(std::fabs(x1 - x0) * m_scale), dh = C(std::fabs(y1 - y0) * m_scale);
        const uint32_t bmi = 40, bits = uint32_t(dib.size() - 40);
        Put(kStretchDibits);
        // 80 bytes of fixed fields, then the header and the pixels. The rows are padded to four
        // bytes, so the size is a multiple of four, as EMF requires.
        Put(80 + bmi + bits);
        // Bounds include their last pixel: from 5 with width 10 they end at 14. A width that
        // rounds to 0 counts as 1 here, so the right edge is never left of the left one.
        Put(uint32_t(dx)), Put(uint32_t(dy)), Put(uint32_t(dx + std::max(dw, 1) - 1)), Put(uint32_t(dy + std::max(dh, 1) - 1));
        Put(uint32_t(dx)), Put(uint32_t(dy));         // destination
        Put(0), Put(0);                               // source
        Put(uint32_t(iw)), Put(uint32_t(ih));         // source size
        Put(80), Put(bmi), Put(80 + bmi), Put(bits);  // where the header and the pixels are
        Put(0);                                       // DIB_RGB_COLORS
        Put(0x00CC0020);                              // SRCCOPY
        Put(uint32_t(dw)), Put(uint32_t(dh));         // destination size
        m_body.insert(m_body.end(), dib.begin(), dib.end());
        ++m_count;
    }

    std::vector<uint8_t>& Body() { return m_body; }
    uint32_t Count() const { return m_count; }

private:
    void Put(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_body.push_back(uint8_t(v >> (8 * i)));
    }
    void AppendPoints(const Polyline& line, const Matrix& m, std::vector<uint32_t>& out) const
    {
        for (auto [x, y] : line) {
            m.Apply(x, y);
            out.push_back(uint32_t(C(x * m_scale)));
            out.push_back(uint32_t(C(y * m_scale)));
        }
    }
    // The inclusive rectangle of (x, y) pairs.
    static std::vector<uint32_t> Bounds(const std::vector<uint32_t>& points)
    {
        // Starts inside out so that the first point sets all four sides; with no points it stays
        // that way and is turned into zeros.
        int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            const int32_t x = int32_t(points[i]), y = int32_t(points[i + 1]);
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
        if (l > r)
            l = t = r = b = 0;
        return {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)};
    }
    double m_scale;
    std::vector<uint8_t> m_body;
    uint32_t m_count = 0;
};

// Walks the SVG tree and calls Draw and Image of whichever writer it was given. Each element works
// on its own copy of the style and its own matrix, so what it sets reaches its children but not
// its siblings.
template <class Out>
struct Converter {
    Out& out;
    std::map<std::string, pugi::xml_node> ids;
    // Elements visited; uses that refer back to each other stop here.
    size_t budget = 1000000;

    void Walk(const pugi::xml_node& node, const Matrix& parent, const std::map<std::string, std::string>& inherited,
              int depth)
    {
        // The depth stops a use that reaches itself, but two uses at each of 32 levels could still
        // mean billions of visits; the budget, shared by the whole picture, bounds that.
        if (depth > kMaxDepth || budget == 0)
            return;
        --budget;
        const std::string_view name = node.name();
        // These hold definitions and draw nothing where they stand; a use reaches elements inside
        // them through their ids.
        if (name == "defs" || name == "clipPath" || name == "mask" || name == "pattern" || name == "symbol" ||
            name == "linearGradient" || name == "radialGradient")
            return;
        Matrix m = parent * ParseTransform(node.attribute("transform").as_string());
        std::map<std::string, std::string> style = inherited;
        for (auto& [k, v] : ReadStyle(node))
            style[k] = v;
        if (name == "path") {
            out.Draw(ReadPathData(node.attribute("d").as_string()), m, style);
        } else if (name == "rect") {
            const double x = node.attribute("x").as_double(), y = node.attribute("y").as_double();
            const double w = node.attribute("width").as_double(), h = node.attribute("height").as_double();
            out.Draw({{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true}}, m, style);
        } else if (name == "image") {
            std::string_view href = node.attribute("xlink:href").as_string();
            if (href.empty())
                href = node.attribute("href").as_string();
            const size_t comma = href.find(',');
            if (href.rfind("data:image/png;base64,", 0) == 0 && comma != std::string_view::npos)
                out.Image(Base64Decode(href.substr(comma + 1)), node.attribute("x").as_double(),
                          node.attribute("y").as_double(), node.attribute("width").as_double(),
                          node.attribute("height").as_double(), m);
        } else if (name == "use") {
            std::string_view href = node.attribute("xlink:href").as_string();
            if (href.empty())
                href = node.attribute("href").as_string();
            if (href.size() > 1 && href[0] == '#') {
                auto it = ids.find(std::string(href.substr(1)));
                if (it != ids.end()) {
                    Matrix at = m;
                    // The x and y of the use act as a translate inside its own transform.
                    at = at * Matrix{1, 0, 0, 1, node.attribute("x").as_double(), node.attribute("y").as_double()};
                    // A referenced symbol or group draws its children here.
                    const std::string_view kind = it->second.name();
                    // Walk returns at once on a symbol, so its children have to be entered from
                    // here.
                    if (kind == "symbol" || kind == "g") {
                        for (pugi::xml_node child : it->second.children())
                            Walk(child, at, style, depth + 1);
                    } else {
                        Walk(it->second, at, style, depth + 1);
                    }
                }
            }
        } else {
            for (pugi::xml_node child : node.children())
                Walk(child, m, style, depth + 1);
        }
    }
};

} // namespace

namespace {
// The picture's root and its width and height in user units; false when it has none.
bool ReadPicture(std::string_view svg, pugi::xml_document& doc, pugi::xml_node& root, double& width, double& height)
{
    if (!doc.load_buffer(svg.data(), svg.size()))
        return false;
    root = doc.child("svg");
    if (!root)
        return false;
    double v[4] = {0, 0, 0, 0};
    if (ReadNumbers(root.attribute("viewBox").as_string(), v, 4) == 4)
        width = v[2], height = v[3];
    else
        width = root.attribute("width").as_double(), height = root.attribute("height").as_double();
    // Both callers divide by these, so zero, negative and infinite sizes are turned away, and NaN
    // fails the first comparison.
    return width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height);
}

template <class Out>
void WalkPicture(Out& out, const pugi::xml_document& doc, const pugi::xml_node& root)
{
    Converter<Out> c{out, {}};
    // Collected before the walk, so a use can name an element further down or inside defs. Where
    // an id occurs twice, the later element wins.
    for (pugi::xpath_node n : doc.select_nodes("//*[@id]"))
        c.ids[n.node().attribute("id").as_string()] = n.node();
    for (pugi::xml_node child : root.children())
        c.Walk(child, Matrix{}, {}, 0);
}
} // namespace

// Writes a complete WMF file into out, or returns false with out empty when the SVG cannot be read
// or has no usable size. The mapping comes first, then the white page, then the picture, since
// later records paint over earlier ones.
bool SvgToWmf(std::string_view svg, std::vector<uint8_t>& out)
{
    out.clear();
    pugi::xml_document doc;
    pugi::xml_node root;
    double width = 0, height = 0;
    if (!ReadPicture(svg, doc, root, width, height))
        return false;
    // Points of the picture at up to 20 units each, within 16-bit coordinates.
    const double scale = std::min(20.0, kMaxCoordinate / std::max(width, height));
    // A picture of 612 x 792 gets the full 20 and a window of 12240 x 15840; one of 2000 x 1000
    // gets 15, so that its long side comes to 30000.
    Writer w(scale);
    w.Record(kSetMapMode, {8});  // MM_ANISOTROPIC
    w.Record(kSetWindowOrg, {0, 0});
    w.Record(kSetWindowExt, {Writer::C(height * scale), Writer::C(width * scale)});
    w.Record(kSetBkMode, {1});  // TRANSPARENT
    // A white page under the picture.
    w.Draw({{{{0, 0}, {width, 0}, {width, height}, {0, height}}, true}}, Matrix{},
           {{"fill", "rgb(100%,100%,100%)"}, {"stroke", "none"}});
    WalkPicture(w, doc, root);
    out = w.Finish();
    return true;
}

// Gives bare EMF records and their number, without an EMF header or end record, scaled to fit
// width x height. On failure records is empty and count is 0.
bool SvgToEmfRecords(std::string_view svg, int width, int height, std::vector<uint8_t>& records, uint32_t& count)
{
    records.clear();
    count = 0;
    pugi::xml_document doc;
    pugi::xml_node root;
    double w = 0, h = 0;
    if (width <= 0 || height <= 0 || !ReadPicture(svg, doc, root, w, h))
        return false;
    // The smaller factor keeps the proportions: a 200 x 100 picture asked for at 100 x 100 gets
    // 0.5 and takes up 100 x 50 from the top left.
    EmfWriter e(std::min(width / w, height / h));
    e.Record(EmfWriter::kSetBkMode, {1});  // TRANSPARENT
    WalkPicture(e, doc, root);
    records = std::move(e.Body());
    count = e.Count();
    return true;
}
