/*
 * Hosts one form page of the case inside the frame and keeps it in step with the frame's active
 * item. FollowFrame, run when the application is idle or the view is shown, compares the frame's
 * active item id with m_sceneId and calls AttachForm on a difference. AttachForm registers the
 * view with the document, fills the signal palette, hands the scene to the entry window and lays
 * out the children. ReleaseForm ends this cycle for good, while LetGoOfScene only drops one scene
 * so that a later FollowFrame can attach again.
 */
#include "ui/formentry/view_form_entry.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <memory>

#include <wx/settings.h>

#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "forms/fi_lt_seq.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"
#include "shapes/text_style.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/fi_rich_text.h"
#include "core/text_util.h"
#include "drawing/validation_item.h"
#include "ui/base/ui_dialog.h"
#include "ui/formentry/dlg_validate.h"
#include "ui/formentry/entry_constants.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/frame/frame_common.h"
#include "ui/views/wnd_icons.h"
#include "core/fs_path.h"

namespace ui {

BEGIN_MESSAGE_MAP(CViewFormEntry, CMsgTarget)
    ON_MESSAGE(FrameMsg::ViewsRestart, OnViewsRestart)
    ON_MESSAGE(FrameMsg::WindowState, OnWindowState)
    ON_MESSAGE(FrameMsg::FormViewFlag, OnFormControls)
    ON_COMMAND(CDlgValidate::kCmdNextIssue, OnNextIssue)
    // Accepted and ignored while the form is shown.
    ON_COMMAND(33006, OnIgnore)
    ON_COMMAND(40028, OnIgnore)
    ON_COMMAND(40029, OnIgnore)
END_MESSAGE_MAP()

CViewFormEntry::CViewFormEntry(CFrameCommon& frame, wxWindow* parent, int id) : wxPanel(parent, id), m_frame(frame), m_print(frame)
{
    // A mirrored frame leaves the form, its palette and its bar unmirrored; the children
    // made below take this direction.
    SetLayoutDirection(wxLayout_LeftToRight);
    m_wnd = new kWndFormEntry(this, WindowId(kEntryWndId));
    m_hbar = new wxScrollBar(this, WindowId(kHScrollId), wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_vbar = new wxScrollBar(this, WindowId(kVScrollId), wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // The scroll bars are children of this view, not of the entry window, so Place has to size all
    // three together.
    m_wnd->SetScrollBars(m_hbar, m_vbar);
    // Past the first or last field the frame pages to the previous or next form.
    m_wnd->onPageEnd = [this](bool next) { PostMsg(m_frame.GetSafeHandle(), FrameMsg::FormPaging, next ? 1 : 0, 0); };
    m_wnd->onOpenViewport = [this](int index) { OpenViewport(index); };
    // The signal palette, shown beside forms with light-sequence fields.
    m_icons = new kWndIcons(this, WindowId(kIconsId), true);
    m_icons->Hide();
    // The unique_ptr owns the bar until Create succeeds; after that the parent window owns it. If
    // Create fails the bar is deleted and m_bar stays null, which is why every later use tests
    // m_bar.
    auto bar = std::make_unique<CDlgValidate>(*this);
    if (bar->Create(this)) {
        m_bar = bar.release();
        m_bar->Hide();
        // The bar shows the message of each field the user enters.
        m_wnd->onCurrentChanged = [this] {
            if (m_bar && m_bar->IsShown())
                m_bar->RefreshFieldMessage();
        };
    }
    // Child ids are window ids, not commands.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    // The children are laid out once a document is attached.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        if (m_registered)
            Place();
        e.Skip();
    });
    // Polling on idle picks up a change of the frame's active item without a notification. It
    // costs little, since FollowFrame returns at once when the right form is already attached.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        FollowFrame();
        e.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown()) {
            // The form is attached before the image cache resumes, so that the cache works for the
            // form now shown.
            FollowFrame();
            m_wnd->ResumeImageCache();
        } else {
            // No image polling while the view is not shown.
            m_wnd->StopImageCacheTimer();
            m_wnd->EndEditing();
        }
        e.Skip();
    });
}

// Undoes the registration only if ReleaseForm has not done so already. Comparing the slot's
// present content with m_registered keeps a document that was closed or replaced in the meantime
// from being touched.
CViewFormEntry::~CViewFormEntry()
{
    // The bar may go before the window.
    m_wnd->onCurrentChanged = nullptr;
    // The frame may be half gone: its document slot was noted when the view registered.
    if (m_registered && !m_released && m_docSlot && *m_docSlot == m_registered)
        m_registered->RemoveView(this);
    if (!m_released)
        m_wnd->DetachForm();
}

CDossekDoc* CViewFormEntry::GetDocument() const { return m_frame.GetCaseDocument(); }

bool CViewFormEntry::WantsValidationBar() const
{
    CDossekDoc* doc = GetDocument();
    if (!doc || doc->GetDocType() != entry::kCaseDocType)
        return false;
    // Compares the first four characters in lower case, so a formset file named "BIRS2.x" gets no
    // bar. An empty or shorter name is fine for substr and counts as wanting the bar.
    return GlobalUtil::ToLower(doc->GetFormsetFileName().substr(0, 4)) != L"birs";
}

int CViewFormEntry::IconPaneWidth() const
{
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    CSettingsMgr* settings = nullptr;
    if (IFrameAppServices* services = FrameAppServices())
        settings = services->UserSettings();
    // Without application services or settings the cell falls back to 62. With a scroll bar 17
    // wide the pane is then 17 + 62 + 34 / 3 = 90, the last term being rounded down to 11.
    const int cell = settings ? settings->GetSymbolIconCellWidth() : 62;
    return bar + cell + 2 * bar / 3;
}

// Cuts the client area up in a fixed order: the palette takes the right edge at full height, the
// validation bar the bottom of what is left, and the entry window with its scroll bars the rest.
// For 800 x 600 with a pane of 90, a bar of 60 and scroll bars of 17, the validation bar starts at
// y 540 and the entry window is 693 x 522. The max calls keep sizes from going negative in a very
// small view.
void CViewFormEntry::Place()
{
    wxSize s = GetClientSize();
    const int fullHeight = s.y;
    const int pane = m_iconPaneShown && m_icons ? std::min(s.x, IconPaneWidth()) : 0;
    const int formRight = s.x - pane;
    if (pane > 0)
        m_icons->SetSize(formRight, 0, pane, fullHeight);
    s.x = formRight;
    if (m_bar) {
        if (m_sceneId && WantsValidationBar()) {
            const int h = m_bar->GetSize().y;
            m_bar->SetSize(0, std::max(0, s.y - h), s.x, h);
            m_bar->Show();
            // One pixel more than the bar's height is taken, leaving a gap between it and the
            // horizontal scroll bar.
            s.y = std::max(0, s.y - h - 1);
        } else {
            m_bar->Hide();
        }
    }
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const int hbar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    m_wnd->SetSize(0, 0, std::max(0, s.x - bar), std::max(0, s.y - hbar));
    m_hbar->SetSize(0, std::max(0, s.y - hbar), std::max(0, s.x - bar), hbar);
    m_vbar->SetSize(std::max(0, s.x - bar), 0, bar, std::max(0, s.y - hbar));
}

void CViewFormEntry::FollowFrame()
{
    if (m_released || !IsShown() || m_frame.GetClientKind() != CFrameCommon::kClientForm)
        return;
    // An empty or non-numeric item id gives 0, which stands for no form.
    const int id = int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10));
    // The second test attaches again when the id is unchanged but the window has lost its drawing.
    if (id != m_sceneId || (id && !m_wnd->GetDrawing()))
        AttachForm(id);
}

void CViewFormEntry::ReleaseForm()
{
    // The view is removed only while the frame's slot still holds the document it registered with;
    // otherwise the pointer is just forgotten.
    if (m_registered && *m_frame.GetDocumentSlot() == m_registered)
        m_registered->RemoveView(this);
    m_registered = nullptr;
    m_wnd->DetachForm();
    m_layerName.clear();
    // Nothing in this class resets the flag. From here on FollowFrame and OnUpdate return early
    // and the destructor skips its own clean-up.
    m_released = true;
}

void CViewFormEntry::LetGoOfScene(int sceneId)
{
    if (sceneId == 0 || sceneId != m_sceneId)
        return;
    m_wnd->DetachForm();
    // With the id at 0, FollowFrame sees a difference from any form the frame makes active and
    // attaches it. The registration with the document is kept.
    m_sceneId = 0;
    m_layerName.clear();
}

namespace {

// A path of shipped data: each missing part is looked up in any letter case.
std::filesystem::path ShippedPath(const std::filesystem::path& path)
{
    std::error_code ec;
    // The path as spelt wins; the directory search below runs only when it does not exist.
    if (std::filesystem::exists(path, ec))
        return path;
    std::filesystem::path found = path.root_path();
    for (const std::filesystem::path& part : path.relative_path()) {
        std::filesystem::path next = found / part;
        if (!std::filesystem::exists(next, ec)) {
            const std::wstring want = GlobalUtil::ToLower(FileUtil::FromFsPath(part));
            // For a relative path the first part is looked up in the current directory, as found
            // is still empty then. If no entry matches, the part stays as spelt and the caller's
            // load fails on the missing file.
            for (const auto& entry : std::filesystem::directory_iterator(found.empty() ? "." : found, ec))
                if (GlobalUtil::ToLower(FileUtil::FromFsPath(entry.path().filename())) == want) {
                    next = entry.path();
                    break;
                }
        }
        found = next;
    }
    return found;
}

} // namespace

std::unique_ptr<kWrkBk> CViewFormEntry::LoadIconsWorkbook(const std::wstring& path)
{
    const std::filesystem::path file = ShippedPath(std::filesystem::path(Unicode::ToUtf8(path)));
    std::unique_ptr<kWrkBk> book;
    {
        CDossekDoc doc;
        std::wstring error;
        if (!doc.LoadFromFile(Unicode::FromUtf8(file.string()), error))
            return nullptr;
        // The workbook is taken out of the temporary document before that document is destroyed at
        // the end of this block, so it outlives it and belongs to the caller.
        book.reset(doc.DetachWorkbook());
    }
    if (!book)
        return nullptr;
    if (!book->FindSceneByName(L"*Icons*")) {
        // Captions of 8 points (in twentieths of a point) of the user-interface face,
        // centred under each icon.
        LOGFONTW font;
        InitDefaultLogFont(font);
        // 8 points times 20 gives 160; the negative sign asks for character height rather than
        // cell height, as LOGFONT defines it.
        font.lfHeight = -160;
        font.lfWeight = 400;
        const std::wstring face = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName().ToStdWstring();
        if (!face.empty()) {
            std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
            // Copies at most LF_FACESIZE - 1 characters, so the zero fill above always leaves a
            // terminator.
            for (size_t i = 0; i < face.size() && i + 1 < size_t(LF_FACESIZE); ++i)
                font.lfFaceName[i] = char16_t(face[i]);
        }
        ksText caption(font, 1, 0);
        caption.IncludeBits |= 0x10;
        CSettingsMgr* settings = nullptr;
        if (IFrameAppServices* services = FrameAppServices())
            settings = services->UserSettings();
        const int cell = settings ? settings->GetSymbolIconCellWidth() : 62;
        std::unique_ptr<kDrawing> icons = book->BuildIconScene(SIZE{cell, 28}, caption);
        // The workbook's scene list takes over the new scene, hence the release.
        if (icons)
            book->Scenes().AddTail(icons.release());
    }
    return book;
}

void CViewFormEntry::ShowIconPalette(kDrawing* form)
{
    if (!m_icons)
        return;
    int count = 0;
    if (form) {
        // Layers are unpacked first so that the loops below see their shapes. A null form leaves
        // the count at 0, which hides the palette.
        form->UnpackLayers();
        for (kLayer* layer : form->GetLayers())
            for (kShape* shape : layer->GetShapes().Shapes())
                if (dynamic_cast<fiLtSeq*>(shape))
                    ++count;
    }
    if (m_iconPaneShown != (count > 0)) {
        m_iconPaneShown = count > 0;
        // The layout changes only when the pane appears or disappears, not for each form.
        Place();
    }
    if (m_iconPaneShown) {
        if (kDrawing* old = m_icons->GetIconDrawing()) {
            // The icon drawing lives on in m_iconsBook from one form to the next, so its selection
            // is cleared before the palette lets go of it.
            for (kLayer* layer : old->GetLayers())
                layer->GetShapes().DeselectAll(m_icons->GetToolContext());
            m_icons->SetIconDrawing(nullptr, nullptr, m_icons->GetIconSize(), nullptr, true);
        }
        // Loaded on first need and kept for the life of the view. After a failed load the pointer
        // stays null and the next form with signal fields tries again.
        if (!m_iconsBook)
            m_iconsBook = LoadIconsWorkbook(ExpandFolderTokens(L"&sysfldr\\FormTools\\ltseq") + L".qlms");
        if (kDrawing* icons = m_iconsBook ? m_iconsBook->FindSceneByName(L"*Icons*") : nullptr) {
            // A true-colour display gets no shared brush: the palette draws its gradient.
            std::shared_ptr<const kIconBrush> brush = IsTrueColorDisplay() ? nullptr : kWndIcons::SharedBackground();
            const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
            // One column: the palette's width without its bar (the width the layout
            // gives it; the view may not have its size yet).
            const int width = IconPaneWidth();
            m_icons->SetIconDrawing(icons, brush, std::max(1, width - bar), nullptr, true);
            m_icons->Relayout();
            m_icons->Refresh();
        }
    }
    m_icons->Show(m_iconPaneShown);
}

void CViewFormEntry::AttachForm(int sceneId)
{
    // Set before anything else because Place, which ShowIconPalette may call, reads it to decide
    // on the validation bar.
    m_sceneId = sceneId;
    CDossekDoc* doc = m_frame.GetCaseDocument();
    if (doc && doc != m_registered) {
        if (m_registered && *m_frame.GetDocumentSlot() == m_registered)
            m_registered->RemoveView(this);
        doc->AddView(this);
        m_registered = doc;
        m_docSlot = m_frame.GetDocumentSlot();
    }
    kWrkBk* book = doc ? doc->GetWorkbook() : nullptr;
    ShowIconPalette(book && sceneId ? book->FindSceneById(sceneId) : nullptr);
    m_wnd->SetForm(m_frame.GetCaseDocument(), sceneId, 1, this);
    Place();
    kDrawing* form = book && sceneId ? book->FindSceneById(sceneId) : nullptr;
    // Stops when the scene does not exist or the window did not take it, so no layer is activated
    // and no field is edited.
    if (!form || m_wnd->GetDrawing() != form)
        return;
    form->SetActiveLayer(L"Form Entry", &m_wnd->GetToolContext());
    m_layerName = L"Form Entry";
    m_wnd->SetFocus();
    // The form's first field is edited, unless a go-to-item shows the form (it edits its
    // own field) or the document is a formset master.
    if (!m_navigating && doc->GetDocType() != DocType_FormsetMaster)
        m_wnd->CallAfter([wnd = m_wnd] {
            // This runs after the current event, by which time another field may have been
            // activated; that one is then left alone. The call is queued on the window itself, so
            // it is dropped if the window is destroyed first.
            if (wnd->GetCurrentEditor() < 0)
                wnd->ActivateEditor(0);
        });
}

void CViewFormEntry::GoToFormItem(const kValidationItem& item)
{
    if (!m_sceneId || !m_wnd->GetDrawing() || item.path.empty())
        return;
    if (item.formId != m_sceneId) {
        CDossekDoc* doc = GetDocument();
        kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
        kDrawing* scene = wb ? wb->FindSceneById(item.formId) : nullptr;
        if (!scene)
            return;
        // The flag covers the synchronous FollowFrame below, so that AttachForm does not queue the
        // first field's activation against the one wanted here. Waiting for idle instead would
        // leave the new form's editors unavailable to the search.
        m_navigating = true;
        m_frame.ActivateScene(*scene);
        FollowFrame();
        m_navigating = false;
    }
    // Checked again because the switch may not have led to the wanted form.
    if (item.formId != m_sceneId || !m_wnd->GetDrawing())
        return;
    // Only the last id of each path is compared: an item path of 12, 40 matches the first editor
    // whose own path ends in 40. Without a match nothing happens.
    const uint32_t target = item.path.back();
    for (int i = 0; i < m_wnd->GetEditorCount(); ++i) {
        const std::vector<uint32_t>& path = m_wnd->GetEditor(i)->idPath;
        if (!path.empty() && path.back() == target) {
            // The activation commits the field being edited first; it runs after this
            // event, as a posted activation would.
            m_wnd->CallAfter([wnd = m_wnd, i] { wnd->ActivateEditor(i); });
            return;
        }
    }
}

LRESULT CViewFormEntry::OnWindowState(WPARAM, LPARAM)
{
    if (m_bar)
        SendMsg(m_bar, FrameMsg::WindowState);
    return 0;
}

void CViewFormEntry::OnNextIssue()
{
    if (m_bar)
        SendCommand(m_bar, CDlgValidate::kCmdNextIssue);
}

void CViewFormEntry::OpenViewport(int index)
{
    // A rich-text field is edited in the frame's rich-text view.
    auto* rich = dynamic_cast<fiRichText*>(m_wnd->ItemOf(index));
    // Other kinds of item, and rich text that is not editable, are ignored. The field and its form
    // are passed on as decimal id strings.
    if (rich && !rich->Qry_NotEditable())
        m_frame.ActivateClientItem(CFrameCommon::kClientRichText, std::to_wstring(rich->GetId()), rich->GetName(), 0,
                                   std::to_wstring(m_sceneId), L"");
}

LRESULT CViewFormEntry::OnFormControls(WPARAM rebuilt, LPARAM)
{
    // Sent before (0) and after (1) the form's items are rebuilt: the editors of the old
    // items go first, a fresh set follows.
    if (rebuilt == 1) {
        m_wnd->RebuildAfterRows();
    } else {
        // Editing ends while the editor still exists; only then are the editors deleted.
        m_wnd->EndEditing();
        m_wnd->DeleteEditors();
    }
    return 0;
}

LRESULT CViewFormEntry::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMsg(this, msg, wParam, lParam);
}

void CViewFormEntry::OnUpdate(CDocumentView*, LPARAM hint)
{
    if (m_released)
        return;
    if (kDrawing* form = m_wnd->GetDrawing(); form && hint == CDossekDoc::kHintDocNameChanged) {
        // Only a changed document name is broadcast to the form's items; every hint, this one
        // included, ends in a repaint.
        kBroadcastResources record;
        record.toolContext = &m_wnd->GetToolContext();
        form->Ntfy_Broadcast(std::wstring(BroadcastCode::DocNameChange), L"", record);
    }
    m_wnd->Refresh();
}

LRESULT CViewFormEntry::OnViewsRestart(WPARAM, LPARAM)
{
    m_wnd->EndEditing();
    return 0;
}

bool CViewFormEntry::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The first taker ends the routing: the entry window, then printing, then this class's own
    // map. The ignored commands in the map therefore apply only when the first two decline them.
    if (m_wnd && m_wnd->OnCmdMsg(id, code, extra, info))
        return true;
    if (m_print.OnCmdMsg(id, code, extra, info))
        return true;
    return CMsgTarget::OnCmdMsg(id, code, extra, info);
}

} // namespace ui
