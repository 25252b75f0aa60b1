#pragma once
// The frame of one open case: routing (properties pane first, then the standard chain),
// its private messages, update states, title and the docking panes' visibility. The
// concrete frame kMainFrm adds the document slot its views read the case from.
#include <map>
#include <optional>
#include <string>

#include "ui/base/ui_frame.h"

class CDossekDoc;
class CSettingsMgr;

namespace ui {

class CFrameCommon;

// Private messages of the case frame.
namespace FrameMsg {
inline constexpr UINT WindowState = 1725;
inline constexpr UINT WizardReset = 1874;
inline constexpr UINT LayerTabRebuild = 1876;
inline constexpr UINT NewFromWorkbook = 1877; // payload: WorkbookPathPayload, owned
inline constexpr UINT FrameReset = 1884;
inline constexpr UINT OpenLinkTarget = 1763; // posted; payload: LinkTargetPayload, owned
inline constexpr UINT LinkChanged = 1767;    // sent; wParam 1 added, 0 removed; payload borrowed
inline constexpr UINT AddAttachment = 1775;  // sent; payload: the file's path, borrowed
} // namespace FrameMsg
using WorkbookPathPayload = ValuePayload<std::wstring>;
// The scene name or attachment GUID a link symbol names.
using LinkTargetPayload = ValuePayload<std::wstring>;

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
    // The file of the help document a command opens; nullopt for other commands.
    virtual std::optional<std::wstring> HelpDocumentPath(UINT id) = 0;
    // The frame's window is going away (closed by the user or destroyed).
    virtual void FrameDestroyed(CFrameCommon& frame) { (void)frame; }
};
IFrameAppServices* SetFrameAppServices(IFrameAppServices* services);
IFrameAppServices* FrameAppServices();

class CFrameCommon : public CUiFrame {
public:
    // Client kinds: what the client area shows.
    static constexpr int kClientNone = 1, kClientForm = 2, kClientLegacy = 4, kClientWeb = 16,
                         kClientRichText = 32, kClientAttachment = 64;
    static constexpr int kStatusBarId = 59393;
    static constexpr const wchar_t* kPaneSection = L"DockingPanes";

    CFrameCommon();
    ~CFrameCommon() override;

    // The chrome the frame has today (status bar) and the pane states; false (logged)
    // when a part cannot be made.
    bool CreateChrome();
    bool IsFrameCreated() const { return m_frameCreated; }

    // The address of the frame's document pointer (its views keep it).
    virtual CDossekDoc** GetDocumentSlot() = 0;
    CDossekDoc* GetCaseDocument();

    // The properties pane: offered every command first while its window lives.
    void SetPropertiesPane(CMsgTarget* pane) { m_propertiesPane = pane ? pane->GetSafeHandle() : WinHandle{}; }
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

    // Document title, " - " when there is one, and the application title.
    void OnUpdateFrameTitle();

    int GetClientKind() const { return m_clientKind; }
    void SetClientKind(int kind) { m_clientKind = kind; }
    bool IsFormEntryMode() const { return m_formEntryMode; }
    void SetFormEntryMode(bool on) { m_formEntryMode = on; }
    bool IsFirstActivationDone() const { return m_firstActivationDone; }
    void SetFirstActivationDone(bool done) { m_firstActivationDone = done; }
    bool IsWizardCancelled() const { return m_wizardCancelled; }
    void SetWizardCancelled(bool cancelled) { m_wizardCancelled = cancelled; }
    bool IsLayerTabForwarding() const { return m_layerTabForwarding; }

    // Docking pane visibility (1 shown, 0 hidden), kept in the profile per pane id.
    void SetPaneState(int paneId, int state) { m_paneStates[paneId] = state; }
    int GetPaneState(int paneId) const;
    void SaveAllPaneStates();
    void LoadAllPaneStates();
    void SerializeDockingPaneState(int paneId, int state);
    int ReadDockingPaneState(int paneId);

protected:
    LRESULT OnWindowStateUpdate(WPARAM wParam, LPARAM lParam);
    LRESULT OnWizardReset(WPARAM, LPARAM);
    LRESULT OnLayerTabRebuild(WPARAM, LPARAM lParam);
    LRESULT OnNewFromWorkbook(WPARAM, WorkbookPathPayload* path);
    LRESULT OnFrameReset(WPARAM, LPARAM);

    void OnUpdateHelpDocument(CCmdUI* ui);
    void OnUpdateFormEntryMode(CCmdUI* ui);
    void OnUpdateHasActiveDocument(CCmdUI* ui);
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

    DECLARE_MESSAGE_MAP()

private:
    int m_clientKind = kClientNone;
    bool m_formEntryMode = true;
    bool m_firstActivationDone = false;
    bool m_wizardCancelled = false;
    bool m_layerTabForwarding = true;
    bool m_frameCreated = false;
    WinHandle m_propertiesPane;
    std::map<int, int> m_paneStates;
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
