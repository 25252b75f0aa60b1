/*
 * Runs the modal dialogs that edit a shape's text, a point's coordinates and a crater's label, and
 * hooks them into the frame. InstallShapeDialogs registers the callbacks; each builds a dialog on
 * the stack, passes it to RunShapeDialog and takes its values only when the result is 1. The
 * formatting dialog lays a live editor over a rendered preview: fonts, alignment and colours go
 * into the shape's text as they are chosen, while typed characters stay in the editor until OnOK.
 * Because that editor is destroyed and rebuilt on format changes, its text, selection and undo
 * state are carried across by the dialog.
 */
#include "ui/propbar/shape_text_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/ctrlsub.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "core/font_names.h"
#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "figures/cf_wrap.h"
#include "lines/crater.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/emf_recorder.h"
#include "shapes/dgm_scale.h"
#include "shapes/cmd.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "shapes/text_style.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/base/small_controls.h"
#include "ui/base/edit_limit.h"
#include "ui/base/tool_bar.h"
#include "ui/propbar/core/shape_sheet_rules.h"
#include "ui/propbar/shape_sheet.h"

namespace ui {

namespace {

// Handed out by reference so that SetShapeDialogRun can assign it and RunShapeDialog can test and
// call the same object; it starts empty, which means the dialog's own modal loop is used.
ShapeDialogRun& ShapeDialogRunStorage()
{
    static ShapeDialogRun run;
    return run;
}

wxWindow* ShapeDialogParent()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

bool ShapeTextIsBlank(wchar_t c)
{
    return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t';
}

// The crater's labels typed in place over the drawing window.
class FrameCraterUi : public kCraterUi {
public:
    // The label box is centred on the crater's world position when both a window and a device
    // context are there, otherwise on the mouse pointer. The caller's text changes only when the
    // box ends with 1.
    bool EditLabel(kToolContext& context, const SPoint& worldCentre, std::wstring& text, int maxLength) override
    {
        wxPoint centre = wxGetMousePosition();
        if (auto* window = dynamic_cast<wxWindow*>(context.window); window && context.dc)
            centre = window->ClientToScreen(
                wxPoint(context.dc->WorldToDeviceX(worldCentre.x), context.dc->WorldToDeviceY(worldCentre.y)));
        kTextEntryModal dlg(text, centre, maxLength);
        auto* parent = dynamic_cast<wxWindow*>(context.window);
        if (RunShapeDialog(dlg, parent ? parent : ShapeDialogParent()) != 1)
            return false;
        text = dlg.text;
        return true;
    }
};

// One instance for the whole program: the frame keeps a plain pointer to it, and
// InstallShapeDialogs compares that address to recognise its own handler.
FrameCraterUi& ShapeCraterUi()
{
    static FrameCraterUi ui;
    return ui;
}

// The crater handler that was in force before installation, put back when the dialogs are
// uninstalled.
kCraterUi* g_shapeDlgCraterUiBefore = nullptr;

} // namespace

// ---- plain text dialog -------------------------------------------------------------------------

kEditShapeTextDlg::kEditShapeTextDlg(kShape* drawing, kShape& shape, std::vector<uint32_t> path)
    : CUiDialog(kTemplateId), m_text(propbar::EnsureSheetText({drawing, std::move(path), &shape}))
{
}

bool kEditShapeTextDlg::OnInitDialog()
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId)) {
        edit->ChangeValue(wxString(m_text ? m_text->TheText : std::wstring()));
        // The caret goes to the start with nothing selected, so a first key typed inserts instead
        // of replacing the whole text.
        edit->SetSelection(0, 0);
        edit->ShowPosition(0);
        edit->SetFocus();
    }
    return true;
}

// Cuts blanks and line breaks from the end only; leading ones stay. For "Hi \r\n" the end moves
// from 5 to 2 and "Hi" is stored; a text of nothing but blanks becomes empty.
std::wstring kEditShapeTextDlg::StoredText(const std::wstring& typed)
{
    size_t end = typed.size();
    while (end > 0 && ShapeTextIsBlank(typed[end - 1]))
        --end;
    return typed.substr(0, end);
}

void kEditShapeTextDlg::OnOK()
{
    auto* edit = GetDlgItem<wxTextCtrl>(kEditId);
    if (m_text && edit) {
        const std::wstring stored = StoredText(edit->GetValue().ToStdWstring());
        // The trimmed text is compared with the stored one, so an untouched text leaves the shape
        // alone, unless the stored text itself ended in blanks.
        if (stored != m_text->TheText) {
            m_text->SetText(stored);
            m_text->InvalidateLayout();
        }
    }
    // The result is 1 even when nothing changed; callers read it as accepted, not as modified.
    EndDialog(1);
}

// ---- formatting text dialog --------------------------------------------------------------------

// The drawing around a world point at a zoom, on white; maps world rectangles to its pixels
// the way it draws them.
class CEditTextPreview : public wxWindow {
public:
    CEditTextPreview(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, id, pos, size, wxBORDER_SIMPLE)
    {
        // With this style wxWidgets erases nothing before a paint, so OnPaint has to cover the
        // whole client area itself; that avoids flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CEditTextPreview::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            // The kept bitmap has the size of the client area, so a new size needs a new rendering
            // and not just a repaint.
            m_stale = true;
            Refresh(false);
        });
    }
    // A shape that is no kDrawing leaves m_drawing null: the preview then stays white and ToPixels
    // returns false. Zooms that are zero, negative, infinite or NaN fall back to 1.
    void Show(kShape* drawing, const SPoint& centre, double zoom, double textZoom)
    {
        m_drawing = dynamic_cast<kDrawing*>(drawing);
        m_centre = centre;
        m_zoom = zoom > 0 && std::isfinite(zoom) ? zoom : 1.0;
        m_textZoom = textZoom > 0 && std::isfinite(textZoom) ? textZoom : 1.0;
        m_stale = true;
        Refresh(false);
    }
    // The world rectangle in the preview's client pixels; false without a mapping.
    bool ToPixels(const WorldRect& r, wxRect& out) const
    {
        // Only the mapping is wanted here, so a one-pixel image at the same 96 dpi as the painted
        // one is enough; nothing is drawn into it.
        CDC cdc;
        const wxSize size = GetClientSize();
        if (!m_drawing || size.x <= 0 || size.y <= 0 || !cdc.CreateImageDC(1, 1, 96))
            return false;
        SDC dc(&cdc, &m_drawing->GetScale(), 1);
        Map(dc, size);
        const int l = dc.WorldToDeviceX(r.left), rt = dc.WorldToDeviceX(r.right);
        const int t = dc.WorldToDeviceY(r.top), b = dc.WorldToDeviceY(r.bottom);
        // The corners are sorted because world y and pixel y may run in opposite directions. This
        // wxRect constructor includes both corners: pixels 10 and 20 give a width of 11.
        out = wxRect(wxPoint(std::min(l, rt), std::min(t, b)), wxPoint(std::max(l, rt), std::max(t, b)));
        return true;
    }
    // World units in pixels at the preview's zoom.
    int LengthToPixels(int32_t length) const
    {
        // Measured as the width of a square that starts at the world origin, so it goes through
        // the same rounding as any other rectangle. The result is 0 when there is no mapping.
        wxRect r;
        return ToPixels(WorldRect{0, length, length, 0}, r) ? r.width : 0;
    }
    int Draws() const { return m_draws; }

private:
    // Shared by OnPaint and ToPixels. Both must set the same zoom, centre and text zoom, or the
    // editor would no longer lie over the shape as drawn.
    void Map(SDC& dc, const wxSize& size) const
    {
        dc.SetZoom(m_zoom);
        dc.SetWorldWindow(RECT{0, 0, size.x, size.y}, m_centre);
        dc.SetTextZoom(m_textZoom, m_textZoom);
    }
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC paint(this);
        const wxSize size = GetClientSize();
        // The drawing is rendered only when marked stale; other paints just copy the kept bitmap.
        if (m_stale && m_drawing && size.x > 0 && size.y > 0) {
            // Cleared before rendering, so a failed attempt is not repeated on every paint; the
            // emptied bitmap then leaves the preview white until the next Show or resize.
            m_stale = false;
            m_picture = wxBitmap();
            CDC target;
            if (target.CreateImageDC(size.x, size.y, 96)) {
                target.FillSolidRect(RECT{0, 0, size.x, size.y}, 0xFFFFFF);
                {
                    // The inner block ends the drawing context before the image is read out of the
                    // target.
                    SDC dc(&target, &m_drawing->GetScale(), 1);
                    Map(dc, size);
                    m_drawing->DrawLayers(dc, 2);
                }
                if (CBitmap* image = target.GetImage(); image && !image->IsNull()) {
                    // The image reaches wxWidgets as a 24-bit BMP file in memory. The stream reads
                    // the vector's bytes in place, so the vector has to outlive it.
                    const std::vector<uint8_t> bmp = DibToBmpFile(PackDib(*image, 24));
                    wxMemoryInputStream in(bmp.data(), bmp.size());
                    wxImage picture(in, wxBITMAP_TYPE_BMP);
                    if (picture.IsOk())
                        m_picture = wxBitmap(picture);
                }
            }
            // Counts rendering attempts, failed ones included, but not paints served from the kept
            // bitmap.
            ++m_draws;
        }
        paint.SetBackground(*wxWHITE_BRUSH);
        paint.Clear();
        if (m_picture.IsOk())
            paint.DrawBitmap(m_picture, 0, 0);
    }

    // Not owned: the drawing has to outlive the preview, which reads its scale and layers on later
    // paints.
    kDrawing* m_drawing = nullptr;
    SPoint m_centre;
    double m_zoom = 1.0, m_textZoom = 1.0;
    wxBitmap m_picture;
    bool m_stale = true;
    int m_draws = 0;
};

namespace {

// Display lines of a multi-line edit (a wrapped line counts as many); logical lines where
// the toolkit gives none.
int EditDisplayLines(wxTextCtrl& edit)
{
    const int logical = std::max(1, edit.GetNumberOfLines());
    GtkWidget* w = edit.GetConnectWidget();
    // Before the view has its width its layout wraps every few characters.
    if (!w || !GTK_IS_TEXT_VIEW(w) || gtk_widget_get_allocated_width(w) < edit.GetClientSize().x / 2)
        return logical;
    GtkTextView* view = GTK_TEXT_VIEW(w);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &it);
    int lines = 1;
    // The call returns false once it reaches the end of the buffer, so a text of three display
    // lines moves twice and counts 3. For "a\n" it fails at once, and the check below adds the
    // empty last line to give 2. The cap bounds the loop.
    while (gtk_text_view_forward_display_line(view, &it) && lines < 100000)
        ++lines;
    // The end of a text ending in a line break is a line of its own.
    if (gtk_text_iter_is_end(&it) && gtk_text_iter_starts_line(&it) && !gtk_text_iter_is_start(&it))
        ++lines;
    return std::max(logical, lines);
}

} // namespace

// The path is kept as well as used here, because the text in force is looked up again through it
// each time values are shown, a format is applied or the editor is rebuilt.
kEditTextDlg::kEditTextDlg(kShape* drawing, kShape& shape, std::vector<uint32_t> path, double zoom, double textZoom)
    : CUiDialog(kTemplateId), m_drawing(drawing), m_shape(&shape), m_path(path), m_zoom(zoom), m_textZoom(textZoom),
      m_text(propbar::EnsureSheetText({drawing, std::move(path), &shape}))
{
}

kEditTextDlg::~kEditTextDlg() = default;

wxWindow* kEditTextDlg::Preview() const
{
    return m_preview;
}

void kEditTextDlg::DeclareControls(ControlBinder& binder)
{
    binder.Bind(kPreviewId, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                   const DialogItem&) -> wxWindow* {
        // The parent window owns the preview; m_preview only refers to it and stays null if this
        // control is never created, which is why later code tests it.
        m_preview = new CEditTextPreview(p, wxId, pos, size);
        return m_preview;
    });
    binder.Bind(kTextPicker, m_textPicker);
    binder.Bind(kBackPicker, m_backPicker);
}

// The layout order matters: the bar is placed under the font box, the preview under the bar, the
// buttons over the preview's corner, and the editor comes last because it needs the preview's
// final size and mapping.
bool kEditTextDlg::OnInitDialog()
{
    // Control ids are no frame commands: no update pass enables or disables them.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    // A press on the dialog itself, or on the drawing outside the editor, takes the text.
    const auto accept = [this](wxMouseEvent&) {
        // Ending the dialog is put off until the mouse event has been fully handled; the check
        // drops a queued call that arrives when the dialog is no longer modal.
        CallAfter([this] {
            if (IsModal())
                OnOK();
        });
    };
    Bind(wxEVT_LEFT_DOWN, accept);
    Bind(wxEVT_RIGHT_UP, accept);
    auto* fonts = GetDlgItem<wxControlWithItems>(kFontId);
    if (fonts)
        for (const std::wstring& name : GetInstalledFontNames())
            fonts->Append(wxString(name));
    // Without a text to edit only the font list is filled. No editor exists then, and OnOK just
    // ends the dialog.
    if (!m_text)
        return true;
    // Over the frame the dialog was opened from (through the sheet it may come from).
    wxWindow* frame = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    // If no frame is met on the way up, the outermost top-level window reached supplies the
    // rectangle instead.
    while (frame && !dynamic_cast<wxFrame*>(frame) && frame->GetParent())
        frame = wxGetTopLevelParent(frame->GetParent());
    if (frame)
        SetSize(frame->GetScreenRect());
    if (!m_textPicker || !m_backPicker)
        return true;
    // The roles 2 and 4 are the values WindowProc expects in wParam when a picker reports a new
    // colour.
    m_textPicker->SetRole(2, this);
    m_backPicker->SetRole(4, this);
    // The pickers stand as high as the size box (their template height is the open list's).
    if (wxWindow* sizes = GetDlgItem(kSizeId))
        for (wxWindow* picker : {static_cast<wxWindow*>(m_textPicker), static_cast<wxWindow*>(m_backPicker)})
            picker->SetSize(wxSize(picker->GetSize().x, sizes->GetSize().y));
    if (fonts)
        fonts->Bind(wxEVT_CHOICE, [this, fonts](wxCommandEvent&) {
            OnFaceChosen(fonts->GetStringSelection().ToStdWstring());
        });
    if (auto* sizes = GetDlgItem<wxControlWithItems>(kSizeId))
        sizes->Bind(wxEVT_CHOICE, [this, sizes](wxCommandEvent&) {
            OnSizeChosen(sizes->GetStringSelection().ToStdWstring());
        });
    // ShowValues uses both pickers without testing them, so it may only run after the check above.
    ShowValues();

    m_bar = MakeTextFormatBar(this, false);
    m_bar->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { RunFormatCommand(TemplateIdOfWindow(e.GetId())); });
    const wxSize barSize = m_bar->GetBestSize();
    if (wxWindow* font = GetDlgItem(kFontId)) {
        // The buttons line up with the font box: the bar's margin lies left of it.
        const wxRect r = font->GetRect();
        // Half the height the bar has beyond its tools: a bar of 34 with tools of 24 has a margin
        // of 5, so it starts 5 pixels left of the font box and the first button lines up.
        const int margin = (barSize.y - m_bar->GetToolSize().y) / 2;
        m_bar->SetSize(std::max(0, r.GetLeft() - margin), r.GetBottom() + 3, barSize.x + 2, barSize.y + 2);
    }
    UpdateBar();

    // The preview fills the client area below the bar; the buttons sit in its lower right.
    const wxSize client = GetClientSize();
    const int top = m_bar->GetRect().GetBottom() + 6;
    if (m_preview) {
        m_preview->SetSize(0, top, client.x, std::max(1, client.y - top));
        const WorldRect b = m_shape->GetBounds();
        m_preview->Show(m_drawing, SPoint(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2), m_zoom,
                        m_textZoom);
        // Mouse events do not travel from a child window to its parent, so the preview needs its
        // own handlers. The editor gets none: a press inside it places the caret as usual.
        m_preview->Bind(wxEVT_LEFT_DOWN, accept);
        m_preview->Bind(wxEVT_RIGHT_UP, accept);
    }
    wxWindow* ok = GetDlgItem(1);
    if (wxWindow* cancel = GetDlgItem(2)) {
        const wxSize c = cancel->GetSize();
        // Both buttons keep 8 pixels from the edges and from each other. In a client width of 800
        // with buttons 80 wide, this one starts at 712 and the other at 624.
        cancel->Move(client.x - 8 - c.x, client.y - 8 - c.y);
        if (ok)
            ok->Move(client.x - 8 - c.x - 8 - ok->GetSize().x, client.y - 8 - ok->GetSize().y);
        // The buttons overlap the preview, a sibling window, and have to be raised above it to
        // stay visible.
        cancel->Raise();
        if (ok)
            ok->Raise();
    }
    RebuildEditor();
    // The editor holds the focus before the dialog shows, so keys typed as soon as it
    // appears reach it; the dialog gives the focus to its first control when shown and
    // activated: the editor takes it back.
    if (m_editor)
        m_editor->SetFocus();
    CallAfter([this] {
        // The member is read when the call runs, not when it is queued, since RebuildEditor may
        // have replaced the editor in between.
        if (m_editor)
            m_editor->SetFocus();
    });
    // Until the editor has had the focus once, a control the toolkit focuses on its own
    // as the dialog first takes the keyboard (its first or default one: a typed blank
    // would press OK) passes the focus on to the editor at once, so keys typed as soon as
    // the dialog appears reach the text.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& e) {
        e.Skip();
        wxWindow* focus = wxWindow::FindFocus();
        // Once the editor has had the focus this handler does nothing more, so the user can move
        // to the other controls freely.
        if (!m_editor || m_editorHadFocus)
            return;
        if (focus == m_editor)
            m_editorHadFocus = true;
        else
            m_editor->SetFocus();
    });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        e.Skip();
        if (e.GetActive())
            CallAfter([this] {
                if (m_editor)
                    m_editor->SetFocus();
            });
    });
    return true;
}

// Loads the font, size and colours in force into the controls. Setting a selection from code
// raises no choice event, so nothing is written back to the text.
void kEditTextDlg::ShowValues()
{
    const propbar::SheetTextInForce f = propbar::SheetTextFor(m_drawing, m_path, m_shape);
    if (auto* fonts = GetDlgItem<wxControlWithItems>(kFontId))
        SelectFontFace(*fonts, f.font);
    if (auto* sizes = GetDlgItem<wxControlWithItems>(kSizeId)) {
        const std::wstring points = propbar::EditTextPointText(f.font.lfHeight);
        std::vector<std::wstring> items;
        int found = -1;
        for (unsigned i = 0; i < sizes->GetCount(); ++i) {
            items.push_back(sizes->GetString(i).ToStdWstring());
            if (found < 0 && items.back().rfind(points, 0) == 0)
                found = int(i);
        }
        // A size the list lacks is inserted as an item of its own and selected, so the box shows
        // the real size and not a neighbouring one.
        if (found < 0) {
            found = int(propbar::EditTextSizeInsertAt(items, points));
            sizes->Insert(wxString(points), unsigned(found));
        }
        sizes->SetSelection(found);
    }
    m_textPicker->SetColor(f.textColor);
    m_backPicker->SetColor(f.backColor);
}

bool kEditTextDlg::IsChecked(int id) const
{
    return TextFormatChecked(propbar::SheetTextFor(m_drawing, m_path, m_shape), m_text, id);
}

void kEditTextDlg::UpdateBar()
{
    if (!m_bar)
        return;
    using T = CPgShapePropText;
    // Each button is set from the text's state and not flipped, so when one alignment replaces
    // another both buttons follow.
    for (int id : {T::kBold, T::kItalic, T::kUnderline, T::kLeft, T::kCentre, T::kRight, T::kTop, T::kMiddle, T::kBottom})
        m_bar->ToggleTool(WindowId(id), IsChecked(id));
}

// The editor is rebuilt only if the command was applied. kConstrain is refused here, and m_text is
// tested first because the last condition dereferences it.
void kEditTextDlg::RunFormatCommand(int id)
{
    if (!m_text || id == CPgShapePropText::kConstrain ||
        !ApplyTextFormat(*m_text, propbar::SheetTextFor(m_drawing, m_path, m_shape).font, id))
        return;
    UpdateBar();
    RebuildEditor();
}

// The font is stored before the rebuild, because RebuildEditor takes its font from a fresh look-up
// and not from this argument.
void kEditTextDlg::WriteFont(const LOGFONTW& font)
{
    if (!m_text)
        return;
    m_text->SetFont(font);
    m_text->InvalidateLayout();
    RebuildEditor();
}

void kEditTextDlg::OnFaceChosen(const std::wstring& face)
{
    if (!m_text || face.empty())
        return;
    // Only the face is replaced in the font in force; height, weight and the other attributes
    // carry over.
    WriteFont(WithFaceName(propbar::SheetTextFor(m_drawing, m_path, m_shape).font, face));
}

void kEditTextDlg::OnSizeChosen(const std::wstring& item)
{
    // Reads the leading number and ignores what follows, so "12 pt" gives 12. An item without a
    // number gives 0 and is rejected, as are sizes beyond 1000 either way.
    const long n = std::wcstol(item.c_str(), nullptr, 10);
    if (!m_text || n == 0 || n > 1000 || n < -1000)
        return;
    LOGFONTW font = propbar::SheetTextFor(m_drawing, m_path, m_shape).font;
    // Heights are stored in twentieths of a point, negative as LOGFONT uses it for character
    // height: 12 becomes -240, and so does -12.
    font.lfHeight = -int32_t(std::labs(n) * 20);
    WriteFont(font);
}

wxRect kEditTextDlg::TextBox() const
{
    return m_textBox;
}

// Replaces the editor with a new one in the current font and alignment. Text not yet accepted
// exists only in the old editor, so it is read out together with the selection before the window
// is destroyed. Every early return leaves m_editor null, which the other methods test for.
void kEditTextDlg::RebuildEditor()
{
    std::wstring text = m_text ? m_text->TheText : std::wstring();
    long from = 0, to = 0;
    if (m_editor) {
        text = m_editor->GetValue().ToStdWstring();
        m_editor->GetSelection(&from, &to);
        m_editor->Destroy();
        m_editor = nullptr;
    }
    if (!m_text || !m_preview || !m_bar)
        return;
    // The shape's box in the preview's pixels (a figure's own, unturned width).
    wxRect shapeBox;
    if (!m_preview->ToPixels(m_shape->GetBounds(), shapeBox))
        return;
    int boxWidth = shapeBox.width;
    if (auto* wrap = dynamic_cast<kCfWrap*>(m_shape); wrap && wrap->GetFigure())
        boxWidth = m_preview->LengthToPixels(wrap->GetFigure()->GetWidth());
    const propbar::SheetTextInForce f = propbar::SheetTextFor(m_drawing, m_path, m_shape);
    // Converts twentieths of a point to pixels at 96 dpi: -240 gives -16, a font 16 pixels high.
    // The preview's zoom plays no part, so the editor's letters stay readable when the drawing is
    // small. The wide product cannot overflow.
    const int pixels = int(int64_t(f.font.lfHeight) * 96 / 1440);
    std::wstring face;
    // Bounded by the array's size as well as by the terminator, so a name that fills the array is
    // read correctly.
    for (size_t i = 0; i < std::size(f.font.lfFaceName) && f.font.lfFaceName[i]; ++i)
        face += wchar_t(f.font.lfFaceName[i]);
    // The height is at least 1 pixel even for tiny fonts, and weights from 600 up count as bold.
    wxFont font(wxFontInfo(wxSize(0, std::max(1, std::abs(pixels))))
                    .FaceName(wxString(face))
                    .Bold(f.font.lfWeight >= 600)
                    .Italic(f.font.lfItalic != 0)
                    .Underlined(f.font.lfUnderline != 0));
    if (!font.IsOk())
        return;

    const wxRect p = m_preview->GetRect();
    // The box functions take right and bottom edges that lie one past the last pixel, while wxRect
    // reports the last pixel itself. A preview of width 800 at 0 reports 799 and is passed as 800;
    // the next line converts back.
    const propbar::EditBox box = propbar::EditTextBox({p.GetLeft(), p.GetTop(), p.GetRight() + 1, p.GetBottom() + 1},
                                                      boxWidth, shapeBox.height);
    m_textBox = wxRect(wxPoint(box.left, box.top), wxPoint(box.right - 1, box.bottom - 1));
    m_vertical = f.vertical;
    // Horizontal alignment 1 is centred and 2 is right; other values fall back to left.
    const long align = f.horizontal == 1 ? wxTE_CENTRE : f.horizontal == 2 ? wxTE_RIGHT : wxTE_LEFT;
    // The editor lies on the preview: its rectangle in the preview's pixels.
    m_editor = MakeTemplateEdit(m_preview, WindowId(kEditorId), wxString(),
                                wxPoint(box.left - p.GetLeft(), box.top - p.GetTop()),
                                wxSize(std::max(1, box.right - box.left), std::max(1, box.bottom - box.top)),
                                wxTE_MULTILINE | wxBORDER_SIMPLE | align);
    if (!m_editor)
        return;
    m_editor->SetFont(font);
    // ChangeValue raises no text event and the handler is bound later, so filling the editor does
    // not count as typing.
    m_editor->ChangeValue(wxString(text));
    m_lastText = text;
    // The next change opens a new undo step. The undo text itself is left alone, so a rebuild does
    // not lose it.
    m_typing = false;
    m_lineHeight = m_editor->GetCharHeight() > 0 ? m_editor->GetCharHeight() : 20;
    // No line count is ever -1, so the FitToText call below cannot take its early return.
    m_lineCount = -1;
    m_editor->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        e.Skip();
        OnEditorText();
    });
    m_editor->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // The edit's own undo: GTK's text view has none.
        if (e.GetKeyCode() == 'Z' && e.GetModifiers() == wxMOD_CONTROL)
            RunEditCommand(kUndo);
        else
            e.Skip();
    });
    FitToText();
    // Restored after the fitting, so that the scrolling below works with the final size.
    m_editor->SetSelection(from, to);
    m_editor->ShowPosition(to);
    m_editor->SetFocus();
}

void kEditTextDlg::OnEditorText()
{
    if (!m_editor)
        return;
    const std::wstring now = m_editor->GetValue().ToStdWstring();
    // Only the first change of a run of typing saves the earlier text. Typing "c" and "d" after
    // "ab" saves "ab" once; the second event only moves m_lastText to "abcd", and undo brings back
    // "ab" in one step.
    if (!m_typing) {
        m_undoText = m_lastText;
        m_canUndo = true;
        m_typing = true;
    }
    m_lastText = now;
    // The editor's size changes when the toolkit has laid the text out.
    CallAfter([this] { FitToText(); });
}

void kEditTextDlg::FitToText()
{
    if (!m_editor || !m_preview)
        return;
    const int lines = EditDisplayLines(*m_editor);
    // Typing within a line leaves the count as it was, and the editor is then not resized.
    if (lines == m_lineCount)
        return;
    const wxRect p = m_preview->GetRect();
    // The fit starts from the original text box and not from the editor's present size, so
    // repeated fits do not add up and the editor can shrink again.
    const propbar::EditBox r = propbar::FitEditBox(
        {m_textBox.GetLeft(), m_textBox.GetTop(), m_textBox.GetRight() + 1, m_textBox.GetBottom() + 1},
        {p.GetLeft(), p.GetTop(), p.GetRight() + 1, p.GetBottom() + 1}, m_vertical, lines, m_lineHeight);
    m_editor->SetSize(r.left - p.GetLeft(), r.top - p.GetTop(), std::max(1, r.right - r.left),
                      std::max(1, r.bottom - r.top));
    m_lineCount = lines;
    // The resize can leave the caret outside the visible part, so it is scrolled back into view.
    m_editor->ShowPosition(m_editor->GetInsertionPoint());
}

bool kEditTextDlg::CanRunEditCommand(int id) const
{
    // Depends on the clipboard alone; whether there is an editor to paste into is checked by
    // RunEditCommand.
    if (id == kPaste)
        return wxTheClipboard && wxTheClipboard->IsSupported(wxDF_UNICODETEXT);
    if (!m_editor)
        return false;
    long from = 0, to = 0;
    m_editor->GetSelection(&from, &to);
    switch (id) {
    case kUndo: return m_canUndo;
    case kCut:
    case kCopy: return to > from;
    default: return false;
    }
}

bool kEditTextDlg::RunEditCommand(int id)
{
    if (!m_editor || !CanRunEditCommand(id))
        return false;
    switch (id) {
    case kUndo: {
        // One step, as a Windows edit: undoing again takes the undo back.
        const std::wstring back = m_undoText;
        // The present text and the undo text change places: with "abcd" shown and "ab" saved, the
        // first undo shows "ab" and saves "abcd", the second reverses that. ChangeValue raises no
        // text event, so OnEditorText does not overwrite the saved text.
        m_undoText = m_editor->GetValue().ToStdWstring();
        m_lastText = back;
        m_editor->ChangeValue(wxString(back));
        m_editor->SetInsertionPointEnd();
        m_typing = false;
        break;
    }
    // Ending the typing run first makes the cut an undo step of its own, separate from the letters
    // typed before it.
    case kCut: m_typing = false; m_editor->Cut(); break;
    // Copying changes no text, so it returns without a rebuild and leaves the current typing run
    // open.
    case kCopy: m_editor->Copy(); return true;
    case kPaste: m_typing = false; m_editor->Paste(); break;
    }
    m_typing = false;
    RebuildEditor();
    return true;
}

LRESULT kEditTextDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (msg == kColorPicker::kChangedMsg && m_text) {
        if (wParam == 2 && m_textPicker) {
            m_text->TextColor = viColor(m_textPicker->GetColor(), 0);
            // Bit 1 goes with the text colour and bit 2 with the background, each set together
            // with its colour.
            m_text->IncludeBits |= 1;
        } else if (wParam == 4 && m_backPicker) {
            m_text->BkColor = viColor(m_backPicker->GetColor(), 0);
            m_text->IncludeBits |= 2;
        }
        m_text->InvalidateLayout();
        // The editor does not show these colours and so is not rebuilt; it only gets the focus
        // back from the picker.
        if (m_editor)
            m_editor->SetFocus();
        return 0;
    }
    return CUiDialog::WindowProc(msg, wParam, lParam, payload);
}

// Only the typed text is stored here, since fonts, alignment and colours were written when they
// were chosen.
void kEditTextDlg::OnOK()
{
    if (m_text && m_editor) {
        const std::wstring stored = propbar::EditTextStoredText(m_editor->GetValue().ToStdWstring());
        if (stored != m_text->TheText) {
            m_text->SetText(stored);
            m_text->InvalidateLayout();
        }
    }
    EndDialog(1);
}

// ---- point dialog ------------------------------------------------------------------------------

bool kEditPointDlg::ReadCoordinate(const std::wstring& text, int32_t& value)
{
    const wchar_t* begin = text.c_str();
    while (*begin == L' ' || *begin == L'\t')
        ++begin;
    if (!*begin)
        return false;
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    const long long v = std::wcstoll(begin, &end, 10);
    // No digits at all, as in "-", leaves end at the start of the number.
    if (end == begin || errno == ERANGE)
        return false;
    while (*end == L' ' || *end == L'\t')
        ++end;
    // After the trailing blanks nothing else may follow: " -12 " is accepted and "12a" is not.
    // 3000000000 fits the wide type but not the coordinate, so it fails too, and value is left
    // untouched.
    if (*end || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

bool kEditPointDlg::OnInitDialog()
{
    for (auto [id, v] : {std::pair{kXId, x}, std::pair{kYId, y}})
        if (auto* edit = GetDlgItem<wxTextCtrl>(id))
            edit->ChangeValue(wxString::Format("%d", v));
    return true;
}

void kEditPointDlg::OnOK()
{
    // Both fields are read into a copy first, so a bad second entry leaves x and y as they were. A
    // field without a control keeps its old value.
    int32_t values[2] = {x, y};
    const int ids[2] = {kXId, kYId};
    for (int i = 0; i < 2; ++i) {
        auto* edit = GetDlgItem<wxTextCtrl>(ids[i]);
        if (!edit)
            continue;
        if (!ReadCoordinate(edit->GetValue().ToStdWstring(), values[i])) {
            // The dialog stays open with the faulty entry selected, ready to be typed over.
            wxBell();
            edit->SetFocus();
            edit->SelectAll();
            return;
        }
    }
    x = values[0];
    y = values[1];
    EndDialog(1);
}

// ---- label editor ------------------------------------------------------------------------------

bool kTextEntryModal::OnInitDialog()
{
    if (IFrameAppServices* services = FrameAppServices(); services && services->IsLayoutRightToLeft())
        SetLayoutDirection(wxLayout_RightToLeft);
    const wxSize size = GetSize();
    // The box is centred on the given screen point: for centre (400, 300) and a size of 120 by 30
    // it moves to (340, 285).
    Move(m_centre.x - size.x / 2, m_centre.y - size.y / 2);
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId)) {
        ui::LimitEditInsertions(edit, m_maxLength > 0 ? size_t(m_maxLength) : 0);
        ui::ChangeValueWhole(edit, wxString(text));
        edit->SetFocus();
        edit->SelectAll();
        // Enter in the single-line edit is OK, Escape Cancel. While the box holds the
        // mouse the toolkit sends no char hook: the key itself comes to the edit.
        const auto keys = [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER)
                OnOK();
            else if (e.GetKeyCode() == WXK_ESCAPE)
                OnCancel();
            else
                e.Skip();
        };
        // A key handled in the char hook produces no key-down event, so binding the same handler
        // to both does not end the box twice.
        edit->Bind(wxEVT_CHAR_HOOK, keys);
        edit->Bind(wxEVT_KEY_DOWN, keys);
        // Leaving the box (a press elsewhere) takes the text.
        edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            // The window gaining the focus is not reliably known during the loss, so the check
            // waits. A result other than 0 means the box has already ended, and focus moving
            // within the box does not end it.
            CallAfter([this] {
                wxWindow* focus = wxWindow::FindFocus();
                if (IsModal() && Result() == 0 && !(focus && (focus == this || IsDescendant(focus))))
                    OnOK();
            });
        });
    }
    // The box holds the mouse: a press outside it ends it with the text, and a capture
    // taken away is taken back.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // While the mouse is captured, presses anywhere on the screen arrive here with positions
        // relative to the box, so those outside it can be told apart.
        if (!GetClientRect().Contains(e.GetPosition()))
            OnOK();
        else
            e.Skip();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { CallAfter([this] { TakeCapture(); }); });
    m_captureRetry.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakeCapture(); }, m_captureRetry.GetId());
    // A window takes the mouse once it is on the screen.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown())
            TakeCapture();
    });
    // Covers a box that is already on the screen; if it is not, the call returns at once and the
    // show event tries again.
    TakeCapture();
    return true;
}

void kTextEntryModal::TakeCapture()
{
    // Makes repeated calls harmless. wxWidgets stacks captures, so taking the mouse twice would
    // need two releases.
    if (Result() != 0 || !IsShown() || !GetHandle() || HasCapture())
        return;
    // The double click that opened the box still holds a button: its release belongs to
    // the window that took the press, else that window stays pressed.
    const wxMouseState mouse = wxGetMouseState();
    if (mouse.LeftIsDown() || mouse.RightIsDown() || mouse.MiddleIsDown()) {
        // A one-shot retry every 20 ms until all the buttons are up; a running timer is not
        // restarted.
        if (!m_captureRetry.IsRunning())
            m_captureRetry.StartOnce(20);
        return;
    }
    CaptureMouse();
}

// Catches a box destroyed without passing through OnOK or OnCancel, since a window must not be
// destroyed while it holds the mouse.
kTextEntryModal::~kTextEntryModal()
{
    m_captureRetry.Stop();
    ReleaseCapture();
}

void kTextEntryModal::ReleaseCapture()
{
    // The timer is stopped first, or a pending retry could take the mouse again after the release.
    m_captureRetry.Stop();
    if (HasCapture())
        ReleaseMouse();
}

void kTextEntryModal::OnCancel()
{
    ReleaseCapture();
    CUiDialog::OnCancel();
}

void kTextEntryModal::OnOK()
{
    // A stored text longer than the limit stays whole; only typing is held to the limit.
    const size_t room = std::max(size_t(std::max(m_maxLength, 0)), text.size());
    // Overwrites the text whose old length went into room above, so the two must stay in this
    // order.
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId))
        text = edit->GetValue().ToStdWstring();
    // With a limit of 5 and a stored text of 8 characters, room is 8 and an entry of 10 is cut to
    // 8; a stored text of 3 gives the plain limit of 5.
    if (m_maxLength > 0 && text.size() > room)
        text.resize(room);
    ReleaseCapture();
    EndDialog(1);
}

// ---- running and installing --------------------------------------------------------------------

void SetShapeDialogRun(ShapeDialogRun run)
{
    // An empty function brings back the dialogs' own modal loop.
    ShapeDialogRunStorage() = std::move(run);
}

// Every dialog of this file is run through here, so a function set with SetShapeDialogRun replaces
// the modal loop for them all and its return value stands as the dialog's result.
int RunShapeDialog(CUiDialog& dialog, wxWindow* parent)
{
    if (ShapeDialogRunStorage())
        return ShapeDialogRunStorage()(dialog, parent);
    return dialog.DoModal(parent);
}

bool RunShapeTextDialog(kShape& shape, const std::vector<uint32_t>& path, kShape* drawing, double zoom,
                        wxWindow* parent, double textZoom)
{
    CSettingsMgr* settings = DgmScale::Environment().userSettings;
    if (!parent)
        parent = ShapeDialogParent();
    // The formatting dialog appears only when the setting is explicitly 0. A missing entry
    // defaults to 1, and that, like missing settings, leads to the plain dialog.
    if (settings && settings->GetProfileIntW(L"Visual", L"SimpleTextEdit", 1) == 0) {
        kEditTextDlg dlg(drawing, shape, path, zoom, textZoom);
        return RunShapeDialog(dlg, parent) == 1;
    }
    kEditShapeTextDlg dlg(drawing, shape, path);
    // With no text to edit the plain dialog is not shown at all, and the caller gets the same
    // answer as for a cancel.
    if (!dlg.Text())
        return false;
    return RunShapeDialog(dlg, parent) == 1;
}

void InstallShapeDialogs(bool on)
{
    if (!on) {
        SetFrameShapeDialogs({});
        SetCraterUi(g_shapeDlgCraterUiBefore);
        g_shapeDlgCraterUiBefore = nullptr;
        return;
    }
    FrameShapeDialogs dialogs;
    dialogs.editShapeSettings = [](kShapeSheet& sheet, kToolContext& context) {
        return RunShapeSettingsSheet(sheet, context);
    };
    dialogs.editText = [](kShape& target, const std::vector<uint32_t>& path, kToolContext& context) {
        kShape* drawing = context.drawing ? dynamic_cast<kShape*>(context.drawing) : nullptr;
        // Without a device context the dialog opens at a zoom of 1.
        const double zoom = context.dc ? context.dc->GetZoom() : 1.0;
        const double textZoom = context.dc ? context.dc->GetTextZoomX() : 1.0;
        return RunShapeTextDialog(target, path, drawing, zoom, dynamic_cast<wxWindow*>(context.window), textZoom);
    };
    dialogs.editPoint = [](int32_t& x, int32_t& y) {
        kEditPointDlg dlg(x, y);
        // The caller's coordinates are written only after the dialog was accepted.
        if (RunShapeDialog(dlg, ShapeDialogParent()) != 1)
            return false;
        x = dlg.x;
        y = dlg.y;
        return true;
    };
    SetFrameShapeDialogs(std::move(dialogs));
    kCraterUi* before = SetCraterUi(&ShapeCraterUi());
    // On a second installation the previous handler is this file's own. Saving it would lose the
    // original, and uninstalling would then leave this handler in place.
    if (before != &ShapeCraterUi())
        g_shapeDlgCraterUiBefore = before;
}

} // namespace ui
