/*
 * Implements a shape built from other shapes, which it owns in Components and places through one
 * SymbolMatrix. What is shown is derived: Rebuild deals the symbol's text out to the components,
 * makes transformed copies of them in DisplayShapes and measures the turned rectangle Frame around
 * the copies. Geometry changes alter the matrix and rebuild, except a plain offset, which shifts
 * the derived state in place. Text boxes, handles, hit tests and bounds read Frame and
 * DisplayShapes, while Draw refreshes the CachedExtent that hit tests and the quick extent rely
 * on. A symbol loaded or deep-copied inside another leaves the rebuild to the outermost one.
 */
#include "lines/r_symb.h"

#include <cwctype>
#include <numbers>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "figures/cf_wrap.h"
#include "shapes/figure.h"
#include "lines/ln_symb.h"
#include "lines/matrix_checks.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/color_access.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kRSymb, kShape, 1)

using namespace GlobalUtil;

namespace {

constexpr double kQuarter = 1.5707963267948966;
constexpr double kThreeQuarters = 4.71238898038469;

// The symbol whose components are being loaded (nested symbols then skip their own
// rebuild); separate from the archive's document pointer.
thread_local int g_loadingInsideSymbol = 0;

// Halfway from a to b in 64 bits (coordinates may span the whole 32-bit range).
int32_t Half(int32_t a, int32_t b)
{
    // The division truncates, so an odd distance rounds toward a: Half(0, 5) is 2 but Half(5, 0)
    // is 3.
    return int32_t(int64_t(a) + (int64_t(b) - a) / 2);
}

// Signed distance, pinned to the 32-bit range: from -2000000000 to 2000000000 gives 2147483647
// instead of wrapping to a negative size.
int32_t Span(int32_t from, int32_t to)
{
    return int32_t(std::clamp<int64_t>(int64_t(to) - from, INT32_MIN, INT32_MAX));
}

SPoint Mid(const SPoint& a, const SPoint& b)
{
    return SPoint(Half(a.x, b.x), Half(a.y, b.y));
}

SPoint RSymbCentreOf(const WorldRect& r)
{
    return SPoint(Half(r.left, r.right), Half(r.bottom, r.top));
}

WorldRect UnionOfBounds(const kShapeColl& c)
{
    // With no shapes the zeroed rectangle comes back, which ComputeFrameOf takes as nothing to
    // measure.
    WorldRect u{};
    for (const kShape* s : c.Shapes())
        RectUnion(u, s->GetBounds());
    return u;
}

// The text box number of a component, where 0 stands for none. Text that does not start with a
// number also reads as 0, and "3a" reads as 3.
int TextBoxOf(const kShape& s)
{
    const std::wstring v = s.GetProperty(SymbProp::TBox);
    if (v.empty())
        return 0;
    wchar_t* end = nullptr;
    const long n = std::wcstol(v.c_str(), &end, 10);
    return int(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

// An empty text does not create a text element on a component that has none, but it does clear an
// existing one. The layout is dropped only when the text really changes.
void SetComponentText(kShape& s, const std::wstring& text)
{
    auto* t = dynamic_cast<ksText*>(s.GetStyle().FindText());
    if (!t) {
        if (text.empty())
            return;
        LOGFONTW font;
        InitDefaultLogFont(font);
        t = s.GetStyle().FindOrAddText(font, 1, 1);
        if (!t)
            return;
    }
    if (t->TheText != text) {
        t->SetText(text);
        t->InvalidateLayout();
    }
}

} // namespace

// ---- helpers ----------------------------------------------------------------------

namespace symb {

double NormalizeAngle3(double a)
{
    return ::NormalizeAngle(a, 3);
}

// Takes half a turn off angles that would put text upside down: 200 degrees becomes 20, and 100
// becomes -80. Exactly 90 and 270 stay. The angle must already lie within one turn, since larger
// values are not wrapped here.
double Upright(double a)
{
    if (a > kQuarter && a < kThreeQuarters)
        a -= std::numbers::pi;
    return a;
}

// Reads one value of a "key=value;" list: "_length_=120.9;_width_=40" with key "_length_" gives
// 120. The key is found as a plain substring, so the first place where it stands before an equals
// sign wins. A missing or unreadable value is 0, which callers cannot tell from a stored 0.
int32_t DimensionValue(const std::wstring& dims, const std::wstring& key)
{
    const size_t at = dims.find(key + L"=");
    if (at == std::wstring::npos)
        return 0;
    const size_t from = at + key.size() + 1;
    const size_t to = dims.find_first_of(L";\r\n", from);
    const std::wstring v = dims.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
    double d = 0;
    if (!ParseDouble(v, d))
        return 0;
    // Clamped before the cast, because converting a double outside the 32-bit range to an integer
    // is undefined.
    return int32_t(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}

// The same lookup as DimensionValue with the fraction kept, so 120.9 stays 120.9.
double DimensionValueDouble(const std::wstring& dims, const std::wstring& key)
{
    const size_t at = dims.find(key + L"=");
    if (at == std::wstring::npos)
        return 0.0;
    const size_t from = at + key.size() + 1;
    const size_t to = dims.find_first_of(L";\r\n", from);
    double d = 0;
    return ParseDouble(dims.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from), d) ? d : 0.0;
}

std::wstring Fixed(double v, int decimals)
{
    if (!std::isfinite(v))
        v = 0.0;
    char buf[64];
    // to_chars ignores the locale, so the decimal separator is a point in stored text. A number
    // too long for the buffer, such as 1e70, fails here and is written as "0".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return L"0";
    return std::wstring(buf, r.ptr);
}

bool ParseDouble(const std::wstring& text, double& out)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first.
    // Copying stops at the first character outside ASCII, and trailing text is ignored: " +5.5ft"
    // gives 5.5. On failure out keeps its value, which is why callers preset it.
    std::string s;
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    for (; i < text.size() && text[i] < 128; ++i)
        s.push_back(char(text[i]));
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Dividing by the units per world unit gives world units, so 250 at 100 units each is 2.5; the
// ratio of the two unit sizes then converts them to metres. A scale without units gives 0 rather
// than a division by zero.
double LuToMetres(double lu, const DgmScale& scale)
{
    if (scale.unitsPerUnit == 0)
        return 0.0;
    return lu / scale.unitsPerUnit * DgmScale::WorldUnitSize(scale.worldUnit) / DgmScale::WorldUnitSize(3);
}

// The inverse of LuToMetres. The result is not rounded; callers that need whole units round it
// themselves.
double MetresToLu(double metres, const DgmScale& scale)
{
    const double size = DgmScale::WorldUnitSize(scale.worldUnit);
    if (size == 0)
        return 0.0;
    return scale.unitsPerUnit * (metres * DgmScale::WorldUnitSize(3) / size);
}

} // namespace symb

// ---- construction and copying -----------------------------------------------------

kRSymb::kRSymb() : SymbolMatrix(Identity3()) {}

// The symbol takes over the shapes. The caller's vector is emptied so that no pointer is left with
// two owners.
kRSymb::kRSymb(std::vector<kShape*>& shapes) : kRSymb()
{
    for (kShape* s : shapes)
        Components.AddTail(s);
    shapes.clear();
    shapes.shrink_to_fit();
    Rebuild();
}

kRSymb::kRSymb(std::vector<std::unique_ptr<kShape>>& shapes) : kRSymb()
{
    for (auto& s : shapes)
        Components.AddTail(s.release());
    shapes.clear();
    Rebuild();
}

// Copies the components, so the collection passed in stays with its owner.
kRSymb::kRSymb(const kShapeColl& components, uint8_t textPosition) : kRSymb()
{
    Components.DeepCopyFrom(components);
    TextPosition = textPosition;
    Rebuild();
}

kRSymb::kRSymb(kShape* shape) : kRSymb()
{
    Components.AddTail(shape);
    Rebuild();
}

// AssignFrom copies the stored state only; Rebuild then derives this symbol's own display shapes
// and frame.
kRSymb::kRSymb(const kRSymb& other) : kRSymb()
{
    AssignFrom(other);
    Rebuild();
}

kRSymb& kRSymb::operator=(const kRSymb& other)
{
    if (this != &other) {
        AssignFrom(other);
        Rebuild();
    }
    return *this;
}

kRSymb::~kRSymb() = default;

// Copies the id along with the stored state, but neither DisplayShapes nor Frame. Until Rebuild
// runs, those two do not match the new components. The rotation handle is dropped because it was
// placed on the old frame.
void kRSymb::AssignFrom(const kRSymb& other)
{
    CopyAttributesFrom(other);
    SetId(other.GetId());
    SymbolMatrix = other.SymbolMatrix;
    CachedExtent = other.CachedExtent;
    TextPosition = other.TextPosition;
    RotateHandlePoint.reset();
    Components.DeepCopyFrom(other.Components);
}

kShape* kRSymb::Clone() const
{
    return new kRSymb(*this);
}

kShape* kRSymb::DeepCopy() const
{
    // Nested copies are rebuilt by the outermost symbol.
    auto* copy = new kRSymb();
    // Unlike Clone, this leaves the display shapes and the frame underived, so a copy used on its
    // own needs a Rebuild before it is drawn or measured.
    copy->AssignFrom(*this);
    return copy;
}

// ---- derived state ----------------------------------------------------------------

void kRSymb::SpreadText()
{
    // The TxtMult property chooses how the symbol's single text is dealt out to the components,
    // which are marked by their TBox number. Without the property or a text element the components
    // keep what they have.
    const std::wstring mult = GetProperty(SymbProp::TxtMult);
    ksText* t = GetTextElement();
    if (!t || mult.empty())
        return;
    if (mult == L"LR") {
        // A typed backslash and t become a real tab, and the result is stored back in the symbol's
        // text. Box 1 gets what stands before the first tab and box 2 the rest, further tabs
        // included. Without a tab box 1 gets everything and box 2 is cleared.
        const std::wstring replaced = ReplaceAll(t->TheText, L"\\t", L"\t");
        if (replaced != t->TheText) {
            t->SetText(replaced);
            t->InvalidateLayout();
        }
        const size_t tab = replaced.find(L'\t');
        const std::wstring left = tab == std::wstring::npos ? replaced : replaced.substr(0, tab);
        const std::wstring right = tab == std::wstring::npos ? std::wstring() : replaced.substr(tab + 1);
        for (kShape* c : Components.Shapes()) {
            const int box = TextBoxOf(*c);
            if (box == 1)
                SetComponentText(*c, left);
            else if (box == 2)
                SetComponentText(*c, right);
        }
    } else if (mult == L"4") {
        // Box n shows the nth character: "ABC" fills boxes 1 to 3, and box 4 is set to empty so
        // that an older character does not remain.
        for (kShape* c : Components.Shapes()) {
            const int box = TextBoxOf(*c);
            if (box >= 1 && box <= 4)
                SetComponentText(*c, size_t(box) <= t->TheText.size() ? t->TheText.substr(size_t(box) - 1, 1)
                                                                      : std::wstring());
        }
    } else if (mult == L"TextList") {
        // Splits at the two typed characters backslash and t, not at a real tab. Empty pieces are
        // dropped, so two separators in a row count as one.
        std::vector<std::wstring> pieces;
        const std::wstring& text = t->TheText;
        size_t from = 0;
        while (from <= text.size()) {
            const size_t at = text.find(L"\\t", from);
            const std::wstring piece = text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from);
            if (!piece.empty())
                pieces.push_back(piece);
            if (at == std::wstring::npos)
                break;
            from = at + 2;
        }
        size_t next = 0;
        // Pieces go out in component order to each component with a nonzero box; the number itself
        // does not matter here. Components left over when the pieces run out keep their old text.
        for (kShape* c : Components.Shapes()) {
            if (next >= pieces.size())
                break;
            if (TextBoxOf(*c) != 0)
                SetComponentText(*c, pieces[next++]);
        }
    }
}

// Fits a turned rectangle around the leaves. Their upright bounds would be too large for a rotated
// symbol, so the leaves are turned back by the matrix's rotation, measured upright, and the result
// is turned again. The leaves themselves are moved on the way, so callers must pass copies they
// can spare.
void kRSymb::ComputeFrameOf(kShapeColl& leaves, const Matrix& m, cfRect& out)
{
    const WorldRect b0 = UnionOfBounds(leaves);
    // Nothing to enclose gives a zero-sized frame at the origin.
    if (b0.IsEmpty()) {
        out.Set(SPoint(0, 0), 0, 0, 0.0);
        return;
    }
    double rot = 0.0;
    if (m.Rows() == 3 && m.Cols() == 3) {
        // The rotation is read off by sending an upright rectangle through the matrix; a result
        // that is not finite counts as no rotation.
        kRect r;
        r.InitFromBounds(b0);
        r.Transform(m);
        rot = std::isfinite(r.rotation) ? r.rotation : 0.0;
    }
    const SPoint c0 = RSymbCentreOf(b0);
    if (rot != 0.0)
        for (kShape* s : leaves.Shapes())
            s->RotateAbout(-rot, c0);
    const WorldRect b1 = UnionOfBounds(leaves);
    out.Set(RSymbCentreOf(b1), Span(b1.left, b1.right), Span(b1.bottom, b1.top), 0.0);
    if (rot != 0.0) {
        // The leaves were turned back about c0 but are turned forward about the new box's centre,
        // so they may end up shifted. The distance from their centre now to c0 is the error, and
        // the frame is moved by it: with c2.x at 105 and c0.x at 100 it goes 5 to the left.
        const SPoint fc = out.Box().centre;
        out.RotateAbout(rot, fc);
        for (kShape* s : leaves.Shapes())
            s->RotateAbout(rot, out.Box().centre);
        const SPoint c2 = RSymbCentreOf(UnionOfBounds(leaves));
        const int32_t d[2] = {Span(c2.x, c0.x), Span(c2.y, c0.y)};
        out.Offset(d);
    }
}

// Places this symbol inside a parent: its own style is laid over the parent's, and its own matrix
// applies before the parent's. The display shapes come from the merged style, so the components
// themselves stay unchanged.
void kRSymb::ApplyParentTransform(const kStyle& parent, const Matrix& m, kShapeColl* leaves)
{
    GetStyle().InheritFrom(parent);
    kStyle merged;
    parent.CopyTo(merged);
    merged.LayOwnOver(GetStyle());
    const Matrix full = SymbolMatrix * m;
    kShapeColl mine;
    DisplayShapes.CopyFromTransformed(Components, merged, full, &mine);
    SymbolMatrix = full;
    // ComputeFrameOf turns the shapes it measures, so it works on a copy; the leaves handed to the
    // collector keep their exact positions.
    kShapeColl work;
    work.CopyFrom(mine);
    ComputeFrameOf(work, SymbolMatrix, Frame);
    // The caller's collection takes over the leaves, which lets an enclosing symbol measure its
    // frame on them. Without a collector they go away with the local collection.
    if (leaves) {
        std::vector<kShape*> moved;
        mine.MoveAllTo(moved);
        for (kShape* s : moved)
            leaves->AddTail(s);
    }
}

kRSymb* kRSymb::CloneTransformedSymbol(const kStyle& parent, const Matrix& m, kShapeColl* leaves) const
{
    auto* x = new kRSymb();
    x->CopyAttributesFrom(*this);
    x->SetId(GetId());
    x->SymbolMatrix = SymbolMatrix;
    x->TextPosition = TextPosition;
    x->Components.DeepCopyFrom(Components);
    // Must come before ApplyParentTransform, which makes the display shapes from the components
    // and would otherwise copy the old texts.
    x->SpreadText();
    x->ApplyParentTransform(parent, m, leaves);
    // A blend fill follows the parent's matrix: a wrapped rectangle on this symbol's
    // own frame, carrying the copy's style, is transformed and its fill read back.
    ksFill* fill = x->GetFill();
    if (fill && FillPattern::IsBlend(fill->Pattern)) {
        cfRect frame;
        // Computed afresh instead of read from Frame, because a symbol that was deep-copied or
        // loaded inside another has not derived its frame.
        ComputeFrame(frame);
        kCfWrap probe(new cfRect(frame));
        probe.CopyAttributesFrom(*x);
        probe.Transform(m);
        const ksFill* moved = probe.GetFill();
        // A linear blend takes over only the angle; a radial one gets its box laid out again
        // around the moved focus.
        if (moved && FillPattern::IsLinear(moved->Pattern)) {
            fill->SetFillAngle(moved->GetFillAngle());
        } else if (moved && FillPattern::IsRadial(moved->Pattern)) {
            SPoint reference;
            if (moved->GetGradientFocus(probe, reference))
                fill->UpdateGradientBox(*x, reference);
        }
    }
    return x;
}

kShape* kRSymb::CopyTransformedWithCollector(const kStyle& parent, const Matrix& m, kShapeColl* leaves) const
{
    return CloneTransformedSymbol(parent, m, leaves);
}

void kRSymb::Rebuild()
{
    // The text goes out first because the display copies are taken from the components next.
    SpreadText();
    // A matrix with a value that is not finite would spoil each derived coordinate, so it falls
    // back to the identity.
    if (!IsFinite3x3(SymbolMatrix))
        SymbolMatrix = Identity3();
    // The leaves serve only for measuring and may be turned by ComputeFrameOf; DisplayShapes keeps
    // its own copies for drawing.
    kShapeColl leaves;
    DisplayShapes.CopyFromTransformed(Components, GetStyle(), SymbolMatrix, &leaves);
    ComputeFrameOf(leaves, SymbolMatrix, Frame);
    RotateHandlePoint.reset();
    if (ksText* t = GetTextElement())
        t->InvalidateLayout();
}

// Derives the frame as Rebuild does but into out, leaving the symbol alone. It does not spread the
// text first.
void kRSymb::ComputeFrame(cfRect& out) const
{
    kShapeColl display, leaves;
    display.CopyFromTransformed(Components, GetStyle(), SymbolMatrix, &leaves);
    ComputeFrameOf(leaves, SymbolMatrix, out);
}

// ---- classification ---------------------------------------------------------------

bool kRSymb::IsUnit() const
{
    return EqualsNoCase(GetProperty(SymbProp::Class), L"Unit");
}

std::wstring kRSymb::GetKindWord() const
{
    if (IsUnit())
        return L"unit";
    // The unit class is settled above. Among the rest only the ERS class is asked for a ring, and
    // only other classes can give the left and right text word.
    if (!EqualsNoCase(GetProperty(SymbProp::Class), L"ERS"))
        return GetProperty(SymbProp::TxtMult) == L"LR" ? L"tlr" : L"rsymb";
    return Qry_HasRing() ? L"ers_ringable" : L"rsymb";
}

ksText* kRSymb::GetTextElement() const
{
    // Null when the style has no text or an element of another type. The const_cast is needed for
    // the lookup, so a const symbol still hands out a text that can be changed.
    return dynamic_cast<ksText*>(const_cast<kStyle&>(GetStyle()).FindText());
}

std::wstring kRSymb::GetSymbolText() const
{
    const ksText* t = GetTextElement();
    return t ? t->TheText : std::wstring();
}

ksFill* kRSymb::GetFill() const
{
    return dynamic_cast<ksFill*>(const_cast<kStyle&>(GetStyle()).FindFill());
}

int kRSymb::FillPattern() const
{
    const ksFill* f = GetFill();
    return f ? f->Pattern : 0;
}

std::wstring kRSymb::GetPropBarFilterKey() const
{
    std::wstring key = GetProperty(21);
    for (wchar_t& c : key)
        c = wchar_t(std::towlower(wint_t(c)));
    return key.empty() ? std::wstring(L"rsymb") : key;
}

std::wstring kRSymb::GetCustomText(int index) const
{
    return index >= 0 && index < 4 ? CustomTexts[size_t(index)] : std::wstring();
}

// ---- archive ----------------------------------------------------------------------

void kRSymb::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kShape::Serialize(ar);
        // While the count is above zero, symbols among the components know that they are nested.
        // It is lowered on an exception too; otherwise later symbols on this thread would be taken
        // as nested and not rebuilt.
        ++g_loadingInsideSymbol;
        try {
            Components.Serialize(ar);
        } catch (...) {
            --g_loadingInsideSymbol;
            throw;
        }
        --g_loadingInsideSymbol;
        SymbolMatrix.Serialize(ar);
        ar << TextPosition;
        return;
    }
    // Must be read before the count is raised below, or the outermost symbol would take itself for
    // a nested one.
    const bool nested = g_loadingInsideSymbol > 0;
    const uint8_t schema = SerializeByte(ar, 0);
    kShape::Serialize(ar);
    ++g_loadingInsideSymbol;
    try {
        Components.Serialize(ar);
    } catch (...) {
        --g_loadingInsideSymbol;
        throw;
    }
    --g_loadingInsideSymbol;
    // Read into a local and checked first, so a bad matrix does not reach SymbolMatrix. The
    // components have already been replaced by then.
    Matrix m;
    m.Serialize(ar);
    if (!IsFinite3x3(m))
        throw ArchiveException(ArchiveException::badSchema, "kRSymb matrix is not a finite 3 x 3");
    SymbolMatrix = m;
    // Schema 1 stores no text position; such symbols get 0, the text above the frame.
    uint8_t pos = 0;
    if (schema > 1)
        ar >> pos;
    TextPosition = pos;
    RotateHandlePoint.reset();
    if (!nested)
        Rebuild();
}

// A second layout without schema byte or base shape data: matrix, text position, style,
// components. Reading and writing must keep this same order.
void kRSymb::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        SymbolMatrix.Serialize(ar);
        ar << TextPosition;
        GetStyle().Serialize(ar);
        ++g_loadingInsideSymbol;
        try {
            Components.Serialize(ar);
        } catch (...) {
            --g_loadingInsideSymbol;
            throw;
        }
        --g_loadingInsideSymbol;
        return;
    }
    Matrix m;
    m.Serialize(ar);
    if (!IsFinite3x3(m))
        throw ArchiveException(ArchiveException::badSchema, "kRSymb matrix is not a finite 3 x 3");
    SymbolMatrix = m;
    ar >> TextPosition;
    GetStyle().Serialize(ar);
    ++g_loadingInsideSymbol;
    try {
        Components.Serialize(ar);
    } catch (...) {
        --g_loadingInsideSymbol;
        throw;
    }
    --g_loadingInsideSymbol;
    // Runs even when this symbol is itself nested, unlike in Serialize.
    Rebuild();
}

// ---- geometry ---------------------------------------------------------------------

SPoint kRSymb::EdgeMidpoint(int position) const
{
    // Positions 0 to 3 are the top, right, bottom and left edges of the unturned frame and turn
    // with it; any other value gives the centre. Opposite edges differ by 2, which Transform
    // relies on.
    const SPointQuad& c = Frame.Corners();
    switch (position) {
    case 0: return Mid(c.pt[3], c.pt[0]);
    case 1: return Mid(c.pt[2], c.pt[3]);
    case 2: return Mid(c.pt[1], c.pt[2]);
    case 3: return Mid(c.pt[0], c.pt[1]);
    default: return Frame.Box().centre;
    }
}

void kRSymb::Transform(const Matrix& m)
{
    if (!IsFinite3x3(m))
        return;
    // The fill's layout before the change: a gradient's reference point, or the box
    // axis a two-colour pattern is laid along.
    ksFill* fill = GetFill();
    SPoint reference;
    const bool hasReference = fill && FillPattern::IsRadial(fill->Pattern) && fill->GetGradientFocus(*this, reference);
    olLn axis, axisTop, axisBottom;
    const bool hasAxes = fill && !FillPattern::IsRadial(fill->Pattern) && GetBoxAxes(axis, axisTop, axisBottom);
    const bool sided = TextPosition <= 3;
    SPoint anchor;
    if (sided) {
        anchor = EdgeMidpoint(TextPosition);
        anchor.Transform(m);
    }
    SymbolMatrix = SymbolMatrix * m;
    Rebuild();
    if (sided) {
        // After a mirror the rebuilt frame may number its edges the other way round. If the moved
        // anchor now lies nearer the opposite edge, the text follows it: 0 becomes 2 and 1 becomes
        // 3. A tie keeps the position.
        const int opposite = (TextPosition + 2) % 4;
        if (SPoint::DistanceSquared(anchor, EdgeMidpoint(opposite)) <
            SPoint::DistanceSquared(anchor, EdgeMidpoint(TextPosition)))
            TextPosition = uint8_t(opposite);
    }
    if (hasReference) {
        reference.Transform(m);
        fill->UpdateGradientBox(*this, reference);
    } else if (hasAxes) {
        SPoint start = axis.GetStartPoint();
        start.Transform(m);
        const SPoint c = Frame.GetBoxCenter();
        const SPoint left = EdgeMidpoint(3);
        // The new fill angle is the one at the frame's centre between the left edge's middle and
        // the moved axis start. Its sign is found by turning the left point both ways and keeping
        // the direction that lands nearer the start.
        double d = AngleAtVertex(c, left, start);
        if (d != 0.0) {
            SPoint plus = left, minus = left;
            plus.RotateAbout(d, c);
            minus.RotateAbout(-d, c);
            if (SPoint::Distance(plus, start) > SPoint::Distance(minus, start))
                d = -d;
        }
        fill->SetFillAngle(d);
    }
}

void kRSymb::Scale(double factor)
{
    // Zero is refused because it would flatten the matrix for good and make the 1.0 / factor in
    // ScaleComponentStyles infinite.
    if (!std::isfinite(factor) || factor == 0.0)
        return;
    GetStyle().Scale(factor);
    // The matrix scales the geometry about the origin. Styles are not reached by it, so the
    // components' styles are scaled separately.
    Matrix s(3, 3);
    s.SetScaleAbout(factor, factor, SPoint(0, 0));
    SymbolMatrix = SymbolMatrix * s;
    ScaleComponentStyles(factor);
    Rebuild();
}

void kRSymb::ScaleComponentStyles(double factor)
{
    for (kShape* c : Components.Shapes()) {
        // Scale on a line component also scales its outline, which the symbol's matrix enlarges as
        // well. For a factor of 2 the outline is halved first and doubled back, so it is not
        // counted twice.
        if (auto* line = dynamic_cast<kLnSymb*>(c)) {
            // Undone first, so that only the parts keep the factor.
            line->GetStyle().Scale(1.0 / factor);
            line->Outline.Scale(1.0 / factor);
            line->Terminator.ScaleWidth(1.0 / factor);
            line->Recalc();
            line->Scale(factor);
            continue;
        }
        c->GetStyle().Scale(factor);
        // Only the styles are scaled further down; the outer matrix already covers the geometry of
        // nested symbols.
        if (auto* nested = dynamic_cast<kRSymb*>(c))
            nested->ScaleComponentStyles(factor);
    }
}

// Moves the derived state by the same amount instead of rebuilding it. Each cached position has to
// be shifted here: display shapes, frame, last extent, rotation handle and text layout. A new
// cached position needs its own line.
void kRSymb::Offset(int32_t dx, int32_t dy)
{
    Matrix t(3, 3);
    t.MakeTranslation(dx, dy);
    SymbolMatrix = SymbolMatrix * t;
    for (kShape* s : DisplayShapes.Shapes())
        s->Offset(dx, dy);
    const int32_t d[2] = {dx, dy};
    Frame.Offset(d);
    // Coordinates stop at the edge of the 32-bit range instead of wrapping to the other side.
    if (!CachedExtent.IsEmpty())
        CachedExtent = WorldRect{SaturatingAdd(CachedExtent.left, dx), SaturatingAdd(CachedExtent.top, dy),
                                 SaturatingAdd(CachedExtent.right, dx), SaturatingAdd(CachedExtent.bottom, dy)};
    if (RotateHandlePoint) {
        RotateHandlePoint->x = SaturatingAdd(RotateHandlePoint->x, dx);
        RotateHandlePoint->y = SaturatingAdd(RotateHandlePoint->y, dy);
    }
    if (ksText* t = GetTextElement())
        t->OffsetLayout(dx, dy);
}

void kRSymb::InheritStyle(const kStyle& parent)
{
    // The components receive the symbol's own settings where it has them and the parent's
    // elsewhere. Unlike ApplyParentTransform, this changes the stored components.
    kStyle merged;
    parent.CopyTo(merged);
    merged.LayOwnOver(GetStyle());
    GetStyle().InheritFrom(parent);
    for (kShape* c : Components.Shapes())
        c->InheritStyle(merged);
    Rebuild();
}

WorldRect kRSymb::GetBounds() const
{
    return Frame.GetBoundRect();
}

double kRSymb::DistanceTo(const SPoint& p) const
{
    return DisplayShapes.MinDistance(p);
}

bool kRSymb::HitTest(const SPoint& p, int tolerance) const
{
    // A point inside the last text layout is a hit at once, even where the text lies outside the
    // frame.
    if (const ksText* t = GetTextElement(); t && t->GetLayout()) {
        const SPointQuad& q = t->GetLayout()->corners;
        if (SPoint::IsInPolygon(p, q.pt, 4))
            return true;
    }
    // The extent dates from the last Draw. It keeps parts that stick out of the frame reachable,
    // so a point is rejected early only when it is outside both.
    const WorldRect& e = CachedExtent;
    const bool outsideExtent = p.x < e.left || p.x > e.right || p.y > e.top || p.y < e.bottom;
    if (!Frame.Contains(p) && outsideExtent)
        return false;
    return DisplayShapes.HitTestAny(p, tolerance);
}

bool kRSymb::GetOrientedBox(kRect& box) const
{
    // Gives the box a gradient is laid out in. Patterns outside the two groups handled here return
    // false, and Draw then leaves the fill's rectangle as it is.
    const int pattern = FillPattern();
    if (FillPattern::IsRadial(pattern)) {
        kRect ellipse;
        if (!Frame.Box().GetEnclosingEllipseRect(ellipse))
            return false;
        box = ellipse;
        box.UpdateCorners();
        return true;
    }
    if (pattern >= 5 && pattern <= 7) {
        box = Frame.Box();
        const double a = GetFill() ? GetFill()->GetFillAngle() : 0.0;
        if (a != 0.0 && std::isfinite(a)) {
            // The frame is turned by -a and measured upright, and a box of that size is turned by
            // a so that it covers the frame. A frame of 100 by 50 with a quarter turn measures 50
            // by 100, which covers 100 by 50 once turned.
            kRect copy = Frame.Box();
            copy.rotation = symb::NormalizeAngle3(-a);
            copy.UpdateCorners();
            const WorldRect b = QuadBounds(copy.corners);
            box = kRect(RSymbCentreOf(b), b.right - b.left, b.top - b.bottom, symb::NormalizeAngle3(a + Frame.GetRotation()));
        }
        return true;
    }
    return false;
}

WorldRect kRSymb::GetExtent(SDC& dc, bool exact) const
{
    auto* self = const_cast<kRSymb*>(this);
    WorldRect r{};
    if (!exact) {
        // The quick extent uses the frame, the last text layout and the last drawn extent without
        // measuring anything.
        r = QuadBounds(Frame.Box().corners);
        if (const ksText* t = GetTextElement(); t && t->GetLayout())
            RectUnionQuad(r, t->GetLayout()->corners);
        if (r.IsEmpty())
            r = CachedExtent;
        else
            RectUnion(r, CachedExtent);
        return r;
    }
    {
        kStyleSelector sel(dc, GetStyle());
        RectUnion(r, DisplayShapes.GetExtent(dc, true));
    }
    WorldRect box;
    double angle = 0;
    // With TxtMult set the components carry the text, so the display shapes' extent already
    // includes it.
    if (GetProperty(SymbProp::TxtMult).empty() && GetTextElement() && self->GetOutsideTextBox(dc, box, angle)) {
        if (angle == 0.0) {
            RectUnion(r, box);
        } else {
            kRect k(RSymbCentreOf(box), box.right - box.left, box.top - box.bottom, 0.0);
            k.UpdateCorners();
            k.RotateAbout(angle, RSymbCentreOf(box));
            RectUnionQuad(r, k.corners);
        }
    }
    return r;
}

// ---- text boxes -------------------------------------------------------------------

bool kRSymb::GetInsideTextBox(WorldRect& box, double& angle, int& constrain) const
{
    const kShape* found = nullptr;
    std::unique_ptr<cfRect> rect;
    // Searching the display shapes gives a box that is already transformed. The first shape marked
    // "5" whose figure converts to a rectangle wins; marked shapes that do not convert are passed
    // over.
    for (kShape* d : DisplayShapes.Shapes()) {
        if (d->GetProperty(SymbProp::TxtPosn) != L"5")
            continue;
        kCfWrap* w = d->Qry_AsFigureWrap();
        if (!w || !w->GetFigure())
            continue;
        rect.reset(ClosedToRectangle(*w->GetFigure()));
        if (!rect)
            continue;
        found = d;
        constrain = d->Qry_Flag(5, SymbFlag::TextConstrain) ? 1 : 0;
        break;
    }
    if (!found) {
        // Without a marked shape the frame itself holds the text, constrained to it. A frame
        // without size returns false, and the text goes outside.
        if (Frame.GetWidth() == 0 && Frame.GetHeight() == 0)
            return false;
        rect = std::make_unique<cfRect>(Frame);
        constrain = 1;
    }
    const SPoint c = rect->GetBoxCenter();
    const int32_t w = rect->GetWidth(), h = rect->GetHeight();
    // The box is left upright around the centre and the angle is returned apart from it. Halves
    // are rounded up, so a width of 25 gives 26 and no text is squeezed by rounding.
    box = WorldRect{c.x - (w + 1) / 2, c.y + (h + 1) / 2, c.x + (w + 1) / 2, c.y - (h + 1) / 2};
    angle = rect->GetRotation();
    if (angle != 0.0) {
        // The shape's own flag decides first; only units also obey the user setting, and only when
        // there is a settings store.
        bool noRotate = found && found->Qry_Flag(1, SymbFlag::TextNoRotate);
        if (!noRotate && IsUnit()) {
            if (CSettingsMgr* store = DgmScale::Environment().userSettings)
                noRotate = store->GetProfileIntW(L"Symbols", L"NoRotateTextInVehicle", 0) != 0;
        }
        if (noRotate)
            angle = 0.0;
    }
    // The shape that provides the box decides whether text may stand upside down; without one, the
    // symbol does.
    const kShape& owner = found ? *found : static_cast<const kShape&>(*this);
    if (!owner.Qry_Flag(1, SymbFlag::TextInvertOK))
        angle = symb::Upright(angle);
    return true;
}

bool kRSymb::GetOutsideTextBox(SDC& dc, WorldRect& box, double& angle)
{
    ksText* t = GetTextElement();
    if (!t || t->TheText.empty())
        return false;
    int position = TextPosition;
    // Inside text without a usable box falls back to below the frame, as does a position above 4.
    if (position == 4) {
        int constrain = 0;
        if (GetInsideTextBox(box, angle, constrain))
            return true;
        position = 2;
    }
    if (position > 4)
        position = 2;
    const int32_t fw = Frame.GetWidth(), fh = Frame.GetHeight();
    const int32_t hw = (fw + 1) / 2, hh = (fh + 1) / 2;
    const SPoint fc = Frame.GetBoxCenter();
    box = WorldRect{fc.x - fw / 2, fc.y + fh / 2, fc.x - fw / 2 + fw, fc.y + fh / 2 - fh};
    WorldRect measured{};
    t->MeasureBox(measured, box, 0.0, dc, GetStyle());
    int32_t textW = measured.right - measured.left;
    int32_t textH = measured.top - measured.bottom;
    if (t->MarginPts > 0) {
        // The height of "A" in the context's font, in world units; 1 when unmeasurable.
        int32_t cy = 0;
        {
            kStyleSelector sel(dc, GetStyle());
            cy = RoundHalfTowardZero(double(dc.GetTextExtent(L"A").cy) * dc.GetWorldPerPixel());
        }
        if (cy <= 0)
            cy = 1;
        // The margin adds a share of the font height plus 2: for a height of 20 the box grows by 6
        // in height and 10 in width.
        textH += (5 * cy * 4) / 100 + 2;
        textW += (5 * cy * 8) / 100 + 2;
    }
    // Widens the box evenly when the text is wider than the frame. The added 1 makes the halving
    // round up: for 31 too few, each side gets 16.
    int32_t extra = textW - (box.right - box.left);
    if (extra >= 1) {
        extra += 1;
        box.left -= extra / 2;
        box.right += extra / 2;
    }
    box.bottom = box.top - textH;
    // The text's centre sits half the frame plus half the text height away from the frame's
    // centre. For a frame 40 high and text 10 high that is 25. The sides use the text height too,
    // because text there runs along the edge.
    SPoint anchor = fc;
    const int32_t half = (textH + 1) / 2;
    double side = 0.0;
    switch (position) {
    case 0: anchor.y = SaturatingAdd(anchor.y, int64_t(half) + hh); break;
    case 1: anchor.x = SaturatingAdd(anchor.x, int64_t(half) + hw); side = kThreeQuarters; break;
    case 2: anchor.y = SaturatingAdd(anchor.y, -(int64_t(half) + hh)); side = std::numbers::pi; break;
    default: anchor.x = SaturatingAdd(anchor.x, -(int64_t(half) + hw)); side = kQuarter; break;
    }
    const double rot = Frame.GetRotation();
    if (rot != 0.0)
        anchor.RotateAbout(rot, fc);
    // Only the box's centre is brought to the anchor; its edges stay upright and the caller
    // applies the angle.
    const SPoint bc = RSymbCentreOf(box);
    box.left += anchor.x - bc.x;
    box.right += anchor.x - bc.x;
    box.top += anchor.y - bc.y;
    box.bottom += anchor.y - bc.y;
    angle = side + rot;
    // Text below starts from half a turn, which Upright brings back to 0 on an unturned frame. The
    // quarter turns at the sides stay as they are.
    if (angle != 0.0)
        angle = symb::Upright(symb::NormalizeAngle3(angle));
    return true;
}

// ---- drawing ----------------------------------------------------------------------

void kRSymb::Draw(SDC& dc)
{
    kRect box;
    // The gradient's box has to be in place before the style is selected for drawing.
    if (ksFill* fill = GetFill(); fill && GetOrientedBox(box))
        fill->GradientRect = box;
    {
        kStyleSelector sel(dc, GetStyle());
        for (kShape* d : DisplayShapes.Shapes())
            d->Draw(dc);
        CachedExtent = DisplayShapes.GetExtent(dc, false);
    }
    ksText* t = GetTextElement();
    // With TxtMult set the components have already drawn their share of the text.
    if (!GetProperty(SymbProp::TxtMult).empty() || !t || t->TheText.empty())
        return;
    WorldRect r;
    double angle = 0.0;
    int constrain = 0;
    kStyleSelector sel(dc, GetStyle());
    // Any position above 3 tries the inside first and goes on to the outside placement when there
    // is no box.
    if (TextPosition > 3 && GetInsideTextBox(r, angle, constrain)) {
        t->LayoutToFit(dc, r, symb::NormalizeAngle3(angle), constrain != 0, COLORREF(0xFFFFFF));
    } else if (GetOutsideTextBox(dc, r, angle)) {
        t->Layout(dc, r, angle);
    }
}

void kRSymb::DrawSelection(SDC& dc)
{
    Frame.Draw(dc);
    if (const ksText* t = GetTextElement(); t && t->GetLayout())
        DrawQuadOutline(t->GetLayout()->corners, dc);
}

void kRSymb::DrawTracking(SDC& dc)
{
    Frame.Draw(dc);
    if (m_dragKind == 14) {
        dc.MoveTo(m_dragCentre);
        dc.LineTo(m_dragLast);
    }
}

// ---- queries ----------------------------------------------------------------------

std::wstring kRSymb::Qry_DimensionString() const
{
    // A unit calls the frame's width its length and the height its width: 200 by 80 gives length
    // 200 and width 80, while other symbols give height 80 and width 200. The rotation is in
    // radians.
    const std::wstring w = IntToString(Frame.GetWidth());
    const std::wstring h = IntToString(Frame.GetHeight());
    const std::wstring r = symb::Fixed(Frame.GetRotation(), 6);
    if (IsUnit())
        return L"_length_=" + w + L";_width_=" + h + L";_rotation_=" + r;
    return L"_height_=" + h + L";_width_=" + w + L";_rotation_=" + r;
}

void kRSymb::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    Frame.AppendStatusText(out, scale);
}

void kRSymb::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    ids.insert(ids.end(), {43, 44, 5, 6, 14, 505, 511, 512, 60});
    flags.push_back({1, SymbFlag::HasFront});
}

void kRSymb::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    Frame.AddHandles(dc, out);
    if (!Qry_CanRotate())
        return;
    auto* self = const_cast<kRSymb*>(this);
    // Placed once, 15 pixels past the frame's right edge and turned with the frame, then kept
    // until Rebuild drops it. A width of 200 at 2 units a pixel puts it 130 from the centre. A
    // later zoom alone does not move it.
    if (!self->RotateHandlePoint) {
        const SPoint c = Frame.GetBoxCenter();
        const double reach = std::ceil(Frame.GetWidth() * 0.5 + dc.GetWorldPerPixel() * 15.0);
        SPoint p(SaturatingAdd(c.x, int64_t(std::clamp(reach, -2e9, 2e9))), c.y);
        p.RotateAbout(Frame.GetRotation(), c);
        self->RotateHandlePoint = std::make_unique<SPoint>(p);
    }
    out.push_back(std::make_unique<CCircleHandlePoint>(*RotateHandlePoint, *RotateHandlePoint, 0, 4476, 3, 0, dc, -1));
}

void kRSymb::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    kShape::Ntfy_Broadcast(code, argument, record);
    // Shape metrics count the symbol, not its parts.
    if (code == L"GET_SHAPE_METRICS")
        return;
    // The parts belong to the symbol, not to the layer that owns it: they hear the
    // broadcast without an owner, which is put back afterwards.
    struct OwnerKept {
        kBroadcastResources& record;
        kShape* owner;
        // A destructor does this so that the owner comes back even when a component throws.
        ~OwnerKept() { record.layer = owner; }
    } kept{record, record.layer};
    record.layer = nullptr;
    for (kShape* c : Components.Shapes())
        c->Ntfy_Broadcast(code, argument, record);
    // The display shapes are separate copies and no rebuild follows, so they have to hear the
    // broadcast as well.
    for (kShape* d : DisplayShapes.Shapes())
        d->Ntfy_Broadcast(code, argument, record);
    ReleaseTransient();
}

int kRSymb::GetContextMenuId(kEvent*, kCmdMachine*)
{
    return Qry_Flag(1, SymbFlag::HasFront) ? 2567 : 2543;
}

// ---- style and weights ------------------------------------------------------------

void kRSymb::SetFillWhite()
{
    viColor c;
    // The symbol gets a white fill even when it has no fill colour, whereas a component without
    // one is left alone. A colour value of -1 is kept in both cases.
    if (!GetStyle().GetFillColor(c) || ColorValueOf(c) != -1)
        GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    for (kShape* comp : Components.Shapes()) {
        if (auto* nested = dynamic_cast<kRSymb*>(comp)) {
            nested->SetFillWhite();
            continue;
        }
        viColor cc;
        if (comp->GetStyle().GetFillColor(cc) && ColorValueOf(cc) != -1)
            comp->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    }
    Rebuild();
}

// Records the starting point for ScaleLineWeights as three fields: the area in square metres, the
// base weight and the weight last set. Both weights start equal, and are 0 when the style sets no
// line weight.
void kRSymb::InitLineWeightProfile(const DgmScale& scale)
{
    const double area = symb::LuToMetres(Frame.GetWidth(), scale) * symb::LuToMetres(Frame.GetHeight(), scale);
    const double weight = (GetStyle().IncludeBits & 1) ? symb::LuToMetres(GetStyle().LineWeightLu, scale) : 0.0;
    SetProperty(SymbProp::LWM, symb::Fixed(area, 6) + L"," + symb::Fixed(weight, 6) + L"," + symb::Fixed(weight, 6));
}

void kRSymb::ScaleLineWeights(double oldArea, double newArea, const DgmScale& scale)
{
    // One line component without a line weight of its own is enough to leave all weights
    // untouched.
    for (const kShape* c : Components.Shapes())
        if (dynamic_cast<const kLnSymb*>(c) && !(c->GetStyle().IncludeBits & 1))
            return;
    const std::wstring g = symb::Fixed(symb::LuToMetres(GetStyle().LineWeightLu, scale), 6);
    std::vector<std::wstring> parts = TokenizeToVector(GetProperty(SymbProp::LWM), L",");
    // Tokenize drops empty fields; the profile has three.
    std::wstring areaText = parts.size() > 0 ? parts[0] : std::wstring();
    std::wstring weightText = parts.size() > 1 ? parts[1] : std::wstring();
    const std::wstring lastText = parts.size() > 2 ? parts[2] : std::wstring();
    double base = 0.0;
    // A current weight that differs from the one last written was set from elsewhere, so the
    // profile starts again from it and oldArea. Otherwise the recorded area and base weight are
    // used, which keeps rounding from adding up over repeated resizes. The comparison is between
    // texts, so both sides need the same number of decimals.
    if (g != lastText) {
        areaText = symb::Fixed(oldArea, 6);
        weightText = g;
        symb::ParseDouble(g, base);
    } else {
        double a = 0;
        if (symb::ParseDouble(areaText, a))
            oldArea = a;
        symb::ParseDouble(weightText, base);
    }
    if (newArea > 0 && oldArea > 0) {
        // Weights follow lengths, not areas: growing from 100 to 400 doubles them, and going back
        // to 100 gives a factor of 1 on the base again.
        const double s = std::sqrt(newArea / oldArea);
        const int32_t w = RoundHalfTowardZero(symb::MetresToLu(base * s, scale));
        if (GetStyle().LineWeightLu != 0)
            GetStyle().SetLineWeight(uint16_t(std::clamp<int32_t>(w, 0, 0xFFFF)));
        // Stores the weight after rounding and clamping, so that the next call recognises it as
        // its own.
        SetProperty(SymbProp::LWM, areaText + L"," + weightText + L"," +
                                       symb::Fixed(symb::LuToMetres(std::clamp<int32_t>(w, 0, 0xFFFF), scale), 6));
        ScaleComponentLineWeights(s, scale);
    }
}

void kRSymb::ScaleComponentLineWeights(double s, const DgmScale& scale)
{
    for (kShape* c : Components.Shapes()) {
        std::wstring lw = c->GetProperty(SymbProp::LW);
        // The component's own weight is recorded once, before the first change. Later calls scale
        // from that record and not from the already scaled weight. Components with neither a
        // record nor a weight are skipped.
        if (lw.empty() && (c->GetStyle().IncludeBits & 1)) {
            lw = symb::Fixed(symb::LuToMetres(c->GetStyle().LineWeightLu, scale), 6);
            c->SetProperty(SymbProp::LW, lw);
        }
        double base = 0;
        if (!lw.empty() && symb::ParseDouble(lw, base)) {
            const int32_t w = RoundHalfTowardZero(symb::MetresToLu(base * s, scale));
            c->GetStyle().SetLineWeight(uint16_t(std::clamp<int32_t>(w, 0, 0xFFFF)));
        }
        // Nested symbols are entered with the same factor whether or not they have a weight
        // themselves.
        if (auto* nested = dynamic_cast<kRSymb*>(c))
            nested->ScaleComponentLineWeights(s, scale);
    }
}
