#pragma once
// CSvgEditorHostView: the case frame's client view of one SVG diagram. It hosts the editor
// page in a web view (WebKitGTK through wxWebView), takes the frame's editor commands, and
// hands the page's SVG to the case before a save.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "platform/cmd/msg_target.h"
#include "src/rasterizer/editor_proxy.h"

class CDossekDoc;
class kDrawing;
class wxWebView;
class wxWebViewEvent;

namespace webeditor {
class CPageQueryRouter;
}

namespace ui {

class CFrameCommon;

// Where the editor page comes from: the program's editor resource database (opened once, on
// the first editor). False with the reason when it cannot be opened.
bool SetWebEditorResourceDb(const std::string& path, std::string& error);

class CSvgEditorHostView : public wxPanel, public CMsgTarget, public Rasterizer::CSvgEditorHandler {
public:
    static constexpr UINT kPageRequestMsg = 0x7FFF;
    static constexpr UINT kStoreBeforeCloseMsg = 0x7FFD;

    // A hidden child of parent showing the scene sceneId of the frame's case.
    CSvgEditorHostView(CFrameCommon& frame, wxWindow* parent, int id, int sceneId);
    ~CSvgEditorHostView() override;

    // Starts the editor page (once).
    void StartEditor();
    // Takes the page's SVG into the drawing when it changed; false when unchanged or failed.
    bool StoreDiagram(const std::string& context, const std::function<void()>& progress = {});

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
    void onLoadComplete() override { m_diagramLoaded = true; }
    void onStore(const std::string& svg) override;
    void onDiagramStateChange() override;
    void onException(const std::string& stack, int errNbr, const std::string& summary, const std::string& details,
                     bool logOnly) override;

private:
    static void OnChannelMessage(void* manager, void* result, void* view);
    void OnPageMessageText(const std::string& text);
    void OnNavigating(wxWebViewEvent& event);
    void OnNewWindow(wxWebViewEvent& event);
    void OnLoadError(wxWebViewEvent& event);
    void OnSize(wxSizeEvent& event);
    void Answer(int queryId, const std::string& text);
    std::string LoadTextOfScene() const;

    CFrameCommon& m_frame;
    int m_sceneId;
    wxWebView* m_web = nullptr;
    std::shared_ptr<Rasterizer::IEditorBrowser> m_browser;
    std::unique_ptr<webeditor::CPageQueryRouter> m_router;
    std::unique_ptr<Rasterizer::CSvgEditorProxy> m_proxy;
    std::shared_ptr<bool> m_alive;
    void* m_contentManager = nullptr;  // the web view's user content manager
    unsigned long m_channelSignal = 0;
    bool m_pageShown = false;
    bool m_diagramLoaded = false;
};

} // namespace ui
