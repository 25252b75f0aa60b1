/*
 * Runs the pane that shows either a property panel for the current selection or, without one, a
 * hint line with tool instructions below it. SetTarget or SetAttachmentTarget names the drawing,
 * and RefreshPane then compares the stored selection with the active layer's and builds a new
 * panel through the installed factory only when it changed. Without a panel, the status and
 * message come from the drawing and its active layer, and the message window slides up when it
 * first appears. Panel, hint and message window share one area, so showing the panel hides the
 * other two. Commands go to the panel before the pane itself.
 */
#include "ui/frame/properties_bar.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/res_string.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/multi_shape_path.h"
#include "shapes/mult_shape_path.h"
#include "ui/base/ui_dialog.h"

namespace ui {

namespace {
constexpr UINT kStrPropertiesHint = 5460, kStrReadOnlyCase = 134;
constexpr int kPaneHeightDu = 50;
constexpr int kSlideInMs = 200;
constexpr int32_t kSceneTypeScaled = 9;
constexpr uint16_t kPropGuid = 60;
// Shared by all panes of the process. Without a factory no panel is made, and without the test a
// resized panel is only moved.
CPropertiesBar::PanelFactory g_panelFactory;
CPropertiesBar::GeneralPanelTest g_generalPanel;

// The text a control has in the pane's template 1155; `fallback` without the template.
std::wstring TemplateText(int controlId, const std::wstring& fallback)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<DialogTemplate> t =
        lib ? DialogTemplate::Parse(lib->LoadDialogTemplate(CPropertiesBar::kTemplateId)) : std::nullopt;
    if (t)
        for (const DialogItem& item : t->items)
            if (item.id == controlId && item.title.kind == DialogName::Name)
                return item.title.name;
    return fallback;
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(kToolMsgsWnd, wxPanel);

kToolMsgsWnd::kToolMsgsWnd(wxWindow* parent) : wxPanel(parent, WindowId(kId)), m_slide(this)
{
    Init();
}

// First half of two-step creation: the window does not exist until Create, which also runs Init.
kToolMsgsWnd::kToolMsgsWnd() : m_slide(this) {}

bool kToolMsgsWnd::Create(wxWindow* parent)
{
    if (!wxPanel::Create(parent, WindowId(kId)))
        return false;
    // The dialog face at 8 points.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(8);
    SetFont(font);
    Init();
    return true;
}

void kToolMsgsWnd::Init()
{
    // With this style the system does not erase the background, so Paint has to cover the whole
    // client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &kToolMsgsWnd::OnPaint, this);
    Bind(wxEVT_TIMER, &kToolMsgsWnd::OnSlide, this);
    // A window id, not a command: the frame's update pass must not disable it.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
}

// Call it after the layout, because the present position is taken as the end of the slide. The
// duration is kept at 1 ms or more, as OnSlide divides by it.
void kToolMsgsWnd::SlideIn(int ms)
{
    m_slideTo = GetPosition();
    m_slideStart = wxGetLocalTimeMillis();
    m_slideMs = std::max(ms, 1);
    // The pane clips it: it rises from the pane's lower edge.
    Move(m_slideTo.x, m_slideTo.y + GetSize().y);
    Show();
    m_slide.Start(15);
}

// Call it after each Layout: the sizer has just put the window at its final place, which would cut
// a running slide short. That place becomes the new target, and an immediate tick moves the window
// back to where the slide stands.
void kToolMsgsWnd::Relaid()
{
    if (!m_slide.IsRunning())
        return;
    m_slideTo = GetPosition();
    wxTimerEvent tick;
    OnSlide(tick);
}

void kToolMsgsWnd::OnSlide(wxTimerEvent&)
{
    // The offset shrinks linearly with the elapsed time, so late ticks cause no drift. For a
    // window 40 pixels high and 200 ms, 50 ms gives t = 0.25 and the window stands 30 pixels below
    // its target.
    const double t = std::min(1.0, (wxGetLocalTimeMillis() - m_slideStart).ToDouble() / m_slideMs);
    Move(m_slideTo.x, m_slideTo.y + int(std::lround(GetSize().y * (1.0 - t))));
    if (t >= 1.0)
        m_slide.Stop();
}

void kToolMsgsWnd::SetMessage(const std::wstring& text)
{
    // Refreshes repeat the same text often, and only a change is worth a repaint.
    if (text == m_text)
        return;
    m_text = text;
    Refresh();
}

void kToolMsgsWnd::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Paint(dc);
}

void kToolMsgsWnd::Paint(wxDC& dc)
{
    const wxSize size = GetClientSize();
    // The monochrome pattern of bitmap 103 as a brush: its dark pixels take the text
    // colour 0x00FFFF, its light ones the background colour 0xFFFFFF; light grey when
    // the bitmap cannot be loaded.
    const wxBitmap tile = [] {
        const ResourceLibrary* lib = ResourceLibrary::Current();
        std::optional<Dib> dib = lib ? Dib::Decode(lib->LoadBitmap(kBackgroundBitmap)) : std::nullopt;
        uint8_t rows[8];
        if (!dib || !PatternRows(*dib, rows))
            return wxBitmap();
        wxImage img(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The highest bit is the leftmost pixel, and a set bit is paper. A row of 0x80
                // gives one white pixel followed by seven yellow ones.
                const bool paper = (rows[y] >> (7 - x)) & 1;
                img.SetRGB(x, y, 255, 255, paper ? 255 : 0);
            }
        return wxBitmap(img);
    }();
    if (tile.IsOk()) {
        for (int y = 0; y < size.y; y += 8)
            for (int x = 0; x < size.x; x += 8)
                dc.DrawBitmap(tile, x, y, false);
    } else {
        dc.SetBackground(*wxLIGHT_GREY_BRUSH);
        dc.Clear();
    }
    if (m_text.empty())
        return;
    const wxRect r = wxRect(size).Deflate(2);
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    const wxString text(m_text);
    const wxSize extent = dc.GetTextExtent(text);
    // A line break in the text forces the wrapped form even when the text is narrow; otherwise one
    // line is centred vertically.
    if (m_text.find(L'\n') != std::wstring::npos || extent.x > r.width) {
        // Wrapped at word boundaries from the top.
        wxString wrapped, line;
        // The escape character 0 turns off wxSplit's backslash handling, so backslashes in the
        // text survive.
        for (const wxString& para : wxSplit(text, '\n', 0)) {
            line.clear();
            for (const wxString& word : wxSplit(para, ' ', 0)) {
                const wxString candidate = line.empty() ? word : line + " " + word;
                // A word wider than the pane stays whole on a line of its own, because an empty
                // line accepts any word. If "aaa bbb" fits but "aaa bbb ccc" does not, "aaa bbb"
                // is written out and "ccc" starts the next line.
                if (!line.empty() && dc.GetTextExtent(candidate).x > r.width) {
                    wrapped += line + "\n";
                    line = word;
                } else {
                    line = candidate;
                }
            }
            wrapped += line + "\n";
        }
        dc.DrawLabel(wrapped, r, wxALIGN_LEFT | wxALIGN_TOP);
    } else {
        dc.DrawText(text, r.x, r.y + (r.height - extent.y) / 2);
    }
}

// clang-format off
BEGIN_MESSAGE_MAP(CPropertiesBar, CMsgTarget)
    ON_MESSAGE(CPropertiesBar::kMsgRebuildPanel, OnRebuildPanel)
    ON_MESSAGE(CPropertiesBar::kMsgReleaseDocument, OnReleaseDocument)
END_MESSAGE_MAP()
// clang-format on

CPropertiesBar::CPropertiesBar(wxWindow* parent, bool touch) : wxPanel(parent, wxID_ANY), m_touch(touch)
{
    // Dialog units follow the pane's font, so the height does too. Touch mode adds half: 80 pixels
    // become 120.
    const int height = ConvertDialogToPixels(wxSize(0, kPaneHeightDu)).y;
    m_height = touch ? int(height * 1.5) : height;
    SetMinSize(wxSize(-1, m_height));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_hint = new wxStaticText(this, wxID_ANY, wxString(TemplateText(kHintId, LoadResString(kStrPropertiesHint))));
    m_secondLine = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(m_hint, 0, wxLEFT | wxRIGHT | wxTOP, 4);
    sizer->Add(m_secondLine, 0, wxLEFT | wxRIGHT | wxTOP, 4);
    m_toolMsgs = new kToolMsgsWnd(this);
    m_toolMsgs->Hide();
    // Below a shown status line it starts 2 pixels under it.
    sizer->Add(m_toolMsgs, 1, wxEXPAND | wxTOP, 0);
    SetSizer(sizer);
    Bind(wxEVT_SIZE, &CPropertiesBar::OnSize, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        PaintBackground(dc);
    });
}

// Draws just a grey line one pixel high along the upper edge.
void CPropertiesBar::PaintBackground(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.DrawRectangle(0, 0, size.x, 1);
}

void CPropertiesBar::SetPanelFactory(PanelFactory factory) { g_panelFactory = std::move(factory); }

// Derived from the pane's font on first use and then kept, so a later SetFont on the pane does not
// reach it. In touch mode 10 points become 15.
const wxFont& CPropertiesBar::PanelFont()
{
    if (!m_panelFont.IsOk()) {
        m_panelFont = GetFont();
        m_panelFont.SetWeight(wxFONTWEIGHT_NORMAL);
        if (m_touch)
            m_panelFont.SetFractionalPointSize(m_panelFont.GetFractionalPointSize() * 1.5);
    }
    return m_panelFont;
}

void CPropertiesBar::SetGeneralPanelTest(GeneralPanelTest test) { g_generalPanel = std::move(test); }

void CPropertiesBar::OnSize(wxSizeEvent& event)
{
    event.Skip(); // the sizer lays out the texts and the tool message window
    const wxSize size = GetClientSize();
    // UpdatePanel and this handler both record the size, so a size event that brings no change,
    // such as one after a layout, does not rebuild the panel.
    if (!m_panel || size == m_panelSize)
        return;
    m_panelSize = size;
    kDrawing* drawing = GetTargetDrawing();
    // The installed test picks the panels whose layout depends on the width. These are rebuilt for
    // the same selection; other panels keep their size and are only centred.
    if (g_generalPanel && g_generalPanel(*m_panel)) {
        // Laid out for the old width: a new one for the new size.
        DropPanel();
        if (drawing && g_panelFactory)
            m_panel = g_panelFactory(*this, *drawing);
        // As in UpdatePanel, a fresh panel needs this message to show the selection's values. If
        // no panel could be made, the hint texts come back below.
        if (auto* target = dynamic_cast<CMsgTarget*>(m_panel))
            SendMsg(target, 1725);
        m_hint->Show(!m_panel);
        m_secondLine->Show(!m_panel);
        return;
    }
    // A pane of 80 pixels puts a panel of 60 at 10. A panel taller than the pane starts at 0, so
    // its top stays visible.
    const int top = std::max(0, (size.y - m_panel->GetSize().y) / 2);
    m_panel->Move(0, top);
}

// Destroying a child window deletes it at once, so the pointer must be cleared before anything
// tests it again.
void CPropertiesBar::DropPanel()
{
    if (m_panel) {
        m_panel->Destroy();
        m_panel = nullptr;
    }
}

// Only stores the target; the next RefreshPane looks up the drawing. The panel and the stored
// selection go together, since the panel was built for a selection in the previous target.
void CPropertiesBar::SetTarget(CDossekDoc* doc, int sceneId, kToolContext* context)
{
    m_doc = doc;
    m_targetMode = 0;
    m_sceneId = sceneId;
    m_guid.clear();
    m_toolContext = context;
    DropPanel();
    m_selection.RemoveAll();
}

void CPropertiesBar::SetAttachmentTarget(CDossekDoc* doc, const std::wstring& guid, kToolContext* context)
{
    m_doc = doc;
    m_targetMode = 1;
    m_sceneId = 0;
    m_guid = guid;
    m_toolContext = context;
    DropPanel();
    m_selection.RemoveAll();
}

kDrawing* CPropertiesBar::GetTargetDrawing() const
{
    if (!m_doc)
        return nullptr;
    // Mode 1 finds an attachment by its guid and uses its first scene; mode 0 looks up the scene
    // id in the document's own workbook. The lookup runs on each call and no drawing pointer is
    // kept, so callers must handle null each time.
    if (m_targetMode == 1) {
        kWrkBk* attachment = nullptr;
        if (!m_doc->Attachments().FindByProperty(kPropGuid, m_guid, attachment) || !attachment ||
            attachment->GetSceneCount() == 0)
            return nullptr;
        return attachment->GetSceneAt(0);
    }
    kWrkBk* wb = m_doc->GetWorkbook();
    return wb ? wb->FindSceneById(m_sceneId) : nullptr;
}

void CPropertiesBar::UpdatePanel()
{
    kDrawing* drawing = GetTargetDrawing();
    if (!drawing || !g_panelFactory)
        return;
    // The active layer's selection paths (down to a selected part of a street or a
    // structure): an unchanged one keeps the panel shown as it is.
    int changed = 0;
    // Brings the stored selection up to date and reports through the last argument whether it
    // differed. Returning early keeps the panel's controls, with their focus and any half-typed
    // entry.
    SyncFromActiveLayer(m_selection, *drawing, &changed);
    if (!changed)
        return;
    DropPanel();
    // With nothing selected no panel is made, and the hint returns below.
    if (m_selection.Count())
        m_panel = g_panelFactory(*this, *drawing);
    m_panelSize = GetClientSize();
    // The new panel's controls take their command states.
    if (m_panel)
        m_panel->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    // A new panel shows the selection's texts at once.
    if (auto* target = dynamic_cast<CMsgTarget*>(m_panel))
        SendMsg(target, 1725);
    // The panel stands in the hint's place.
    m_hint->Show(!m_panel);
    m_secondLine->Show(!m_panel);
    if (m_panel)
        m_toolMsgs->Hide();
    Layout();
    // Layout has put the message window at its final place, so a running slide must be resumed
    // from there.
    m_toolMsgs->Relaid();
}

void CPropertiesBar::RefreshPane()
{
    // The drawing is served through the window that shows it.
    if (!GetTargetDrawing() || !m_toolContext)
        return;
    // This may create, replace or remove the panel, so m_panel is tested only afterwards.
    UpdatePanel();
    if (m_panel) {
        // Sent on every refresh, because a panel kept for an unchanged selection still has to pick
        // up changed values.
        if (auto* target = dynamic_cast<CMsgTarget*>(m_panel))
            SendMsg(target, 1725);
        m_hint->Hide();
        m_secondLine->Hide();
        m_toolMsgs->Hide();
        return;
    }
    // While a tool is active its shape's status (sizes, angles) stands in the hint's place.
    kLayer* layer = GetTargetDrawing()->GetActiveLayer();
    const bool fromTool = layer && layer->GetToolShape();
    std::wstring status = fromTool ? GetTargetDrawing()->Qry_StatusText() : LoadResString(kStrPropertiesHint);
    // The read-only notice replaces both the tool's status and the general hint.
    if (m_doc && m_doc->GetReadOnly())
        status = LoadResString(kStrReadOnlyCase);
    // The label is written only when it differs, which spares a repaint on each refresh.
    if (m_hint->GetLabel() != wxString(status))
        m_hint->SetLabel(wxString(status));
    if (!m_secondLine->GetLabel().empty())
        m_secondLine->SetLabel(wxString());
    // The tool's instructions fill the pane below the status.
    std::wstring message;
    if (layer && layer->Qry_ToolMessage(message)) {
        // Scenes of type 9 add their scale below the instructions.
        if (GetTargetDrawing()->GetSceneType() == kSceneTypeScaled)
            message += L"\n" + GetTargetDrawing()->GetScale().Describe();
        m_toolMsgs->SetMessage(message);
        // With instructions showing, the first line appears only for a tool shape's status; the
        // general hint, and a read-only notice without a tool shape, stay hidden.
        m_hint->Show(fromTool);
        m_secondLine->Hide();
        if (wxSizerItem* item = GetSizer()->GetItem(m_toolMsgs))
            item->SetBorder(fromTool ? 2 : 0);
        if (!m_toolMsgs->IsShown()) {
            m_toolMsgs->Show();
            // The layout must come between Show and SlideIn: the sizer skips hidden windows, and
            // SlideIn takes the position it finds as its goal. Later refreshes find the window
            // shown and do not start the slide again.
            Layout();
            m_toolMsgs->SlideIn(kSlideInMs);
            return;
        }
    } else {
        m_hint->Show();
        m_secondLine->Show();
        m_toolMsgs->Hide();
    }
    Layout();
    m_toolMsgs->Relaid();
}

std::wstring CPropertiesBar::HintText() const { return m_hint->GetLabel().ToStdWstring(); }

bool CPropertiesBar::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The panel gets the first chance at a command, and the pane's own message map sees only what
    // the panel leaves unhandled.
    if (auto* panel = dynamic_cast<CCmdTarget*>(m_panel))
        if (panel->OnCmdMsg(id, code, extra, info))
            return true;
    return CMsgTarget::OnCmdMsg(id, code, extra, info);
}

void CPropertiesBar::ForEachChild(const std::function<void(CMsgTarget&)>& fn)
{
    if (auto* panel = dynamic_cast<CMsgTarget*>(m_panel))
        fn(*panel);
}

// Clearing the stored selection as well makes RefreshPane compare against nothing, so an unchanged
// selection gets a new panel too.
LRESULT CPropertiesBar::OnRebuildPanel(WPARAM, LPARAM)
{
    DropPanel();
    m_selection.RemoveAll();
    RefreshPane();
    return 0;
}

LRESULT CPropertiesBar::OnReleaseDocument(WPARAM, LPARAM)
{
    m_targetMode = 0;
    m_guid.clear();
    m_sceneId = 0x7FFFFFFF;
    DropPanel();
    m_selection.RemoveAll();
    return 0;
}

} // namespace ui
