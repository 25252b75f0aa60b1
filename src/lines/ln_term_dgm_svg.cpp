// The editor's SVG form of a line's terminators: items on the axial group and one
// "terminator" group per flagged end.
#include <cstdlib>

#include "lines/ln_term.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// Writes a line's end marks into the editor's SVG: first metadata items for which ends are marked,
// and with at least one end also the style and width, then one group per flagged end. The figures
// for each end are built into the shared m_figures list and written from there with that end's
// role. The markup cursor has to stand on the line's own group when the export starts, since both
// the items and the groups go in relative to it.
const wchar_t* TermSvgStyleWord(uint8_t style)
{
    switch (style) {
    case 1: return L"arrowSimple";
    case 2: return L"arrowTriangleLine";
    case 3: return L"arrowFancy";
    default: return L"none";
    }
}

const wchar_t* TermSvgKindWord(bool atStart, bool atStop)
{
    if (atStart && atStop)
        return L"both";
    if (atStart)
        return L"startOnly";
    return atStop ? L"stopOnly" : L"none";
}

} // namespace

bool lnTerm::WriteFigures(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role)
{
    if (m_figures.empty())
        return false;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"terminator");
    markup.SetAttrib(L"jqv-role", role);
    markup.IntoElem();
    for (const auto& figure : m_figures) {
        figure->Dgm_ExportSvg(writer, state, L"");
        // The agent name belongs on the group, so it is taken off again after each figure is
        // written.
        markup.RemoveAttrib(L"jqv-agent");
    }
    markup.OutOfElem();
    markup.ResetChildPos();
    // Filled outlines get no stroke of their own. The bar of style 2 is a bare line and would
    // vanish without one, so it gets a third of the line width: 15 gives 5.
    if (markup.FindChildElem(L"path")) {
        markup.IntoElem();
        markup.SetAttrib(L"stroke-width", 0);
        markup.OutOfElem();
        if (Style == 2 && markup.FindChildElem(L"line")) {
            markup.IntoElem();
            markup.SetAttrib(L"stroke-width", state.GetEffectiveLineWidth() / 3);
            markup.OutOfElem();
        }
    }
    return true;
}

void lnTerm::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, kShape& line, bool atStart, bool atStop,
                           const outlineFigure& outline)
{
    XmlCursor& markup = writer.Markup();
    SvgUtil::AddMetaString(markup, L"terminatorType", TermSvgKindWord(atStart, atStop));
    if (atStart || atStop) {
        SvgUtil::AddMetaString(markup, L"terminatorStyle", TermSvgStyleWord(Style));
        // A mark with no width yet is reported as five line widths, so a line width of 4 gives 20.
        SvgUtil::SetMetaInt(markup, L"terminatorWidth", WidthLu > 0 ? WidthLu : 5 * state.GetEffectiveLineWidth());
    }
    ksLn lineStyle;
    ksFill fill;
    ksText text;
    state.ResolveStyles(lineStyle, fill, text);
    viColor colour(0, 0);
    lineStyle.GetLineColor(colour);
    int16_t dash = 0;
    lineStyle.GetLinePattern(dash);
    // The groups are stroked at a fifth of the line width; with drawing property 82 at 3 and a
    // scale present, the converted physical size is the lower limit.
    int32_t stroke = state.GetEffectiveLineWidth() / 5;
    if (state.drawing && std::wcstol(state.drawing->GetProperty(82).c_str(), nullptr, 10) == 3 && state.scale) {
        const int32_t inch = Scale::PhysicalToWorld(1.0, 4, state.scale);
        if (inch > stroke)
            stroke = inch;
    }
    auto writeEnd = [&](bool start) {
        m_figures.clear();
        BuildAtEnd(outline, start);
        markup.IntoElem();
        if (WriteFigures(writer, state, start ? L"startTerminator" : L"stopTerminator")) {
            // These two colour values write no stroke or fill on the group.
            if (colour.GetColor() != -1 && colour.GetColor() != 0x1000000) {
                markup.SetAttrib(L"stroke", colour.ToSvgColor());
                markup.SetAttrib(L"fill", colour.ToSvgColor());
            }
            markup.SetAttrib(L"stroke-width", stroke);
            if (dash != 0)
                markup.SetAttrib(L"stroke-dasharray", L"none");
        }
        markup.OutOfElem();
    };
    if (atStart)
        writeEnd(true);
    if (atStop)
        writeEnd(false);
    // The list now holds at most the last end written, so it is emptied and rebuilt for the
    // flagged ends; otherwise the line would go on drawing and hit testing that leftover.
    m_figures.clear();
    Rebuild(line, outline, atStart, atStop);
}
