#pragma once
// CSvgEditorHostView: the case frame's client view of one SVG diagram. It hosts the editor
// page in a web view (WebKitGTK through wxWebView), takes the frame's editor commands, and
// hands the page's SVG to the case before a save.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

#include "platform/cmd/msg_target.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_view_commands.h"
#include "ui/webeditor/core/editor_host_rules.h"
#include "src/rasterizer/editor_proxy.h"

class CDossekDoc;
class CSettingsMgr;
class kDrawing;
class wxWebView;
class wxWebViewEvent;

namespace webeditor {
class CPageQueryRouter;
}

class CTemplateDatabaseManager;

namespace ui {

class CFrameCommon;

// Where the editor page comes from: the program's editor resource database (opened once, on
// the first editor). False with the reason when it cannot be opened.
bool SetWebEditorResourceDb(const std::string& path, std::string& error);

// What the editors need of the program; installed at start-up, emptied at exit.
struct WebEditorHooks {
    // Draws svg into the image file path as the rasterizer request says; 0 or the error.
    std::function<int(const std::string& svg, const std::string& path, const std::string& request,
                      std::string& error, const std::function<void()>& progress)>
        rasterize;
    // The user's settings ([Export] and the editor's unit); null: defaults.
    std::function<CSettingsMgr*()> settings;
    // The user symbol favourites file and the build version written into it.
    std::wstring favoritesPath;
    std::string buildVersion;
    // The ids of the user's inactive symbol collections and regions, sent with the
    // favourites as the page's preferences; null: the favourites alone.
    std::function<void(std::vector<std::wstring>& collections, std::vector<std::wstring>& regions)> inactiveSymbolGroups;
    // The case's custom lists as the pages take them.
    std::function<std::string(CDossekDoc&)> customListsJson;
    // A legacy document as text to the SVG of its diagram (empty when it fails); null: none.
    std::function<std::string(const std::string&)> convertLegacyDiagram;
    // The template database (folders, groups, registering a saved template); null: none.
    std::function<std::shared_ptr<CTemplateDatabaseManager>()> templates;
    // The application's enhanced message box: content, main instruction, expanded
    // information, title suffix and box type; null: a task dialog of its own.
    std::function<intptr_t(const std::wstring& content, const std::wstring& instruction, const std::wstring& expanded,
                           const std::wstring& titleSuffix, uint32_t type)>
        enhancedMessage;
};
void SetWebEditorHooks(WebEditorHooks hooks);
CSettingsMgr* WebEditorSettings();
const std::wstring& WebEditorFavoritesPath();
// The page's preferences from the favourites JSON (see WebEditorHooks::inactiveSymbolGroups).
std::string WebEditorPreferencesJson(const std::string& favoritesJson);
std::string WebEditorCustomListsJson(CDossekDoc& doc);

class CSvgEditorHostView : public wxPanel,
                           public CMsgTarget,
                           public Rasterizer::CSvgEditorHandler,
                           public ICaseLocationRequest,
                           public IDiagramViewShow,
                           public IMapMessages,
                           public IWebEditorPage {
public:
    static constexpr UINT kPageRequestMsg = 0x7FFF;
    static constexpr UINT kStoreBeforeCloseMsg = 0x7FFD;

    // A hidden child of parent showing the scene sceneId of the frame's case.
    CSvgEditorHostView(CFrameCommon& frame, wxWindow* parent, int id, int sceneId);
    ~CSvgEditorHostView() override;

    // Starts the editor page (once), with the manager's create options.
    void StartEditor();
    void StartEditor(const std::string& createOptions);
    CFrameCommon& Frame() const { return m_frame; }
    // The case location reaches the page once; the ribbon's label shows it.
    void TakeCaseLocation(double latitude, double longitude, const std::string& description);
    // Shows text in the ribbon's location label id (40019 the case's, 40957 the map's);
    // an empty text hides the label.
    void SetRibbonLabel(int id, const std::wstring& text);
    // Takes the page's SVG into the drawing when it changed; false when unchanged or failed.
    bool StoreDiagram(const std::string& context, const std::function<void()>& progress = {});
    // The page's diagram made with options, neither stored nor clearing the changed flag;
    // empty on failure and for an empty diagram.
    std::string GetDiagram(const std::string& context, const std::string& options,
                           const std::function<void()>& progress = {});

    // ---- files and export ----
    // The diagram (view key -1) or one of its views as an image file the user names.
    void doFileExport(int viewKey);
    // The page's diagram as an SVG file the user names (command 840).
    void OnSaveDiagram();
    // Asks the frame to show the view through the form item that shows it; false when no
    // form shows this diagram.
    bool GoToViewingForm(int viewKey);
    // An SVG file the user picks replaces the diagram (command 841).
    void OnLoadDiagram();
    // A picture file the user picks goes into the diagram, reduced when very large
    // (command 40809).
    void OnImageImport();
    // Loads an SVG file into the page and the case; false when it was not loaded.
    bool LoadDiagramFile(const std::wstring& path);
    // A page text field has the focus: the program's accelerators stay in the page.
    bool IsTextFieldFocused() const { return m_textFieldFocused; }

    CDossekDoc* GetCaseDocument() const;
    kDrawing* GetScene() const;
    int GetSceneId() const { return m_sceneId; }
    Rasterizer::CSvgEditorProxy& Proxy() { return *m_proxy; }
    wxWebView* GetWebView() const { return m_web; }
    // The scene's diagram has reached the page.
    bool IsDiagramLoaded() const { return m_diagramLoaded; }

    // Every ready editor of the case hands over its changed diagram; false when one failed.
    static bool StoreEditorsOf(CDossekDoc& doc, const std::string& context);
    // Every live editor view, in creation order.
    static std::vector<CSvgEditorHostView*> Views();
    // "document_state" for every ready editor page.
    static void SendDocumentState(bool modified, const std::wstring& title, const std::wstring& message);

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;

    // ---- the proxy's handler ----
    std::shared_ptr<Rasterizer::IEditorBrowser> getBrowser(int browserId) override;
    bool createBrowser(const std::string& url) override;
    void postPageRequest(std::unique_ptr<Rasterizer::PageRequest> request) override;
    void pumpPageEvents() override;
    bool clipboardHasContent() override;
    void getFeatures(std::vector<std::string>& features) override;
    void onEditorReady() override;
    bool LocationRequestReady() const override;
    void RequestLocationOnce() override;
    // Shows the view (0: the whole diagram) in the page, once the diagram is loaded.
    void ActivateView(int viewKey) override;
    void StoreOnLeave() override;
    bool PageReady() const override { return LocationRequestReady(); }
    void RunPageCommand(const std::string& command, const std::string& argument) override;
    int ActiveViewKey() const override { return m_proxy ? m_proxy->activeViewKey : 0; }
    int PrimaryViewKey() const override { return m_proxy ? m_proxy->primaryViewKey : 0; }
    void FocusPage() override;
    void onLoadComplete() override;
    void onStore(const std::string& svg) override;
    void onDiagramStateChange() override;
    void onShowAttachment(const std::string& key) override;
    void onModalDialogBegin() override;
    void onModalDialogEnd() override;
    void onViewAdded(std::shared_ptr<Rasterizer::svgDiagramView> view, const std::string& viewsJson) override;
    void onViewDeleted(int key, const std::string& viewsJson) override;
    void onViewStateChanged(std::shared_ptr<Rasterizer::svgDiagramView> view, const std::string& viewsJson) override;
    void onCopyDrawing(const std::string& json) override;
    void SetSymbolFavorites(const std::string& json) override;
    void onDossekLocationSet(const std::string& json) override;
    void onMapLocationSet(const std::string& json) override;
    // What the page reports of the diagram's map.
    void onMapServicesUpdate(const std::string& json) override;
    void onMapServiceChange(const std::string& value, int service) override;
    void onMapOpacityChange(double opacity) override { m_mapOpacity = opacity; }
    void onMapUpdateEnd(const std::string& text) override;
    void onMapServiceUnavailable(const std::string& name) override;
    std::wstring MapUpdateText() const override { return m_mapUpdateText; }
    std::wstring MapUnavailableText() const override { return m_mapUnavailableText; }
    // The template browser's actions on a template of the library (its id).
    void onTemplateActionDelete(const std::string& id) override;
    void onTemplateActionEditProperties(const std::string& id) override;
    void onTemplateActionEditDiagram(const std::string& id) override;
    // Opens the library's template id as a document (its file written first when missing).
    void EditTemplate(const std::string& id);
    void onException(const std::string& stack, int errNbr, const std::string& summary, const std::string& details,
                     bool logOnly) override;
    // Files dropped on the page (their full paths) or a payload the page made.
    void onDragDrop(const std::string& json) override;

private:
    static void OnChannelMessage(void* manager, void* result, void* view);
    static void OnDragDataReceived(void* widget, void* context, int x, int y, void* data, unsigned info,
                                   unsigned time, void* view);
    static int OnButtonPress(void* widget, void* event, void* view);
    static int OnButtonRelease(void* widget, void* event, void* view);
    static int OnMotion(void* widget, void* event, void* view);
    // A failed load of the page shows a page that names the address and the error.
    static int OnLoadFailed(void* webView, int loadEvent, const char* failingUri, const void* error, void* view);
    static int OnContextMenu(void* webView, void* menu, void* event, void* hitTest, void* view);
    // Keeps a pointer event from the page while key commands or keys given to the page
    // before it wait (played to it after them); true when kept.
    bool HoldPointerEvent(const void* event);
    static int OnKeyPress(void* widget, void* event, void* view);
    static int OnKeyRelease(void* widget, void* event, void* view);
    // Plays the held input to the page in order, up to an event that must wait again: a
    // pointer event behind a key the page has not taken, a key behind a release.
    void PlayHeldInput();
    void OnPageMessageText(const std::string& text);
    bool StoreViews(const std::string& viewsJson);
    // The manager's loaded step, a view kept for later, a queued location prompt.
    void DiagramLoaded();
    void OnNavigating(wxWebViewEvent& event);
    void OnNewWindow(wxWebViewEvent& event);
    void OnLoadError(wxWebViewEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnWebKey(wxKeyEvent& event);
    bool TakeKeyAheadOfPage(const wxKeyEvent& event);
    void onPointerReleased() override;
    void onKeyHandled() override;
    // True while the page has a release or a key press given to it still to take: a
    // command on its drawing waits (HoldCommand) so that it acts on what they made.
    bool PageBehindInput() const
    {
        return !m_replaying && (m_releasesUnseen > 0 || m_keysUnseen > 0 || !m_heldInput.empty());
    }
    void HoldCommand(uint16_t id);
    // Plays everything held (the page did not report what it was given in time).
    void RouteHeldCommands();
    bool OnViewCommand(UINT id);
    void OnPrint(bool view);
    // Save as Template: the diagram written as a template file of a template folder.
    void OnSaveAsTemplate();
    // Template Properties: the diagram's template metadata edited in its dialog.
    void OnFileTemplateProperties();
    // Shows the location prompt asked for by Set once the page is ready.
    void ShowQueuedLocationPrompt();
    void Answer(int queryId, const std::string& text);
    std::string LoadTextOfScene() const;

    CFrameCommon& m_frame;
    CDossekViewPrint m_print;
    int m_sceneId;
    wxWebView* m_web = nullptr;
    std::shared_ptr<Rasterizer::IEditorBrowser> m_browser;
    std::unique_ptr<webeditor::CPageQueryRouter> m_router;
    std::unique_ptr<Rasterizer::CSvgEditorProxy> m_proxy;
    bool m_locationRequestPending = true; // the page was not asked for the case location yet
    bool m_locationPromptQueued = false;  // Set was chosen; the prompt shows once the page is ready
    std::shared_ptr<bool> m_alive;
    void* m_contentManager = nullptr;  // the web view's user content manager
    unsigned long m_channelSignal = 0;
    bool m_pageShown = false;
    bool m_diagramLoaded = false;
    int m_pendingViewKey = -1;  // the view to show once the diagram is loaded; -1 none
    bool m_textFieldFocused = false;
    // The ribbon's Active View and Primary View boxes are filled again at their next update.
    bool m_refillViewsBox[2] = {true, true};
    bool OnViewsBox(UINT id, int code, void* extra, CmdHandlerInfo* info);
    unsigned long m_dropSignal = 0, m_pressSignal = 0, m_releaseSignal = 0, m_motionSignal = 0, m_keySignal = 0,
                  m_keyReleaseSignal = 0, m_loadFailedSignal = 0, m_contextMenuSignal = 0;
    std::string m_errorPageUrl;  // the page shown for one that failed to load
    // Button releases given to the page that it has not reported handled yet, the
    // commands of keys typed meanwhile and the pointer events after them: the browser may
    // hold a release back while a command reaches the page at once, so the key would
    // overtake the drag before it.
    int m_releasesUnseen = 0;
    // Key presses given to the page that it has not reported taken yet; the last ones
    // given, by time and key code (the toolkit offers a key the page leaves to the view
    // again, maybe after later keys).
    int m_keysUnseen = 0;
    std::deque<std::pair<uint32_t, uint32_t>> m_keysGiven;
    uint32_t m_lastKeyTime = 0;
    // Commands and the pointer and key events kept from the page, in the order they came:
    // the browser hands keys and pointer events to the page in queues of their own, so a
    // key typed after a click could reach it first (and a click after keys).
    struct HeldInput {
        void* event = nullptr;  // a copied toolkit event, else the command
        uint16_t command = 0;
    };
    std::vector<HeldInput> m_heldInput;
    void HoldEvent(const void* event);
    bool m_replaying = false;
    wxTimer m_heldTimer;
    std::string m_mapLatitude, m_mapLongitude, m_mapDescription;
    // The diagram's map as the page last reported it: services by value, the chosen one,
    // its opacity and the message bar's texts.
    std::map<int, webeditor::MapService> m_mapServices;
    std::string m_mapServiceLabel;
    int m_mapServiceValue = -1;
    double m_mapOpacity = 0.8;
    std::wstring m_mapUpdateText, m_mapUnavailableText;
    // The map source box is filled again at its next update (a new service list, a
    // removed map); the label it was last filled to select.
    bool m_mapServicesReceived = false;
    std::string m_mapBoxLabel;
    int m_showMap = 1;  // the active view shows the map
    // The MAP tab's source box, Configure, opacity slider, Refresh and the views' Show Map.
    bool OnMapCommand(UINT id, int code, void* extra, CmdHandlerInfo* info);
    // The frame shows the map messages again, when this editor is the one shown.
    void NotifyMapMessages();
    std::string m_caseLocationPushed;
};

} // namespace ui
