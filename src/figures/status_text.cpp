// Status-bar texts of the figures and of the wrapped-figure shape.
#include <cmath>

#include "core/res_string.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/offset_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "shapes/dgm_scale.h"
#include "shapes/style_elements.h"

namespace {

// Rounds to whole units with halves going towards zero, so 2.5 is formatted as 2.
void AppendLength(std::wstring& out, const DgmScale& scale, double length)
{
    out += LoadResString(5698);  // "Length: "
    out += scale.FormatLu(RoundHalfTowardZero(length));
}

} // namespace

// cfRndRect inherits this text, so its corner radius is not shown.
void cfRect::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += scale.FormatLu(m_box.width);
    out += LoadResString(5693);  // " x "
    out += scale.FormatLu(m_box.height);
}

void cfSq::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += LoadResString(5694);  // "Width: "
    out += scale.FormatLu(GetWidth());
}

void cfCirc::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += LoadResString(5695);  // "Radius: "
    out += scale.FormatLu(GetRadius());
}

void cfEllip::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    // Equal sides read as a circle: 301 by 301 halves to 150.5, which rounds to 150.
    if (m_box.GetWidth() == m_box.GetHeight()) {
        out += LoadResString(5695);
        out += scale.FormatLu(RoundHalfTowardZero(m_box.GetWidth() * 0.5));
        return;
    }
    m_box.AppendStatusText(out, scale);
}

void cfPolyg::AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const
{
    // Tested before kind is looked at, so a bad index yields no text even where the whole figure's
    // text would be used.
    if (index < 0 || size_t(index) >= m_segments.size())
        return;
    if (kind == 4)
        m_segments[size_t(index)]->AppendStatusText(out, scale);
    else
        AppendStatusText(out, scale);
}

void cfPolyg::AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const
{
    // During creation the text covers the last segment alone, not the total.
    if (!m_segments.empty())
        m_segments.back()->AppendStatusText(out, scale);
}

void cfCrossWalk::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += LoadResString(5694);
    out += scale.FormatLu(Width());
}

void olArc::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    // A curved arc adds nothing, not even the label.
    if (IsStraight())
        AppendLength(out, scale, GetLength());
}

void olPolyArc::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    // A lone segment speaks for itself, so a single curved one gives no text, while a longer chain
    // shows its total length with curves included.
    if (Segments.size() == 1) {
        Segments.front()->AppendStatusText(out, scale);
        return;
    }
    AppendLength(out, scale, GetLength());
}

void olPolyArc::AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const
{
    if (index < 0 || size_t(index) >= Segments.size())
        return;
    // With segments of 9 and 10, kind 4 and index 1 give 10; another kind gives the total, 19.
    if (kind == 4)
        Segments[size_t(index)]->AppendStatusText(out, scale);
    else
        AppendStatusText(out, scale);
}

void olPolyArc::AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const
{
    if (!Segments.empty())
        Segments.back()->AppendStatusText(out, scale);
}

void olOffsetArc::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    if (HalfOffset == 0.0)
        return;
    out += LoadResString(5404);  // "Offset"
    out += L": ";
    // HalfOffset is doubled and its sign dropped: 50 and -50 both show 100.
    out += scale.FormatLu(RoundHalfTowardZero(std::fabs(2 * HalfOffset)));
}

void olPolyOffsetArc::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += GetStatusText(scale, LoadResString(5404));
}

void kCfWrap::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    if (!m_figure)
        return;
    // Drawing takes precedence over dragging, and dragging over the resting text.
    if (GetStyle().FindDrawTracker()) {
        m_figure->AppendCreateStatusText(out, scale);
        return;
    }
    // The cast also gives null when there is no drag tracker or it is of another type; both cases
    // fall through to the figure's own text, as do kinds 1 and 14.
    if (const auto* t = dynamic_cast<const ksDragTracker*>(GetStyle().FindDragTracker())) {
        if (t->DragKind != 1 && t->DragKind != 14) {
            m_figure->AppendHandleStatusText(out, scale, int(t->DragKind), int(int64_t(t->Scratch[0])));
            return;
        }
    }
    m_figure->AppendStatusText(out, scale);
}

// Returns 1 when a text was found. An id of 0 leaves out untouched, whereas an id without a string
// empties it and returns 0.
int kCfWrap::LoadPrompt(uint32_t id, std::wstring& out)
{
    if (id == 0)
        return 0;
    out = LoadResString(id);
    return out.empty() ? 0 : 1;
}

int kCfWrap::GetPromptText(std::wstring& out) const
{
    return LoadPrompt(uint32_t(m_figure ? m_figure->GetPromptId() : 0), out);
}
