/*
 * Runs a case window from its creation to its close: it builds the panes, the client views and the
 * status bar, shows one item of the case at a time, and passes commands on to the view, the case
 * document and the application. Commands and private messages come in through the message map, and
 * most changes of what is on screen end in ActivateClientItem, which switches views, panes and
 * message bar in one deferred layout. The frames share a list, one services pointer, one modal
 * owner and one close-in-progress flag. A frame needs CreateChrome before it can show items, and
 * GetCaseDocument may be null at many points, so handlers test it.
 */
#include "ui/frame/frame_common.h"

#include "platform/gdi/device_context.h"
#include "print/printer_dc.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <sstream>
#include <tuple>

#include <wx/dialog.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/utils.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>
#include <wx/utils.h>

#include "core/file_browse_item.h"
#include "core/desktop_open.h"
#include "core/custom_list.h"
#include "core/file_util.h"
#include "core/json_util.h"
#include "core/resource_path.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "shapes/broadcast.h"
#include "drawing/workbook_coll.h"
#include "forms/form_item.h"
#include "lines/link_symb.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "ui/base/icons.h"
#include "ui/base/message_bar.h"
#include "ui/base/toolkit_focus.h"
#include "ui/frame/key_indicators.h"
#include "ui/base/pane_manager.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/attachments_add_dlg.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/frame/frame_hosts.h"
#include "ui/frame/properties_bar.h"

namespace ui {

namespace {
// Borrowed, never deleted here, and null until SetFrameAppServices gives one. Code that reaches it
// must therefore cope with null, either by its own test or, as in CloseCaseDocument, because the
// caller has tested it.
IFrameAppServices* g_services = nullptr;

// The drawing's window services are the frames' while any frame lives.
CFrameDrawingUi g_drawingUi;
// The three "before" pointers hold what was installed when the first frame was constructed. The
// last frame's destructor puts them back, so code that runs without a frame meets the services it
// had earlier.
kDrawingUi* g_drawingUiBefore = nullptr;
CFrameCmdUi g_cmdUi;
kCmdUi* g_cmdUiBefore = nullptr;
CFrameCmdObserver g_cmdObserver;
kCmdObserver* g_cmdObserverBefore = nullptr;
// Counts constructed frames, including those whose CreateChrome failed. The step from 0 to 1
// installs the shared hooks and the step back to 0 removes them, so the count has to change in the
// constructor and destructor and nowhere else.
int g_liveFrames = 0;

// The frame around a drawing window, or null.
CFrameCommon* FrameOfView(kViewWindow* view)
{
    // A cross cast: the view interface and wxWindow are reached from the same object. A view that
    // is no window gives null, and so does one whose top-level window is a dialog or another kind
    // of frame.
    auto* window = dynamic_cast<wxWindow*>(view);
    return window ? dynamic_cast<CFrameCommon*>(wxGetTopLevelParent(window)) : nullptr;
}

constexpr UINT kStrProtect = 40659, kStrUnprotect = 40660;
constexpr UINT kStrNavigation = 8911, kStrSymbols = 40661;
constexpr UINT kStrTryAgain = 40977, kStrRefreshMap = 40978, kStrRemove = 40992;
constexpr UINT kStrReady = 57345;
constexpr const char* kEditorsScope = "CSvgEditorManager";
// The status bar panes 1 to 3 and their indicator texts: Caps Lock, Num Lock, Scroll Lock.
constexpr UINT kStrIndicatorCaps = 59137;
constexpr uint16_t kDocPropMapLocation = 40;
constexpr UINT kStrReadOnlyNoSave = 221;
constexpr uint32_t kBoxIconError = 0x10;
// The message box values of Win32: 0x24 is the yes/no button pair (0x04) together with the
// question icon (0x20), and the answer 6 is Yes.
constexpr uint32_t kBoxYesNoQuestion = 0x24;
constexpr intptr_t kBoxAnswerYes = 6;
constexpr uint32_t kStrGuidsAssigned = 5656;
constexpr uint32_t kStrReplaceGuidsAsk = 41101;
constexpr uint32_t kStrItemsIgnored = 5657;
// The import commands and their texts.
constexpr UINT kCmdImportMobile = 40979, kCmdImportDiagramArchive = 41020;
constexpr uint32_t kStrAnErrorOccurred = 40849, kStrErrorLoadingList = 40854;
constexpr uint32_t kStrImportTitle = 143, kStrCaseXmlFiles = 825, kStrDiagramArchiveFiles = 41021, kStrImportFailed = 41022;
constexpr int kPaneActionCode = 4;
constexpr int kSceneTypeForm = 1, kSceneTypeLegacy = 9, kSceneTypeImage = 10;

// One close at a time across all frames.
bool g_closeInProgress = false;
// In order of construction: the constructor appends and the destructor erases. The first entry is
// thus the oldest living frame, which becomes the main window when the main frame goes.
std::vector<CFrameInfo> g_frameInfos;
// The frame whose modal dialog holds the others.
WinHandle g_modalOwner;

// Every modal dialog puts the case frame it belongs to (its parent's frame, else the
// main window) in the modal state while it runs.
class FrameModalStateHook : public wxModalDialogHook {
protected:
    // Runs before a modal dialog shows. A dialog without a parent, or whose parent sits in no case
    // frame, counts as the main frame's.
    int Enter(wxDialog* dialog) override
    {
        wxWindow* parent = dialog ? dialog->GetParent() : nullptr;
        auto* frame = dynamic_cast<CFrameCommon*>(parent ? wxGetTopLevelParent(parent) : nullptr);
        if (!frame)
            frame = dynamic_cast<CFrameCommon*>(CUiFrame::MainFrame());
        // An empty handle is pushed when no frame was found, because Exit pops one entry per
        // dialog. Skipping the push would make a nested dialog's Exit release the wrong frame.
        m_frames.push_back(frame ? frame->GetSafeHandle() : WinHandle{});
        if (frame)
            frame->BeginModalState();
        // wxID_NONE lets the dialog show as usual; another value would be taken as its result
        // without showing it.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        // An Exit can come without its Enter, when the dialog was already up as the first frame
        // registered the hook.
        if (m_frames.empty())
            return;
        const WinHandle h = m_frames.back();
        m_frames.pop_back();
        // The stack holds handles and not pointers, since a frame may be destroyed while its
        // dialog runs. The lookup then gives null and there is nothing left to release.
        if (auto* frame = dynamic_cast<CFrameCommon*>(CMsgTarget::FromHandle(h)))
            frame->EndModalState();
    }

private:
    // One entry per running modal dialog, the innermost last. A message box opened from a dialog
    // is popped first, then the dialog itself.
    std::vector<WinHandle> m_frames;
};
FrameModalStateHook g_modalHook;

// Hexadecimal digits without a prefix, so the address 0x7f10 reads "7f10". The digits are plain
// ASCII, which is why widening them character by character is enough.
std::wstring AddressText(const void* p)
{
    std::ostringstream address;
    address << std::hex << reinterpret_cast<uintptr_t>(p);
    const std::string text = address.str();
    return std::wstring(text.begin(), text.end());
}

// Property 82 holds the type as decimal text. Empty or non-numeric text gives 0, which matches
// none of the type constants above; GetActiveSceneType reports such a scene as 3.
int SceneTypeOf(kDrawing& scene)
{
    return int(std::wcstol(scene.GetProperty(82).c_str(), nullptr, 10));
}
} // namespace

const std::vector<CFrameInfo>& FrameInfos() { return g_frameInfos; }

// Posts a close to the first frame whose system close waits (closing: the frame that
// just closed or failed to, or null when it is gone).
void ChooseAndPostNextClose(CFrameCommon* closing);

// Returns the lowest index whose flag is set, leaving out the closing frame itself, or -1 when
// none waits. With the flags {false, true, true} and closing 1 the result is 2; with closing -1 no
// frame is left out and the result is 1.
int ChooseNextPendingFrame(const std::vector<bool>& closingBySystem, int closing)
{
    for (size_t i = 0; i < closingBySystem.size(); ++i)
        if (int(i) != closing && closingBySystem[i])
            return int(i);
    return -1;
}

// The width grows with the system's scroll bar. A scroll bar of 17 gives 197, and on a touch
// screen 295, since 295.5 is cut to a whole number.
int NavigatorPaneWidth(int vscrollWidth, bool touch)
{
    const int width = vscrollWidth + 180;
    return touch ? int(width * 1.5) : width;
}

int SymbolPaneWidth(int vscrollWidth) { return vscrollWidth + 184; }

// Sends msg to every window below w that takes messages, at any depth.
static void SendToWindowTree(wxWindow& w, UINT msg)
{
    // The walk goes on below children that take no messages themselves, because a plain panel may
    // hold windows that do.
    for (wxWindow* child : w.GetChildren()) {
        if (auto* target = dynamic_cast<CMsgTarget*>(child))
            SendMsg(target, msg);
        SendToWindowTree(*child, msg);
    }
}

// An untitled document leaves the application's title alone, without the dash. "Case 12" and "App"
// give "Case 12 - App".
std::wstring FrameTitle(const std::wstring& documentTitle, const std::wstring& appTitle)
{
    return documentTitle.empty() ? appTitle : documentTitle + L" - " + appTitle;
}

namespace {
constexpr wchar_t kPlacementSection[] = L"MainFrame";
constexpr long kPlacementLimit = 1000000; // beyond any display

// Reads the number from pos up to the next comma or the end, then sets pos one past that comma.
// After the last number pos is therefore size + 1, which is how ParseWindowPlacement tells that
// the text is used up. In "10,20" (size 5) the first call leaves pos at 3 and the second at 6.
bool ReadPlacementCoordinate(const std::wstring& text, size_t& pos, int& out)
{
    // A pos equal to the size passes here: it stands behind a trailing comma, where the part comes
    // out empty and is refused below.
    if (pos > text.size())
        return false;
    const size_t end = std::min(text.find(L',', pos), text.size());
    const std::wstring part = text.substr(pos, end - pos);
    wchar_t* stop = nullptr;
    const long v = part.empty() ? 0 : std::wcstol(part.c_str(), &stop, 10);
    // wcstol skips leading blanks and stops quietly at a foreign character, so both are tested
    // here: " 5" and "5x" are refused while "-5" is read. A number too large for long comes back
    // as the type's limit and fails the range test, which also makes the cast to int lossless. On
    // failure out and pos stay as they were.
    if (part.empty() || std::iswspace(wint_t(part[0])) || *stop != 0 || v <= -kPlacementLimit || v >= kPlacementLimit)
        return false;
    out = int(v);
    pos = end + 1;
    return true;
}
} // namespace

CFrameCommon* FrameOfToolContext(kToolContext* context)
{
    return context ? FrameOfView(context->window) : nullptr;
}

void InstallLinkSymbolFrameHooks()
{
    // Starts from a copy of the host in force and replaces two of its hooks, so whatever else it
    // holds stays in effect when the copy is set again below.
    kLinkSymbHost host = LinkSymbHost();
    // A double-click posts 1763 to the frame of the view with its own copy of the target
    // (the symbol may be gone when it arrives); a view outside frames opens nothing.
    host.openTarget = [](kViewWindow* view, const std::wstring& target) {
        if (CFrameCommon* frame = FrameOfView(view))
            PostMsg(frame->GetSafeHandle(), FrameMsg::OpenLinkTarget, 0, 0, std::make_unique<LinkTargetPayload>(target));
    };
    // Entering or leaving a layer sends 1767 to the frame of the view (the main frame when
    // the change comes without a view).
    host.linkChanged = [](kViewWindow* view, bool added, const std::wstring& target) {
        CUiFrame* frame = FrameOfView(view);
        if (!frame)
            frame = CUiFrame::MainFrame();
        if (frame) {
            // The payload lives on the stack, so the message has to be sent and not posted: a
            // posted one would arrive after the payload is gone.
            LinkTargetPayload payload(target);
            SendMsg(frame, FrameMsg::LinkChanged, added ? 1 : 0, 0, &payload);
        }
    };
    SetLinkSymbHost(std::move(host));
}

// Accepts exactly four numbers, left, top, right, bottom, and gives nothing for other text. The
// caller then has no stored placement to apply, rather than a half-read one.
std::optional<WindowPlacement> ParseWindowPlacement(const std::wstring& rect, int flags, int showCmd)
{
    WindowPlacement p;
    size_t pos = 0;
    // The last test refuses leftover text. "0,0,800,600" has 11 characters and leaves pos at 12,
    // so it passes; with one more comma the size is 12 too, and the text is refused.
    if (rect.size() > 64 || !ReadPlacementCoordinate(rect, pos, p.left) || !ReadPlacementCoordinate(rect, pos, p.top) ||
        !ReadPlacementCoordinate(rect, pos, p.right) || !ReadPlacementCoordinate(rect, pos, p.bottom) ||
        pos <= rect.size())
        return std::nullopt;
    // A stored window without width or height, or with its edges swapped, could not be seen or
    // grasped by the user.
    if (p.right <= p.left || p.bottom <= p.top)
        return std::nullopt;
    p.flags = flags;
    p.showCmd = showCmd;
    return p;
}

std::optional<WindowPlacement> LoadWindowPlacement(CSettingsMgr& settings, int openDocuments)
{
    // A stored placement serves the first case window alone. With a second case open the same
    // rectangle would lay the new window exactly over the first.
    if (openDocuments != 1)
        return std::nullopt;
    // Without a stored rectangle the default is empty text, which the parser refuses, so a first
    // run also ends in no placement.
    return ParseWindowPlacement(settings.GetProfileStringW(kPlacementSection, L"MainWindowRect", L""),
                                settings.GetProfileIntW(kPlacementSection, L"Flags", 0),
                                settings.GetProfileIntW(kPlacementSection, L"ShowCmd", 1));
}

// Writes the rectangle in the form ParseWindowPlacement reads, left, top, right, bottom with
// commas and no blanks. Negative values, as on a display to the left of the main one, read back
// unchanged. The key names and the order must stay in step with LoadWindowPlacement.
void StoreWindowPlacement(CSettingsMgr& settings, const WindowPlacement& p)
{
    settings.WriteProfileStringW(kPlacementSection, L"MainWindowRect",
                                 std::to_wstring(p.left) + L"," + std::to_wstring(p.top) + L"," +
                                     std::to_wstring(p.right) + L"," + std::to_wstring(p.bottom));
    settings.WriteProfileStringW(kPlacementSection, L"Flags", std::to_wstring(p.flags));
    settings.WriteProfileStringW(kPlacementSection, L"ShowCmd", std::to_wstring(p.showCmd));
}

// The kinds are those UpdateMessageBar passes: 3 for a map update, 4 for a map source that is not
// available. Kind 4 has no button at all once the scheme is set. Other kinds get the plain close
// button. An id of 0 for the caption or the tooltip means no text.
std::vector<MessageBarButton> MessageBarButtons(int kind, bool geoCodeSchemeSet)
{
    switch (kind) {
    case 3: return {{35001, kStrTryAgain, kStrRefreshMap}};
    case 4:
        if (geoCodeSchemeSet)
            return {};
        return {{40956, kStrRemove, 0}};
    default: return {{CMessageBar::kCloseId, 0, 0}};
    }
}

// ---- deferred layout ----------------------------------------------------------------

CDeferredLayout::CDeferredLayout(CFrameCommon& frame) : m_frame(frame) { m_frame.Freeze(); }

// Applies the collected changes in the order they were asked for, so the last request for a window
// wins. Panes and sizers are computed once after all of them, and the thaw comes last, so the user
// sees a single repaint instead of each step.
CDeferredLayout::~CDeferredLayout()
{
    for (auto& [window, show] : m_changes)
        window->Show(show);
    if (CPaneManager* panes = m_frame.GetPaneManager())
        panes->Update();
    m_frame.Layout();
    m_frame.Thaw();
}

// Only notes the change; until the batch ends the window keeps its old state, and IsShown answers
// accordingly. The pointer is kept, so the window must outlive the batch. Null is ignored, which
// spares callers a test.
void CDeferredLayout::Show(wxWindow* window, bool show)
{
    if (window)
        m_changes.emplace_back(window, show);
}

// Hands back the services in force before, so that a caller can restore them later. No ownership
// moves in either direction.
IFrameAppServices* SetFrameAppServices(IFrameAppServices* services)
{
    IFrameAppServices* old = g_services;
    g_services = services;
    return old;
}

IFrameAppServices* FrameAppServices() { return g_services; }

// clang-format off
BEGIN_MESSAGE_MAP(CFrameCommon, CUiFrame)
    ON_MESSAGE(WM_CLOSE, OnCloseMessage)
    ON_MESSAGE(FrameMsg::WindowState, OnWindowStateUpdate)
    ON_MESSAGE(FrameMsg::LayerTabChanged, OnLayerTabSelChange)
    ON_MESSAGE(FrameMsg::LegacyScene, OnLegacyScene)
    ON_MESSAGE(FrameMsg::PaneNotify, OnPaneNotify)
    ON_MESSAGE(FrameMsg::ModalOwnerRaise, OnModalOwnerRaise)
    ON_MESSAGE(FrameMsg::AddAttachment, OnAddAttachment)
    ON_MESSAGE(FrameMsg::ActivateByJson, OnActivateByJson)
    ON_MESSAGE(FrameMsg::LinkChanged, OnLinkChanged)
    ON_MESSAGE(FrameMsg::OpenLinkTarget, OnOpenLinkTarget)
    ON_MESSAGE(FrameMsg::LeaveScene, OnLeaveScene)
    ON_MESSAGE(FrameMsg::FormPaging, OnFormPaging)
    ON_MESSAGE(FrameMsg::EditorSettings, OnEditorSettings)
    ON_MESSAGE(FrameMsg::FormsChanged, OnFormsChanged)
    ON_MESSAGE(FrameMsg::StoreDiagrams, OnStoreDiagrams)
    ON_MESSAGE(FrameMsg::DiagramDeleted, OnDiagramDeleted)
    ON_MESSAGE(FrameMsg::TemplatesChanged, OnTemplatesChanged)
    ON_MESSAGE(FrameMsg::DeleteView, OnDeleteView)
    ON_MESSAGE(FrameMsg::TestException, OnTestException)
    ON_MESSAGE(FrameMsg::PrimaryView, OnPrimaryView)
    ON_MESSAGE(FrameMsg::RenameView, OnRenameView)
    ON_MESSAGE(FrameMsg::AttachmentsChanged, OnAttachmentsChanged)
    ON_MESSAGE(FrameMsg::CustomListsChanged, OnCustomListsChanged)
    ON_MESSAGE(CDossekDoc::kMsgGuidsRenamed, OnGuidsRenamed)
    ON_MESSAGE(FrameMsg::LinkMarkers, OnLinkMarkers)
    ON_MESSAGE(FrameMsg::PropertiesRefresh, OnPropertiesRefresh)
    ON_MESSAGE(FrameMsg::FormViewFlag, OnFormViewFlag)
    ON_MESSAGE(FrameMsg::ExitCaption, OnExitCaption)
    ON_MESSAGE(FrameMsg::MapMessages, OnMapMessages)
    ON_COMMAND_RANGE(33145, 33145, OnHelpDocument)
    ON_COMMAND_RANGE(40157, 40158, OnHelpDocument)
    ON_COMMAND_RANGE(40647, 40648, OnHelpWebPage)
    ON_COMMAND_RANGE(40704, 40704, OnHelpWebPage)
    ON_COMMAND_RANGE(41096, 41096, OnHelpWebPage)
    ON_COMMAND_RANGE(40199, 40199, OnHelpWebPage)
    ON_COMMAND(57664, OnAbout)
    ON_COMMAND(40020, OnCaseManager)
    ON_COMMAND(33400, OnOptions)
    ON_COMMAND(40654, OnTemplateOptions)
    ON_UPDATE_COMMAND_UI(33400, OnUpdateOptions)
    ON_COMMAND(57665, OnAppExit)
    ON_COMMAND(40512, OnBackstageSave)
    ON_COMMAND(57603, OnFileSave)
    ON_COMMAND(57604, OnFileSaveAs)
    ON_COMMAND(32802, OnAssignGuids)
    ON_COMMAND(32803, OnReplaceGuids)
    ON_COMMAND(32811, OnGuidReport)
    ON_COMMAND(32808, OnIgnoreItems)
    ON_COMMAND(40087, OnValidate)
    ON_COMMAND(40007, OnFormEntryMode)
    ON_COMMAND(57612, OnFileSendMail)
    ON_UPDATE_COMMAND_UI(57612, OnUpdateSendMail)
    ON_COMMAND(33016, OnEvidence)
    ON_COMMAND(40634, OnRibbonAddAttachment)
    ON_COMMAND_RANGE(32826, 32826, OnImportToDossek)
    ON_COMMAND_RANGE(40979, 40979, OnImportToDossek)
    ON_COMMAND_RANGE(41020, 41020, OnImportToDossek)
    ON_COMMAND(33017, OnExplorer)
    ON_COMMAND(40049, OnCreatePowerPoint)
    ON_COMMAND_RANGE(40160, 40169, OnCustomExport)
    ON_COMMAND(40014, OnUploadToState)
    ON_UPDATE_COMMAND_UI(40049, OnUpdateCaseOnly)
    ON_UPDATE_COMMAND_UI_RANGE(40160, 40169, OnUpdateCustomExport)
    ON_UPDATE_COMMAND_UI(40014, OnUpdateUploadToState)
    ON_MESSAGE(FrameMsg::LayerTabRebuild, OnLayerTabRebuild)
    ON_MESSAGE(FrameMsg::NewFromWorkbook, OnNewFromWorkbook)
    ON_MESSAGE(CDossekDoc::kMsgInsertForm, OnInsertForm)
    ON_MESSAGE(FrameMsg::WizardReset, OnWizardReset)
    ON_MESSAGE(FrameMsg::FrameReset, OnFrameReset)
    ON_MESSAGE(FrameMsg::PrinterDC, OnPrinterDC)
    ON_MESSAGE(FrameMsg::PrinterChanged, OnPrinterChanged)
    ON_MESSAGE(FrameMsg::SettingChange, OnSettingChange)
    ON_UPDATE_COMMAND_UI(57667, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(33131, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(33130, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40157, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40158, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(33145, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40088, OnUpdateHelpDocument)
    ON_UPDATE_COMMAND_UI(40007, OnUpdateFormEntryMode)
    ON_UPDATE_COMMAND_UI(40087, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(32811, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(40090, OnUpdateHasActiveDocument)
    ON_COMMAND(40090, OnFormItemProperties)
    ON_UPDATE_COMMAND_UI(817, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(32802, OnUpdateGuidCommands)
    ON_UPDATE_COMMAND_UI(32803, OnUpdateGuidCommands)
    ON_UPDATE_COMMAND_UI(32808, OnUpdateGuidCommands)
    ON_UPDATE_COMMAND_UI(40512, OnUpdateSave)
    ON_UPDATE_COMMAND_UI(57603, OnUpdateSave)
    ON_UPDATE_COMMAND_UI(40420, OnUpdateWritable)
    ON_UPDATE_COMMAND_UI(57604, OnUpdateWritable)
    ON_UPDATE_COMMAND_UI(8068, OnUpdateWritable)
    ON_UPDATE_COMMAND_UI(821, OnUpdateHasKind)
    ON_UPDATE_COMMAND_UI(8913, OnUpdateHasKind)
    ON_UPDATE_COMMAND_UI(821, OnUpdateHasKind)
    ON_UPDATE_COMMAND_UI(40020, OnUpdateManager)
    ON_UPDATE_COMMAND_UI(191, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(40654, OnUpdateHasActiveDocument)
    ON_UPDATE_COMMAND_UI(40634, OnUpdateAttachment)
    ON_UPDATE_COMMAND_UI(33016, OnUpdateCaseOnly)
    ON_UPDATE_COMMAND_UI(33017, OnUpdateCaseOnly)
    ON_UPDATE_COMMAND_UI(219, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(196, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(195, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(33015, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(33135, OnUpdateUnlessReadOnly)
    ON_UPDATE_COMMAND_UI(9616, OnUpdateRemoveFromMenu)
    ON_UPDATE_COMMAND_UI(57600, OnUpdateLeaveAsIs)
    ON_UPDATE_COMMAND_UI(40418, OnUpdateLeaveAsIs)
    ON_COMMAND(kCmdBasicDrawingTools, OnBasicDrawingTools)
    ON_UPDATE_COMMAND_UI(kCmdBasicDrawingTools, OnUpdateBasicDrawingTools)
END_MESSAGE_MAP()
// clang-format on

CFrameCommon::CFrameCommon() : CUiFrame(nullptr, wxString())
{
    // The postfix increment makes the test true for the first frame alone. Installing again for a
    // second frame would store the frames' own services as the "before" values, and the originals
    // would be lost.
    if (g_liveFrames++ == 0) {
        g_drawingUiBefore = SetDrawingUi(&g_drawingUi);
        g_cmdUiBefore = SetCmdUi(&g_cmdUi);
        g_cmdObserverBefore = SetCmdObserver(&g_cmdObserver);
        g_modalHook.Register();
    }
    // The frame is listed before CreateChrome runs, so code walking the list can meet a frame
    // without panes or views; that is why m_panes and the client views are tested for null where
    // they are used.
    g_frameInfos.push_back({this});
    Bind(wxEVT_ACTIVATE, &CFrameCommon::OnActivateEvent, this);
    Bind(wxEVT_MOVE, &CFrameCommon::OnMoveEvent, this);
    Bind(wxEVT_DROP_FILES, &CFrameCommon::OnDropFiles, this);
    // The desktop's settings changed (its theme): the frame's settings-change handling runs.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        SendMsg(this, FrameMsg::SettingChange);
        event.Skip();
    });
}

CFrameCommon::~CFrameCommon()
{
    // The cached printer context goes first.
    m_printerDc.reset();
    LOG_SCOPE(Log::INF, "CFrameCommon::~CFrameCommon", L"Frame destructor: " + AddressText(this));
    // With the flag set, the activation handler no longer reports to the services or moves the
    // focus. The pane states go to the settings here, while the map that holds them still exists.
    if (!m_destroying) {
        m_destroying = true;
        SaveAllPaneStates();
    }
    // An owner that goes lets the other frames out of the modal state.
    if (g_modalOwner == GetSafeHandle()) {
        // Setting the depth to 1 lets one call end the state however many dialogs were nested: a
        // depth of 3 would otherwise need three calls before the other frames are enabled again.
        m_modalNesting = 1;
        EndModalState();
    }
    // The pane manager lets go of the windows before they are destroyed.
    m_panes.reset();
    // Comes before the caption messages and the choice of a new main window, so that this dying
    // frame is neither sent a message nor chosen.
    std::erase_if(g_frameInfos, [this](const CFrameInfo& info) { return info.frame == this; });
    // The other frames' Exit captions follow the number of open cases.
    for (const CFrameInfo& info : g_frameInfos)
        PostMsg(info.frame->GetSafeHandle(), FrameMsg::ExitCaption);
    // The main window moves to the first remaining frame.
    if (CUiFrame::MainFrame() == this && !g_frameInfos.empty()) {
        // The oldest remaining frame takes over. It is raised only when it is already on screen,
        // so that a frame still being prepared does not appear early.
        CFrameCommon* next = g_frameInfos.front().frame;
        CUiFrame::SetMainFrame(next);
        if (next->IsShown())
            next->Raise();
    }
    if (g_services)
        g_services->FrameDestroyed(*this);
    // Mirrors the constructor: the last frame restores the earlier services and takes the dialog
    // hook out. While other frames live, everything stays installed.
    if (--g_liveFrames == 0) {
        SetDrawingUi(g_drawingUiBefore);
        SetCmdUi(g_cmdUiBefore);
        SetCmdObserver(g_cmdObserverBefore);
        g_modalHook.Unregister();
    }
}

// Second stage of construction, to be called once before items are shown. It stacks ribbon slot,
// message bar and client area, fills the client area with panes and views, then adds the status
// bar and the ribbon. It returns false when the navigator pane, the symbol pane or the ribbon
// cannot be made; windows made up to then remain children of the frame and go with it.
bool CFrameCommon::CreateChrome()
{
    constexpr const char* kScope = "CFrameCommon::OnCreate";
    if (wxIconBundle icons = LoadIconBundle(kFrameIcon); icons.IsOk())
        SetIcons(icons);
    if (g_services && g_services->IsLayoutRightToLeft())
        SetLayoutDirection(wxLayout_RightToLeft);
    DragAcceptFiles(true);
    m_sizer = new wxBoxSizer(wxVERTICAL);
    // The ribbon or backstage goes here when it exists.
    auto* ribbonSlot = new wxPanel(this, wxID_ANY);
    ribbonSlot->SetSizer(new wxBoxSizer(wxVERTICAL));
    ribbonSlot->Hide();
    // The slot exists, hidden, from the start, so the ribbon or the backstage can be put in later
    // without changing the order of the frame's sizer.
    m_ribbonSlot = ribbonSlot;
    m_sizer->Add(m_ribbonSlot, 0, wxEXPAND);
    m_messageBar = new CMessageBar(this, WindowId(kMessageBarId));
    m_messageBar->onCommand = [this](int id) { OnMessageBarCommand(id); };
    m_messageBar->Hide();
    m_sizer->Add(m_messageBar, 0, wxEXPAND);
    m_clientArea = new wxPanel(this, wxID_ANY);
    // The proportion 1 gives the client area all height that the ribbon slot and the message bar
    // leave; those two keep their own height.
    m_sizer->Add(m_clientArea, 1, wxEXPAND);
    SetSizer(m_sizer);

    m_panes = std::make_unique<CPaneManager>(m_clientArea);
    // The pane manager's actions are turned into a message to the frame, so that they arrive in
    // OnPaneNotify through the message map like other notices. The payload is on the stack and is
    // valid during the send only.
    m_panes->onAction = [this](int id, int action) {
        PaneActionPayload payload;
        payload.action = action;
        payload.paneId = id;
        SendMsg(this, FrameMsg::PaneNotify, kPaneActionCode, 0, &payload);
    };
    auto* centre = new wxPanel(m_clientArea, wxID_ANY);
    centre->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    centre->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_clientCentre = centre;
    m_panes->SetCentre(centre);

    // Panes: navigator (left), symbol bar (right), properties (bottom).
    const bool touch = g_services && g_services->IsTouchScreen();
    const int vscroll = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    // The services make a pane's content; without services, or when they make none, a plain panel
    // stands in so the pane can still be created. This is why m_navigator is cast to
    // INavigatorPane before each use: it may be such a panel.
    auto contentOf = [this](int templateId) -> wxWindow* {
        wxWindow* content = g_services ? g_services->CreatePaneContent(*this, templateId, m_clientArea) : nullptr;
        if (!content)
            content = new wxPanel(m_clientArea, wxID_ANY); // until the pane's own window exists
        return content;
    };
    m_navigator = contentOf(kNavigatorTemplate);
    m_symbolBar = contentOf(kSymbolBarTemplate);
    CPaneManager::PaneSpec nav{kNavigatorPaneId, m_navigator, wxString(LoadResString(kStrNavigation)),
                               CPaneManager::Side::Left, NavigatorPaneWidth(vscroll, touch), true};
    // Cleared first, so that the number logged after a failure cannot be left over from an earlier
    // call.
    errno = 0;
    if (!m_panes->AddPane(nav)) {
        LOG_SCOPE(Log::ERR, kScope, L"Failed to create CXTPDockingPane (navigator)! Error: " + std::to_wstring(errno));
        LOG_SCOPE(Log::ERR, kScope, "Base class failed to create docking panes");
        return false;
    }
    SetPaneState(kNavigatorPaneId, 1);
    CPaneManager::PaneSpec sym{kSymbolPaneId, m_symbolBar, wxString(LoadResString(kStrSymbols)),
                               CPaneManager::Side::Right, SymbolPaneWidth(vscroll), true};
    errno = 0;
    if (!m_panes->AddPane(sym)) {
        LOG_SCOPE(Log::ERR, kScope, L"Failed to create CXTPDockingPane (symbols)! Error: " + std::to_wstring(errno));
        LOG_SCOPE(Log::ERR, kScope, "Base class failed to create docking panes");
        return false;
    }
    SetPaneState(kSymbolPaneId, 1);
    m_propertiesBar = new CPropertiesBar(m_clientArea, touch);
    CPaneManager::PaneSpec props{kPropertiesPaneId, m_propertiesBar, wxString(), CPaneManager::Side::Bottom,
                                 m_propertiesBar->PaneHeight(), false};
    m_panes->AddPane(props);
    SetPropertiesPane(m_propertiesBar);
    // The pane is registered but starts closed. ShowClientView opens it for the legacy editor and
    // the attachment view, the two that have shapes with properties to show.
    m_panes->ClosePane(kPropertiesPaneId);

    // The client views that exist so far; a missing one leaves its kind unshown.
    for (int id : {kFormViewId, kRichTextViewId, kLegacyViewId, kAttachmentViewId})
        if (wxWindow* view = g_services ? g_services->CreateClientView(*this, id, centre) : nullptr) {
            // The views share one sizer and start hidden; ActivateClientItem shows one and hides
            // the other. Web editors are not made here but by ShowClientView, when a scene first
            // needs one.
            view->Hide();
            centre->GetSizer()->Add(view, 1, wxEXPAND);
            m_clientViews[id] = view;
        }

    auto* status = new wxStatusBar(this, wxID_ANY);
    // A separator pane and the Caps Lock, Num Lock and Scroll Lock indicators.
    const int widths[] = {-1, 60, 60, 60};
    // The width -1 lets the first field take the space the three indicator fields of 60 leave.
    // UpdateWindowUI counts on these four fields and writes the lock keys into fields 1 to 3.
    status->SetFieldsCount(4, widths);
    SetStatusBar(status);
    SetStatusText0(LoadResString(kStrReady));

    if (!CreateRibbonBar()) {
        LOG_SCOPE(Log::ERR, kScope, "Failed to create ribbon bar");
        return false;
    }
    // Stored states replace the start values given above, and this must happen before an item is
    // shown, because ShowPanesForClientKind pins or unpins the panes by them. LoadAllPaneStates
    // reads only panes that have an entry by now.
    LoadAllPaneStates();
    ShowPanesForClientKind(kClientNone);
    // Set after the steps that can fail, so a frame whose creation broke off does not count as
    // created.
    m_frameCreated = true;
    Layout();
    // The first paint of the frame's client area marks the window as up for the user.
    m_clientCentre->Bind(wxEVT_PAINT, &CFrameCommon::OnFirstClientPaint, this);
    LOG_SCOPE(Log::INF, kScope, L"Frame created (hex address): " + AddressText(this));
    return true;
}

void CFrameCommon::OnFirstClientPaint(wxPaintEvent& event)
{
    // The event is skipped so the panel still gets painted as usual. The handler is taken off
    // before the callback runs, so a repaint caused by the callback cannot run it a second time.
    event.Skip();
    m_clientCentre->Unbind(wxEVT_PAINT, &CFrameCommon::OnFirstClientPaint, this);
    LOG_SCOPE(Log::INF, "CFrameCommon::OnPaint", L"Frame painted (hex address): " + AddressText(this));
    if (m_onFirstPaint)
        m_onFirstPaint();
}

void CFrameCommon::SetStatusText0(const std::wstring& text)
{
    if (wxStatusBar* status = GetStatusBar())
        status->SetStatusText(wxString(text), 0);
}

// The slot is read anew on each call and never cached. Whoever owns the document can set the slot
// to null and the frame at once behaves as one without a case; the frame itself does not delete
// the document through it.
CDossekDoc* CFrameCommon::GetCaseDocument()
{
    CDossekDoc** slot = GetDocumentSlot();
    return slot ? *slot : nullptr;
}

// Answers with the application's main window, not the window that has the keyboard. Null comes
// back, with a log entry, when there is no main window or it is another kind of frame.
CFrameCommon* CFrameCommon::GetActiveFrame()
{
    constexpr const char* scope = "CAppCommon::GetActiveFrame";
    // The main-window slot holds frames only.
    CUiFrame* main = CUiFrame::MainFrame();
    if (!main) {
        LOG_SCOPE(Log::ERR, scope, L"GetMainWnd returned a nullptr");
        return nullptr;
    }
    auto* frame = dynamic_cast<CFrameCommon*>(main);
    if (!frame)
        LOG_SCOPE(Log::ERR, scope, L"GetMainWnd returned a frame that is not of type CFrameCommon");
    return frame;
}

// Offers a command to one target after another and stops at the first that handles it. The
// properties pane comes first, so while it is there its fields can claim editing commands before
// the view does. The same route serves update handlers, so a command is enabled by the target that
// would also run it.
bool CFrameCommon::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The pane is looked up by handle each time; once its window is gone the lookup gives null and
    // the route starts at the view.
    if (CMsgTarget* pane = CMsgTarget::FromHandle(m_propertiesPane))
        if (pane->OnCmdMsg(id, code, extra, info))
            return true;
    // The active view, then the case document, then the frame and the application.
    if (CCmdTarget* view = GetActiveViewTarget(); view && view->OnCmdMsg(id, code, extra, info))
        return true;
    if (CDossekDoc* doc = GetCaseDocument(); doc && doc->OnCmdMsg(id, code, extra, info))
        return true;
    // The qualified call runs the frame's own message map. An unqualified one would enter this
    // method again and never end.
    if (CCmdTarget::OnCmdMsg(id, code, extra, info))
        return true;
    CCmdTarget* app = GetAppCmdTarget();
    // The test against this keeps a frame that is itself the application's target from calling
    // itself without end.
    return app && app != this && app->OnCmdMsg(id, code, extra, info);
}

void CFrameCommon::OnUpdateFrameTitle()
{
    const std::wstring document = GetCaseDocument() ? GetCaseDocument()->GetTitle() : std::wstring();
    const wxString title(FrameTitle(document, g_services ? g_services->AppTitle() : std::wstring()));
    // This runs with each update of the interface, so an unchanged title is not set again; that
    // would redraw the caption for nothing.
    if (GetTitle() != title)
        SetTitle(title);
}

void CFrameCommon::UpdateWindowUI(long flags)
{
    CUiFrame::UpdateWindowUI(flags);
    OnUpdateFrameTitle();
    // A lock key's indicator shows its text while the key is on, nothing while it is off.
    if (wxStatusBar* status = GetStatusBar(); status && status->GetFieldsCount() >= 4) {
        const LockKey keys[] = {LockKey::Caps, LockKey::Num, LockKey::Scroll};
        for (int i = 0; i < 3; ++i) {
            // The three texts have consecutive ids in the order of the keys: 59137 for Caps Lock
            // in field 1, 59138 for Num Lock in field 2 and 59139 for Scroll Lock in field 3.
            const wxString text(IsLockKeyOn(keys[i]) ? LoadResString(kStrIndicatorCaps + UINT(i)) : std::wstring());
            if (status->GetStatusText(i + 1) != text)
                status->SetStatusText(text, i + 1);
        }
    }
}

// ---- docking pane states ------------------------------------------------------------

int CFrameCommon::GetPaneState(int paneId) const
{
    // 1 means pinned and 0 unpinned; a pane without an entry counts as pinned, the same default
    // ReadDockingPaneState uses.
    auto it = m_paneStates.find(paneId);
    return it == m_paneStates.end() ? 1 : it->second;
}

void CFrameCommon::SaveAllPaneStates()
{
    for (const auto& [id, state] : m_paneStates)
        SerializeDockingPaneState(id, state);
}

void CFrameCommon::LoadAllPaneStates()
{
    for (auto& [id, state] : m_paneStates)
        state = ReadDockingPaneState(id);
}

// Without user settings the state is dropped silently, and the next start finds the default.
void CFrameCommon::SerializeDockingPaneState(int paneId, int state)
{
    if (CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr)
        settings->WriteProfileInt(kPaneSection, std::to_wstring(paneId), state);
}

int CFrameCommon::ReadDockingPaneState(int paneId)
{
    CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr;
    return settings ? settings->GetProfileIntW(kPaneSection, std::to_wstring(paneId), 1) : 1;
}

// ---- private messages ---------------------------------------------------------------

LRESULT CFrameCommon::OnWindowStateUpdate(WPARAM, LPARAM)
{
    // While an item is on screen the message first goes to the frame's descendants, and then the
    // frame does its own part by the kind of item.
    if (m_clientKind != kClientNone)
        SendToDescendants(this, FrameMsg::WindowState, 0, 0, true);
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return 0;
    // A case without a map location is asked for one while its web editor shows. That needs the
    // user's setting to be exactly 1 and the editor to say it is ready; if it is not ready yet, a
    // later update tries again.
    if (m_clientKind == kClientWeb && doc->GetDocProperty(kDocPropMapLocation).empty()) {
        CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr;
        auto* web = dynamic_cast<ICaseLocationRequest*>(GetClientView(m_shownViewId));
        if (settings && web && settings->GetProfileIntW(L"MapSettings", L"MapPromptDossekLocation", 0) == 1 &&
            web->LocationRequestReady())
            web->RequestLocationOnce();
    }
    // A form gets its status line and nothing more: the focus is left to the form's own fields.
    if (m_clientKind == kClientForm) {
        ShowFormItemTip(*doc);
        return 0;
    }
    if (m_clientKind != kClientLegacy && m_clientKind != kClientAttachment)
        return 0;
    if (m_propertiesBar && m_panes && m_panes->IsContentShown(kPropertiesPaneId))
        m_propertiesBar->RefreshPane();
    wxWindow* view = GetClientView(m_shownViewId);
    if (!view)
        return 0;
    // The focus comes back to the view after ribbon clicks and the like, but only where
    // ViewMayTakeFocus finds that nobody else needs it.
    if (view->IsEnabled() && view->IsShown() && ViewMayTakeFocus(*view, wxWindow::FindFocus()))
        view->SetFocus();
    if (auto* target = dynamic_cast<CMsgTarget*>(view))
        SendMsg(target, FrameMsg::WindowState);
    return 0;
}

bool CFrameCommon::ViewMayTakeFocus(wxWindow& view, wxWindow* focus) const
{
    // The view already has the focus, itself or through a child window. Setting it again would
    // take it from that child.
    if (focus && (focus == &view || view.IsDescendant(focus)))
        return false;
    // Another window's focus (a dialog over the frame) stays where it is, also while a
    // modal dialog that has not taken the focus yet stands.
    if ((focus && wxGetTopLevelParent(focus) != this) || ModalDialogShown())
        return false;
    // Typing in a field or a list, or a press in progress, keeps the focus.
    if (focus && (dynamic_cast<wxTextEntry*>(focus) || dynamic_cast<wxChoice*>(focus)))
        return false;
    // A mouse button held down means a drag or a click in progress, which a change of focus could
    // break off.
    const wxMouseState mouse = wxGetMouseState();
    return !mouse.LeftIsDown() && !mouse.RightIsDown();
}

// Shows in the status bar the tip of the form item the user is on. The way goes from the item's id
// to the form, its "Form Entry" layer, the first selected path and the shape at its end. When a
// step finds nothing the status bar stays as it is; an item with an empty tip gives the ready
// text.
void CFrameCommon::ShowFormItemTip(CDossekDoc& doc)
{
    kWrkBk* wb = doc.GetWorkbook();
    kDrawing* scene = wb ? wb->FindSceneById(int(std::wcstol(m_itemId.c_str(), nullptr, 10))) : nullptr;
    kLayer* layer = scene ? scene->FindLayer(L"Form Entry") : nullptr;
    const std::unique_ptr<kMultShapePath> selection = layer ? layer->GetSelectionPaths() : nullptr;
    if (!selection || selection->Paths().empty())
        return;
    const std::vector<uint32_t>& path = selection->Paths().front();
    auto* item = dynamic_cast<formItem*>(scene->FindByPath(path, 0, path.size()));
    if (!item)
        return;
    std::wstring tip = item->GetToolTip();
    if (tip.empty())
        tip = LoadResString(kStrReady);
    if (!IsBackstageShown())
        SetStatusText0(tip);
}

LRESULT CFrameCommon::OnWizardReset(WPARAM, LPARAM)
{
    m_wizardCancelled = false;
    return 0;
}

LRESULT CFrameCommon::OnLayerTabRebuild(WPARAM, LPARAM lParam)
{
    // Zero holds back the tab changes OnLayerTabSelChange would pass to the legacy view, which
    // keeps a rebuild of the tabs from switching layers; a nonzero value lets them through again.
    m_layerTabForwarding = lParam != 0;
    return 0;
}

LRESULT CFrameCommon::OnInsertForm(WPARAM anchorId, MsgPayload* payload)
{
    auto* form = dynamic_cast<CDossekDoc::FormPayload*>(payload);
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* workbook = doc ? doc->GetWorkbook() : nullptr;
    // An anchor of 0 or a payload without a form changes nothing, and the form stays with its
    // payload. Past this test the payload gives up the form, so both branches below must put it in
    // the scene list or it would leak.
    if (anchorId == 0 || !form || !form->value || !workbook)
        return 0;
    // Placed right after the anchor (last when the anchor is gone).
    kDrawing* inserted = form->value.release();
    if (workbook->FindSceneById(int32_t(anchorId)))
        workbook->Scenes().AddAfterId(inserted, int32_t(anchorId));
    else
        workbook->Scenes().AddTail(inserted);
    doc->SetModifiedFlag(true);
    ActivateScene(*inserted);
    return 0;
}

LRESULT CFrameCommon::OnNewFromWorkbook(WPARAM, WorkbookPathPayload* path)
{
    if (!path)
        return 0;
    // Copied, so the name holds while the new document opens, whatever happens to the payload in
    // the meantime.
    const std::wstring file = path->value;
    if (FileUtil::FileExists(file)) {
        if (g_services)
            g_services->OpenNewDocument(file);
    } else {
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnNewFromWorkbook", L"Failed to import workbook " + file + L"; file does not exist");
    }
    return 0;
}

LRESULT CFrameCommon::OnFrameReset(WPARAM, LPARAM)
{
    // The frame takes another case: the editors of the previous one's diagrams go.
    for (int id = kFirstWebViewId; id <= kLastWebViewId; ++id)
        if (wxWindow* view = GetClientView(id))
            CloseWebEditor(*view, LPARAM(std::wcstol(view->GetName().ToStdWstring().c_str(), nullptr, 10)));
    // The next ActivateFrame does its first-time steps again, and with the kind set to none the
    // new case's first item cannot be mistaken for one already on screen.
    m_firstActivationDone = false;
    m_clientKind = kClientNone;
    // The scenes whose view states were kept go with the old case.
    m_sceneViewStates.clear();
    return 0;
}

LRESULT CFrameCommon::OnPrinterDC(WPARAM, LPARAM)
{
    // Made at the first request and kept, since setting up a printer context is slow. The receiver
    // gets a borrowed pointer packed in the result: it must not delete it, and it must ask again
    // after a change of printer or of system settings, as both drop the cached one. When creation
    // gives nothing the result is 0 and the next request tries again.
    if (!m_printerDc)
        m_printerDc = CreateDefaultPrinterDC();
    return reinterpret_cast<LRESULT>(m_printerDc.get());
}

LRESULT CFrameCommon::OnPrinterChanged(WPARAM, LPARAM)
{
    m_printerDc.reset();
    return 0;
}

LRESULT CFrameCommon::OnSettingChange(WPARAM, LPARAM)
{
    m_printerDc.reset();
    return 0;
}

// ---- update states ------------------------------------------------------------------

void CFrameCommon::OnUpdateHelpDocument(CCmdUI* ui)
{
    const std::optional<std::wstring> path = g_services ? g_services->HelpDocumentPath(ui->m_nID) : std::nullopt;
    // A help entry whose document is not known or not on disk is taken out of the menu rather than
    // greyed. Command 40088 is exempt and stays whatever the path.
    if (ui->m_nID != 40088 && (!path || path->empty() || !FileUtil::FileExists(*path)))
        ui->RemoveFromMenu();
}

void CFrameCommon::OnUpdateFormEntryMode(CCmdUI* ui)
{
    ui->Enable(GetCaseDocument() != nullptr);
    // The label names what the command would do next, not the present state: in data entry it
    // offers to unprotect. The check mark is the reverse of entry mode.
    ui->SetText(LoadResString(m_formEntryMode ? kStrUnprotect : kStrProtect));
    ui->SetCheck(m_formEntryMode ? 0 : 1);
}

void CFrameCommon::OnUpdateHasActiveDocument(CCmdUI* ui) { ui->Enable(GetCaseDocument() != nullptr); }

void CFrameCommon::OnFormEntryMode()
{
    // The form on screen moves between data entry and layout editing.
    m_formEntryMode = !m_formEntryMode;
    // The same item is activated under the other kind, so ActivateClientItem does not take it for
    // unchanged. With nothing on screen only the flag flips, and the next form shown follows it.
    if (!m_itemId.empty())
        ActivateClientItem(m_formEntryMode ? kClientForm : kClientLegacy, m_itemId, m_itemName, 0, L"", L"");
}

void CFrameCommon::OnFormItemProperties()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    // GetActiveSceneType is asked first because an attachment's m_itemId is a GUID: read as a
    // number it could hit the id of an unrelated scene.
    kDrawing* form = wb && GetActiveSceneType() == kSceneTypeForm
                         ? wb->FindSceneById(int(std::wcstol(m_itemId.c_str(), nullptr, 10)))
                         : nullptr;
    if (!form || !g_services)
        return;
    // The form view ends its edit first, so the grid shows what stands.
    if (auto* view = dynamic_cast<CMsgTarget*>(GetActiveViewTarget()))
        SendMsg(view, FrameMsg::ViewsRestart);
    g_services->EditFormItemProperties(*this, *form);
}

void CFrameCommon::OnUpdateGuidCommands(CCmdUI* ui) { ui->Enable(GetCaseDocument() != nullptr && !m_formEntryMode); }

void CFrameCommon::OnUpdateSave(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    // Saving is offered when there are changes to write, the case may be written and it has a
    // kind; a document of type 0 has none.
    ui->Enable(doc && doc->IsModified() && !doc->IsReadOnly() && doc->GetDocType() != 0);
}

void CFrameCommon::OnUpdateWritable(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && !doc->IsReadOnly() && doc->GetDocType() != 0);
}

void CFrameCommon::OnUpdateHasKind(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && doc->GetDocType() != 0);
}

void CFrameCommon::OnCaseManager()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || !doc->GetWorkbook() || !g_services)
        return;
    g_services->RunCaseManager(*this);
}

void CFrameCommon::OnUpdateManager(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    ui->Enable(doc && !doc->IsReadOnly() && wb && wb->CountForms() > 0);
}

void CFrameCommon::OnUpdateAttachment(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    const int kind = doc ? doc->GetDocType() : 0;
    ui->Enable(kind == 7 || kind == 1);
}

void CFrameCommon::OnUpdateCaseOnly(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    ui->Enable(doc && doc->GetDocType() == 7);
}

void CFrameCommon::OnUpdateUnlessReadOnly(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    // Unlike the other update handlers for a case, this one also enables the command when no case
    // is open.
    ui->Enable(!doc || !doc->IsReadOnly());
}

void CFrameCommon::OnUpdateRemoveFromMenu(CCmdUI* ui) { ui->RemoveFromMenu(); }

// The empty body is meant: with an entry in the message map the update counts as handled here, and
// the control keeps the state it has.
void CFrameCommon::OnUpdateLeaveAsIs(CCmdUI*) {}

kDrawing* CFrameCommon::LegacyViewScene() const
{
    // The view answers with its scene as a pointer packed in the message result. It is borrowed,
    // and null when there is no legacy view or the view has no scene.
    CMsgTarget* legacy = GetLegacyViewTarget();
    return legacy ? reinterpret_cast<kDrawing*>(SendMsg(legacy, FrameMsg::LegacyScene)) : nullptr;
}

void CFrameCommon::OnBasicDrawingTools()
{
    // Ends the drawing tool in use.
    if (kDrawing* scene = LegacyViewScene(); scene && scene->Qry_HasActiveTool())
        scene->CancelActiveTool();
}

void CFrameCommon::OnUpdateBasicDrawingTools(CCmdUI* ui)
{
    kDrawing* scene = LegacyViewScene();
    if (!scene)
        return;
    std::wstring label;
    // The button stands for the whole group of basic tools, and the state of command 33811 decides
    // for all of them whether it is enabled.
    ui->Enable(scene->Qry_CommandState(33811, label) != 0);
    // Checked while one of the basic tools is in use.
    static constexpr int32_t kBasic[] = {33811, 33801, 33820, 33818, 33804, 33808,
                                         33816, 33817, 33806, 33815, 33812, 33822};
    kLayer* layer = scene->GetActiveLayer();
    // Without a tool shape on the active layer the id is 0, which is not in the list, so the
    // button is unchecked.
    const int32_t tool = layer && layer->GetToolShape() ? layer->GetToolId() : 0;
    ui->SetCheck(std::find(std::begin(kBasic), std::end(kBasic), tool) != std::end(kBasic) ? 1 : 0);
}

// ---- closing ------------------------------------------------------------------------

bool CFrameCommon::IsCloseInProgress() { return g_closeInProgress; }

void CFrameCommon::OnFrameClose(wxCloseEvent& event)
{
    // A forced close (the application's end) takes the window at once.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    // The window must not go by the toolkit's own handling. The protocol may still ask about
    // saving, and it destroys the frame or closes the document itself when the answer allows it.
    event.Veto();
    // A close the program did not ask for came through the system close command.
    if (!IsProgramClose())
        m_closingBySystem = true;
    CloseFrameProtocol();
}

LRESULT CFrameCommon::OnCloseMessage(WPARAM, LPARAM)
{
    // Closes posted by the program arrive here, such as Exit or the replay of a waiting close.
    // They do not mark the frame as closing by the system, so a refused one is not repeated.
    CloseFrameProtocol();
    return 0;
}

void CFrameCommon::CloseFrameProtocol()
{
    LOG_SCOPE(Log::INF, "CFrameCommon::OnClose", L"FrameAddr: " + AddressText(this));
    // The save question is a dialog, and while it stands another frame can be closed too. Say
    // frame A is asking and B gets a system close: B's flag is set in OnFrameClose, this return
    // ends its attempt, and A posts B a new close when its own is over.
    if (g_closeInProgress)
        return; // a system close stays pending and is replayed by the closing frame
    g_closeInProgress = true;
    // The frame may be gone when the steps end: only the handle is used afterwards.
    const WinHandle self = GetSafeHandle();
    RunCloseSteps();
    // Also runs when the user cancelled and the frame is still there: other frames that waited get
    // their turn either way.
    if (CFrameCommon* still = dynamic_cast<CFrameCommon*>(CMsgTarget::FromHandle(self)))
        still->CloseNextPendingFrame();
    else
        ChooseAndPostNextClose(nullptr);
    // The next close was only posted, so it is handled after this line. Were it sent directly, it
    // would find the flag still set and be dropped.
    g_closeInProgress = false;
}

void CFrameCommon::RunCloseSteps()
{
    // The view stores what it is still editing before the question about saving, which would
    // otherwise judge the case without the latest edit. A failure is logged and the close goes on.
    if (CCmdTarget* view = GetActiveViewTarget())
        if (auto* target = dynamic_cast<CMsgTarget*>(view))
            if (SendMsg(target, FrameMsg::BeforeClose) == 1)
                LOG_SCOPE(Log::ERR, "CFrameCommon::OnClose", "The Korrin editor failed to store the document");
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || !g_services) {
        // No case: the window goes.
        m_closingBySystem = false;
        Destroy();
        return;
    }
    // One case or several: a read-only case of several closes unasked; otherwise the
    // save question decides (the last case's close also ends the application).
    const bool several = g_services->OpenDocumentCount() > 1;
    if (several && doc->GetReadOnly()) {
        m_closingBySystem = false;
        CloseCaseDocument(*doc);
        return;
    }
    // False means the user cancelled. The waiting mark has to be cleared then, or the next close
    // of another frame would pick this one and ask the user all over again.
    if (!g_services->SaveModified(*doc)) {
        m_closingBySystem = false; // cancelled: not closed later either
        return;
    }
    m_closingBySystem = false;
    CloseCaseDocument(*doc);
}

void CFrameCommon::CloseCaseDocument(CDossekDoc& doc)
{
    // The properties pane's panel works on the case's drawing: it goes first (a key
    // still reaching it would find the drawing freed).
    if (m_propertiesBar)
        m_propertiesBar->SetTarget(nullptr, 0);
    // The services are used without a test, because RunCloseSteps comes here only when they exist.
    // The view is reported as inactive while document and view are both still alive.
    if (wxWindow* view = GetClientView(m_shownViewId))
        g_services->ViewActivated(false, *view, &doc);
    // The document, and with it possibly this frame, is gone when this returns, so nothing may
    // follow that touches either; CloseFrameProtocol goes on with the handle only.
    g_services->CloseDocument(doc);
}

void CFrameCommon::CloseNextPendingFrame() { ChooseAndPostNextClose(this); }

void ChooseAndPostNextClose(CFrameCommon* closing)
{
    // Works on a copy of the list. At most one close is posted: the frame that gets it posts the
    // next when it is done, so waiting frames close one after another and never two at a time.
    const std::vector<CFrameInfo> frames = g_frameInfos;
    std::vector<bool> pending;
    // Stays -1 when the closing frame is already gone, and then no frame is left out of the
    // choice.
    int self = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        pending.push_back(frames[i].frame->IsClosingBySystem());
        if (frames[i].frame == closing)
            self = int(i);
    }
    const int next = ChooseNextPendingFrame(pending, self);
    if (next >= 0)
        PostMsg(frames[size_t(next)].frame->GetSafeHandle(), WM_CLOSE);
}

// ---- activation, modal owner, dropped files -----------------------------------------

CFrameCommon* CFrameCommon::ModalOwner() { return dynamic_cast<CFrameCommon*>(CMsgTarget::FromHandle(g_modalOwner)); }

// The first frame to enter becomes the owner and draws in the other frames that have a case. With
// frames A and B, a dialog of A gives A depth 1 and B depth 1, disabled. A second dialog over the
// first raises A to 2 and leaves B at 1. Each call needs its EndModalState.
void CFrameCommon::BeginModalState()
{
    if (!ModalOwner()) {
        g_modalOwner = GetSafeHandle();
        // The other case frames enter the state too; they find the owner set.
        for (const CFrameInfo& info : std::vector<CFrameInfo>(g_frameInfos))
            if (info.frame != this && info.frame->GetCaseDocument())
                info.frame->BeginModalState();
    }
    // The owner stays enabled: its dialog keeps its input away already, and it shows
    // what the dialog is about.
    if (m_modalNesting++ == 0 && g_modalOwner != GetSafeHandle() && IsEnabled()) {
        // Remembers that the frame was disabled here. EndModalState enables it only then, so a
        // frame disabled for another reason is not enabled by mistake.
        m_disabledByModal = true;
        Disable();
    }
}

void CFrameCommon::EndModalState()
{
    // A frame made after the state began was never drawn in; its depth is 0 and the owner's
    // release passes it by.
    if (m_modalNesting == 0)
        return;
    if (--m_modalNesting == 0 && m_disabledByModal) {
        m_disabledByModal = false;
        Enable();
    }
    // Only the owner releases the others, and only with its last dialog. In the example of A and
    // B, the first dialog to close takes A from 2 to 1 and B stays disabled; the second takes A to
    // 0 and B is enabled. The owner's handle is cleared last.
    if (m_modalNesting == 0 && g_modalOwner == GetSafeHandle()) {
        for (const CFrameInfo& info : std::vector<CFrameInfo>(g_frameInfos))
            if (info.frame != this)
                info.frame->EndModalState();
        g_modalOwner = WinHandle{};
    }
}

void CFrameCommon::OnActivateEvent(wxActivateEvent& event)
{
    event.Skip();
    // Another frame's modal dialog comes forward when this frame is activated.
    if (event.GetActive())
        if (CFrameCommon* owner = ModalOwner(); owner && owner != this)
            PostMsg(GetSafeHandle(), FrameMsg::ModalOwnerRaise);
    // The shown view is the application's active view again.
    if (event.GetActive() && g_services && !m_destroying)
        if (wxWindow* view = GetClientView(m_shownViewId); view && GetCaseDocument())
            g_services->ViewActivated(true, *view, GetCaseDocument());
    // A frame activated while none of its windows holds the keyboard (the window that
    // had it went while another program or a box had the focus) gives it to the shown
    // view, so that keys and shortcuts reach the case again; not once a modal dialog
    // opened meanwhile (a double click's text dialog), whose keys those are.
    if (event.GetActive() && !m_destroying)
        CallAfter([this] {
            // The call runs later, when the toolkit has settled the focus, so the conditions are
            // tested anew: the frame may be closing, inactive again, or covered by a dialog by
            // then.
            if (m_destroying || !IsActive() || ModalDialogShown())
                return;
            wxWindow* focus = wxWindow::FindFocus();
            // The backstage, while shown, takes the keys again (Escape closes it).
            if (IsBackstageShown()) {
                // A field inside the backstage keeps the focus it has; only a focus elsewhere is
                // brought back.
                if (focus != m_backstage && !(focus && m_backstage->IsDescendant(focus)))
                    m_backstage->SetFocus();
                return;
            }
            // A window of this frame that holds the keyboard keeps it. The second test covers a
            // widget that has the keys although the toolkit reports no focus window for it.
            if ((focus && wxGetTopLevelParent(focus) == this) || HasKeyboardWidget(*this))
                return;
            if (wxWindow* view = GetClientView(m_shownViewId); view && view->IsShownOnScreen())
                view->SetFocus();
        });
}

void CFrameCommon::OnMoveEvent(wxMoveEvent& event)
{
    event.Skip();
    // The form view's windows let go of what floats over them (a combo's list).
    if (wxWindow* view = GetClientView(kFormViewId); view && view->IsShown())
        SendToWindowTree(*view, FrameMsg::FrameMoved);
}

LRESULT CFrameCommon::OnModalOwnerRaise(WPARAM, LPARAM)
{
    // The message was posted, so the dialog may have closed since. The owner is looked up again,
    // and without one there is nothing to raise.
    CFrameCommon* owner = ModalOwner();
    if (!owner || owner == this)
        return 0;
    // The owner's newest enabled modal dialog.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog && dialog->IsModal() && dialog->IsEnabled()) {
            dialog->Raise();
            break;
        }
    return 0;
}

void CFrameCommon::OnDropFiles(wxDropFilesEvent& event)
{
    // Dropped case files open as cases through the application's open entry.
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
        const std::wstring path = event.GetFiles()[i].ToStdWstring();
        // Folders and paths that no longer exist are passed over; each remaining file is opened on
        // its own, in the order dropped.
        if (g_services && FileUtil::IsFile(path))
            g_services->OpenCaseFile(path);
    }
}

// ---- client items -------------------------------------------------------------------

wxWindow* CFrameCommon::GetClientView(int childId) const
{
    // The key is the child id the view was filed under, not the toolkit's window id, hence the
    // conversions with TemplateIdOfWindow. An id without a view gives null, which is also what an
    // m_shownViewId of 0 comes to.
    auto it = m_clientViews.find(childId);
    return it == m_clientViews.end() ? nullptr : it->second;
}

CMsgTarget* CFrameCommon::FormEntryWindow() const
{
    if (wxWindow* view = GetClientView(kFormViewId))
        for (wxWindow* child : view->GetChildren())
            if (TemplateIdOfWindow(child->GetId()) == kFormEntryWndId)
                return dynamic_cast<CMsgTarget*>(child);
    return nullptr;
}

CMsgTarget* CFrameCommon::GetLegacyViewTarget() const { return dynamic_cast<CMsgTarget*>(GetClientView(kLegacyViewId)); }

kToolContext* CFrameCommon::LegacyDrawingToolContext() const
{
    auto* window = dynamic_cast<ILegacyDrawingWindow*>(GetClientView(kLegacyViewId));
    return window ? window->GetDrawingToolContext() : nullptr;
}

// Makes an item the one on screen. It settles kind and name, lets the old view store its state,
// switches views, panes and message bar in one batch, then moves the focus and tells the services,
// the document's views and the navigator. The id is a scene's number as text or an attachment's
// GUID. The order matters: the old view must store before the members change, and the new view is
// chosen from the members after they have.
void CFrameCommon::ActivateClientItem(int kind, std::wstring id, std::wstring name, int viewNumber, std::wstring text3,
                                      std::wstring text4, bool force)
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return;
    // Choosing the item already shown costs nothing and keeps its editing state. The force flag is
    // for an item whose content changed underneath, as UpdatePhotoForm uses it.
    if (!force && kind == m_clientKind && id == m_itemId && name == m_itemName && viewNumber == m_viewNumber)
        return;
    if (m_panes && m_panes->IsClosed(kNavigatorPaneId))
        m_panes->ShowPane(kNavigatorPaneId);
    kWrkBk* wb = doc->GetWorkbook();
    if (kind == kClientNone) {
        // The case's first item: the web editors catch up with the case first.
        SendToAWebEditor(FrameMsg::FormsChanged);
        kDrawing* first = wb && wb->GetSceneCount() > 0 ? wb->GetSceneAt(0) : nullptr;
        if (!first) {
            m_clientKind = kClientNone;
            m_viewNumber = 0;
            m_itemId.clear(), m_itemName.clear(), m_itemText3.clear(), m_itemText4.clear();
            return;
        }
        id = std::to_wstring(first->GetId());
        name = first->GetName();
        // A first scene that is no form goes to the web editor, whatever its type.
        kind = SceneTypeOf(*first) == kSceneTypeForm ? kClientForm : kClientWeb;
    }
    if ((kind == kClientForm || kind == kClientLegacy) && wb)
        if (kDrawing* scene = wb->FindSceneById(int(std::wcstol(id.c_str(), nullptr, 10)))) {
            // The scene's present name replaces the caller's, which may be out of date, and for a
            // form the kind follows the entry mode. A form asked for as kClientForm while the mode
            // is off is thus shown in the legacy editor.
            name = scene->GetName();
            if (SceneTypeOf(*scene) == kSceneTypeForm)
                kind = m_formEntryMode ? kClientForm : kClientLegacy;
        }
    const int oldKind = m_clientKind;
    // A view hidden while it holds the focus leaves the frame without one, and then no
    // key reaches the frame's shortcuts: the view shown instead takes it.
    wxWindow* oldView = GetClientView(m_shownViewId);
    wxWindow* focus = wxWindow::FindFocus();
    const bool focusInOldView = oldView && focus && (focus == oldView || oldView->IsDescendant(focus));
    // An attachment left after a change of its picture has the navigator rebuilt (its
    // icon follows).
    bool attachmentChanged = false;
    // Each kind of view stores in its own way before it is left. StoreLegacyEditorViewState files
    // the state under m_itemId, so this must come before that member is replaced. For an
    // attachment, a change counter that differs from the value in property 83 means its picture
    // was changed.
    if (oldKind == kClientLegacy)
        StoreLegacyEditorViewState();
    else if (auto* editor = dynamic_cast<IDiagramViewShow*>(oldView); editor && oldKind == kClientWeb)
        editor->StoreOnLeave();
    else if (auto* attachment = dynamic_cast<IAttachmentView*>(GetClientView(kAttachmentViewId));
             attachment && oldKind == kClientAttachment)
        if (const kDrawing* shown = attachment->GetAttachmentDrawing())
            attachmentChanged = std::wcstol(shown->GetProperty(83).c_str(), nullptr, 10) != shown->GetChangeCounter();
    if (oldKind != kClientWeb)
        if (auto* view = dynamic_cast<CMsgTarget*>(GetActiveViewTarget()))
            SendMsg(view, FrameMsg::ViewsRestart);
    {
        // Inside this block windows are only marked to be shown or hidden. The marks take effect
        // when the block ends, so tests of IsShown for the new view belong after it.
        CDeferredLayout batch(*this);
        // Each web scene has its own window, so between two diagrams the old window must go
        // although the kind is the same. The other kinds reuse one window for all their items.
        if (wxWindow* old = GetClientView(m_shownViewId); old && (kind != oldKind || kind == kClientWeb))
            batch.Show(old, false);
        // Another kind of item: the properties pane lets go of the old item's shape and
        // goes (the legacy editor and the attachment view show it again).
        if (oldView && kind != oldKind && m_panes && m_panes->IsContentShown(kPropertiesPaneId)) {
            // The panel lets go of its shape before its pane closes, since that shape belongs to
            // the item being left.
            if (m_propertiesBar)
                m_propertiesBar->SetTarget(nullptr, 0);
            m_panes->ClosePane(kPropertiesPaneId);
        }
        // From here on the parameters are empty and the members count. ShowClientView and the
        // methods it calls read kind and id from the members, so these are set before it is
        // called.
        m_itemId = std::move(id);
        m_itemName = std::move(name);
        m_itemText3 = std::move(text3);
        m_itemText4 = std::move(text4);
        m_clientKind = kind;
        m_viewNumber = viewNumber;
        ShowPanesForClientKind(kind);
        // The user's symbol favourites are read again before a web editor shows.
        if (kind == kClientWeb)
            SendToAWebEditor(FrameMsg::RefreshPreferences);
        wxWindow* shown = ShowClientView(kind);
        // Kept as the child id the client views are filed under (not the toolkit's id).
        m_shownViewId = shown ? TemplateIdOfWindow(shown->GetId()) : 0;
        if (shown) {
            if (auto* editor = dynamic_cast<IDiagramViewShow*>(shown); editor && kind == kClientWeb)
                editor->ActivateView(m_viewNumber);
            batch.Show(shown, true);
            SetActiveViewTarget(dynamic_cast<CCmdTarget*>(shown));
        } else {
            // Without a view commands skip that stop in OnCmdMsg, instead of reaching the view of
            // the item just left.
            SetActiveViewTarget(nullptr);
        }
        UpdateMessageBar(&batch);
        RibbonActiveViewContextChange(kind);
    }
    if (wxWindow* shown = GetClientView(m_shownViewId); shown && shown != oldView && shown->IsShown() &&
                                                          (focusInOldView || !wxWindow::FindFocus()))
        shown->SetFocus();
    // The old view is reported inactive before the new one is reported active. Two items in the
    // same window give no report, since the active view did not change.
    if (wxWindow* shown = GetClientView(m_shownViewId); shown != oldView && g_services) {
        if (oldView)
            g_services->ViewActivated(false, *oldView, doc);
        if (shown)
            g_services->ViewActivated(true, *shown, doc);
    }
    doc->UpdateAllViews(nullptr, LPARAM(oldKind));
    if (m_propertiesBar && m_panes && m_panes->IsContentShown(kPropertiesPaneId))
        m_propertiesBar->RefreshPane();
    OnUpdateFrameTitle();
    if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator))
        navigator->SyncWithActiveItem(attachmentChanged);
    // A template being edited shows without the navigator.
    if (m_panes && doc->GetDocType() == DocType_TemplateEdit)
        m_panes->ClosePane(kNavigatorPaneId);
}

// Finds or makes the window for the item in m_itemId and sets the properties pane up for it. It
// does not show the window; the caller does that in its batch. Null means there is nothing to
// show, and the item then stands without an active view.
wxWindow* CFrameCommon::ShowClientView(int kind)
{
    int childId = 0;
    switch (kind) {
    case kClientForm: childId = kFormViewId; break;
    case kClientRichText: childId = kRichTextViewId; break;
    case kClientLegacy: childId = kLegacyViewId; break;
    case kClientAttachment: childId = kAttachmentViewId; break;
    case kClientWeb: {
        // Only a scene of the case has an editor.
        CDossekDoc* doc = GetCaseDocument();
        kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
        const bool editors = g_services && g_services->HasWebEditor() && m_clientCentre;
        const long sceneId = std::wcstol(m_itemId.c_str(), nullptr, 10);
        // The view is looked for only after the scene proves to be in the case, so an id without a
        // scene never gets an editor. The log entry is written only when the program has web
        // editors at all.
        if (!wb || !wb->FindSceneById(int(sceneId))) {
            if (editors && doc)
                LOG_SCOPE(Log::ERR, kEditorsScope, L"Failed to locate drawing with ID " + std::to_wstring(sceneId));
            return nullptr;
        }
        // The web editor view of the scene, when the program made one.
        if (wxWindow* view = WebViewOfScene(m_itemId))
            return view;
        // Made on first use, when the program has a web editor.
        if (!editors)
            return nullptr;
        // Takes the first child id without a view, which includes ids freed by CloseWebEditor. The
        // size of the range limits how many diagrams can be open at once; past it nothing is made
        // and the log says so.
        for (int id = kFirstWebViewId; id <= kLastWebViewId; ++id) {
            if (GetClientView(id))
                continue;
            errno = 0;
            wxWindow* view = g_services->CreateClientView(*this, id, m_clientCentre);
            if (!view) {
                LOG_SCOPE(Log::ERR, kEditorsScope,
                          L"Failed to create CSvgEditorHostView! Error: " + std::to_wstring(errno));
                return nullptr;
            }
            view->Hide();
            // The window's name carries the scene's id. WebViewOfScene finds the editor by it
            // later, and OnFrameReset reads the number back from it.
            view->SetName(wxString(m_itemId));
            m_clientCentre->GetSizer()->Add(view, 1, wxEXPAND);
            m_clientViews[id] = view;
            return view;
        }
        LOG_SCOPE(Log::ERR, kEditorsScope, L"Editor ID range exhausted");
        return nullptr;
    }
    default: return nullptr;
    }
    // A legacy scene that is not in the case shows nothing.
    if (kind == kClientLegacy && !GetActiveItemResources())
        return nullptr;
    if (kind == kClientLegacy || kind == kClientAttachment)
        UpdateShownViewSize();
    if (m_panes && (kind == kClientLegacy || kind == kClientAttachment)) {
        m_panes->ShowPane(kPropertiesPaneId);
        if (m_propertiesBar && kind == kClientLegacy)
            m_propertiesBar->SetTarget(GetCaseDocument(), int(std::wcstol(m_itemId.c_str(), nullptr, 10)),
                                       LegacyDrawingToolContext());
        else if (auto* view = dynamic_cast<IAttachmentView*>(GetClientView(kAttachmentViewId)); view && m_propertiesBar)
            view->TargetPropertiesPane(); // a new attachment binds it again when it shows
    } else if (m_panes && kind == kClientForm) {
        // Forms have no properties pane. The rich text view comes through here as well, and for it
        // the pane is left alone.
        m_panes->ClosePane(kPropertiesPaneId);
    }
    // A missing view: the frame keeps showing what it showed.
    return GetClientView(childId);
}

void CFrameCommon::ActivateScene(kDrawing& scene)
{
    // Chooses the kind of view by the scene's type: forms by the entry mode, legacy scenes in the
    // legacy editor, the rest in the web editor when there is one. Callers can pass any scene of
    // the case without knowing this rule.
    const std::wstring id = std::to_wstring(scene.GetId());
    const int type = SceneTypeOf(scene);
    if (type == kSceneTypeForm) {
        ActivateClientItem(m_formEntryMode ? kClientForm : kClientLegacy, id, scene.GetName(), 0, L"", L"");
        return;
    }
    if (type == kSceneTypeLegacy) {
        ActivateClientItem(kClientLegacy, id, scene.GetName(), 0, L"", L"");
        return;
    }
    if (g_services && g_services->HasWebEditor()) {
        // The form holding the first view item of the diagram goes with it.
        std::wstring holderId, holderName;
        CDossekDoc* doc = GetCaseDocument();
        if (kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr)
            for (const kDep& dep : scene.Dependents())
                if (kDrawing* holder = wb->FindSceneById(int(dep.sceneId))) {
                    holderId = std::to_wstring(holder->GetId());
                    holderName = holder->GetName();
                    break;
                }
        // The holder goes along as the item's two extra texts; both are empty when no dependent
        // scene is found in the workbook.
        ActivateClientItem(kClientWeb, id, scene.GetName(), 0, holderId, holderName);
        return;
    }
    // A diagram shows in the web editor of the form that holds a view of it; without
    // such a view it is not activated.
    LOG_SCOPE(Log::INF, "CFrameCommon::ActivateScene", L"No form shows diagram " + scene.GetName());
}

void CFrameCommon::ActivateAttachment(const std::wstring& guid)
{
    // An attachment is known by its GUID, which serves as id and as name alike.
    ActivateClientItem(kClientAttachment, guid, guid, 0, L"", L"");
}

void CFrameCommon::ActivateFrame()
{
    // Called when the frame has its document. It readies the case by its type, picks the scene to
    // show first and brings editors and navigator in line. A document of type 0 is left alone.
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || doc->GetDocType() == 0)
        return;
    if (!m_firstActivationDone) {
        m_firstActivationDone = true;
        m_wizardCancelled = false;
        SetActiveViewTarget(nullptr);
    }
    m_symbolMode = false;
    m_templateEdit = false;
    kWrkBk* wb = doc->GetWorkbook();
    // A formset master is edited without the rows its forms grew.
    if (wb && doc->GetDocType() == DocType_TemplateEdit) {
        m_templateEdit = true;
    } else if (wb && doc->GetDocType() == DocType_FormsetMaster) {
        kBroadcastResources resources;
        wb->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetEdPreactivate), L"", resources);
    } else if (wb && doc->GetDocType() == DocType_Case) {
        // A case gets its rows numbered, its formset's settings (once per version) and a
        // recalculation.
        DossekDocHost& host = GetDossekDocHost();
        // The order counts: rows are prepared and the formset's settings applied before the
        // broadcast, so that the recalculation already works with both.
        host.PrepareFormRows(*doc);
        host.ApplyFormsetCustomSettings(*doc);
        kBroadcastResources resources;
        resources.document = doc;
        resources.workbook = wb;
        wb->Ntfy_Broadcast(std::wstring(BroadcastCode::Recalc), L"", resources);
    }
    if (kDrawing* shown = wb ? SceneToShowFirst(*doc, *wb) : nullptr) {
        // Symbol mode follows the type of the scene about to be shown, so it is set before the
        // scene is activated.
        m_symbolMode = SceneTypeOf(*shown) == kSceneTypeLegacy;
        ActivateScene(*shown);
    }
    // The web editors and the navigator catch up with the case as it now shows.
    if (m_navigator) {
        SendToAWebEditor(FrameMsg::FormsChanged);
        if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator))
            navigator->SyncWithActiveItem(true);
    }
}

kDrawing* CFrameCommon::SceneToShowFirst(CDossekDoc& doc, kWrkBk& wb) const
{
    // Null for a workbook without scenes; ActivateFrame then activates nothing.
    kDrawing* first = wb.GetSceneCount() > 0 ? wb.GetSceneAt(0) : nullptr;
    // A template being edited, or a basic diagram case, opens on the diagram its first
    // form shows; a print run keeps the first scene.
    const bool preferLinked = doc.GetDocType() == DocType_TemplateEdit ||
                              doc.GetDocProperty(DocPropertyId::FormsetFileName) == L"Basic Diagram.zkvt";
    if (!preferLinked || (g_services && g_services->StartedForPrinting()))
        return first;
    for (kDrawing* scene : wb.GetScenes()) {
        if (SceneTypeOf(*scene) != kSceneTypeForm)
            continue;
        std::vector<uint32_t> ids;
        wb.GetLinkedSceneIds(scene->GetName(), &doc, ids);
        if (!ids.empty()) {
            kDrawing* linked = wb.FindSceneById(int(ids.front()));
            // The first form with a linked diagram decides, and later forms are not looked at even
            // when its diagram id leads nowhere; the first scene serves then.
            return linked ? linked : first;
        }
    }
    return first;
}

void CFrameCommon::ShowPanesForClientKind(int kind)
{
    if (!m_panes)
        return;
    switch (kind) {
    case kClientForm:
    case kClientLegacy:
    case kClientWeb:
    case kClientRichText:
    case kClientAttachment:
        m_panes->ShowPane(kNavigatorPaneId);
        // Shown for every kind of item, the navigator is pinned or collapsed as the user last left
        // it; state 0 is the collapsed one.
        m_panes->SetPinned(kNavigatorPaneId, GetPaneState(kNavigatorPaneId) != 0, false);
        break;
    default: m_panes->ClosePane(kNavigatorPaneId); break;
    }
    if (kind == kClientLegacy) {
        m_panes->ShowPane(kSymbolPaneId);
        m_panes->SetPinned(kSymbolPaneId, GetPaneState(kSymbolPaneId) != 0, false);
    } else {
        // The symbols belong to the legacy editor alone, so any other kind closes their pane.
        m_panes->ClosePane(kSymbolPaneId);
    }
}

// Shows, changes or hides the bar to match the shown editor. Inside ActivateClientItem it gets the
// batch, and the change waits for the batch's end; called alone, it hides the bar and lays out the
// frame at once.
int CFrameCommon::UpdateMessageBar(CDeferredLayout* batch)
{
    // Only the shown web editor has messages: a map update's (kind 3), else a map
    // source's that is not available (kind 4).
    std::wstring text;
    int kind = 3;
    if (m_clientKind == kClientWeb)
        if (auto* web = dynamic_cast<IMapMessages*>(GetClientView(m_shownViewId))) {
            text = web->MapUpdateText();
            // A map update goes before an unavailable source: only when the first text is empty is
            // the second asked for and the kind set to 4.
            if (text.empty())
                text = web->MapUnavailableText(), kind = 4;
        }
    if (!m_messageBar)
        return 0;
    if (!text.empty()) {
        ShowMessage(kind, text, batch);
    } else {
        if (m_messageBar->IsShown()) {
            if (batch)
                batch->Show(m_messageBar, false);
            else {
                m_messageBar->Hide();
                Layout();
            }
        }
    }
    return 0;
}

void CFrameCommon::ShowMessage(int kind, const std::wstring& text, CDeferredLayout* batch)
{
    if (text.empty() || !m_messageBar)
        return;
    // The old buttons go first, as the bar may still be up with those of another kind. A bar that
    // is already shown gets its new content in place and needs no layout.
    m_messageBar->RemoveButtons();
    m_messageKind = kind;
    CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr;
    // Without settings the scheme counts as set, so a message of kind 4 then comes without its
    // remove button.
    const bool geoSet = !settings || settings->IsGeoCodeSchemeSet();
    for (const MessageBarButton& b : MessageBarButtons(kind, geoSet))
        m_messageBar->AddButton({b.id, b.captionId ? LoadResString(b.captionId) : std::wstring(),
                                 b.tooltipId ? LoadResString(b.tooltipId) : std::wstring()});
    m_messageBar->SetMessage(text);
    if (m_messageBar->IsShown())
        return;
    if (batch) {
        batch->Show(m_messageBar, true);
        return;
    }
    m_messageBar->Show();
    Layout();
}

LRESULT CFrameCommon::OnMapMessages(WPARAM, LPARAM)
{
    UpdateMessageBar();
    return 0;
}

void CFrameCommon::OnMessageBarCommand(int id) { RouteFrameCommand(UINT(id)); }

void CFrameCommon::StoreLegacyEditorViewState()
{
    const int sceneId = int(std::wcstol(m_itemId.c_str(), nullptr, 10));
    auto* view = dynamic_cast<ILegacySceneLeave*>(GetClientView(kLegacyViewId));
    // Nothing is kept when the scene has left the case in the meantime or the legacy view does not
    // exist.
    if (!GetActiveItemResources() || !view)
        return;
    SceneViewState state;
    // Layer, zoom and centre are kept per scene when the view could give them. FindSceneViewState
    // hands them out when the scene is shown again, and OnFrameReset throws them away with the old
    // case.
    if (view->LeaveScene(sceneId, state.layerId, state.zoom, state.centreX, state.centreY))
        m_sceneViewStates[sceneId] = state;
}

kWrkBk* CFrameCommon::GetActiveWorkbook()
{
    CDossekDoc* doc = GetCaseDocument();
    return doc ? doc->GetWorkbook() : nullptr;
}

// Gathers document, workbook and scene of the item on screen, or returns an empty pointer when one
// of them is missing. For an attachment the workbook is the attachment's own, for other kinds the
// case's. The scene and workbook are borrowed, so the result should not be kept across a change of
// item.
std::shared_ptr<kParentResources> CFrameCommon::GetActiveItemResources()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return {};
    kWrkBk* wb = nullptr;
    kDrawing* scene = nullptr;
    if (m_clientKind == kClientAttachment) {
        wb = doc->Attachments().FindByGuid(m_itemId);
        // Only image attachments have a scene here, and it is the first one that is no form. Other
        // attachments end in an empty result, like an item that was not found.
        if (wb && std::wcstol(wb->GetProperty(82).c_str(), nullptr, 10) == kSceneTypeImage)
            for (kDrawing* s : wb->GetScenes())
                if (SceneTypeOf(*s) != kSceneTypeForm) {
                    scene = s;
                    break;
                }
    } else {
        wb = doc->GetWorkbook();
        scene = wb ? wb->FindSceneById(int(std::wcstol(m_itemId.c_str(), nullptr, 10))) : nullptr;
    }
    if (!wb || !scene)
        return {};
    return std::make_shared<kParentResources>(doc, wb, scene, nullptr, nullptr);
}

bool CFrameCommon::FindSceneViewState(int sceneId, int& layerId, double& zoom, double& centreX, double& centreY) const
{
    // When the scene has no stored state the arguments are left untouched, so the caller's start
    // values stay in force.
    auto it = m_sceneViewStates.find(sceneId);
    if (it == m_sceneViewStates.end())
        return false;
    layerId = it->second.layerId;
    zoom = it->second.zoom;
    centreX = it->second.centreX;
    centreY = it->second.centreY;
    return true;
}

int CFrameCommon::GetActiveSceneType()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (doc && m_clientKind == kClientAttachment) {
        // An attachment's type sits in its workbook's own property 82, not in a scene; an
        // attachment that is not found gives 0.
        const kWrkBk* attachment = doc->Attachments().FindByGuid(m_itemId);
        return attachment ? int(std::wcstol(attachment->GetProperty(82).c_str(), nullptr, 10)) : 0;
    }
    if (!wb)
        return 0;
    kDrawing* scene = wb->FindSceneById(int(std::wcstol(m_itemId.c_str(), nullptr, 10)));
    if (!scene)
        return 0;
    const int type = SceneTypeOf(*scene);
    // A scene without a type is reported as 3, so that 0 is left to mean that no scene is on
    // screen.
    return type == 0 ? 3 : type;
}

// ---- panes and relays ---------------------------------------------------------------

LRESULT CFrameCommon::OnPaneNotify(WPARAM code, MsgPayload* payload)
{
    auto* action = dynamic_cast<PaneActionPayload*>(payload);
    if (int(code) != kPaneActionCode || !action)
        return TRUE;
    switch (action->action) {
    case CPaneManager::kActionExpanding:
        if (action->paneId == kNavigatorPaneId && m_panes) {
            const bool touch = g_services && g_services->IsTouchScreen();
            // The width is worked out anew at each expansion, because the scroll bar's width and
            // the touch setting can differ from those at creation.
            m_panes->SetMinWidth(kNavigatorPaneId,
                                 NavigatorPaneWidth(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), touch));
        }
        break;
    case CPaneManager::kActionPinned:
    case CPaneManager::kActionUnpinned:
        // Only the state in memory changes here; the destructor writes it to the settings. 1
        // stands for pinned and 0 for unpinned, as GetPaneState reads it.
        SetPaneState(action->paneId, action->action == CPaneManager::kActionPinned ? 1 : 0);
        Layout();
        break;
    default: break;
    }
    return TRUE;
}

LRESULT CFrameCommon::OnLayerTabSelChange(WPARAM, LPARAM lParam)
{
    // The symbol bar sends its active tab index; -1 when the tab has no selection.
    if (lParam < 0) {
        // The only case that answers 1. A change that is held back, or that finds no legacy view,
        // still answers 0.
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnLayerTabSelChange", "Layer tab returned an error");
        return 1;
    }
    CMsgTarget* legacy = GetLegacyViewTarget();
    if (legacy && m_layerTabForwarding)
        SendMsg(legacy, FrameMsg::LayerTabChanged, WPARAM(lParam), 0);
    return 0;
}

LRESULT CFrameCommon::OnLegacyScene(WPARAM, LPARAM)
{
    CMsgTarget* legacy = GetLegacyViewTarget();
    return legacy ? SendMsg(legacy, FrameMsg::LegacyScene) : 0;
}

LRESULT CFrameCommon::OnPropertiesRefresh(WPARAM wParam, MsgPayload* payload)
{
    // A closed pane is not brought up to date here; ActivateClientItem refreshes it when it shows
    // again. The order is pane first and view second.
    if (m_propertiesBar && m_panes && m_panes->IsContentShown(kPropertiesPaneId)) {
        m_propertiesBar->UpdatePanel();
        // The panel shown brings its fields in line with the shapes.
        if (auto* panel = dynamic_cast<CMsgTarget*>(m_propertiesBar->CurrentPanel()))
            SendMsg(panel, FrameMsg::PropertiesRefresh);
    }
    // The view gets the drawing's extent along.
    if (m_clientKind == kClientLegacy || m_clientKind == kClientForm || m_clientKind == kClientAttachment)
        if (auto* view = dynamic_cast<CMsgTarget*>(GetActiveViewTarget()))
            SendMsg(view, FrameMsg::PropertiesRefresh, wParam, 0, payload);
    return 0;
}

LRESULT CFrameCommon::OnFormViewFlag(WPARAM wParam, LPARAM)
{
    if (m_clientKind == kClientForm)
        if (auto* form = dynamic_cast<CMsgTarget*>(GetClientView(kFormViewId)))
            SendMsg(form, FrameMsg::FormViewFlag, wParam, 0);
    return 0;
}

// ---- attachments and commands -------------------------------------------------------

LRESULT CFrameCommon::OnLinkChanged(WPARAM, MsgPayload* payload)
{
    auto* target = dynamic_cast<LinkTargetPayload*>(payload);
    if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator); navigator && target)
        navigator->OnLinkChanged(target->value);
    return 0;
}

LRESULT CFrameCommon::OnOpenLinkTarget(WPARAM mode, MsgPayload* payload)
{
    auto* target = dynamic_cast<LinkTargetPayload*>(payload);
    CDossekDoc* doc = GetCaseDocument();
    // Only the case's own attachments are shown.
    if (!target || !doc || !doc->Attachments().FindByGuid(target->value))
        return 0;
    // Mode 0 is a request to show the attachment. Any other mode reports a renaming and changes no
    // more than the name in the attachment view.
    if (mode == 0) {
        ActivateAttachment(target->value);
        return 0;
    }
    // An attachment was renamed: the attachment view follows its scene's new name.
    auto* view = dynamic_cast<IAttachmentView*>(GetClientView(kAttachmentViewId));
    kWrkBk* shown = view ? doc->Attachments().FindByGuid(view->GetGuid()) : nullptr;
    if (shown && shown->GetSceneCount() > 0)
        view->SetImageName(shown->GetSceneAt(0)->GetName());
    return 0;
}

LRESULT CFrameCommon::OnLeaveScene(WPARAM formId, LPARAM sceneId)
{
    // The scene is about to go with its form row: the frame shows the form instead.
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    // Compared as text, because m_itemId holds the number that way. When another item is on screen
    // there is nothing to leave.
    if (wb && m_itemId == std::to_wstring(int(sceneId)))
        if (kDrawing* form = wb->FindSceneById(int(formId)))
            ActivateScene(*form);
    return 0;
}

// Moves to the next or previous form that may be shown. When an entry goes on across the change,
// packed holds the message number in its low 16 bits and a count above them: a count of 3 comes as
// 3 * 65536 plus the number, and the shift gives back 3.
LRESULT CFrameCommon::OnFormPaging(WPARAM next, LPARAM packed)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!wb || m_clientKind != kClientForm)
        return 0;
    // The form on screen among the form names; forms hidden in the form editor are
    // stepped over.
    const std::vector<std::wstring> names = wb->GetFormNames();
    const auto at = std::find(names.begin(), names.end(), m_itemName);
    if (at == names.end())
        return 0;
    const int step = next ? 1 : -1;
    // Stops at either end without wrapping round. With the names A, B and C, B hidden and A on
    // screen, going forward looks at index 1, passes over it and shows C at index 2; going back
    // from A starts at -1 and does nothing.
    for (int i = int(at - names.begin()) + step; i >= 0 && i < int(names.size()); i += step) {
        kDrawing* form = wb->FindSceneByName(names[size_t(i)]);
        if (form && !(form->FlagWord & ShapeFlag::HideInFrmEditor)) {
            ActivateScene(*form);
            // Going forward, the entry the old form's window was making continues on the
            // new form: its count travels in the high word.
            if (next && (packed & 0xFFFF) == FrameMsg::EntryGoesOn && GetClientView(kLegacyViewId))
                if (CMsgTarget* entry = FormEntryWindow())
                    PostMsg(entry->GetSafeHandle(), FrameMsg::EntryGoesOn, 0, (packed >> 16) & 0xFFFF);
            break;
        }
    }
    return 0;
}

LRESULT CFrameCommon::OnEditorSettings(WPARAM, LPARAM)
{
    // The web editors take the changed settings; the ribbon follows.
    SendToAWebEditor(FrameMsg::EditorSettings);
    RibbonActiveViewContextChange(m_clientKind);
    return 0;
}

LRESULT CFrameCommon::OnFormsChanged(WPARAM, LPARAM)
{
    SendToAWebEditor(FrameMsg::FormsChanged);
    if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator))
        navigator->SyncWithActiveItem(true);
    return 0;
}

LRESULT CFrameCommon::OnStoreDiagrams(WPARAM, LPARAM)
{
    if (CDossekDoc* doc = GetCaseDocument())
        GetDossekDocHost().StoreAllDiagrams(*doc);
    return 0;
}

wxWindow* CFrameCommon::WebViewOfScene(const std::wstring& sceneId) const
{
    for (int id = kFirstWebViewId; id <= kLastWebViewId; ++id)
        if (wxWindow* view = GetClientView(id); view && view->GetName() == wxString(sceneId))
            return view;
    return nullptr;
}

LRESULT CFrameCommon::OnDiagramDeleted(WPARAM, LPARAM sceneId)
{
    if (wxWindow* view = WebViewOfScene(std::to_wstring(int(sceneId))))
        CloseWebEditor(*view, sceneId);
    return 0;
}

void CFrameCommon::CloseWebEditor(wxWindow& window, LPARAM sceneId)
{
    wxWindow* view = &window;
    const int childId = TemplateIdOfWindow(view->GetId());
    // The view leaves the map before anything else, so that lookups during the next steps no
    // longer find it and its id is free for a new editor.
    m_clientViews.erase(childId);
    // Shown, it leaves nothing shown: the item shown again gets a new view.
    if (m_shownViewId == childId) {
        m_shownViewId = 0;
        // With the id cleared, ActivateClientItem does not take the same diagram for already shown
        // and makes it a new editor when it is chosen again.
        m_itemId.clear();
    }
    if (auto* target = dynamic_cast<CMsgTarget*>(view)) {
        if (GetActiveViewTarget() == target)
            SetActiveViewTarget(nullptr);
        // Sent while the window still exists, and after it stopped being the active view, so that
        // no command reaches it any more.
        SendMsg(target, FrameMsg::DiagramDeleted, 0, sceneId);
    }
    view->Destroy();
}

LRESULT CFrameCommon::OnTemplatesChanged(WPARAM, LPARAM)
{
    // Every open editor is told here, unlike in SendToAWebEditor. A page that is not ready is left
    // out and gets no later call.
    for (int id = kFirstWebViewId; id <= kLastWebViewId; ++id)
        if (auto* page = dynamic_cast<IWebEditorPage*>(GetClientView(id)); page && page->PageReady())
            page->RunPageCommand("refreshTemplateManager", "true");
    return 0;
}

// The message goes to the editor with the lowest id and to no other. Without a case or without an
// editor nothing is sent, and the message is not kept for later.
void CFrameCommon::SendToAWebEditor(UINT msg)
{
    if (!GetCaseDocument())
        return;
    for (int id = kFirstWebViewId; id <= kLastWebViewId; ++id)
        if (auto* view = dynamic_cast<CMsgTarget*>(GetClientView(id))) {
            SendMsg(view, msg);
            return;
        }
}

LRESULT CFrameCommon::OnAttachmentsChanged(WPARAM, LPARAM)
{
    SendToAWebEditor(FrameMsg::AttachmentsChanged);
    return 0;
}

LRESULT CFrameCommon::OnCustomListsChanged(WPARAM, LPARAM)
{
    SendToAWebEditor(FrameMsg::CustomListsChanged);
    return 0;
}

IWebEditorPage* CFrameCommon::ReadyPageOfScene(WPARAM sceneId)
{
    // Null when the scene has no editor, the editor is no web page or the page is still loading.
    // The callers then drop the command, so nothing is queued for a page that becomes ready later.
    auto* page = dynamic_cast<IWebEditorPage*>(WebViewOfScene(std::to_wstring(int(sceneId))));
    return page && page->PageReady() ? page : nullptr;
}

LRESULT CFrameCommon::OnDeleteView(WPARAM sceneId, LPARAM viewKey)
{
    if (IWebEditorPage* page = ReadyPageOfScene(sceneId))
        page->RunPageCommand("deleteView", std::to_string(int(viewKey)));
    return 0;
}

LRESULT CFrameCommon::OnTestException(WPARAM, LPARAM)
{
    auto* page = dynamic_cast<IWebEditorPage*>(GetActiveViewTarget());
    if (page && page->PageReady())
        page->RunPageCommand("throwTestException", "");
    return 0;
}

LRESULT CFrameCommon::OnPrimaryView(WPARAM sceneId, LPARAM viewKey)
{
    // The page is told only when its primary view differs, which saves a needless command and ends
    // a possible round of notices between page and frame.
    if (IWebEditorPage* page = ReadyPageOfScene(sceneId); page && page->PrimaryViewKey() != int(viewKey))
        page->RunPageCommand("setPrimaryView", std::to_string(int(viewKey)));
    return 0;
}

LRESULT CFrameCommon::OnRenameView(WPARAM sceneId, LPARAM)
{
    IWebEditorPage* page = ReadyPageOfScene(sceneId);
    if (!page)
        return 0;
    // The page's name field takes the keys: the page has them before the field shows.
    page->FocusPage();
    page->RunPageCommand("renameView", std::to_string(page->ActiveViewKey()));
    return 0;
}

LRESULT CFrameCommon::OnGuidsRenamed(WPARAM, MsgPayload* payload)
{
    auto* renamed = dynamic_cast<GuidMapPayload*>(payload);
    if (!renamed)
        return 0;
    const auto& map = renamed->value;
    // The item on screen is known by an identity that may just have been replaced. Keeping the old
    // one would make each lookup by m_itemId fail until another item is chosen.
    if (auto it = map.find(m_itemId); it != map.end())
        m_itemId = it->second;
    if (auto it = map.find(m_itemText4); it != map.end())
        m_itemText4 = it->second;
    // The script tables take the attachments' identities again.
    if (CDossekDoc* doc = GetCaseDocument()) {
        // The table itself is not used; it is asked for because building it takes in the new
        // identities.
        std::vector<std::shared_ptr<kParentResources>> table;
        doc->GetScriptTable(L"", table);
    }
    if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator))
        navigator->SyncWithActiveItem(true);
    return 0;
}

LRESULT CFrameCommon::OnLinkMarkers(WPARAM, LPARAM)
{
    if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator))
        navigator->RefreshLinkMarkers();
    return 0;
}

// A view of another window names the item to show: a JSON object with "objectID",
// "objectName", "parentID", "parentName" and, for a diagram's view, "viewKey".
LRESULT CFrameCommon::OnActivateByJson(WPARAM kind, MsgPayload* payload)
{
    auto* text = dynamic_cast<ValuePayload<std::wstring>*>(payload);
    JsonDocument json;
    if (!text || !JsonUtil::ParseJson(text->value, json) || !json.IsObject())
        return 0;
    std::wstring id = JsonUtil::GetString(json, L"objectID"), name = JsonUtil::GetString(json, L"objectName");
    std::wstring parentId = JsonUtil::GetString(json, L"parentID"), parent = JsonUtil::GetString(json, L"parentName");
    // All four texts are needed. A message lacking one is dropped whole, before anything on screen
    // has changed.
    if (id.empty() || name.empty() || parentId.empty() || parent.empty())
        return 0;
    const int viewKey = JsonUtil::GetInt(json, L"viewKey");
    ActivateClientItem(int(kind), std::move(id), std::move(name), viewKey, std::move(parentId), std::move(parent));
    // Already shown with that number, the editor's page may have moved to another view since.
    if (auto* editor = dynamic_cast<IDiagramViewShow*>(GetClientView(m_shownViewId)); editor && int(kind) == kClientWeb)
        editor->ActivateView(viewKey);
    return 0;
}

void CFrameCommon::RefreshNavigatorAttachments()
{
    if (auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator))
        navigator->RefreshNavigatorAttachments();
}

LRESULT CFrameCommon::OnAddAttachment(WPARAM, MsgPayload* payload)
{
    // The payload may be of the plain text type or the AttachmentPayload derived from it. A
    // missing path, a path that is not accepted or a frame without a case leaves the case
    // unmodified.
    auto* path = dynamic_cast<ValuePayload<std::wstring>*>(payload);
    if (!path)
        return 0;
    kResourcePath location;
    if (!location.SetPath(path->value))
        return 0;
    kResourcePath::FileDescription description;
    location.GetFileDescription(description);
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return 0;
    // A size that could not be determined may be negative and is taken as 0.
    auto item = std::make_shared<kFileBrowseItem>(path->value, description.name, description.typeName,
                                                  std::max<int64_t>(description.size, 0));
    if (!doc->Attachments_Add({item}, true, true, true, -1, false))
        return 0;
    doc->SetModifiedFlag(true);
    if (auto* named = dynamic_cast<AttachmentPayload*>(payload))
        named->nameInCase = item->attachmentKey;
    AttachmentsAdded(std::wstring());
    return 0;
}

void CFrameCommon::OnHelpDocument(UINT id)
{
    const std::optional<std::wstring> path = g_services ? g_services->HelpDocumentPath(id) : std::nullopt;
    if (path && !path->empty())
        g_services->OpenDocument(*path); // the result is not examined
}

void CFrameCommon::OnHelpWebPage(UINT id)
{
    const std::optional<std::wstring> url = g_services ? g_services->WebPageAddress(id) : std::nullopt;
    if (!url || url->empty())
        return;
    // OpenWebPage is reached only with an address, and an address only comes from the services, so
    // they need no second test here.
    if (!g_services->OpenWebPage(*url))
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnHelpWebPage",
                  L"Failed to open " + *url + L" in default web browser! Error: " + std::to_wstring(errno));
}

void CFrameCommon::OnAbout()
{
    if (g_services)
        g_services->ShowAbout();
}

void CFrameCommon::OnOptions()
{
    if (g_services)
        g_services->ShowOptions(*this, 0);
}

void CFrameCommon::OnTemplateOptions()
{
    // The options on their template page, for the scene of the legacy editor or the
    // attachment view; other views have none.
    if (!g_services)
        return;
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    bool scene = false;
    if (m_clientKind == kClientLegacy)
        scene = wb && wb->FindSceneById(int(std::wcstol(m_itemId.c_str(), nullptr, 10)));
    else if (m_clientKind == kClientAttachment)
        if (auto* view = dynamic_cast<IAttachmentView*>(GetClientView(kAttachmentViewId)))
            scene = view->GetAttachmentDrawing() != nullptr;
    if (scene)
        g_services->ShowOptions(*this, 227);
}

void CFrameCommon::OnUpdateOptions(CCmdUI* ui)
{
    // A scene on screen, or an attachment the attachment view shows.
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    // An attachment's m_itemId is a GUID and normally matches no scene, so the attachment view is
    // asked separately below.
    bool enable = wb && wb->FindSceneById(int(std::wcstol(m_itemId.c_str(), nullptr, 10)));
    if (!enable && m_clientKind == kClientAttachment)
        if (auto* view = dynamic_cast<IAttachmentView*>(GetClientView(kAttachmentViewId)))
            enable = !view->GetGuid().empty() || view->GetAttachmentDrawing();
    ui->Enable(enable);
}

// The close is posted, so the command has finished before the window starts to go. It enters
// through OnCloseMessage and runs the same steps as any other close.
void CFrameCommon::OnAppExit()
{
    // Exit closes the application's main window, asking as a close does.
    if (CUiFrame* main = CUiFrame::MainFrame())
        PostMsg(main->GetSafeHandle(), WM_CLOSE);
}

void CFrameCommon::OnBackstageSave()
{
    CDossekDoc* doc = GetCaseDocument();
    if (doc && !doc->DoFileSave())
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnBackstageSave", "CDocument::DoFileSave() failed.");
}

// Serves both commands. With replace false no question is asked; with replace true the user must
// confirm first, as existing identities are given up. The question comes before the first of the
// three calls, so a No leaves everything as it was.
void CFrameCommon::AssignFormsetGuids(bool replace)
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || doc->GetDocType() != DocType_FormsetMaster)
        return;
    if (replace && AppMessage(LoadResString(kStrReplaceGuidsAsk), kBoxYesNoQuestion) != kBoxAnswerYes)
        return;
    doc->AssignGuids(replace);
    doc->AssignDocGuid(replace);
    doc->AssignFormGuids(replace);
    AppMessage(LoadResString(kStrGuidsAssigned), kBoxIconError);
}

void CFrameCommon::OnAssignGuids() { AssignFormsetGuids(false); }

void CFrameCommon::OnReplaceGuids() { AssignFormsetGuids(true); }

void CFrameCommon::OnIgnoreItems()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || doc->GetDocType() != DocType_FormsetMaster)
        return;
    kBroadcastResources resources;
    doc->GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::CcIgnore), L"", resources);
    AppMessage(LoadResString(kStrItemsIgnored), kBoxIconError);
}

void CFrameCommon::OnGuidReport()
{
    CDossekDoc* doc = GetCaseDocument();
    if (doc && doc->GetDocType() == DocType_FormsetMaster)
        GetDossekDocHost().CreateFormsetGuidReport(*doc);
}

void CFrameCommon::OnValidate()
{
    if (CDossekDoc* doc = GetCaseDocument())
        GetDossekDocHost().ValidateDocument(*doc);
}

void CFrameCommon::OnFileSendMail()
{
    if (CDossekDoc* doc = GetCaseDocument())
        doc->OnFileSendMail();
}

void CFrameCommon::OnUpdateSendMail(CCmdUI* ui) { ui->Enable(GetCaseDocument() != nullptr && CanAttachToMail()); }

void CFrameCommon::OnFileSave()
{
    // The case document's Save: a read-only case cannot be saved, and says so.
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return;
    if (doc->GetReadOnly()) {
        AppMessage(LoadResString(kStrReadOnlyNoSave), kBoxIconError);
        return;
    }
    doc->OnFileSave();
}

void CFrameCommon::OnFileSaveAs()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return;
    if (doc->GetReadOnly()) {
        AppMessage(LoadResString(kStrReadOnlyNoSave), kBoxIconError);
        return;
    }
    doc->OnFileSaveAs();
}

void CFrameCommon::OnEvidence()
{
    wxFileDialog dialog(this, wxString(LoadResString(kStrImportTitle)), wxString(), wxString(),
                        wxString(LoadResString(kStrCaseXmlFiles) + L"|*.xml"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    ImportCustomListFile(ChosenPathOnDisk(ChosenFilePath(dialog), true));
}

// Used by the import dialog and by callers that already have a path. True means the case took the
// list and is marked modified. Without a case it returns false and shows no message.
bool CFrameCommon::ImportCustomListFile(const std::wstring& path)
{
    // The file must hold custom lists; the case then takes it as an attachment.
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return false;
    std::wstring error;
    // The check runs before the case is touched, so a refused file changes nothing. The reason it
    // gives becomes the details of the error box.
    if (!CustomListMgr::IsCustomListFile(path, error)) {
        GetDossekDocHost().DisplayTaskDialog(LoadResString(kStrAnErrorOccurred), LoadResString(kStrErrorLoadingList),
                                             error);
        return false;
    }
    const std::wstring shown = m_itemName;
    std::wstring next;
    if (!doc->Attachments_ImportCustomListFile(path, shown, next))
        return false;
    doc->SetModifiedFlag(true);
    // The import names in next the attachment that should be on screen. Only a name other than the
    // one shown causes a switch; otherwise the empty text leaves the present item where it is.
    AttachmentsAdded(next != shown ? next : std::wstring());
    return true;
}

void CFrameCommon::OnRibbonAddAttachment()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc)
        return;
    CSettingsMgr* settings = g_services ? g_services->UserSettings() : nullptr;
    const std::wstring evidence = settings ? settings->GetProfileStringW(L"Folders", L"EvidencePath", L"") : L"";
    kAttachmentsAddDlg dialog(*doc, this, evidence);
    if (!dialog.Dialog().GetHandle()) {
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnRibbonAddAttachment", "Unable to display Add Attachments dialog.");
        return;
    }
    // A cancelled dialog and one that added nothing end here alike, and the navigator and the
    // photo form are not refreshed.
    if (dialog.ShowModal() != wxID_OK || !dialog.AddSelectedFiles())
        return;
    AttachmentsAdded(std::wstring());
}

// Common end of each way to add attachments. The navigator's list is renewed first, since the last
// step selects an entry that may have only just appeared. The photo form comes before the switch,
// because updating it can activate the form again and would otherwise take the screen back from
// the attachment.
void CFrameCommon::AttachmentsAdded(const std::wstring& show)
{
    auto* navigator = dynamic_cast<INavigatorPane*>(m_navigator);
    if (navigator)
        navigator->RefreshNavigatorAttachments();
    UpdatePhotoForm();
    if (!show.empty())
        ActivateAttachment(show);
    if (navigator && m_clientKind == kClientAttachment)
        navigator->SelectAttachmentItem(m_itemId);
}

void CFrameCommon::UpdateShownViewSize()
{
    // The legacy scene, or the picture of an image attachment, on screen.
    CDossekDoc* doc = GetCaseDocument();
    const std::shared_ptr<kParentResources> resources = GetActiveItemResources();
    auto* scene = resources ? dynamic_cast<kDrawing*>(resources->drawing) : nullptr;
    // A scene comes out of the resources only when there is a document, so doc needs no test of
    // its own here.
    if (scene)
        scene->UpdateViewSizeProperties(doc, doc->GetWorkbook());
}

void CFrameCommon::UpdatePhotoForm()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* book = doc ? doc->GetWorkbook() : nullptr;
    if (!book)
        return;
    wxBusyCursor wait;
    // Returns the name of the form it changed, or nothing. When that form is on screen it is
    // activated by force, because an ordinary activation would see the same item and leave the old
    // content standing.
    const std::wstring name = book->UpdatePhotoForm(doc);
    if (!name.empty() && name == m_itemName)
        ActivateClientItem(kClientForm, m_itemId, m_itemName, 0, L"", L"", true);
}

void CFrameCommon::OnImportToDossek(UINT id)
{
    if (!g_services)
        return;
    // The file type by command: diagram editor archives, mobile case archives, case XML.
    std::wstring description, extension;
    if (id == kCmdImportDiagramArchive) {
        description = LoadResString(kStrDiagramArchiveFiles);
        extension = L".vmrz";
    } else if (id == kCmdImportMobile) {
        std::tie(description, extension) = g_services->MobileArchiveType();
    } else {
        description = LoadResString(kStrCaseXmlFiles);
        extension = L".xml";
    }
    CSettingsMgr* settings = g_services->UserSettings();
    std::wstring folder = settings ? settings->GetProfileStringW(L"Folders", L"MobileDosseks", L"") : L"";
    // The stored folder is cut to 259 characters before it becomes the dialog's start folder.
    if (folder.size() > 259)
        folder.resize(259);
    wxFileDialog dialog(this, wxString(LoadResString(kStrImportTitle)), wxString(folder), wxString(),
                        wxString(description + L"|*" + extension), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::wstring path = ChosenPathOnDisk(ChosenFilePath(dialog), true);
    std::wstring error;
    // Only a failure that brings an error text is reported. One without a text passes quietly, and
    // the backstage closes as after a success.
    if (!g_services->ImportCaseFile(id, path, error) && !error.empty()) {
        LOG_SCOPE(Log::ERR, "CFrameCommon::ImportToDossek", L"Failed to import file: " + path);
        LOG_SCOPE(Log::ERR, "CFrameCommon::ImportToDossek", error);
        AppMessage(LoadResString(kStrImportFailed), kBoxIconError);
        return;
    }
    if (IsBackstageShown())
        ShowBackstage(false);
}

void CFrameCommon::OnCreatePowerPoint()
{
    if (CDossekDoc* doc = GetCaseDocument(); doc && g_services)
        g_services->CreatePowerPoint(*doc);
}

// The message map sends the ten commands 40160 to 40169 here, so the position runs from 0 to 9;
// 40163 runs the definition at position 3.
void CFrameCommon::OnCustomExport(UINT id)
{
    // The backstage gives the definition at position p the command 40160 + p.
    if (CDossekDoc* doc = GetCaseDocument(); doc && g_services)
        g_services->RunCustomExport(*doc, int(id) - 40160);
}

void CFrameCommon::OnUpdateCustomExport(CCmdUI* ui) { ui->Enable(true); }

void CFrameCommon::OnUploadToState()
{
    if (CDossekDoc* doc = GetCaseDocument(); doc && g_services)
        g_services->UploadToState(*doc);
}

void CFrameCommon::OnUpdateUploadToState(CCmdUI* ui)
{
    CDossekDoc* doc = GetCaseDocument();
    if (doc && g_services)
        g_services->UpdateUploadToState(*doc, *ui);
    else
        ui->Enable(false);
}

void CFrameCommon::OnExplorer()
{
    // The new case's wizard opens on the case-service page, offering this case to add.
    if (!g_services)
        return;
    CDossekDoc* doc = GetCaseDocument();
    // Set before the new document opens, since the wizard runs during that call. Without a case
    // the path is empty and no case is offered.
    g_services->SetPendingServiceCase(doc ? doc->GetPathName() : std::wstring());
    g_services->OpenNewDocument(L"");
    // Not left for a later wizard when this one was not shown.
    g_services->SetPendingServiceCase(L"");
}

// ---- input --------------------------------------------------------------------------

void CFrameCommon::SuspendFrameInput()
{
    // Navigator and ribbon slot are disabled here by themselves, in addition to what the base
    // class suspends. Either may be missing while the frame is still being built.
    if (m_navigator)
        m_navigator->Disable();
    if (m_ribbonSlot)
        m_ribbonSlot->Disable();
    CUiFrame::SuspendFrameInput(true);
}

void CFrameCommon::ResumeFrameInput()
{
    // Undoes SuspendFrameInput. No depth is kept for the navigator and the ribbon slot: one resume
    // enables them however often they were suspended, so nested suspends need care.
    if (m_navigator)
        m_navigator->Enable();
    if (m_ribbonSlot)
        m_ribbonSlot->Enable();
    CUiFrame::SuspendFrameInput(false);
}

} // namespace ui
