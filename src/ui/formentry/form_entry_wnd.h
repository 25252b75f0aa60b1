#pragma once
// kWndFormEntry: the window a form is filled in. The form draws itself; the window keeps
// one entry element per editable item (in the form's list order, which is the tab
// order) and puts a real control over the item being edited: a text edit for text and
// combo items (with the combo's completion and drop-down list), a focus holder for
// check boxes, an invisible button for viewports and a month calendar for date buttons.
// Every value reaches the item at once and is recorded as one undo step when editing of
// the item ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/fe_item.h"
#include "ui/views/drawing_edit_wnd.h"

class CDossekDoc;
class kEditTable;
class formItem;
class fiBtn;
class fiFormRow;
class kLayer;
class wxTextCtrl;
class wxListCtrl;
class wxBitmapButton;
class wxPopupWindow;
class wxGenericCalendarCtrl;

struct kFormMenu;
class wxMenu;

namespace ui {

class kFormCtrlGridHost;
class kFormCtrlIconBtn;
class kFormCtrlCheckbox;
class kFormCtrlTranspBtn;

class kWndFormEntry : public kDrawingEditWnd, public feOwner {
public:
    // Private messages of the window.
    static constexpr UINT kMsgActivate = 1751, kMsgEditEnded = 1752, kMsgNext = 1753, kMsgPrevious = 1754,
                          kMsgDown = 1755, kMsgUp = 1756;
    static constexpr UINT kMsgNextPage = 1819;
    // A diagram view of the form sent a rendering request: the image-cache timer polls
    // the rasterizer every 100 ms until no view waits any more.
    static constexpr UINT kMsgUpdateImageCache = 1894;
    static constexpr int kImageCacheTimer = 1893, kImageCachePeriodMs = 100;
    // The frame command that steps to the next validation issue (F6).
    static constexpr UINT kCmdNextIssue = 40047;
    // Zoom to Width, to three quarters and to half of it: each formset remembers the last
    // of them ([Visual] "ZoomCmd_" + the formset file's stem) and its forms open so.
    static constexpr UINT kCmdZoomWidth = 33421, kCmdZoomThreeQuarterWidth = 33424, kCmdZoomHalfWidth = 33425;
    static constexpr UINT kCmdZoomIn = 33419, kCmdZoom100 = 33423, kCmdLassoZoom = 33810;
    static constexpr int kEditCtrlId = 1001, kCalendarId = 1003;
    // Ids of the controls editors make of their own (the item buttons), from the first
    // again whenever the editors are built anew.
    static constexpr int kFirstOwnCtrlId = 1100;
    // Command ranges of the dynamic-row and repeating-row menus.
    static constexpr UINT kDynRowFirst = 40109, kDynRowLast = 40149, kRowFirst = 40500, kRowLast = 40511;

    kWndFormEntry(wxWindow* parent, int id);
    ~kWndFormEntry() override;
    int IsFormEntryWindow() const override { return 1; }

    // Shows the scene of the document (0 or unknown: nothing); mode 0 never scrolls
    // an item into view.
    void SetForm(CDossekDoc* document, int sceneId, int mode, void* owner);
    // Shows a form that belongs to no open case (the form editor dialogs).
    void SetFormDrawing(kDocumentServices* services, kWrkBk* workbook, kDrawing* form, int mode, void* owner);
    void DetachForm();
    void BuildEditors();
    void DeleteEditors();
    // Ends every edit (the value edited is kept); no current editor afterwards.
    void EndEditing();

    int GetEditorCount() const { return int(m_editors.size()); }
    feItem* GetEditor(int index) const;
    int GetCurrentEditor() const { return m_current; }
    formItem* ItemOf(int index) const;
    // The first editor whose item name equals name without regard to case; -1 none.
    int FindEditorByName(const std::wstring& name) const;
    // The editor whose item lies under a client point; -1 none.
    int EditorAt(POINT p) const;
    // The editor that can take the focus from start on in the direction, wrapping round
    // (a negative start begins at the last, one beyond the last at the first); -1 none.
    int FindFocusableEditor(int start, bool forward) const;
    // Begins editing editor index, or the next focusable one in the direction, wrapping
    // round; false when index is no editor (the current edit stays) or none can take the
    // focus (no edit afterwards).
    bool ActivateEditor(int index, bool forward = true, const POINT* click = nullptr);
    // Tab and Shift+Tab: the next or previous focusable editor, or the frame's next or
    // previous page at the ends.
    void MoveFocus(bool backwards);
    // Down and Up: the item of the same name in the next or previous repeating row
    // ("Seat[2]" to "Seat[3]"), searched after or before index; false when there is none.
    bool MoveToRow(int index, bool down);

    // The shared controls (null until first used).
    wxTextCtrl* GetEditControl() const { return m_edit; }
    wxListCtrl* GetDropList() const { return m_dropList; }
    // The drop-down's host (null while no combo is edited).
    kFormCtrlGridHost* GetDropHost() const { return m_dropHost; }
    wxBitmapButton* GetDropButton() const { return m_dropButton; }
    bool IsDropDownShown() const;
    wxGenericCalendarCtrl* GetCalendar() const { return m_calendar; }
    // The check box of editor index inverted, as one undo step.
    void ToggleCheck(int index);
    // The button of a button element (null for other elements, or when it could not be made).
    kFormCtrlIconBtn* GetIconButton(int index) const;
    // The device rectangle of an editor's item.
    RECT EditorRect(int index) const;

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    // Zoom In, Zoom Out and Zoom to Fit of the metadata forms: the attachment form keeps
    // its width, the image form hands them to the image shown with it. False: not such a case.
    bool MetadataZoom(UINT id, int code, void* extra, CmdHandlerInfo* info);
    // The row recalculation's requests to grow a row (posted while a value is applied).
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    // The window's own controls that take messages (the item buttons).
    void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override;

    // Row commands on the row of editor `target` (a row button, or the editor a row menu
    // was opened for); the editors are built again afterwards.
    void ExecRowCommand(int target, UINT command);
    // The row menu of editor index at the cursor.
    void ShowRowMenu(int index);
    // Buttons 8 and 9: the form's dynamic rows kept under the button's group, or read back.
    void RememberDynamicRows(int index, bool save);
    // Buttons 18 and 19: the content of the row the button names kept in its file, or
    // read back after the user agreed.
    void RememberRowContent(int index, bool save);
    // Button 12: the case's custom image of the button's tag. Without one the user
    // browses for it at once; with one a menu offers browsing again or removing it.
    void CustomImageButton(int index);
    // 36251 browses for the custom image of the button of the row target editor (a new
    // image replaces the old one), 36252 removes it; other ids do nothing.
    void CustomImageCommand(UINT command);
    // How the custom image file is chosen (title, starting folder, the chosen path out);
    // false when cancelled. Empty: the file-open dialog.
    using ImageChooser = std::function<bool(const std::wstring& title, const std::wstring& folder,
                                            std::wstring& path)>;
    static void SetCustomImageChooser(ImageChooser chooser);
    // The row key of the occurrence that has the focus after a repeating-row command.
    static std::wstring ComputeFocusRowKey(const ::fiFormRow& row, const kLayer& layer, UINT command);

    // Message 1894 for the form-entry window drawing through dc; false when no such
    // window lives.
    static bool PostImageRequested(SDC& dc);
    // The live windows PostImageRequested looks through (each window enters and leaves).
    static void TrackWindow(kWndFormEntry* wnd, bool live);
    // One tick of the image-cache timer: every diagram view of the shown form collects
    // its answer, the views not collapsed are drawn again, and the timer stops when no
    // view waits any more.
    void OnImageCacheTick();
    bool ImageCacheTimerRunning() const { return m_imageCacheTimer; }
    void StopImageCacheTimer();
    // Starts the image-cache timer when a diagram view of the shown form waits.
    void ResumeImageCache();
    // After the form's items were rebuilt: drawn again, the form's extent read again,
    // scrolling from it and a fresh set of in-place editors. With `fitShrunkPage`, a page
    // whose bottom now lies above the window's bottom is zoomed to its width first.
    void RebuildAfterRows(bool fitShrunkPage = false);

    // The shown form's scene id and the id path of the item being edited; false (empty
    // path) when no item is edited.
    bool GetFocusedItemPath(int32_t& formId, std::vector<uint32_t>& path) const;

    // Called after the item being edited changed (also to none).
    std::function<void()> onCurrentChanged;
    // Called when Tab leaves the last focusable item (true) or Shift+Tab the first
    // (false): the host moves to the next or previous page.
    std::function<void(bool next)> onPageEnd;
    // A click on a viewport item (a rich-text field, a diagram view): the host opens it.
    std::function<void(int index)> onOpenViewport;

protected:
    void OnPaintScene(CDC& dc, const RECT& rect) override;
    void OnLButtonDown(uint32_t flags, POINT p) override;
    void OnLButtonUp(uint32_t flags, POINT p) override;
    void OnLButtonDblClk(uint32_t flags, POINT p) override;
    void OnRButtonUp(uint32_t flags, POINT p) override;
    void OnMouseMove(uint32_t flags, POINT p) override;
    // The wheel scrolls the form by an eighth of the window's height, never past its edges.
    void OnMouseWheel(uint32_t flags, int delta, POINT p) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) override;
    void OnSizeChanged(int cx, int cy) override;
    // A text or combo edit ends when its control no longer lies wholly inside the client
    // area vertically; an open combo list follows the edit.
    void OnViewScrolled(int dx, int dy) override;
    // A form zoomed to its width keeps its top at the window's top; as it opens it is
    // centred as before (rows and tests find its items where they always were).
    int WidthZoomPlacement() const override { return m_opening ? 3 : 1; }
    // The bars run over the form's bounds with a quarter inch around them; a form with
    // empty bounds leaves them as they are.
    bool ScrollRanges(view::ScrollRange& horizontal, view::ScrollRange& vertical) const override;
    // A line is 10 pixels, a page the window's width or height; a step stops at the end
    // of the bar's range.
    int ScrollStep(bool vertical, bool page, bool forward) const override;

private:
    // True when the form has a "Form Entry" layer, whose items the mouse and keys reach.
    bool ItemsTakeMouse();
    // The edit control follows its element when that element is the current one.
    void PlaceElementControl(int32_t index) override;
    // Every element updates its control (after the view was resized or moved).
    void RefreshEditors();
    // The bound focus control over its item again; false when it was there.
    bool PlaceFocusControl();
    // Messages 1752 to 1756 of the focus controls; false for any other message.
    bool FocusControlMessage(UINT msg, WPARAM index, LPARAM editor);
    // RefreshEditors after a resize or zoom; an open calendar closes.
    void RepositionEditors();
    // The zoom command the formset of the case remembers (0 without a formset file).
    int RememberedZoomCommand() const;
    void RememberZoomCommand(UINT id);
    void ZoomToFraction(UINT id);
    enum class EditKind { None, Text, Combo, Check, Button, ImagePort, Viewport };
    EditKind KindOf(int index) const;
    bool CanTakeFocus(int index) const;
    // How far to scroll (device pixels) so that editor index shows with some room around
    // it; `first`: the first editor was asked for, which brings the page's top.
    POINT ScrollToShow(int index, bool first);
    // The shared edit with the editor's lines, alignment and case (FeStyle bits).
    void EnsureEditControl(uint32_t editStyle);
    void BeginText(int index, const POINT* click);
    void BeginCombo(int index, const POINT* click, bool forceOpen = false);
    // Builds the combo's drop-down for its list; the size it needs in m_dropNeed.
    void CreateDropDown(bool shortList);
    void DestroyDropDown();
    bool InDropDown(const wxWindow* w) const;
    void EnsureDropButton();
    // The drop button: closes the list, goes back to the short list, or opens the list.
    void OnDropButton();
    void PlaceDropDown();
    // From the short list to the full list, opened.
    void ShowFullComboList();
    // Ends the current edit: the value goes to the item as one undo step.
    void CommitCurrent();
    void ApplyLiveText();
    void PlaceEditControl();
    // The editor's font (read once), and the edit's text height in pixels for it at the
    // current zoom.
    const LOGFONTW& EditorFont(int index);
    int EditFontPixels(int index);
    // Copy, Cut and Paste: while a text or combo item is edited the edit's own (Copy and
    // Cut with a selection, Paste with text on the clipboard), otherwise disabled and
    // taken without effect; false for any other command.
    bool EditCommand(UINT id, int code, void* extra, CmdHandlerInfo* info);
    // The messages the item buttons post (the action's, then the click event); false
    // for any other message.
    bool ButtonMessage(UINT msg, WPARAM index, LPARAM corner);
    // Every button element gets its button; the buttons follow their items.
    void AttachButtons();
    void RepositionButtons();
    bool ButtonsOutOfPlace() const;
    // A button's edit ends: its calendar closes, its focus mark goes.
    void EndButtonEdit(int index);
    // The item's click script event (5), when the case's script registered one.
    void FireClickEvent(int32_t itemId);
    // The calendar of a date button with its top-left corner at `at` (client coordinates).
    void ShowCalendar(int index, POINT at);
    // A GPS button: the position is read on a worker thread and written on return.
    void StartGps(int index);
    // A command-line button: the named item's value started without a shell.
    void RunCommandLine(::fiBtn& btn);
    void ApplyGps(int index, int status, long long latitude, long long longitude);
    void OnCalendarDay();
    // The date-and-time button: the dialog, then every destination and 1306.
    void RunDateTimeDialog(int index);
    // The add-forms button: the named forms of the installed formset join the case.
    void AddForms(::fiBtn& btn);
    // The remember button: the form's remembered values are saved, and the user told.
    void RememberFormValues(::fiBtn& btn);
    // The forget button: asked first, the form's remembered values are erased.
    void ForgetFormValues();
    // The copy-text button: the source item's text goes into the destination item.
    void InsertTextFromButton(::fiBtn& btn);
    // F6: the frame's next validation issue.
    void RequestNextIssue();
    void ExecDynamicRowCommand(int target, UINT command);
    void ExecRepeatingRowCommand(int target, UINT command);
    // Asks a yes-or-no question with the row marked on the form; true on Yes.
    bool AskAboutRow(::fiFormRow& row, const std::wstring& question);
    // A dynamic row after the last one was filled (msg 1794, the row's action button),
    // or a repeating row (1795, how 10 or 20, the row's id).
    void GrowRows(UINT msg, WPARAM how, LPARAM id);
    // Row requests the last commit left waiting (1794, else 1795) run before the focus
    // moves on; true when the row added for a 1795 of how 10 leads the focus itself.
    bool RunPendingRowRequests();
    // The editor a row command leads to is activated later; a later post, or a drop,
    // cancels an earlier one.
    void PostActivate(int index);
    void DropPendingActivations() { ++m_activationPosts; }
    // Message 1894: starts the image-cache timer unless it runs.
    void OnUpdateImageCache();
    void AddRowFromButton(int index);
    // Sends "FORMROW" with the command to the shape at path.
    void SendFormRow(const std::vector<uint32_t>& path, UINT command);
    int FirstEditorOfItem(int32_t itemId) const;
    void WriteStamps(const std::vector<std::pair<int, std::wstring>>& stamps);
    void SetItemText(int index, const std::wstring& value1, const std::wstring& value2, bool final);
    const kEditTable* ComboTable(int index) const;
    void ShowDropDown(bool show);
    void FillDropDown();
    void PickDropRow(int row, bool final);
    void OnEditChar(wxKeyEvent& e);
    void OnEditKeyHook(wxKeyEvent& e);
    void OnEditText();
    void OnEditFocusLost(wxFocusEvent& e);
    kLayer* EntryLayer() const;

    CDossekDoc* m_document = nullptr;
    kDocumentServices* m_services = nullptr; // the shown form's document
    int m_sceneId = 0;
    int m_mode = 1;
    int m_current = -1;
    // The height the edit of the current item keeps to (0: the item's), set when the item
    // is taller than the window.
    int m_editHeightCap = 0;
    std::vector<std::unique_ptr<feItem>> m_editors;
    wxTextCtrl* m_edit = nullptr;
    bool m_editMultiline = false;
    uint32_t m_editStyle = 0;
    int m_editFontPixels = 0;
    std::wstring m_editFontFace;
    // The weight with italic, underline and strike-out bits of the edit's font.
    int m_editFontLook = 0;
    bool m_updating = false;
    bool m_committing = false;
    // The combo being edited: its list, the last typed text and the current row.
    std::unique_ptr<kEditTable> m_comboList;
    std::wstring m_lastTyped;
    int m_comboRow = -1;
    // The suggested row (-1 none), whether the short list is shown, and whether the
    // full list was asked for in this editing pass.
    int m_suggestedRow = -1;
    bool m_shortShown = false;
    bool m_comboFull = false;
    bool m_comboHasShort = false;
    wxBitmapButton* m_dropButton = nullptr;
    wxSize m_dropNeed;
    wxPopupWindow* m_dropDown = nullptr;
    kFormCtrlGridHost* m_dropHost = nullptr;
    wxListCtrl* m_dropList = nullptr;
    wxGenericCalendarCtrl* m_calendar = nullptr;
    int m_calendarEditor = -1;
    kFormCtrlCheckbox* m_checkHolder = nullptr;
    kFormCtrlTranspBtn* m_viewButton = nullptr;
    int m_rowTarget = -1;
    unsigned m_activationPosts = 0;
    // One button per element (null for the others); the next control id for a button.
    std::vector<kFormCtrlIconBtn*> m_iconButtons;
    int m_nextCtrlId = kFirstOwnCtrlId;
    SIZE m_clientSize{0, 0};
    bool m_opening = false;
    // What a GPS worker reports to: the window while it lives.
    struct GpsLink;
    std::shared_ptr<GpsLink> m_gps;
    bool m_imageCacheTimer = false;
};

// The row menu of the resource library that `menu` names, its items greyed as `menu`
// says and those it leaves out removed; null when the menu cannot be loaded.
wxMenu* LoadRowMenu(const ::kFormMenu& menu);

} // namespace ui
