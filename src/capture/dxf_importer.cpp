// The DXF importer: pairs, header, layers, blocks and the frame of an import.
#include "capture/dxf_importer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/fs_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/drawing_context.h"
#include "shapes/figure.h"
#include "shapes/text_style.h"

namespace {

// Out-of-range values are settled before the cast, because converting a double that does not fit
// into int32_t is undefined behaviour. NaN has to be tested first, since both range comparisons
// are false for it.
int32_t DxfSaturate(double r)
{
    if (std::isnan(r))
        return 0;
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int DxfSettingInt(const wchar_t* key, int def)
{
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store ? store->GetProfileIntW(L"Import", key, def) : def;
}

// Builds a symbol around a single placeholder line for the sake of its style: default face, text
// height -140, line weight 0. ImportBytes copies those attributes onto each finished drawing, and
// a second instance serves as point marker until ReadHeader builds another.
std::unique_ptr<kRSymb> DxfStyleSymbol()
{
    std::vector<std::unique_ptr<kShape>> parts;
    parts.push_back(std::make_unique<kLnWrap>(new olLn(SPoint(0, 0), SPoint(100, 100))));
    auto symbol = std::make_unique<kRSymb>(parts);
    LOGFONTW lf{};
    lf.lfHeight = -140;
    lf.lfCharSet = DEFAULT_CHARSET;
    DxfDefaultFace(lf);
    symbol->GetStyle().EnsureTextStyle(lf, 0, 1, viColor(0, 0), viColor(-1, 0), 0);
    symbol->GetStyle().SetLineWeight(0);
    return symbol;
}

// Groups of one record by code; a later pair of the same code replaces an earlier one.
std::map<int32_t, const CDxfPair*> DxfGroupMap(const std::vector<CDxfPair>& pairs, size_t from, bool stopAtNine)
{
    // The map points into the given vector, so it must not outlive the pairs or any change to
    // them.
    std::map<int32_t, const CDxfPair*> out;
    for (size_t i = from; i < pairs.size(); ++i) {
        const int32_t c = pairs[i].code;
        if (c == 0 || (stopAtNine && c == 9))
            break;
        out[c] = &pairs[i];
    }
    return out;
}

// The header variable's groups: searched from the start, stopping at the first pair
// whose value is "ENDSEC".
bool DxfHeaderVariable(const std::vector<CDxfPair>& pairs, std::string_view name,
                       std::map<int32_t, const CDxfPair*>& groups)
{
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].value == "ENDSEC")
            return false;
        if (pairs[i].Is(9, name)) {
            // Collecting starts after the name pair and ends at the next code 9 or 0, so "$EXTMIN"
            // yields its own 10 and 20 groups and nothing of the variable that follows.
            groups = DxfGroupMap(pairs, i + 1, true);
            return true;
        }
    }
    return false;
}

} // namespace

// The text of the application's default face, whole (at most 31 characters).
void DxfDefaultFace(LOGFONTW& lf)
{
    std::wstring face = SDC::Environment().defaultFace ? SDC::Environment().defaultFace() : std::wstring();
    face = face.substr(0, 31);
    // Zeroing the whole array first leaves a terminator after the name, even when the face fills
    // all 31 characters.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), char16_t(0));
    std::copy(face.begin(), face.end(), lf.lfFaceName);
}

// ---- values -------------------------------------------------------------------------

int32_t DxfUnits::Convert(double v) const
{
    // Rounds to the nearest unit with exact halves going toward zero: 2.5 gives 2, 2.6 gives 3 and
    // -2.6 gives -3. With ratio 10 and unitsPerUnit 100, a value of 1.5 becomes 1500.
    const double r = v * ratio * double(unitsPerUnit);
    if (std::isnan(r))
        return 0;
    const double t = std::trunc(r);
    double out = t;
    if (std::fabs(r - t) > 0.5)
        out += r < 0 ? -1.0 : 1.0;
    return DxfSaturate(out);
}

double CDxfPair::Number() const
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    // std::from_chars does not accept a leading plus, so it is stepped over here.
    if (i < value.size() && value[i] == '+')
        ++i;
    const bool negative = i < value.size() && value[i] == '-';
    const size_t digits = negative ? i + 1 : i;
    // Requiring a digit or a point keeps out words that from_chars would parse, such as "inf" and
    // "nan"; they read as 0, as does an empty value.
    if (digits >= value.size() || !((value[digits] >= '0' && value[digits] <= '9') || value[digits] == '.'))
        return 0.0;
    double v = 0.0;
    const auto res = std::from_chars(value.data() + i, value.data() + value.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: the largest finite value of that sign.
        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    if (res.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return v;
}

// Parses in 64 bits and then clamps, so "3000000000" becomes INT32_MAX instead of wrapping.
// Parsing stops at the first character that is no digit: "12.7" gives 12, and text without a
// number gives 0.
int32_t CDxfPair::Integer() const
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i < value.size() && value[i] == '+')
        ++i;
    int64_t v = 0;
    const auto res = std::from_chars(value.data() + i, value.data() + value.size(), v);
    if (res.ec == std::errc::result_out_of_range)
        return value.find('-') != std::string_view::npos ? INT32_MIN : INT32_MAX;
    if (res.ec != std::errc())
        return 0;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t CDxfPair::ToWorldScaled(const DxfUnits& units, double divisor) const
{
    double v = Number();
    // Divisors of 1 or less are ignored, which also rules out division by zero. Dividing before
    // Convert means the result is rounded only once.
    if (divisor > 1)
        v /= divisor;
    return units.Convert(v);
}

// ---- importer ---------------------------------------------------------------------------

CDxfImporter::CDxfImporter() : m_styleSymbol(DxfStyleSymbol()), m_pointMarker(DxfStyleSymbol()) {}

CDxfImporter::~CDxfImporter() = default;

// Depends on m_utf8, which ImportBytes sets from the header before any layer or block name is
// decoded.
std::wstring CDxfImporter::Text(const CDxfPair& pair) const
{
    return m_utf8 ? GlobalUtil::FromUtf8(pair.value) : GlobalUtil::FromWindows1252(pair.value);
}

void CDxfImporter::Clear()
{
    // The pairs hold views into m_bytes, so they are dropped before the bytes. The style symbol
    // and point marker are kept for the next import.
    m_pairs.clear();
    m_pairs.shrink_to_fit();
    m_layers.clear();
    m_blocks.clear();
    m_blockCost.clear();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
}

// Cuts m_bytes into code and value lines without copying: each value is a view, so m_bytes must
// stay unchanged until Clear.
void CDxfImporter::SplitPairs()
{
    m_pairs.clear();
    const char* p = m_bytes.data();
    const char* end = p + m_bytes.size();
    auto nextLine = [&](std::string_view& line) {
        if (p >= end)
            return false;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        const char* lineEnd = stop;
        // Accepts both CRLF and LF endings; a last line without a newline is still returned.
        if (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        line = std::string_view(p, size_t(lineEnd - p));
        p = nl ? nl + 1 : end;
        return true;
    };
    std::string_view codeLine, valueLine;
    while (nextLine(codeLine)) {
        // A code line at the end of the data with no value line after it is dropped.
        if (!nextLine(valueLine))
            break;
        CDxfPair pair;
        pair.value = valueLine;
        pair.scale = m_scale;
        // A temporary pair lets Integer parse the code line, so padded codes such as "  0" are
        // read correctly.
        pair.code = CDxfPair{0, codeLine, nullptr}.Integer();
        // Code 999 marks a DXF comment. Its value line has already been consumed, so skipping the
        // pair keeps codes and values in step.
        if (pair.code != 999)
            m_pairs.push_back(pair);
    }
}

namespace {

// The whole file, read while no other process holds it: a regular file only (a pipe
// would wait for a writer), an exclusive lock held while it is read, and memory that
// grows with the bytes actually read, never ahead of them.
bool ReadDxfFile(const std::wstring& path, std::string& bytes)
{
    // O_NONBLOCK lets the open of a pipe return at once, so that the regular-file test below can
    // reject it.
    const int fd = ::open(FileUtil::ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // The tests run in order and stop at the first failure. LOCK_NB makes a file locked elsewhere
    // fail immediately instead of waiting, and closing the descriptor releases the lock.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    char chunk[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means end of file and success. An error returns false and may leave part of
        // the file in bytes, which the caller then ignores.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    return ok;
}

} // namespace

kRSymb* CDxfImporter::Import(const std::wstring& path, const DgmScale* scale, std::wstring& errorText)
{
    errorText.clear();
    std::string bytes;
    if (!ReadDxfFile(path, bytes)) {
        errorText = GlobalUtil::FormatPlaceholders(LoadResString(6350), {path});
        return nullptr;
    }
    return ImportBytes(std::move(bytes), scale, errorText);
}

// Runs the import in a fixed order: units, pairs, text encoding, header, layers, blocks, entities.
// Returns a symbol the caller owns, or null with errorText set.
kRSymb* CDxfImporter::ImportBytes(std::string bytes, const DgmScale* scale, std::wstring& errorText)
{
    errorText.clear();
    m_scale = scale ? scale : &m_fallbackScale;
    m_bytes = std::move(bytes);
    m_inserted = 0;
    m_overBudget = false;
    int unit = DxfSettingInt(L"DxfWorldUnits", 2);
    // A missing setting gives 2, whereas a stored value outside 1 to 6 gives 3.
    if (unit < 1 || unit > 6)
        unit = 3;
    m_units.unitsPerUnit = m_scale->unitsPerUnit;
    // The ratio turns file units into the scale's world unit: if the file's unit is ten times as
    // large, it is 10.
    m_units.ratio = unit == m_scale->worldUnit
                        ? 1.0
                        : DgmScale::WorldUnitSize(unit) / DgmScale::WorldUnitSize(m_scale->worldUnit);
    m_textOn = DxfSettingInt(L"DxfText", 1) == 1;
    SplitPairs();
    const bool valid = !m_pairs.empty() && m_pairs.front().Is(0, "SECTION");
    std::unique_ptr<kRSymb> result;
    if (valid) {
        std::map<int32_t, const CDxfPair*> version;
        // The version strings compare in text order, so "AC1015" falls below and "AC1032" above.
        // Files from AC1021 on hold UTF-8; older ones, and those without $ACADVER, are read as
        // Windows-1252.
        m_utf8 = DxfHeaderVariable(m_pairs, "$ACADVER", version) && version.count(1) &&
                 version[1]->value >= std::string_view("AC1021");
        ReadHeader(m_scale);
        // Layers must be read before blocks, because ReadBlocks looks up each block's layer in
        // m_layers.
        ReadLayers();
        ReadBlocks();
        // The pair count stands for "no ENTITIES section found".
        size_t entities = m_pairs.size();
        for (size_t i = 0; i < m_pairs.size(); ++i)
            if (m_pairs[i].Is(2, "ENTITIES")) {
                entities = i;
                break;
            }
        if (entities < m_pairs.size() && !m_overBudget) {
            std::vector<std::unique_ptr<kShape>> shapes;
            ReadEntities(entities + 1, "ENDSEC", shapes, true);
            if (!shapes.empty() && !m_overBudget) {
                result = std::make_unique<kRSymb>(shapes);
                result->CopyAttributesFrom(*m_styleSymbol);
            }
        }
    }
    Clear();
    if (result) {
        result->MoveCenterTo(SPoint(0, 0));
        result->GetStyle().ClearFill();
    } else {
        // This text survives only for a well-formed drawing that yielded no shapes; the next test
        // replaces it for invalid or over-budget input.
        errorText = LoadResString(6351);
    }
    if (!valid || m_overBudget) {
        // A drawing whose blocks would make more shapes than the budget reads as a
        // format error too: nothing partial is added.
        errorText = LoadResString(33132);
        result.reset();
    }
    return result.release();
}

// ---- header, layers, blocks -------------------------------------------------------------

void CDxfImporter::ReadHeader(const DgmScale* scale)
{
    int mode = 0;
    double size = 1.0;
    std::map<int32_t, const CDxfPair*> g;
    if (DxfHeaderVariable(m_pairs, "$PDMODE", g) && g.count(70))
        mode = g[70]->Integer();
    if (DxfHeaderVariable(m_pairs, "$PDSIZE", g) && g.count(40))
        size = g[40]->Number();
    // A marker size of zero or less is replaced by 5% of the drawing's height: extents from y 0 to
    // y 200 give 10. Missing, flat or infinite extents fall back to 1.
    if (mode > 1 && !(size > 0)) {
        std::map<int32_t, const CDxfPair*> lo, hi;
        if (DxfHeaderVariable(m_pairs, "$EXTMIN", lo) && DxfHeaderVariable(m_pairs, "$EXTMAX", hi)) {
            // A missing y reads as 0.
            const double low = lo.count(20) ? lo[20]->Number() : 0.0, high = hi.count(20) ? hi[20]->Number() : 0.0;
            size = 0.05 * std::fabs(high - low);
        }
        if (!(size > 0) || !std::isfinite(size))
            size = 1.0;
    }
    // The marker is converted with its own units, which take the scale's unitsPerUnit but not the
    // ratio computed for coordinates. h is half the size, as strokes run from -h to h.
    DxfUnits plain;
    plain.unitsPerUnit = scale ? scale->unitsPerUnit : int16_t(100);
    const int32_t h = plain.Convert(size) / 2;
    if (mode == 0 || mode == 1) {
        m_pointMode = 0;
        return;
    }
    m_pointMode = 1;
    std::vector<std::unique_ptr<kShape>> strokes;
    // Mode 3 draws a diagonal cross; every other mode that reaches this point gets an upright one.
    if (mode == 3) {
        strokes.push_back(std::make_unique<kLnWrap>(new olLn(SPoint(-h, -h), SPoint(h, h))));
        strokes.push_back(std::make_unique<kLnWrap>(new olLn(SPoint(-h, h), SPoint(h, -h))));
    } else {
        strokes.push_back(std::make_unique<kLnWrap>(new olLn(SPoint(0, h), SPoint(0, -h))));
        strokes.push_back(std::make_unique<kLnWrap>(new olLn(SPoint(h, 0), SPoint(-h, 0))));
    }
    for (auto& s : strokes)
        s->GetStyle().SetLineWeight(0);
    m_pointMarker = std::make_unique<kRSymb>(strokes);
    m_pointMarker->GetStyle().SetLineWeight(0);
}

void CDxfImporter::ReadLayers()
{
    // Carried from layer to layer: a layer without group 62 takes the colour index of the one
    // before it, or 0 if none has been given yet.
    int32_t lastIndex = 0;
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        if (!m_pairs[i].Is(0, "LAYER"))
            continue;
        const auto g = DxfGroupMap(m_pairs, i + 1, false);
        const auto name = g.find(2);
        const auto color = g.find(62);
        const auto type = g.find(6);
        if (color != g.end())
            lastIndex = color->second->Integer();
        CDxfLayer layer;
        layer.color = DxfColorOfIndex(lastIndex);
        if (type != g.end())
            layer.lineType = Text(*type->second);
        // A layer without a name is stored under the empty string, and a repeated name keeps the
        // last definition.
        m_layers[name != g.end() ? Text(*name->second) : std::wstring()] = layer;
    }
}

void CDxfImporter::ReadBlocks()
{
    for (size_t i = 0; i < m_pairs.size() && !m_overBudget; ++i) {
        if (!m_pairs[i].Is(0, "BLOCK"))
            continue;
        const auto g = DxfGroupMap(m_pairs, i + 1, false);
        // The block name stays as raw bytes and is the key in m_blocks, while the layer name is
        // decoded to match the keys of m_layers.
        std::string name;
        if (auto it = g.find(2); it != g.end())
            name = std::string(it->second->value);
        std::wstring layerName;
        if (auto it = g.find(8); it != g.end())
            layerName = Text(*it->second);
        const int32_t bx = g.count(10) ? g.at(10)->ToWorld(m_units) : 0;
        const int32_t by = g.count(20) ? g.at(20)->ToWorld(m_units) : 0;
        std::vector<std::unique_ptr<kShape>> shapes;
        // Reset for each block, because the cost is read back right after ReadEntities.
        m_currentCost = 0;
        const size_t end = ReadEntities(i + 1, "ENDBLK", shapes, false);
        // A symbol keeps its parts and a drawn copy of them: a block of several shapes
        // weighs twice its parts.
        const int64_t parts = std::max<int64_t>(m_currentCost, int64_t(shapes.size()));
        // One shape costs just its parts, as it is stored without a symbol around it. Three shapes
        // with a counted cost of 10 give 2 * 10 + 1 = 21.
        const int64_t cost = shapes.size() == 1 ? parts : 2 * parts + 1;
        if (!shapes.empty() && !name.empty()) {
            if (m_layers.count(layerName))
                for (auto& s : shapes)
                    if (s->FlagWord & 8)
                        s->GetStyle().RemoveElement(RUNTIME_CLASS(ksLn));
            std::unique_ptr<kShape> block;
            if (shapes.size() == 1)
                block = std::move(shapes.front());
            else
                block = std::make_unique<kRSymb>(shapes);
            // The base point travels with the block as properties 502 and 503, in world units; a
            // missing coordinate counts as 0.
            block->SetPropertyInt(502, bx);
            block->SetPropertyInt(503, by);
            if (auto it = g.find(62); it != g.end())
                block->GetStyle().SetLineColorRGB(DxfColorOfIndex(it->second->Integer()), 0);
            // A later block of the same name replaces the earlier one, and its cost is replaced
            // with it so the two maps agree.
            m_blocks[name] = std::move(block);
            m_blockCost[name] = cost;
        }
        // Resumes the scan where ReadEntities stopped; taking the larger index means the loop can
        // never step back and repeat a block.
        i = std::max(i, end);
    }
}
