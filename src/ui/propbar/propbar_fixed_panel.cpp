/*
 * Gives a fixed panel its access to one shape through the id path it holds. The drawing is asked
 * for through the scene callback on every use and the shape is then looked up in it, so no pointer
 * to either is kept between calls. When the drawing is gone, reads give null or do nothing, and
 * commands are dropped.
 */
#include "ui/propbar/propbar_fixed_panel.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "ui/base/small_controls.h"

namespace ui {

namespace {
constexpr int32_t kNoColour = 0x1000000;
}

kSAFixedPanel::kSAFixedPanel(int templateId, std::function<kDrawing*()> scene, std::vector<uint32_t> path,
                             kToolContext* context)
    : CUiPanel(templateId), m_path(std::move(path)), m_context(context), m_scene(std::move(scene))
{
    // Control ids are no frame commands: no update pass enables or disables them.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
}

void kSAFixedPanel::Build(wxWindow* pane) { m_built = CreateFromTemplate(pane); }

kShape* kSAFixedPanel::FindShape(const char* className) const
{
    kDrawing* drawing = Scene();
    // An empty path yields null here, although RefreshLineColour does look up a path of length 0.
    kShape* s = drawing && !m_path.empty() ? drawing->FindByPath(m_path, 0, m_path.size()) : nullptr;
    return s && s->GetRuntimeClass()->IsDerivedFromNamed(className) ? s : nullptr;
}

void kSAFixedPanel::SendCommand(const std::vector<uint32_t>& path, const wchar_t* word, int32_t n1, int32_t n2)
{
    kDrawing* drawing = Scene();
    if (!drawing)
        return;
    event_shapeAttrib e(m_context, word, L"", L"", L"", n1, n2, 0);
    drawing->Exec_ShapeAttrib(e, path);
}

void kSAFixedPanel::RefreshLineColour(kColorPicker* picker) const
{
    kDrawing* drawing = Scene();
    if (!drawing || !picker)
        return;
    int32_t colour = 0;
    // Counts the path length down to 0: a path of two ids is tried with lengths 2, 1 and 0. The
    // test comes before the decrement, so the unsigned counter ends the loop at 0 instead of
    // wrapping inside it.
    for (size_t d = m_path.size() + 1; d-- > 0;) {
        viColor c;
        if (kShape* s = drawing->FindByPath(m_path, 0, d); s && s->GetStyle().GetLineColor(c)) {
            colour = c.GetColor();
            break;
        }
    }
    if (picker->GetColor() != colour)
        picker->SetColor(colour);
}

void kSAFixedPanel::SendPickedLineColour(const kColorPicker* picker)
{
    if (picker && picker->GetColor() != kNoColour)
        SendCommand(L"LINECOLOR", picker->GetColor());
}

void kSAFixedPanel::SetTextIfChanged(int id, const std::wstring& text)
{
    // ChangeValue raises no text event, so a refresh is not mistaken for typing.
    if (auto* edit = GetDlgItem<wxTextCtrl>(id); edit && edit->GetValue().ToStdWstring() != text)
        edit->ChangeValue(wxString(text));
    else if (auto* label = GetDlgItem<wxStaticText>(id); label && label->GetLabel().ToStdWstring() != text)
        label->SetLabel(wxString(text));
}

} // namespace ui
