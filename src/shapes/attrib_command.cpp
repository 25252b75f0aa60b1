// The attribute words every shape understands.
#include <cwchar>
#include <algorithm>
#include <cwctype>

#include "shapes/cmd_machine.h"
#include "core/model_build.h"
#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "shapes/style.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Ignores case, so "font" and "FONT" both match "Font". The length test comes first, which keeps
// the loop within both strings and rules out prefixes.
bool Is(const std::wstring& word, const wchar_t* name)
{
    size_t n = wcslen(name);
    if (word.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (towupper(word[i]) != towupper(name[i]))
            return false;
    return true;
}

// Repaints the shape's extent with its text, grown by 28 pixels: an attribute word may
// change text that lies outside the shape's own outline.
void InvalidateWithText(kToolContext& context, const kShape& shape)
{
    if (!context.dc || !context.window)
        return;
    SDC& dc = *context.dc;
    const WorldRect e = shape.GetExtent(dc, true);
    // An axis may run the other way on the device, so the corners are sorted with min and max
    // before the rectangle is grown.
    const int x0 = dc.WorldToDeviceX(e.left), x1 = dc.WorldToDeviceX(e.right);
    const int y0 = dc.WorldToDeviceY(e.top), y1 = dc.WorldToDeviceY(e.bottom);
    // Adds in 64 bits and clamps: INT32_MAX + 28 would overflow an int, which is undefined.
    auto grow = [](int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); };
    const RECT r{grow(std::min(x0, x1), -28), grow(std::min(y0, y1), -28), grow(std::max(x0, x1), 28),
                 grow(std::max(y0, y1), 28)};
    context.window->InvalidateDeviceRect(r, true);
}

} // namespace

// Returns the shape's own text element, adding one if there is none. The new one starts from the
// style in force at the path, so setting one attribute does not reset the others. Without drawing
// services or such a style it gets the default font and alignment 1, 1.
ksText* kShape::EnsureTextElement(kShape* drawing, const std::vector<uint32_t>& path)
{
    if (auto* t = dynamic_cast<ksText*>(GetStyle().FindText()))
        return t;
    const ksText* inForce = nullptr;
    if (auto* svc = dynamic_cast<kDrawingServices*>(drawing))
        inForce = svc->GetEffectiveTextStyle(path);
    LOGFONTW font;
    InitDefaultLogFont(font);
    uint8_t h = 1, v = 1;
    // Only the parts marked in IncludeBits are taken over: 16 for the font, 4 for horizontal and 8
    // for vertical alignment.
    if (inForce) {
        if (inForce->IncludeBits & 16)
            font = inForce->Font;
        if (inForce->IncludeBits & 4)
            h = inForce->AlignHorz;
        if (inForce->IncludeBits & 8)
            v = inForce->AlignVert;
    }
    auto text = std::make_unique<ksText>(font, h, v);
    // Taken before the move, after which text is empty. The style owns the element, so callers
    // must not delete it.
    ksText* raw = text.get();
    GetStyle().InsertAfter(std::move(text));
    return raw;
}

// Colour -1 removes the fill, but a blend is first stored as XML in a property, so that the next
// real colour can bring the blend back instead of a plain fill.
void kShape::SetFillColorKeepingBlend(int32_t color, uint16_t pattern)
{
    kStyle& st = GetStyle();
    auto* fill = dynamic_cast<ksFill*>(st.FindFill());
    if (color == -1) {
        if (fill && FillPattern::IsBlend(fill->Pattern)) {
            XmlCursor doc;
            fill->XmlExchange(doc, nullptr, true);
            SetProperty(kSavedFillProperty, doc.GetDoc());
        }
        st.ClearFill();
        return;
    }
    const std::wstring saved = GetProperty(kSavedFillProperty);
    if ((st.FlagBits & 1) && !saved.empty() && fill) {
        XmlCursor doc;
        // Only text that parses is read back. The restored pattern then replaces the caller's, so
        // the new colour is applied to the blend.
        if (doc.SetDoc(saved) && doc.IsWellFormed()) {
            fill->XmlExchange(doc, nullptr, false);
            pattern = fill->Pattern;
        }
    }
    // Dropped whether or not it was used, so an old blend cannot return at a later colour change.
    SetProperty(kSavedFillProperty, L"");
    st.SetFillColorRGB(COLORREF(color), pattern, 0);
}

// Heights have two forms: positive for world units, negative for points at 20 units each. False
// means there is no text element or the text is not a valid size; the font is then unchanged,
// because SetFont runs only after the parsing succeeds.
bool kShape::SetFontHeight(const std::wstring& text, const DgmScale& scale)
{
    auto* t = dynamic_cast<ksText*>(GetStyle().FindText());
    if (!t)
        return false;
    LOGFONTW font;
    if (t->IncludeBits & 16)
        font = t->Font;
    else
        InitDefaultLogFont(font);
    if (ModelBuild::IsRenderingLibrary()) {
        // The rendering library reads a length (a bare number is inches) as world units.
        int32_t lu = 0;
        if (!Scale::ParseLength(scale, text, 4, lu, DgmScale::GetUserUnitWords()))
            return false;
        // At least 1, since zero or a negative number would no longer mean a height in world
        // units.
        font.lfHeight = std::max(lu, 1);
        t->SetFont(font);
        return true;
    }
    const int kind = DgmScale::GetUserUnitKindOfText(text);
    if (kind == 0) {
        const wchar_t* begin = text.c_str();
        wchar_t* end = nullptr;
        const long points = std::wcstol(begin, &end, 10);
        while (end && *end && std::iswspace(*end))
            ++end;
        // Accepts a whole number from 1 to 72 with optional trailing blanks: "12 " gives -240,
        // while "12.5" fails at the point and "73" by its range.
        if (end == begin || (end && *end) || points < 1 || points > 72)
            return false;
        font.lfHeight = int32_t(-20 * points);
    } else if (kind == 6) {
        std::wstring shown, number;
        if (!scale.StepPointSize(0, text, shown, number, DgmScale::GetUserPointWords()))
            return false;
        // Fractions of a point survive: 10.5 points become -210.
        font.lfHeight = -RoundHalfTowardZero(20.0 * std::wcstod(number.c_str(), nullptr));
    } else {
        int32_t lu = 0;
        if (!scale.ParseUserLength(text, lu))
            return false;
        font.lfHeight = lu < 2 ? 1 : lu;
    }
    t->SetFont(font);
    return true;
}

// Empties existing text only; a shape without a text element does not get one.
void kShape::ClearText()
{
    if (auto* t = dynamic_cast<ksText*>(GetStyle().FindText()))
        t->SetText(L"");
}

// Runs one attribute word as an undoable step: check the word, leave if nothing would change, take
// a snapshot, repaint, apply, then record the command with the snapshot. Unknown words return
// before anything is touched.
void kShape::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    const std::wstring& w = e.command;
    kToolContext* ctx = e.GetToolContext();
    kStyle& st = GetStyle();
    // Unlike the other words, this prefix is compared case-sensitively.
    const bool toggle = w.compare(0, 10, L"TOGGLETEXT") == 0;
    const bool known = Is(w, L"LINECOLOR") || Is(w, L"LINEPATTERN") || Is(w, L"LINEWIDTH") || Is(w, L"FILLCOLOR") ||
                       Is(w, L"FILLPTRNCOLOR") || Is(w, L"Font") || Is(w, L"FONTHEIGHT") || Is(w, L"SETTEXT") ||
                       Is(w, L"TextAlign") || Is(w, L"TEXTCONSTRAINTS") || Is(w, L"TEXTCOLOR") || toggle ||
                       Is(w, L"SETPROPERTY") || Is(w, L"SETFLAG");
    if (!known)
        return;
    // Words that change nothing when the value is already there record nothing.
    if (Is(w, L"SETPROPERTY") && GetProperty(uint16_t(e.number1 & 0xFFFF)) == e.value1)
        return;
    // number1 packs two values: 0x00040002 is group 2 with mask 4.
    const uint32_t group = uint32_t(e.number1) & 0xFFFF, mask = uint32_t(e.number1) >> 16;
    // Both sides are reduced to true or false, because a set flag may come back as a value such as
    // 4 while number2 is 1.
    if (Is(w, L"SETFLAG") && (Qry_Flag(group, mask) != 0) == (e.number2 != 0))
        return;
    // Must come before the branches, since some of them add a text element; undo needs the state
    // without it.
    SnapshotPtr before = SaveStateToMemory();
    if (!before || before->empty())
        return; // no snapshot, no change
    // Marks the old extent while it can still be measured.
    if (ctx)
        InvalidateWithText(*ctx, *this);
    std::wstring desc;
    // Called only in the branches that need it, so a line or fill word does not add a text element
    // to the shape.
    auto text = [&] { return EnsureTextElement(m.GetOwner(), m.GetPath()); };
    if (Is(w, L"LINECOLOR")) {
        st.SetLineColorRGB(COLORREF(e.number1), 0);
        desc = LoadResString(5386);
    } else if (Is(w, L"LINEPATTERN")) {
        st.SetLinePattern(uint16_t(e.number1 & 0xFFFF));
        desc = LoadResString(5387);
    } else if (Is(w, L"LINEWIDTH")) {
        st.SetLineWeight(uint16_t(e.number1 & 0xFFFF));
        desc = LoadResString(5533);
    } else if (Is(w, L"FILLCOLOR")) {
        SetFillColorKeepingBlend(e.number1, uint16_t(e.number2 & 0xFFFF));
        desc = LoadResString(5168);
    } else if (Is(w, L"FILLPTRNCOLOR")) {
        // For the pattern colour -1 means white, not "none" as it does for FILLCOLOR.
        st.SetFillBackColorRGB(COLORREF(e.number1 == -1 ? 0xFFFFFF : e.number1), 0);
        desc = LoadResString(5169);
    } else if (Is(w, L"Font")) {
        ksText* t = text();
        t->SetAlign(uint8_t(e.number1 & 0xFF), uint8_t(e.number2 & 0xFF));
        // When set, extra must point to a LOGFONTW. Without it only the alignment changes.
        if (e.extra)
            t->SetFont(*reinterpret_cast<const LOGFONTW*>(e.extra));
        desc = LoadResString(5527);
    } else if (Is(w, L"FONTHEIGHT")) {
        ksText* t = text();
        LOGFONTW f = t->Font;
        const int32_t v = e.number1 < 0 ? -e.number1 : e.number1;
        // The sign of number1 is dropped and the argument decides: 12 gives 12 with "LU", -12 with
        // "TWIPS" and -240 otherwise, read as points.
        f.lfHeight = e.argument == L"LU" ? v : e.argument == L"TWIPS" ? -v : -20 * v;
        t->SetFont(f);
        desc = LoadResString(5527);
    } else if (Is(w, L"SETTEXT")) {
        SetText(m.GetOwner(), m.GetPath(), e.value1);
        desc = LoadResString(5532);
    } else if (Is(w, L"TextAlign")) {
        ksText* t = text();
        // The field is written directly, so the include bit has to be set and the layout discarded
        // here. Without the bit, EnsureTextElement would not pass this alignment on to a new
        // element.
        if (e.argument == L"HORZ") {
            t->AlignHorz = uint8_t(e.number1 & 0xFF);
            t->IncludeBits |= 4;
            t->InvalidateLayout();
        } else if (e.argument == L"VERT") {
            t->AlignVert = uint8_t(e.number1 & 0xFF);
            t->IncludeBits |= 8;
            t->InvalidateLayout();
        }
        desc = LoadResString(5608);
    } else if (Is(w, L"TEXTCONSTRAINTS")) {
        text()->SetConstraints(uint8_t(e.number1 & 0xFF));
        desc = LoadResString(5610);
    } else if (Is(w, L"TEXTCOLOR")) {
        text()->SetTextColor(viColor(e.number1, 0));
        desc = LoadResString(5386);
    } else if (toggle) {
        ksText* t = text();
        LOGFONTW f = t->Font;
        if (w == L"TOGGLETEXTBOLD")
            f.lfWeight = e.number1 ? 700 : 400;
        else if (w == L"TOGGLETEXTITALIC")
            f.lfItalic = uint8_t(e.number1 & 0xFF);
        else if (w == L"TOGGLETEXTUNDERLINE")
            f.lfUnderline = uint8_t(e.number1 & 0xFF);
        t->SetFont(f);
        desc = LoadResString(5527);
    } else if (Is(w, L"SETPROPERTY")) {
        SetProperty(uint16_t(e.number1 & 0xFFFF), e.value1);
        desc = LoadResString(5539);
    } else if (Is(w, L"SETFLAG")) {
        Exec_FlagSet(group, mask, e.number2 != 0);
        desc = LoadResString(5539);
    }
    // A new font can change the extent of the text, so the new area is marked as well; the earlier
    // call covered the old one.
    if (ctx && Is(w, L"Font"))
        InvalidateWithText(*ctx, *this);
    // The snapshot moves into the command, so before must not be used after this. The shape is
    // named by owner and path rather than by pointer.
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(before), desc));
}
