#pragma once
// The program's end of one web diagram editor: page calls, synchronous waits for page
// events, the command-state table, the modified flag and the active and primary views.
//
// Everything runs on the user-interface thread. Page events arrive through onPageMessage
// (the window layer posts them to the host window); while a call waits, events other than
// the awaited one are held back and posted again, in order, once the wait ends.
#include "src/core/svg_diagram_view.h"
#include "src/rasterizer/rasterizer_protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Rasterizer {

// The browser an editor page runs in: a web view of the window layer, or headless Chromium.
class IEditorBrowser {
public:
    virtual ~IEditorBrowser() = default;
    virtual bool HasMainFrame() const = 0;
    // Runs script in the main frame without waiting.
    virtual void ExecuteScript(const std::string& script) = 0;
    // Closes the browser with force.
    virtual void Close() = 0;
    // Places the browser at 0,0 over the host window's whole client area.
    virtual void FitToHost() = 0;
};

struct EditorCommandState {
    uint32_t id = 0;  // bound by the host view
    std::string name;
    bool enabled = false, active = false, checked = false;
};

// What the host view gives the proxy and hears from it. Texts are UTF-8.
class CSvgEditorHandler {
public:
    virtual ~CSvgEditorHandler() = default;
    // The browser announced by onBrowserCreated.
    virtual std::shared_ptr<IEditorBrowser> getBrowser(int browserId) = 0;
    // Asks the window layer for a browser on url (it arrives later with onBrowserCreated);
    // false when there is nothing to create it with.
    virtual bool createBrowser(const std::string& url) = 0;
    // Posts a page event to the host window; it comes back through onPageMessage.
    virtual void postPageRequest(std::unique_ptr<PageRequest> request) = 0;
    // One waiting round: due timers and queued page events of this thread are delivered.
    virtual void pumpPageEvents() = 0;
    // True when a bitmap or web shapes are on the clipboard.
    virtual bool clipboardHasContent() { return false; }

    virtual void getFeatures(std::vector<std::string>& features) { (void)features; }
    virtual void onCopyDrawing(const std::string&) {}
    virtual void onDragDrop(const std::string&) {}
    virtual void onLoadComplete() {}
    virtual void onEditorReady() {}
    virtual void onException(const std::string& stack, int errNbr, const std::string& summary,
                             const std::string& details, bool logOnly)
    {
        (void)stack, (void)errNbr, (void)summary, (void)details, (void)logOnly;
    }
    virtual void onSelectTemplate() {}
    virtual void onStore(const std::string& svg) { (void)svg; }
    virtual void onDiagramStateChange() {}
    // The page has handled a mouse button's release.
    virtual void onPointerReleased() {}
    // The page has taken a key press.
    virtual void onKeyHandled() {}
    virtual void onShowAttachment(const std::string&) {}
    virtual void onModalDialogBegin() {}
    virtual void onModalDialogEnd() {}
    virtual void onViewAdded(std::shared_ptr<svgDiagramView>, const std::string& viewsJson) { (void)viewsJson; }
    virtual void onViewDeleted(int key, const std::string& viewsJson) { (void)key, (void)viewsJson; }
    virtual void onViewStateChanged(std::shared_ptr<svgDiagramView>, const std::string& viewsJson) { (void)viewsJson; }
    virtual void SetSymbolFavorites(const std::string&) {}
    virtual void onMapServicesUpdate(const std::string&) {}
    virtual void onMapServiceChange(const std::string& value, int service) { (void)value, (void)service; }
    virtual void onMapOpacityChange(double) {}
    virtual void onDossekLocationSet(const std::string&) {}
    virtual void onMapLocationSet(const std::string&) {}
    virtual void onMapUpdateEnd(const std::string&) {}
    virtual void onMapServiceUnavailable(const std::string&) {}
    virtual void onTemplateActionDelete(const std::string&) {}
    virtual void onTemplateActionEditProperties(const std::string&) {}
    virtual void onTemplateActionEditDiagram(const std::string&) {}
};

class CSvgEditorProxy {
public:
    using Progress = std::function<void()>;
    enum State { kNotStarted = 0, kRequested = 1, kCreated = 2, kReady = 3, kClosing = 4 };

    explicit CSvgEditorProxy(CSvgEditorHandler* handler);
    ~CSvgEditorProxy();
    CSvgEditorProxy(const CSvgEditorProxy&) = delete;
    CSvgEditorProxy& operator=(const CSvgEditorProxy&) = delete;

    // Throws std::runtime_error("unable to parse editor create options") for options that
    // are not a JSON object. A second start does nothing.
    void startup(std::string createOptions);
    void closeBrowser();
    // Size type 0 (restored) fits the browser to the host window.
    void resizeBrowser(int sizeType);
    void onPageMessage(std::unique_ptr<PageRequest> request);

    void callFunction(const std::string& function, const std::string& arguments);
    // 0, 10 (no browser, page exception, second wait) or 18 (timeout).
    int callFunctionAndWait(const std::string& function, const std::string& arguments, const std::string& awaited,
                            std::unique_ptr<PageRequest>& reply, std::string& error, const Progress& progress,
                            int timeoutMs);
    void executeCommand(const std::string& command, const std::string& payload = {});
    bool executeCommandById(uint32_t id);
    bool executeViewCommandById(uint32_t id);
    EditorCommandState* getCommandState(const std::string& name);
    std::vector<EditorCommandState>& commands() { return commands_; }

    int setAvailableAttachmentsAndStore(const std::string& json, std::string& error, const Progress& progress, int timeoutMs);
    int setAvailableEvidenceAndStore(const std::string& json, std::string& error, const Progress& progress, int timeoutMs);
    void setAvailableAttachments(const std::string& json) { callJson("setAvailableAttachments", json); }
    void setAvailableEvidence(const std::string& json) { callJson("setAvailableEvidence", json); }
    void addAttachment(const std::string& json) { callJson("addAttachment", json); }
    void setProperties(const std::string& json) { callJson("setProperties", json); }
    void setPreferences(const std::string& json) { callJson("setPreferences", json); }
    void setLocation(const std::string& json) { callJson("setLocation", json); }
    int exportImage(std::vector<uint8_t>& image, const std::string& json, std::string& argument, std::string& error,
                    const Progress& progress, int timeoutMs);
    int loadDiagram(const std::string& svg, std::string& error, const Progress& progress, int timeoutMs);
    void loadDiagramAsync(const std::string& svg);
    int storeDiagram(std::string& svg, std::string& error, const std::string& json, const Progress& progress, int timeoutMs);
    void clipboardContentChanged();
    void imageImport(const std::string& dataUrl, unsigned width, unsigned height);
    void requestDossekLocation() { executeCommand("requestDossekLocation"); }
    void removeMap() { executeCommand("removeMap"); }
    void setPrimaryView(int key);
    void refreshTemplateManager() { executeCommand("refreshTemplateManager", "true"); }

    bool IsWaiting() const { return pendingReply_ != nullptr; }
    const std::shared_ptr<IEditorBrowser>& browser() const { return browser_; }

    // Read and written by the host view.
    int state = kNotStarted;
    bool modified = false;
    int activeViewKey = 0;
    int primaryViewKey = 0;
    std::shared_ptr<rClip> activeViewRect;

private:
    void callJson(const std::string& function, const std::string& json);
    int storeCall(const char* function, const std::string& json, std::string& error, const Progress& progress, int timeoutMs);
    int waitForEvent(const Progress& progress, int timeoutMs, std::unique_ptr<PageRequest>& reply, std::string& error);
    void dispatchEvent(const PageRequest& request);
    void handleException(const std::string& objectJson);
    void handleViewEvent(const std::string& action, int key, const std::string& viewsJson);

    CSvgEditorHandler* handler_;
    std::shared_ptr<IEditorBrowser> browser_;
    std::vector<EditorCommandState> commands_;
    std::string awaitedEvent_;
    std::unique_ptr<PageRequest> pendingReply_;
    std::vector<std::unique_ptr<PageRequest>> deferredEvents_;
};

// The names of the editor's command-state table, in order.
const std::vector<std::string>& EditorCommandNames();

} // namespace Rasterizer
