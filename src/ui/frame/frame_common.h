#pragma once
// The frame of one open case: routing (properties pane first, then the standard chain),
// its private messages, update states, title and the docking panes' visibility. The
// concrete frame kMainFrm adds the document slot its views read the case from.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/base/core/backstage_model.h"
#include "ui/base/ui_frame.h"

class CDC;

class CDossekDoc;
class CSettingsMgr;
struct kPrinterRecord;
class kToolContext;
class kDrawing;
class kParentResources;
class kWrkBk;
#include <wx/sizer.h>
#include <wx/panel.h>

namespace ui {

class CFrameCommon;
class CBackstageCtrl;
class CMessageBar;
class kRibbonBar;
class CPaneManager;
class CPropertiesBar;

// Private messages of the case frame.
namespace FrameMsg {
inline constexpr UINT WindowState = 1725;
inline constexpr UINT WizardReset = 1874;
inline constexpr UINT LayerTabRebuild = 1876;
inline constexpr UINT NewFromWorkbook = 1877; // payload: WorkbookPathPayload, owned
inline constexpr UINT FrameReset = 1884;
inline constexpr UINT OpenLinkTarget = 1763; // posted; payload: LinkTargetPayload, owned
inline constexpr UINT ActivateByJson = 1748; // posted; wParam: client kind; payload: JSON text, owned
inline constexpr UINT LinkChanged = 1767;    // sent; wParam 1 added, 0 removed; payload borrowed
inline constexpr UINT LinkMarkers = 1771;    // sent; every attachment's evidence-link marker
inline constexpr UINT AddAttachment = 1775;  // sent; payload: the file's path, borrowed
inline constexpr UINT PropertiesRefresh = 1726;
inline constexpr UINT ToolBarUpdate = 1727;
inline constexpr UINT ViewsRestart = 1746;
inline constexpr UINT PrinterDC = 1730;       // sent; result: the cached CDC* of the default printer
inline constexpr UINT PrinterChanged = 1731;  // sent; the cached printer context is dropped
inline constexpr UINT SettingChange = 0x001A; // the system's settings changed
inline constexpr UINT LayerTabChanged = 1854; // sent by the symbol bar
inline constexpr UINT LegacyScene = 1867;     // sent by the symbol bar; result: the drawing
inline constexpr UINT ModalOwnerRaise = 1875;
inline constexpr UINT FrameMoved = 1780;     // sent to the shown form view's windows as the frame moves
inline constexpr UINT FormViewFlag = 1898;
inline constexpr UINT PaneNotify = 10925;     // wParam: notification code (4: pane action)
inline constexpr UINT BeforeClose = 32765;    // sent to the active view before a close
inline constexpr UINT StoreDiagrams = 1887;   // web editors store their diagrams
inline constexpr UINT ExitCaption = 1902;     // broadcast: the backstage Exit caption
inline constexpr UINT EditorSettings = 1858; // posted after the options changed
inline constexpr UINT FormPaging = 1819;     // posted; wParam: 1 the next form, 0 the previous one
inline constexpr UINT EntryGoesOn = 1835;    // in 1819's lParam low word: the new form's entry continues
inline constexpr UINT LeaveScene = 1859;      // sent; wParam: a form's id, lParam: a scene of its row
inline constexpr UINT FormsChanged = 1822;    // posted; the navigator rebuilds and highlights
inline constexpr UINT MapMessages = 1896;     // posted by the web editor: the message bar again
inline constexpr UINT DiagramDeleted = 1888;  // lParam: the scene whose web editor goes
inline constexpr UINT EditorCommand = 1897;   // sent to descendants; wParam: a wide command text (sender owns it)
inline constexpr UINT TemplatesChanged = 1895; // broadcast: ready web editors reload their templates
inline constexpr UINT PrimaryView = 1899;     // wParam: a scene id, lParam: the view key (0: the diagram)
inline constexpr UINT RenameView = 1900;      // wParam: a scene id; its editor's active view
inline constexpr UINT DeleteView = 1901;      // wParam: a scene id, lParam: the view key
inline constexpr UINT AttachmentsChanged = 1889; // the web editors' attachment list is rebuilt
inline constexpr UINT CustomListsChanged = 1890; // the web editors' custom lists are rebuilt
inline constexpr UINT TestException = 1903;   // diagnostic: the active web editor's page throws
inline constexpr UINT RefreshPreferences = 1904; // sent; ready web editors get changed favourites
} // namespace FrameMsg
// Payload of 1775 when the sender wants the name the attachment got in the case; a
// plain path payload adds the file all the same.
struct AttachmentPayload : ValuePayload<std::wstring> {
    explicit AttachmentPayload(std::wstring path) : ValuePayload<std::wstring>(std::move(path)) {}
    std::wstring nameInCase;
};
// Payload of 10925: the pane action and the pane id.
struct PaneActionPayload : MsgPayload {
    int action = 0;
    int paneId = 0;
};
using WorkbookPathPayload = ValuePayload<std::wstring>;
// The scene name or attachment GUID a link symbol names.
using LinkTargetPayload = ValuePayload<std::wstring>;

// A client view that asks its page, once, for the case's map location (the web editor's).
class ICaseLocationRequest {
public:
    virtual ~ICaseLocationRequest() = default;
    // Whether the page can be asked now.
    virtual bool LocationRequestReady() const = 0;
    virtual void RequestLocationOnce() = 0;
};

// A client view with map messages for the frame's message bar (the web editor's): the
// last map update's text, else a map source that is not available; empty for none.
class IMapMessages {
public:
    virtual ~IMapMessages() = default;
    virtual std::wstring MapUpdateText() const = 0;
    virtual std::wstring MapUnavailableText() const = 0;
};

// A client view that shows one of its diagram's views (the web editor's); key 0 is the
// whole diagram.
class IDiagramViewShow {
public:
    virtual ~IDiagramViewShow() = default;
    virtual void ActivateView(int viewKey) = 0;
    // The frame leaves the diagram: a ready editor hands its changed diagram to the case.
    virtual void StoreOnLeave() {}
};

// The legacy editor view as the frame leaves the scene it shows.
class ILegacySceneLeave {
public:
    virtual ~ILegacySceneLeave() = default;
    // When the view shows that scene: its active layer is told it is deactivated (it stays
    // the active layer), and the layer's id, the zoom and the visible centre in world units
    // are given. False when the view shows another scene or none.
    virtual bool LeaveScene(int sceneId, int& layerId, double& zoom, double& centreX, double& centreY) = 0;
};

// The attachment view: the attachment it shows and the name of the scene it shows of it.
// The legacy editor's drawing window, whose tool context the properties pane serves.
class ILegacyDrawingWindow {
public:
    virtual ~ILegacyDrawingWindow() = default;
    virtual kToolContext* GetDrawingToolContext() = 0;
};

class IAttachmentView {
public:
    virtual ~IAttachmentView() = default;
    virtual const std::wstring& GetGuid() const = 0;
    // The drawing of the attachment shown (null for other attachments).
    virtual kDrawing* GetAttachmentDrawing() const = 0;
    virtual void SetImageName(const std::wstring& name) = 0;
    // Binds the frame's properties pane to the attachment shown (its image window).
    virtual void TargetPropertiesPane() = 0;
};

// The page of a web editor view; commands reach it only once it is ready.
class IWebEditorPage {
public:
    virtual ~IWebEditorPage() = default;
    virtual bool PageReady() const = 0;
    // The page's executeCommand; the argument is a script value ("true", "2").
    virtual void RunPageCommand(const std::string& command, const std::string& argument) = 0;
    // The keys of the page's active and primary views (0: the whole diagram).
    virtual int ActiveViewKey() const = 0;
    virtual int PrimaryViewKey() const = 0;
    // The keyboard goes to the page.
    virtual void FocusPage() = 0;
};

// What the case frames need of the application; the program installs it.
class IFrameAppServices {
public:
    virtual ~IFrameAppServices() = default;
    // Product name, a blank and the version ("Vistrel 5.2").
    virtual std::wstring AppTitle() = 0;
    // The user profile the pane states live in; null: states are not kept.
    virtual CSettingsMgr* UserSettings() = 0;
    // The application's new-document entry importing a workbook.
    virtual void OpenNewDocument(const std::wstring& workbook) = 0;
    // The case the case-service page of the next case wizard offers to add (and opens
    // on); empty for none.
    virtual void SetPendingServiceCase(const std::wstring& path) { (void)path; }
    // The file of the help document a command opens; nullopt for other commands.
    virtual std::optional<std::wstring> HelpDocumentPath(UINT id) = 0;
    // The frame's window is going away (closed by the user or destroyed).
    virtual void FrameDestroyed(CFrameCommon& frame) { (void)frame; }
    // A case view of the frame became active (or stopped being so) with its case.
    virtual void ViewActivated(bool activate, wxWindow& view, CDossekDoc* doc) { (void)activate, (void)view, (void)doc; }
    // Print Setup chose a printer for the case: it becomes the current printer and is
    // kept in the case and for its formset. False when the application keeps none.
    virtual bool PrinterChosen(CDossekDoc& doc, const kPrinterRecord& printer)
    {
        (void)doc, (void)printer;
        return false;
    }
    // The application's current printer, made the case's first when another case's is
    // current; false when the application keeps none.
    virtual bool CurrentPrinter(CDossekDoc& doc, kPrinterRecord& printer)
    {
        (void)doc, (void)printer;
        return false;
    }

    // ---- closing ----
    // Open case documents.
    virtual int OpenDocumentCount() { return 0; }
    // The save question of a case: false when the user cancelled (or the save failed).
    virtual bool SaveModified(CDossekDoc& doc)
    {
        (void)doc;
        return true;
    }
    // Closes the case and its frame; for the last case the application ends.
    virtual void CloseDocument(CDossekDoc& doc) { (void)doc; }

    // ---- windows the frame holds ----
    // A client view (child ids 59648-59702) for the frame; null while none exists.
    virtual wxWindow* CreateClientView(CFrameCommon& frame, int childId, wxWindow* parent)
    {
        (void)frame, (void)childId, (void)parent;
        return nullptr;
    }
    // The content of a pane (dialog template 1359 navigator, 8655 symbol bar); null:
    // the frame shows an empty panel.
    virtual wxWindow* CreatePaneContent(CFrameCommon& frame, int templateId, wxWindow* parent)
    {
        (void)frame, (void)templateId, (void)parent;
        return nullptr;
    }
    // True when CreateClientView makes web editor views of SVG diagrams (ids 59652-59702;
    // the frame names the view after the diagram's id, GetActiveItemId while it is made).
    virtual bool HasWebEditor() { return false; }
    // True when the program was started to print a case (the shell's print command).
    virtual bool StartedForPrinting() { return false; }
    // Opens a case file (a file dropped on a frame).
    virtual void OpenCaseFile(const std::wstring& path) { (void)path; }
    // Opens a web page or a help document (the shell's "open").
    virtual bool OpenDocument(const std::wstring& path) { (void)path; return false; }
    virtual bool OpenWebPage(const std::wstring& url) { (void)url; return false; }
    // The web page of a help command (40647, 40704, 41096, 40648, 40199); nullopt for
    // other commands.
    virtual std::optional<std::wstring> WebPageAddress(UINT id) { (void)id; return std::nullopt; }
    // Whether the touch screen handling is on.
    virtual bool IsTouchScreen() { return false; }
    // Whether the application runs with a right-to-left layout.
    virtual bool IsLayoutRightToLeft() { return false; }
    // Shows the about box.
    virtual void ShowAbout() {}
    // The case manager over the frame's case (command 40020).
    virtual void RunCaseManager(CFrameCommon& frame) { (void)frame; }
    // The form item property editor over a form of the frame's case (command 40090).
    virtual void EditFormItemProperties(CFrameCommon& frame, kDrawing& form) { (void)frame, (void)form; }
    // Opens a file of the import command (32826 case XML, 40979 mobile case archive,
    // 41020 diagram editor archive) as a new case: false with the reason when it could
    // not be read (the new-document entry reports its own errors).
    virtual bool ImportCaseFile(UINT id, const std::wstring& path, std::wstring& errorText)
    {
        (void)id, (void)path, (void)errorText;
        return false;
    }
    // The file type of the mobile case archives: its description and extension (".x").
    virtual std::pair<std::wstring, std::wstring> MobileArchiveType() { return {}; }
    // Shows the options sheet on the page of dialog template startPage (0: the first).
    virtual void ShowOptions(CFrameCommon& frame, int startPage) { (void)frame, (void)startPage; }

    // ---- ribbon and backstage ----
    // The read-only edition of the program.
    virtual bool IsReaderMode() { return false; }
    virtual std::wstring UserLocale() { return L"en-US"; }
    // The application's recent-file list (its slots, empty ones included).
    virtual std::vector<std::wstring> RecentFiles() { return {}; }
    // Recent folders, most recent first, each with a trailing separator.
    virtual std::vector<std::wstring> RecentFolders() { return {}; }
    // The user's documents folder (created when missing); empty when there is none.
    virtual std::wstring DocumentsFolder() { return {}; }
    // Opens a case file in a new frame; reports its own errors.
    virtual void OpenDocumentFile(const std::wstring& path, bool addToRecent)
    {
        (void)addToRecent;
        OpenCaseFile(path);
    }
    // Opens a template file the program has just written for an edit session (it did not
    // exist before), so that closing the case may remove it again.
    virtual void OpenTemplateWrittenForSession(const std::wstring& path) { OpenDocumentFile(path, true); }
    // The application's file prompt: true with the chosen path when confirmed.
    virtual bool PromptFileName(std::wstring& path, bool open)
    {
        (void)path, (void)open;
        return false;
    }
    // The custom export definitions of a case's formset and its master properties.
    virtual std::vector<CustomExportDefinition> CustomExports(CDossekDoc& doc)
    {
        (void)doc;
        return {};
    }
    virtual std::wstring FormsetMasterProperty(CDossekDoc& doc, int id)
    {
        (void)doc, (void)id;
        return {};
    }
    // The case's hand-offs: the PowerPoint briefing, the custom export at a position of
    // the formset's definitions, the state upload and its command's text and state.
    virtual void CreatePowerPoint(CDossekDoc& doc) { (void)doc; }
    virtual void RunCustomExport(CDossekDoc& doc, int position) { (void)doc, (void)position; }
    virtual void UploadToState(CDossekDoc& doc) { (void)doc; }
    virtual void UpdateUploadToState(CDossekDoc& doc, CCmdUI& ui)
    {
        (void)doc;
        ui.Enable(false);
    }
};

// The window of a backstage page tab (821 Print, say) made by the program; a tab
// without a factory (or whose factory gives null) is listed disabled.
using BackstagePageFactory = std::function<wxWindow*(CFrameCommon& frame, wxWindow* parent)>;
void SetBackstagePageFactory(int tabId, BackstagePageFactory factory);

// Record of an open frame in the application's list.
struct CFrameInfo {
    CFrameCommon* frame = nullptr;
};
// The open frames in the order they were created.
const std::vector<CFrameInfo>& FrameInfos();

// The close protocol's choice: the first frame in list order, other than the closing
// one, whose close was asked by the system close command; -1 when there is none.
int ChooseNextPendingFrame(const std::vector<bool>& closingBySystem, int closing);

// Widths of the docking panes: the navigator is the scroll bar width + 180 (times 1.5
// on a touch screen, truncated), the symbol bar the scroll bar width + 184.
int NavigatorPaneWidth(int vscrollWidth, bool touch);
int SymbolPaneWidth(int vscrollWidth);

// The case frame holding the window of a tool context; null when it has none.
CFrameCommon* FrameOfToolContext(kToolContext* context);
// Link symbols open their targets in, and announce themselves to, the frame of their view.
void InstallLinkSymbolFrameHooks();

// The main frame's saved placement in user.ini [MainFrame]: MainWindowRect
// ("l,t,r,b"), Flags and ShowCmd. Read only with exactly one open case; a rectangle that
// does not parse or is empty leaves the default placement.
struct WindowPlacement {
    int left = 0, top = 0, right = 0, bottom = 0;
    int flags = 0;
    int showCmd = 1; // 1 normal, 3 maximised
};
std::optional<WindowPlacement> ParseWindowPlacement(const std::wstring& rect, int flags, int showCmd);
std::optional<WindowPlacement> LoadWindowPlacement(CSettingsMgr& settings, int openDocuments);
void StoreWindowPlacement(CSettingsMgr& settings, const WindowPlacement& placement);

// Window text: the document title, " - " when there is one, and the application title.
std::wstring FrameTitle(const std::wstring& documentTitle, const std::wstring& appTitle);

// The buttons of a message bar message of a kind (3, 4 or any other).
struct MessageBarButton {
    int id = 0;
    UINT captionId = 0;
    UINT tooltipId = 0;
};
std::vector<MessageBarButton> MessageBarButtons(int kind, bool geoCodeSchemeSet);

// Show and hide requests of a client switch, applied together: the frame is frozen,
// the windows change, the panes lay out once and the frame thaws.
class CDeferredLayout {
public:
    explicit CDeferredLayout(CFrameCommon& frame);
    ~CDeferredLayout();
    CDeferredLayout(const CDeferredLayout&) = delete;
    CDeferredLayout& operator=(const CDeferredLayout&) = delete;
    void Show(wxWindow* window, bool show);

private:
    CFrameCommon& m_frame;
    std::vector<std::pair<wxWindow*, bool>> m_changes;
};
IFrameAppServices* SetFrameAppServices(IFrameAppServices* services);
IFrameAppServices* FrameAppServices();

// The navigator pane's content: told after every switch of the client item.
class INavigatorPane {
public:
    virtual ~INavigatorPane() = default;
    virtual void SyncWithActiveItem(bool rebuild) = 0;
    // Rebuilds the attachments panel.
    virtual void RefreshNavigatorAttachments() {}
    // Highlights one attachment.
    virtual void SelectAttachmentItem(const std::wstring& key) { (void)key; }
    // An evidence link to the attachment came or went: its marker follows.
    virtual void OnLinkChanged(const std::wstring& key) { (void)key; }
    // Every attachment's marker follows the case's evidence links.
    virtual void RefreshLinkMarkers() {}
};

class CFrameCommon : public CUiFrame {
public:
    // Client kinds: what the client area shows.
    static constexpr int kClientNone = 1, kClientForm = 2, kClientLegacy = 4, kClientWeb = 16,
                         kClientRichText = 32, kClientAttachment = 64;
    static constexpr int kStatusBarId = 59393;
    static constexpr int kMessageBarId = 59398;
    static constexpr int kNavigatorPaneId = 59405, kSymbolPaneId = 59406, kPropertiesPaneId = 59403;
    static constexpr int kNavigatorTemplate = 1359, kSymbolBarTemplate = 8655;
    static constexpr int kFormViewId = 59648, kRichTextViewId = 59649, kLegacyViewId = 59650,
                         kAttachmentViewId = 59651, kFirstWebViewId = 59652, kLastWebViewId = 59702;
    static constexpr int kFormEntryWndId = 4117;
    static constexpr int kFrameIcon = 145;
    static constexpr const wchar_t* kPaneSection = L"DockingPanes";

    CFrameCommon();
    ~CFrameCommon() override;

    // The chrome: ribbon slot, message bar, docking panes around the client area, status
    // bar, and the pane states; false (logged) when a part cannot be made.
    bool CreateChrome();
    // Runs once, when the client area is first painted.
    void SetFirstPaintHandler(std::function<void()> handler) { m_onFirstPaint = std::move(handler); }
    bool IsFrameCreated() const { return m_frameCreated; }

    // The address of the frame's document pointer (its views keep it).
    virtual CDossekDoc** GetDocumentSlot() = 0;
    CDossekDoc* GetCaseDocument();
    // The main window as a case frame; null, logged, when there is no main window or it
    // is another kind of frame.
    static CFrameCommon* GetActiveFrame();

    // The properties pane: offered every command first while its window lives.
    void SetPropertiesPane(CMsgTarget* pane) { m_propertiesPane = pane ? pane->GetSafeHandle() : WinHandle{}; }
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

    // Document title, " - " when there is one, and the application title.
    void OnUpdateFrameTitle();
    // The update pass also brings the title up to date (a save under a new name).
    void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;

    // ---- client items ----
    // Switches what the client area shows; nothing when the item is already shown and
    // force is clear.
    void ActivateClientItem(int kind, std::wstring id, std::wstring name, int viewNumber, std::wstring text3,
                            std::wstring text4, bool force = false);
    void ActivateScene(kDrawing& scene);
    // The printed view size of the legacy diagram or image about to be shown.
    void UpdateShownViewSize();
    // Rebuilds the case's photo form from its images and shows it again when on screen.
    void UpdatePhotoForm();
    // After attachments were added: the navigator's attachments and the photo form made
    // again, `show` (when not empty) shown, and the shown attachment highlighted.
    void AttachmentsAdded(const std::wstring& show);
    // The custom lists of an XML file attached to the frame's case: a file that holds
    // none shows the error box and changes nothing; false then, or without a case.
    bool ImportCustomListFile(const std::wstring& path);
    // The navigator's attachments panel is rebuilt.
    void RefreshNavigatorAttachments();
    void ActivateAttachment(const std::wstring& guid);
    // The first activation of the frame: the first scene is shown.
    void ActivateFrame();
    // The scene the frame's activation shows.
    kDrawing* SceneToShowFirst(CDossekDoc& doc, kWrkBk& wb) const;
    void ShowPanesForClientKind(int kind);
    int UpdateMessageBar(CDeferredLayout* batch = nullptr);
    void StoreLegacyEditorViewState();
    // The legacy editor's state of a scene as last left; false when none is kept.
    bool FindSceneViewState(int sceneId, int& layerId, double& zoom, double& centreX, double& centreY) const;
    // A scene that goes (the case manager removed it) leaves no state behind.
    void ForgetSceneViewState(int sceneId) { m_sceneViewStates.erase(sceneId); }
    int GetActiveSceneType();
    // The case's workbook (null without a case).
    kWrkBk* GetActiveWorkbook();
    // Document, workbook and scene of the item on screen: an attachment's own workbook and,
    // for an image, its first scene that is no form. Empty when one of them is missing.
    std::shared_ptr<kParentResources> GetActiveItemResources();
    const std::wstring& GetActiveItemId() const { return m_itemId; }
    const std::wstring& GetActiveItemName() const { return m_itemName; }
    // The active item's further text: the form id of a rich-text item.
    const std::wstring& GetActiveItemText3() const { return m_itemText3; }
    int GetActiveViewNumber() const { return m_viewNumber; }
    // The client view window of a child id, or null.
    wxWindow* GetClientView(int childId) const;
    // The client view of the legacy editor as a message target (null until it exists).
    CMsgTarget* GetLegacyViewTarget() const;
    // The tool context of the legacy editor's drawing window; null without that view.
    kToolContext* LegacyDrawingToolContext() const;
    // The form view's editing window (child 4117), or null.
    CMsgTarget* FormEntryWindow() const;

    // ---- chrome ----
    CPaneManager* GetPaneManager() const { return m_panes.get(); }
    CMessageBar* GetMessageBar() const { return m_messageBar; }
    CPropertiesBar* GetPropertiesBar() const { return m_propertiesBar; }
    wxWindow* GetRibbonSlot() const { return m_ribbonSlot; }
    kRibbonBar* GetRibbonBar() const { return m_ribbon; }
    CBackstageCtrl* GetBackstage() const { return m_backstage; }

    // ---- ribbon and backstage ----
    // The ribbon, its backstage and quick access bar; false (logged) when the ribbon
    // cannot be loaded.
    bool CreateRibbonBar();
    bool CreateBackstage();
    // The ribbon context of the client kind and the case: tabs, groups, controls,
    // backstage tabs and the quick access bar.
    void RibbonActiveViewContextChange(int clientKind);
    int GetRibbonContext() const { return m_ribbonContext; }
    // The backstage in place of the ribbon and the panes, or back.
    void ShowBackstage(bool show);
    bool IsBackstageShown() const;
    LRESULT OnExitCaption(WPARAM, LPARAM);
    LRESULT OnMapMessages(WPARAM, LPARAM);
    // Sends 1902 to every case frame.
    static void BroadcastExitCaption();
    wxWindow* GetClientArea() const { return m_clientArea; }
    // A message of a kind in the message bar (kinds 3, 4: map messages; others close).
    // With a batch the bar is shown when the batch ends.
    void ShowMessage(int kind, const std::wstring& text, CDeferredLayout* batch = nullptr);
    int GetMessageKind() const { return m_messageKind; }
    // Status bar text of the first field.
    void SetStatusText0(const std::wstring& text);

    // ---- closing ----
    // The close protocol: the save question of this frame's case, then the next frame
    // whose close was asked meanwhile.
    void CloseFrameProtocol();
    bool IsClosingBySystem() const { return m_closingBySystem; }
    void SetClosingBySystem(bool on) { m_closingBySystem = on; }
    static bool IsCloseInProgress();
    void CloseNextPendingFrame();

    // ---- modal state ----
    // While a frame runs a modal dialog it owns the modal state and every other case
    // frame is disabled; activating one of them brings the owner's dialog forward.
    void BeginModalState();
    void EndModalState();
    bool IsInModalState() const { return m_modalNesting > 0; }
    static CFrameCommon* ModalOwner();

    // ---- input ----
    void SuspendFrameInput();
    void ResumeFrameInput();

    int GetClientKind() const { return m_clientKind; }
    void SetClientKind(int kind) { m_clientKind = kind; }
    bool IsFormEntryMode() const { return m_formEntryMode; }
    void SetFormEntryMode(bool on) { m_formEntryMode = on; }
    // Set by the frame's activation when the scene it shows first is a symbol scene
    // (Scene Type 9): the navigator then lists the symbols instead of forms and attachments.
    bool IsSymbolMode() const { return m_symbolMode; }
    // Set by the frame's activation when the case is a template being edited.
    bool IsTemplateEdit() const { return m_templateEdit; }
    bool IsFirstActivationDone() const { return m_firstActivationDone; }
    void SetFirstActivationDone(bool done) { m_firstActivationDone = done; }
    bool IsWizardCancelled() const { return m_wizardCancelled; }
    void SetWizardCancelled(bool cancelled) { m_wizardCancelled = cancelled; }
    bool IsLayerTabForwarding() const { return m_layerTabForwarding; }
    // The symbol bar pane's window (template 8655).
    wxWindow* GetSymbolBarWindow() const { return m_symbolBar; }

    // Docking pane visibility (1 shown, 0 hidden), kept in the profile per pane id.
    void SetPaneState(int paneId, int state) { m_paneStates[paneId] = state; }
    int GetPaneState(int paneId) const;
    void SaveAllPaneStates();
    void LoadAllPaneStates();
    void SerializeDockingPaneState(int paneId, int state);
    int ReadDockingPaneState(int paneId);

protected:
    void OnFrameClose(wxCloseEvent& event) override;
    LRESULT OnCloseMessage(WPARAM, LPARAM);
    LRESULT OnPaneNotify(WPARAM code, MsgPayload* action);
    LRESULT OnModalOwnerRaise(WPARAM, LPARAM);
    LRESULT OnAddAttachment(WPARAM, MsgPayload* payload);
    LRESULT OnActivateByJson(WPARAM kind, MsgPayload* payload);
    // 1767 and 1771 go on to the navigator.
    LRESULT OnLinkChanged(WPARAM, MsgPayload* payload);
    // An evidence link or link symbol names an attachment to show (mode 0).
    LRESULT OnOpenLinkTarget(WPARAM mode, MsgPayload* payload);
    // A scene of a deleted form row: when shown, the frame shows its form.
    LRESULT OnLeaveScene(WPARAM formId, LPARAM sceneId);
    LRESULT OnFormPaging(WPARAM next, LPARAM packed);
    LRESULT OnEditorSettings(WPARAM, LPARAM);
    LRESULT OnFormsChanged(WPARAM, LPARAM);
    // Every ready web editor of the case stores its diagram.
    LRESULT OnStoreDiagrams(WPARAM, LPARAM);
    // The web editor of a deleted scene is closed.
    LRESULT OnDiagramDeleted(WPARAM, LPARAM sceneId);
    LRESULT OnTemplatesChanged(WPARAM, LPARAM);
    // 1822, 1889 and 1890 go on to a web editor, which has the editor manager act.
    LRESULT OnAttachmentsChanged(WPARAM, LPARAM);
    LRESULT OnCustomListsChanged(WPARAM, LPARAM);
    void SendToAWebEditor(UINT msg);
    // The scene's web editor, when ready, deletes one of its diagram's views.
    LRESULT OnDeleteView(WPARAM sceneId, LPARAM viewKey);
    LRESULT OnTestException(WPARAM, LPARAM);
    LRESULT OnPrimaryView(WPARAM sceneId, LPARAM viewKey);
    LRESULT OnRenameView(WPARAM sceneId, LPARAM);
    // The ready page of the scene's web editor; null when there is none.
    IWebEditorPage* ReadyPageOfScene(WPARAM sceneId);
    // The web editor view made for a scene; null when none.
    wxWindow* WebViewOfScene(const std::wstring& sceneId) const;
    // Closes a web editor view (its browser first) and forgets it.
    void CloseWebEditor(wxWindow& view, LPARAM sceneId);
    // A save under a new name gave the case new GUIDs: the item shown keeps up.
    LRESULT OnGuidsRenamed(WPARAM, MsgPayload* payload);
    LRESULT OnLinkMarkers(WPARAM, LPARAM);
    LRESULT OnLayerTabSelChange(WPARAM, LPARAM);
    LRESULT OnLegacyScene(WPARAM, LPARAM);
    LRESULT OnPropertiesRefresh(WPARAM wParam, MsgPayload* payload);
    LRESULT OnFormViewFlag(WPARAM wParam, LPARAM);
    LRESULT OnWindowStateUpdate(WPARAM wParam, LPARAM lParam);
    // Whether the active view takes the focus back from `focus` on a window-state message.
    bool ViewMayTakeFocus(wxWindow& view, wxWindow* focus) const;
    // The form view's selected item's tip in the status bar.
    void ShowFormItemTip(CDossekDoc& doc);
    LRESULT OnWizardReset(WPARAM, LPARAM);
    LRESULT OnLayerTabRebuild(WPARAM, LPARAM lParam);
    LRESULT OnNewFromWorkbook(WPARAM, WorkbookPathPayload* path);
    // A form button's inserted form (owned by the payload until taken).
    LRESULT OnInsertForm(WPARAM anchorId, MsgPayload* payload);
    LRESULT OnFrameReset(WPARAM, LPARAM);
    LRESULT OnPrinterDC(WPARAM, LPARAM);
    LRESULT OnPrinterChanged(WPARAM, LPARAM);
    LRESULT OnSettingChange(WPARAM, LPARAM);

    void OnUpdateHelpDocument(CCmdUI* ui);
    void OnUpdateFormEntryMode(CCmdUI* ui);
    void OnUpdateHasActiveDocument(CCmdUI* ui);
    // Form Item Properties (40090): the property grid over the active form.
    void OnFormItemProperties();
    void OnUpdateGuidCommands(CCmdUI* ui);
    void OnUpdateSave(CCmdUI* ui);
    void OnUpdateWritable(CCmdUI* ui);
    void OnUpdateHasKind(CCmdUI* ui);
    void OnUpdateManager(CCmdUI* ui);
    void OnUpdateAttachment(CCmdUI* ui);
    void OnUpdateCaseOnly(CCmdUI* ui);
    void OnUpdateUnlessReadOnly(CCmdUI* ui);
    void OnUpdateRemoveFromMenu(CCmdUI* ui);
    void OnUpdateLeaveAsIs(CCmdUI* ui);
    // 33004 (Basic Drawing Tools): ends the legacy view's drawing tool; checked while a
    // basic tool is in use, enabled when the scene offers Line.
    static constexpr UINT kCmdBasicDrawingTools = 33004;
    void OnBasicDrawingTools();
    void OnUpdateBasicDrawingTools(CCmdUI* ui);
    // The legacy editor view's scene (null without one).
    kDrawing* LegacyViewScene() const;

    void OnHelpDocument(UINT id);
    void OnHelpWebPage(UINT id);
    void OnAbout();
    void OnCaseManager();
    void OnOptions();
    void OnTemplateOptions();
    void OnUpdateOptions(CCmdUI* ui);
    void OnAppExit();
    void OnBackstageSave();
    void OnFileSave();
    // The formset master's GUID menu: assign the missing GUIDs, replace them all (after
    // asking), and the HTML GUID report.
    void OnAssignGuids();
    void OnReplaceGuids();
    void OnGuidReport();
    // Flags the formset master's items to be ignored by the explorer, then says so.
    void OnIgnoreItems();
    void AssignFormsetGuids(bool replace);
    // Validate: the report of the active case.
    void OnValidate();
    // Form entry mode on and off (40007).
    void OnFormEntryMode();
    // Send Mail, enabled when the desktop's mail composer is installed.
    void OnFileSendMail();
    void OnUpdateSendMail(CCmdUI* ui);
    void OnFileSaveAs();
    void OnEvidence();
    void OnRibbonAddAttachment();
    void OnImportToDossek(UINT id);
    void OnExplorer();
    // The case's hand-offs: the PowerPoint briefing (40049), the formset's custom
    // exports (40160 + position) and the state upload (40014).
    void OnCreatePowerPoint();
    void OnCustomExport(UINT id);
    void OnUploadToState();
    void OnUpdateCustomExport(CCmdUI* ui);
    void OnUpdateUploadToState(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()

private:
    void OnActivateEvent(wxActivateEvent& event);
    void OnMoveEvent(wxMoveEvent& event);
    void OnFirstClientPaint(wxPaintEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void RunCloseSteps();
    void CloseCaseDocument(CDossekDoc& doc);
    void LayOutClient();
    wxWindow* ShowClientView(int kind);
    void OnMessageBarCommand(int id);

    int m_clientKind = kClientNone;
    bool m_formEntryMode = true;
    bool m_symbolMode = false;
    bool m_templateEdit = false;
    bool m_firstActivationDone = false;
    bool m_wizardCancelled = false;
    bool m_layerTabForwarding = true;
    bool m_frameCreated = false;
    std::function<void()> m_onFirstPaint;
    bool m_closingBySystem = false;
    bool m_destroying = false;
    int m_modalNesting = 0;
    bool m_disabledByModal = false;
    WinHandle m_propertiesPane;
    std::map<int, int> m_paneStates;

    // Active item.
    std::wstring m_itemId, m_itemName, m_itemText3, m_itemText4;
    int m_viewNumber = 0;
    int m_messageKind = 0;

    // Chrome.
    wxBoxSizer* m_sizer = nullptr;
    wxWindow* m_ribbonSlot = nullptr;
    kRibbonBar* m_ribbon = nullptr;
    CBackstageCtrl* m_backstage = nullptr;
    int m_ribbonContext = 4;
    bool m_messageBarBeforeBackstage = false;
    void OnBackstageEntry(int id);
    void OnRibbonNotify(int id, int code);
    void ReturnFocusFromRibbon();
    void OnRibbonSlider(int id, int& pos);
    CMessageBar* m_messageBar = nullptr;
    wxPanel* m_clientArea = nullptr;    // managed by the pane manager
    wxWindow* m_clientCentre = nullptr; // the centre pane holding the client views
    std::unique_ptr<CPaneManager> m_panes;
    // The default printer's device context, made on first request (1730).
    std::unique_ptr<CDC> m_printerDc;
    wxWindow* m_navigator = nullptr;
    wxWindow* m_symbolBar = nullptr;
    CPropertiesBar* m_propertiesBar = nullptr;
    std::map<int, wxWindow*> m_clientViews;
    int m_shownViewId = 0;
    // Scene view states of the legacy editor (zoom and centre) per scene id.
    struct SceneViewState {
        int layerId = 0;
        double zoom = 1.0;
        double centreX = 0, centreY = 0;
    };
    std::map<int, SceneViewState> m_sceneViewStates;
};

// The concrete case frame: the document slot.
class kMainFrm : public CFrameCommon {
public:
    kMainFrm() = default;
    CDossekDoc** GetDocumentSlot() override { return &m_document; }

private:
    CDossekDoc* m_document = nullptr;
};

} // namespace ui
