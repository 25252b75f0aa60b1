/*
 * Shows one attachment of the case, with its metadata form across the top and, for a photograph,
 * the image window below. While idle, the view compares the frame's active item with the guid it
 * holds and loads the attachment when they differ, which attaches the drawings, retargets the
 * properties pane and lays the windows out again. The guid and image name are the shared state:
 * workbook and drawing are looked up from them on each use instead of being kept as pointers.
 * Commands pass through the child windows before they reach the view's own handlers.
 */
#include "ui/formentry/view_evidence.h"

#include <algorithm>

#include "core/file_util.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/form_helper.h"
#include "lines/image.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/properties_bar.h"

namespace ui {

namespace {
// Compared with the scene type property, which the workbook stores as decimal text.
constexpr int kSceneTypeImage = 10, kSceneTypeFile = 11, kSceneTypeList = 13;
constexpr uint16_t kPropGuid = 60, kPropFileName = 17, kPropSceneType = 82;
} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CViewEvidence, CMsgTarget)
    ON_MESSAGE(FrameMsg::ViewsRestart, OnViewsRestart)
    ON_MESSAGE(FrameMsg::WindowState, OnWindowState)
    ON_COMMAND(40665, OnOpenAttachment)
    ON_COMMAND(40666, OnSaveAttachment)
    ON_COMMAND(40663, OnSaveOriginal)
    ON_COMMAND(40664, OnSaveModified)
    ON_COMMAND(33006, OnIgnore)
    ON_UPDATE_COMMAND_UI(40663, OnUpdateImageCommand)
    ON_UPDATE_COMMAND_UI(40664, OnUpdateImageCommand)
    ON_UPDATE_COMMAND_UI(40665, OnUpdateFileCommand)
    ON_UPDATE_COMMAND_UI(40666, OnUpdateFileCommand)
END_MESSAGE_MAP()
// clang-format on

CViewEvidence::CViewEvidence(CFrameCommon& frame, wxWindow* parent, int id) : wxPanel(parent, id), m_frame(frame), m_print(frame)
{
    // A mirrored frame leaves the form and the photograph unmirrored; the children made
    // below take this direction.
    SetLayoutDirection(wxLayout_LeftToRight);
    m_metadata = new kWndFormEntry(this, WindowId(kMetadataWndId));
    m_image = new kDrawingEditWnd(this, WindowId(kImageWndId));
    m_image->Hide();
    // The view's own 8-point font in the user-interface face; the children keep theirs.
    IFrameAppServices* services = FrameAppServices();
    // Without application services or a settings store the face falls back to Arial, the same
    // default the lookup uses.
    CSettingsMgr* store = services ? services->UserSettings() : nullptr;
    const std::wstring face = store ? store->GetProfileStringW(L"Fonts", L"TypeFaceUI", L"Arial") : L"Arial";
    SetFont(wxFont(wxFontInfo(8).FaceName(face)));
    // Child ids are window ids, not commands.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        RecalcLayout();
        e.Skip();
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        FollowFrame();
        e.Skip();
    });
    // Tab moves no focus in this view.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_TAB)
            e.Skip();
    });
}

CViewEvidence::~CViewEvidence()
{
    // Once released, the view no longer touches its windows' drawings here.
    if (!m_released)
        Clear();
}

// Returns null after release, so the handlers that start from the document then do nothing.
CDossekDoc* CViewEvidence::Document() const { return m_released ? nullptr : m_frame.GetCaseDocument(); }

kWrkBk* CViewEvidence::Workbook() const
{
    CDossekDoc* doc = Document();
    return doc && !m_guid.empty() ? doc->Attachments().FindByGuid(m_guid) : nullptr;
}

// Finds the photograph by scene name inside the current workbook, so it gives null until both the
// guid and the image name are set.
kDrawing* CViewEvidence::GetAttachmentDrawing() const
{
    kWrkBk* wb = Workbook();
    return wb && !m_imageName.empty() ? wb->FindSceneByName(m_imageName) : nullptr;
}

void CViewEvidence::TargetPropertiesPane()
{
    CPropertiesBar* pane = m_frame.GetPropertiesBar();
    CDossekDoc* doc = Document();
    if (!pane || !doc)
        return;
    // Only a photograph's drawing has a window that edits it.
    const bool image = m_image && m_image->GetDrawing() && m_image->GetDrawing() == GetAttachmentDrawing();
    // For anything but a photograph the pane still gets the document and guid, but a null tool
    // context.
    pane->SetAttachmentTarget(doc, m_guid, image ? &m_image->GetToolContext() : nullptr);
}

// Runs on every idle event, so it leaves early unless the view is visible and the frame is showing
// attachments. Comparing guids keeps an attachment that is already shown from being loaded again.
void CViewEvidence::FollowFrame()
{
    if (m_released || !IsShown() || m_frame.GetClientKind() != CFrameCommon::kClientAttachment)
        return;
    if (m_frame.GetActiveItemId() != m_guid)
        ShowAttachment(m_frame.GetActiveItemId());
}

// Loads the attachment with this guid. An empty guid or the one already held is ignored; Clear
// empties the held guid, so the same attachment can be loaded again afterwards.
void CViewEvidence::ShowAttachment(const std::wstring& guid)
{
    CDossekDoc* doc = Document();
    if (!m_image || guid.empty() || guid == m_guid || !doc)
        return;
    // Stored before the lookup, so a guid that isn't found is remembered too and idle handling
    // doesn't search for it again and again.
    m_guid = guid;
    kWrkBk* wb = nullptr;
    if (!doc->Attachments().FindByProperty(kPropGuid, guid, wb) || !wb)
        return;
    m_previousKind = m_mediaKind;
    m_mediaKind = FileUtil::GetAttachmentMediaKind(wb->GetProperty(kPropFileName));
    // The wheel zooms the image shown.
    m_image->SetWheelZoomOff(false);
    // Missing or non-numeric text parses as 0, which matches none of the scene types.
    const int sceneType = int(std::wcstol(wb->GetProperty(kPropSceneType).c_str(), nullptr, 10));
    if (m_previousKind == kMediaImage)
        m_image->Hide();
    kDrawing* first = wb->GetSceneCount() > 0 ? wb->GetSceneAt(0) : nullptr;
    if (sceneType == kSceneTypeImage && first) {
        // The scene type overrides the kind derived from the file name.
        m_mediaKind = kMediaImage;
        first->UnpackLayers();
        m_image->AttachDrawing(doc, wb, first, this);
        // Must be set before GetAttachmentDrawing is called, since that finds the scene by this
        // name.
        m_imageName = first->GetName();
        if (kDrawing* drawing = GetAttachmentDrawing()) {
            if (!drawing->GetLayers().empty())
                drawing->SetActiveLayer(drawing->GetLayers().front()->GetName(), &m_image->GetToolContext());
        }
        m_image->Show();
    } else if (sceneType == kSceneTypeFile || sceneType == kSceneTypeList) {
        m_image->DetachDrawing();
        m_image->Hide();
        m_imageName.clear();
    }
    // Comes after the image window and name are settled, because the pane's target depends on
    // whether the two agree.
    TargetPropertiesPane();
    // An image metadata form wins over a general attachment one; with neither present, the
    // document is asked to create a form.
    kDrawing* form = wb->FindSceneByName(L"Image Metadata");
    if (!form)
        form = wb->FindSceneByName(L"Attachment Metadata");
    if (!form)
        form = doc->CreateAttachmentMetadataForm(*wb);
    if (form && m_metadata) {
        // The workbook's forms are renumbered first (their rules and formulas set up).
        UpdateFormRows(*wb, kParentResources(doc, wb, form, &m_metadata->GetToolContext(),
                                             static_cast<CMsgTarget*>(m_metadata)));
        m_metadata->SetFormDrawing(doc, wb, form, 0, this);
        form->SetActiveLayer(L"Form Entry", &m_metadata->GetToolContext());
        m_metadata->Refresh();
        m_metadata->ActivateEditor(0);
    } else if (m_metadata) {
        m_metadata->DetachForm();
    }
    // Needs the new form in place, as the metadata height follows its bounds.
    RecalcLayout();
    // Done last, so that a photograph takes the focus after the form's first editor was activated.
    if (m_mediaKind == kMediaImage)
        m_image->SetFocus();
}

// Scales the form's height to the view's width and adds 5 pixels: a width of 600 and a form of
// 3000 by 1000 give 5 + 600 / 3 = 205. A form without positive width and height gets a fifth of
// the width, here 120, which also avoids dividing by zero.
int CViewEvidence::MetadataHeight(int clientWidth, long long formWidth, long long formHeight)
{
    if (formWidth > 0 && formHeight > 0)
        return 5 + int(double(clientWidth) / (double(formWidth) / double(formHeight)));
    return clientWidth / 5;
}

void CViewEvidence::RecalcLayout()
{
    const wxSize c = GetClientSize();
    int bottom = 0;
    if (m_metadata) {
        long long fw = 0, fh = 0;
        if (kDrawing* form = m_metadata->GetDrawing()) {
            const WorldRect b = form->GetBounds();
            // Widened before subtracting, so that far-apart coordinates can't overflow. World y
            // grows upwards, hence top minus bottom.
            fw = (long long)b.right - b.left;
            fh = (long long)b.top - b.bottom;
        }
        const int h = std::max(0, MetadataHeight(c.x, fw, fh));
        // Resizing and zooming to width happen only when the geometry really changes, so repeated
        // layouts leave the form's zoom alone.
        if (m_metadata->GetSize() != wxSize(c.x, h) || m_metadata->GetPosition() != wxPoint(0, 0)) {
            m_metadata->SetSize(0, 0, c.x, h);
            if (m_metadata->GetDrawing())
                m_metadata->OnZoomWidth();
        }
        bottom = h;
    }
    if (m_image && m_image->GetDrawing()) {
        // The image gets what the form leaves; the height is clamped to zero when the form is
        // taller than the view.
        m_image->SetSize(0, bottom, c.x, std::max(0, c.y - bottom));
        m_image->Raise();
        if (m_mediaKind == kMediaImage) {
            m_image->Show();
            m_image->OnZoomFit();
        }
    }
}

// Detaches both windows before forgetting the names, leaving the view ready for another
// attachment.
void CViewEvidence::Clear()
{
    if (m_image)
        m_image->DetachDrawing();
    if (m_metadata)
        m_metadata->DetachForm();
    m_guid.clear();
    m_imageName.clear();
}

LRESULT CViewEvidence::OnViewsRestart(WPARAM, LPARAM)
{
    Clear();
    return 0;
}

void CViewEvidence::OnOpenAttachment()
{
    CDossekDoc* doc = Document();
    if (!doc || m_guid.empty())
        return;
    doc->Attachments().OpenAttachmentInShell(
        m_guid, [doc](std::wstring_view name, std::wstring_view stream, std::ostream& out, std::wstring& error) {
            return doc->OpenLinkedAttachmentStream(name, stream, out, error);
        });
}

void CViewEvidence::OnSaveAttachment()
{
    CDossekDoc* doc = Document();
    kWrkBk* wb = Workbook();
    // Only a first scene that wraps a stream can be exported; for any other the command does
    // nothing.
    auto* file = wb && wb->GetSceneCount() > 0 ? dynamic_cast<kStrmWrapDrawing*>(wb->GetSceneAt(0)) : nullptr;
    if (!file)
        return;
    std::wstring path;
    file->ExportToFile(
        [doc](std::wstring_view name, std::wstring_view stream, std::ostream& out, std::wstring& error) {
            return doc->OpenLinkedAttachmentStream(name, stream, out, error);
        },
        false, path);
}

// Exports the first image found on the drawing's "Image" layer and stops there; the flag is
// inverted because the export call takes the opposite sense.
void CViewEvidence::SaveImage(bool original)
{
    CDossekDoc* doc = Document();
    kDrawing* drawing = GetAttachmentDrawing();
    kLayer* layer = drawing && doc ? drawing->FindLayer(L"Image") : nullptr;
    if (!layer)
        return;
    for (kShape* s : layer->GetShapes().Shapes())
        if (auto* image = dynamic_cast<kImage*>(s)) {
            // An image without a file name takes the drawing's name before the export, and the
            // property keeps it afterwards.
            if (image->GetProperty(kImage::kFileProperty).empty())
                image->SetProperty(kImage::kFileProperty, drawing->GetName());
            image->Exec_Export(!original, doc, drawing);
            return;
        }
}

// Together with the file handler below, this enables either the two image save commands or the
// open and save pair, never both.
void CViewEvidence::OnUpdateImageCommand(CCmdUI* ui) { ui->Enable(m_mediaKind == kMediaImage); }

void CViewEvidence::OnUpdateFileCommand(CCmdUI* ui) { ui->Enable(m_mediaKind != kMediaImage); }

// Offers a command to each target in turn and stops at the first that handles it: focused form,
// image window with a drawing, printing, then this view's message map.
bool CViewEvidence::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The metadata window first while it holds the focus, then the image window.
    wxWindow* focus = wxWindow::FindFocus();
    if (m_metadata && focus && (focus == m_metadata || m_metadata->IsDescendant(focus)) &&
        m_metadata->OnCmdMsg(id, code, extra, info))
        return true;
    if (m_image && m_image->GetDrawing() && m_image->OnCmdMsg(id, code, extra, info))
        return true;
    if (m_print.OnCmdMsg(id, code, extra, info))
        return true;
    return CMsgTarget::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
