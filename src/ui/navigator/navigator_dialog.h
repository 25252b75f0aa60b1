#pragma once
// The navigator pane of a case frame (template 1359 in pane 59405): the case's forms and
// diagrams, then its attachments, one icon row each; in symbol mode its symbols alone. A click shows the item in the
// frame; the selected item's menu button and a right click offer the scene commands.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/treectrl.h>

#include "capture/wpd_mgr.h"
#include "platform/cmd/msg_target.h"
#include "ui/base/drag_session.h"
#include "ui/frame/frame_common.h"
#include "ui/navigator/core/nav_core.h"
#include "ui/views/wnd_icons.h"

class CDossekDoc;
class kDrawing;
class kWrkBk;
class wxMenu;
class wxStaticText;

namespace ui {

class CCaption;

struct NavHostTexts;

// The rows of the forms panel and of the attachments panel of a document.
std::vector<navcore::NavRow> NavFormRows(CDossekDoc& doc, bool formEntryMode);
// scene, when given, receives the navigation scene the rows were read from.
std::vector<navcore::NavRow> NavAttachmentRows(CDossekDoc& doc, std::unique_ptr<kDrawing>* scene = nullptr);
// The drag of a row of a navigation scene: its icon layer is pressed and moved on the
// row's item, which gives its drag data (an attachment: an evidence-link command record
// in the command format named); false when the item gives none.
bool NavRowDragData(kDrawing& scene, int row, const std::wstring& commandFormat, DragData& data);
// The symbols panel's rows: every scene of the workbook under its icon.
std::vector<navcore::NavRow> NavSymbolRows(CDossekDoc& doc, std::unique_ptr<kDrawing>* scene = nullptr);

// One panel of icon rows.
class CNavIconList : public wxScrolledCanvas {
public:
    CNavIconList(wxWindow* parent, const wxString& name);
    void SetRows(std::vector<navcore::NavRow> rows);
    const std::vector<navcore::NavRow>& Rows() const { return m_rows; }
    // -1 clears; the row is scrolled into view.
    void SelectRow(int index);
    int SelectedRow() const { return m_selected; }
    int ContentHeight() const;
    // Client rectangle of a row's menu button (empty when the row has no menu).
    wxRect MenuButtonRect(int index) const;
    wxRect RowRect(int index) const;
    // Sets a row's evidence-link state and marker and redraws the row; false (nothing
    // done) when the state is already that or the row does not exist.
    bool SetRowEvidence(int index, bool linked, std::vector<uint8_t> marker);

    std::function<void(int row)> onClick;
    std::function<void(int row, const wxPoint& clientPoint)> onMenu;
    // A press on a row and a move past the drag threshold: the row's drag data, false for
    // none (no drag starts).
    std::function<bool(int row, DragData& data)> onDrag;

    static constexpr int kIconSize = 48, kCaptionHeight = 18, kMenuButtonSize = 16;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    int RowAtClient(const wxPoint& pt) const;

    std::vector<navcore::NavRow> m_rows;
    // The rows' icons and markers as bitmaps (invalid where a row has none).
    std::vector<wxBitmap> m_icons, m_markers;
    int m_selected = -1;
    // The row pressed and where, while a drag may start from it; a release that ends a
    // drag is no click.
    int m_pressRow = -1;
    wxPoint m_pressPoint;
    bool m_dragged = false;
};

// The device tree (control 4963): "Attachments" with "Browse" and the cameras under it.
class CTreeCtrlAttachments : public wxTreeCtrl, public IDeviceTree {
public:
    static constexpr int kControlId = 4963;
    explicit CTreeCtrlAttachments(wxWindow* parent);
    bool HasWindow() const override { return true; }
    DeviceTreeItem InsertItem(const std::wstring& text, DeviceTreeItem parent) override;
    static DeviceTreeItem HandleOf(const wxTreeItemId& item);
    static wxTreeItemId ItemOf(DeviceTreeItem handle);
    // The item kept highlighted (light blue behind black text) whether or not the tree
    // has the focus; none: no item.
    void SetCurrentItem(const wxTreeItemId& item);
    wxTreeItemId CurrentItem() const { return m_current; }
    void DeleteAllItems() override;

private:
    void OnPaint(wxPaintEvent& event);

    wxTreeItemId m_current;
};

// Posts 1881 to a navigator named as the device manager's client, the path moving into
// the message.
CWPDMgr::MessagePoster NavigatorCapturePoster();

class CNavigatorDialog : public wxPanel, public INavigatorPane {
public:
    static constexpr int kTemplateId = 1359;
    static constexpr int kFormsCaptionId = 5022, kAttachmentsCaptionId = 5024;

    explicit CNavigatorDialog(CFrameCommon& frame);
    ~CNavigatorDialog() override;
    bool Create(wxWindow* parent);

    void RefreshFormsNavigation();
    void RefreshNavigatorAttachments() override;
    // Rebuilds the attachments panel, scrolled back to where it was when keepScroll is set.
    void RebuildAttachments(bool keepScroll);
    // Rebuilds the symbols panel, which then fills the pane alone.
    void RefreshSymbolsNavigation();
    void SelectAttachmentItem(const std::wstring& key) override;
    // The attachment's marker shows whether an evidence link points at it; the case is
    // marked modified when the attachment is listed.
    void OnLinkChanged(const std::wstring& key) override;
    // Every marker whose state changed is set and redrawn; the modified mark is left.
    void RefreshLinkMarkers() override;
    // Optionally rebuilds, then highlights the frame's active item.
    void SyncWithActiveItem(bool rebuild) override;
    void RecalcLayout();
    void LayOutSymbols(int w, int h);
    CDossekDoc* GetCaseDocument() const;

    // Runs a command of the icons' menus on the frame's active item; false when the
    // command is not one of the pane's.
    bool RunCommand(int id);
    // Whether a menu command applies to the active item now.
    bool IsCommandEnabled(int id) const;

    CNavIconList* FormsList() const { return m_forms; }
    // The symbols panel: an icon window over the symbols' navigation scene.
    kWndIcons* SymbolsWindow() const { return m_symbols; }
    const std::vector<navcore::NavRow>& SymbolRows() const { return m_symbolRows; }
    int SelectedSymbolRow() const;
    wxRect SymbolRowRect(int row) const;
    // The attachments panel: an icon window over the attachments' navigation scene, and
    // the items of that scene's first layer in order.
    kWndIcons* AttachmentsWindow() const { return m_attachments; }
    kDrawing* AttachmentsScene() const { return m_attachmentScene.get(); }
    const std::vector<navcore::NavRow>& AttachmentRows() const { return m_attachmentRows; }
    // The attachment item selected in its scene, -1 for none.
    int SelectedAttachmentRow() const;
    // Client rectangle of an attachment item in its window (empty when there is none).
    wxRect AttachmentRowRect(int row) const;
    // An icon window's click (message 1729: what happened, the window).
    void OnIconMessage(int what, kWndIcons* window);

    // A picture a camera transferred (message 1881): a regular file is attached and
    // removed; anything else is logged and left.
    void OnCapturedNewImage(const std::wstring& path);
    // The window the device manager posts 1881 to, as its client.
    CWPDMgr::ClientWindow CaptureClient() const;

    // The cameras of the device manager under "Attachments" and "Browse"; the first is
    // opened. The tree shows only while there are cameras.
    void RefreshDeviceTree();
    // A camera came or went.
    void OnDeviceChange() { RefreshDeviceTree(); }
    // The tree's selection: "Browse" runs the Attachment command, a camera takes a
    // picture; the capture request's result, else 0.
    long OnTreeSelect();
    CTreeCtrlAttachments* DeviceTree() const { return m_tree; }
    int AttachMode() const { return m_attachMode; }
    // The program's camera manager, shared by the panes (null: no cameras).
    static void SetDeviceManager(CWPDMgr* devices);

    // Asks for a new name (the rename dialog beside anchor); nothing on Cancel.
    using RenamePrompt = std::function<std::optional<std::wstring>(const std::wstring& current, const wxRect& anchor)>;
    static void SetRenamePrompt(RenamePrompt prompt);
    // The registered name of the command drag format (attachments drag evidence links).
    static void SetCommandDragFormat(std::wstring name);

private:
    bool CreatePane(wxWindow* parent);
    void OnSize(wxSizeEvent& event);
    void ActivateRow(const CNavIconList& list, int row);
    void ActivateItem(const navcore::NavRow& row);
    void ShowRowMenu(CNavIconList& list, int row, const wxPoint& clientPoint);
    // Pops menu menuId up at a client point of window; the chosen command runs.
    void ShowMenuAt(wxWindow& window, int menuId, const wxPoint& clientPoint);
    // Selects an attachment item (-1: none) and brings it into view.
    void SelectAttachmentRow(int row);
    // Selects an item of a panel's scene (-1: none) and brings it into view, an item above
    // the window ending topGap pixels below its top.
    static void SelectPanelRow(kWndIcons* window, kDrawing* scene, int row, int topGap);
    void RefreshAll();
    kDrawing* ActiveScene() const;
    void MarkModified();
    // Whether some evidence link of the case's diagrams points at each row's attachment.
    std::vector<bool> LinkedRows() const;
    // Sets an attachment item's evidence state (property 87) and redraws it; false when
    // it was that already (unless always) or there is no such item.
    bool SetAttachmentEvidence(size_t row, bool linked, bool always);
    void BroadcastRecalc(kWrkBk& workbook);

    void RenameActiveItem();
    // The attachment's File path, and its picture's, take the new name in their folder.
    static void RenameAttachmentFile(kWrkBk& attachment, kDrawing& scene, const std::wstring& name);
    // A case's web diagram is labelled by the DiagramNumber item of the row hosting it:
    // a non-empty label becomes that item's fixed text.
    void SetHostedDiagramLabel(kDrawing& scene, const std::wstring& label);
    // Clears or makes the active form's GUID, or sets or clears its ignore-in-XML flag.
    void SetActiveFormMark(int id);
    // Appends the scenes the user checks from a case file chosen in the open prompt.
    void AppendScenebook();
    // A saved-view message to the frame for the active web diagram: with its view
    // number (nothing unless one is shown), or with 0 for the diagram itself.
    void SendViewCommand(UINT msg, bool ofView);
    void CloneActiveScene();
    void InsertActiveDiagramRow();
    // Insert or clone of the row hosting a case's web diagram; false when nothing was done.
    bool RunHostedRowCommand(kDrawing& scene, int code, const NavHostTexts& texts);
    void DeleteActiveScene();
    void MoveActiveScene(int step);
    void DeleteActiveAttachment();
    void MoveActiveAttachment(int step);
    // Delete, clone, make the icon, copy the icon, paste the icon (0 to 4) of the active
    // symbol scene.
    void ExecSymbolCommand(int what);
    // Rebuilds the symbols panel and highlights the scene of that id.
    void ShowSymbol(int id);
    // The list showing the active item's row: symbols in symbol mode, else by kind.
    CNavIconList* ListOfKind(int kind) const;
    // The window and client rectangle of the active item's selected row (rename anchor).
    wxRect SelectedRowScreenRect(int kind) const;
    // Moves this pane's device listener to the manager (null: none).
    void ListenToDevices(CWPDMgr* devices);

    CFrameCommon& m_frame;
    std::unique_ptr<CMsgTarget> m_captureSink;
    CCaption* m_formsCaption = nullptr;
    CCaption* m_attachmentsCaption = nullptr;
    CNavIconList* m_forms = nullptr;
    kWndIcons* m_attachments = nullptr;
    // The scene the attachments window shows, and its items as rows.
    std::unique_ptr<kDrawing> m_attachmentScene;
    std::vector<navcore::NavRow> m_attachmentRows;
    // Hears the icon windows' clicks for the pane.
    std::unique_ptr<CMsgTarget> m_iconSink;
    kWndIcons* m_symbols = nullptr;
    std::unique_ptr<kDrawing> m_symbolScene;
    std::vector<navcore::NavRow> m_symbolRows;
    CTreeCtrlAttachments* m_tree = nullptr;
    wxTreeItemId m_treeSelection;
    DeviceMap m_deviceMap;
    int m_deviceCount = 0;
    int m_attachMode = navcore::kAttachNone;
    bool m_clickPending = false;
    bool m_fillingTree = false;
    // The device manager telling this pane of cameras plugged in or out, and its ticket.
    CWPDMgr* m_deviceNotifier = nullptr;
    int m_deviceListener = 0;
};

} // namespace ui
