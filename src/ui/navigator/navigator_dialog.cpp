/*
 * Builds and runs the side pane that lists a document's forms, diagrams, attachments and symbols,
 * and carries out the commands of their menus. Rows are read from a navigation scene the document
 * makes; the forms panel paints them itself, while the other two panels show the scene in icon
 * windows, so scene and row list must be replaced together and agree index for index. A click
 * activates an item in the frame, and SyncWithActiveItem then sets the selection from what the
 * frame reports. Commands work on the frame's active item, not on a clicked row. A delete first
 * moves the frame to another item where one is found.
 */
#include "ui/navigator/navigator_dialog.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <wx/app.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include "core/display_metrics.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "platform/win32/unicode.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/drawing_ui.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "forms/cmd_recalc_form_rows.h"
#include "forms/fe_item.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "document/dossek_doc_host.h"
#include "document/nav_scene.h"
#include "figures/bitmap_shape.h"
#include "lines/image.h"
#include "lines/nav_item.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/resource_library.h"
#include "shapes/broadcast.h"
#include "shapes/shape_property_table.h"
#include "ui/base/menus.h"
#include "ui/base/small_controls.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"

namespace ui {

// What the navigator logs when it cannot find the row hosting a diagram, per command.
struct NavHostTexts {
    const char* scope;
    const wchar_t *noViewingForm, *noForm, *noLayer, *noRow;
};

namespace {

// These equal the Win32 MB_YESNO, MB_ICONQUESTION, MB_ICONERROR and IDYES values.
// DeleteActiveScene goes on only for the Yes answer, so however else the question is closed, the
// scene stays.
constexpr uint32_t kNavMbYesNo = 0x4, kNavMbIconQuestion = 0x20, kNavMbIconError = 0x10;
constexpr intptr_t kNavIdYes = 6;
constexpr int kNavFormSceneType = 1;
// Handed to the rename dialog alone; a prompt installed through SetRenamePrompt is called without
// this limit.
constexpr int kNavRenameLimit = 35;
// Strings: the delete question, the duplicate-name refusal and the two captions.
constexpr uint32_t kNavDeleteQuestion = 5507, kNavDuplicateName = 5504, kNavFormsCaption = 8470,
                   kNavAttachmentsCaption = 8471;
// Menu commands of the forms and attachment menus.
constexpr int kNavCmdRename = 33179, kNavCmdClone = 33171, kNavCmdInsert = 33180, kNavCmdDelete = 40051, kNavCmdUp = 40035,
              kNavCmdDown = 40036, kNavCmdTop = 40041, kNavCmdBottom = 40042, kNavCmdAttachRename = 40061,
              kNavCmdAttachUp = 40030, kNavCmdAttachDown = 40031, kNavCmdAttachTop = 40032,
              kNavCmdAttachBottom = 40033, kNavCmdAttachDelete = 40046;
constexpr int kNavAttachmentMenu = 2596;
// Saved-view commands of a web diagram's menus: Make Primary View on a view and on the
// diagram itself, Rename... and Delete View on a view.
constexpr int kNavCmdViewPrimary = 40416, kNavCmdDiagramPrimary = 40417, kNavCmdViewRename = 40413,
              kNavCmdViewDelete = 40415;
// The symbols panel's menu and its commands.
constexpr int kNavSymbolMenu = 2581;
constexpr int kNavCmdSymbolRename = 40034, kNavCmdSymbolDelete = 40037, kNavCmdSymbolClone = 40038,
              kNavCmdSymbolMakeIcon = 40039, kNavCmdSymbolCopyIcon = 40043, kNavCmdSymbolPasteIcon = 40044;
// Form GUID and XML flag commands, and Append Scenebook (forms menu of a formset master).
constexpr int kNavCmdClearGuid = 32828, kNavCmdCreateGuid = 32829, kNavCmdIgnoreInXml = 32830,
              kNavCmdDontIgnoreInXml = 32835, kNavCmdAppendScenebook = 40027;
// The first is read and written on a form's drawing, the second on an attachment's workbook, so
// the two numbers cannot be swapped for each other.
constexpr int kNavFormGuidProperty = 114, kNavGuidProperty = 60;
constexpr uint32_t kNavIgnoreItemGroup = 2, kNavIgnoreItemFlag = 0x80;
// The device tree's root and first item, and the frame's Attachment command.
constexpr uint32_t kNavTreeRoot = 6625, kNavTreeBrowse = 6626;
constexpr int kNavCmdAddAttachment = 40634;

// Shared by all panes and not owned here. It is null until SetDeviceManager is called and can
// become null again, so callers test it before use. The reference return is what lets
// SetDeviceManager assign it.
CWPDMgr*& NavDevices()
{
    static CWPDMgr* devices = nullptr;
    return devices;
}

// While this is empty, AskNavName opens the real dialog; once set, it replaces the dialog for all
// panes.
CNavigatorDialog::RenamePrompt& NavRenamePrompt()
{
    static CNavigatorDialog::RenamePrompt prompt;
    return prompt;
}

// An empty optional means the question was cancelled, which is different from an empty name being
// entered; RenameActiveItem gives up on the first and goes on with the second. An empty anchor, as
// when no row is selected, leaves the dialog's own anchor as it was.
std::optional<std::wstring> AskNavName(const std::wstring& current, const wxRect& anchor)
{
    if (NavRenamePrompt())
        return NavRenamePrompt()(current, anchor);
    CDlgRename dlg;
    dlg.m_name = current;
    dlg.m_maxLength = kNavRenameLimit;
    if (!anchor.IsEmpty())
        dlg.m_anchor = anchor;
    if (dlg.DoModal() != 1)
        return std::nullopt;
    return dlg.m_name;
}

// "Delete %1?" with "Page 3" gives "Delete Page 3?". A later %1 stays as it is, the inserted value
// is not searched again, and a text without %1 comes back unchanged.
std::wstring ReplaceFirstArg(std::wstring text, const std::wstring& value)
{
    const size_t at = text.find(L"%1");
    if (at != std::wstring::npos)
        text.replace(at, 2, value);
    return text;
}

// The extreme steps stand for "to the top" and "to the bottom": MoveActiveScene tests for them
// with <= -32767 and >= 32767, and both fit the int16_t it passes on. The default case serves the
// two bottom commands, so this must be called with move commands only.
int NavStepOf(int command)
{
    switch (command) {
    case kNavCmdUp:
    case kNavCmdAttachUp: return -1;
    case kNavCmdDown:
    case kNavCmdAttachDown: return 1;
    case kNavCmdTop:
    case kNavCmdAttachTop: return -32767;
    default: return 32767;
    }
}

// The legacy view takes up the frame's item on idle: before a scene it showed is
// deleted, it lets go of it now.
void NavViewsFollowFrame(CFrameCommon& frame)
{
    if (wxWindow* view = frame.GetClientView(CFrameCommon::kLegacyViewId)) {
        // ProcessWindowEvent handles the event before it returns, so the view has reacted by the
        // time the caller deletes the scene. A queued idle event would arrive after the deletion.
        // With no legacy view there is nothing to do.
        wxIdleEvent idle;
        idle.SetEventObject(view);
        view->ProcessWindowEvent(idle);
    }
}

// The repeating row of a case form whose diagram view shows a diagram, found through the
// form's "Form Entry" layer; the texts logged when a step fails differ per command.
constexpr NavHostTexts kNavInsertTexts{"CNavigatorDialog::OnItemInsert", L"Failed to get hosted form",
                                       L"Invalid form pointer", L"Invalid view port or layer", L"Invalid row"};
constexpr NavHostTexts kNavCloneTexts{"CNavigatorDialog::OnItemClone", L"No host form detected", L"Invalid form",
                                      L"Invalid viewport or layer", L"Invalid row"};
constexpr NavHostTexts kNavDeleteTexts{"CNavigatorDialog::OnDeleteScene", L"No host form detected", L"Invalid form",
                                       L"Invalid viewport or layer", L"Invalid row"};

// Nothing is logged for the quiet look-up (no scope).
void NavHostLog(const NavHostTexts& texts, const wchar_t* text)
{
    if (texts.scope)
        LOG_SCOPE(Log::ERR, texts.scope, text);
}

// Goes from the diagram to the form and item names that show it, to the form, to its entry layer,
// to the item and at last to the row; the first step that fails logs its own text and gives null.
// The form is filled in as soon as it is found, so it can be set although the result is null. A
// caller passing itemOut has to set that pointer to null first, because it is written only on a
// match.
fiFormRow* NavHostingRow(kWrkBk& wb, kDrawing& scene, kDrawing*& form, const NavHostTexts& texts,
                         kShape** itemOut = nullptr)
{
    std::wstring formName, itemName;
    kShape* found = nullptr;
    form = nullptr;
    if (!scene.FindViewingForm(wb, formName, itemName)) {
        NavHostLog(texts, texts.noViewingForm);
        return nullptr;
    }
    form = wb.FindSceneByName(formName);
    if (!form) {
        NavHostLog(texts, texts.noForm);
        return nullptr;
    }
    kLayer* entry = form->FindLayer(L"Form Entry");
    if (!entry) {
        NavHostLog(texts, texts.noLayer);
        return nullptr;
    }
    kShape*& item = *(itemOut ? itemOut : &found);
    // Type and name must both match, since a shape of another type could carry the same name. The
    // first match wins.
    for (kShape* shape : entry->GetShapes().Shapes())
        if (dynamic_cast<fiDrView*>(shape) && shape->GetProperty(17) == itemName) {
            item = shape;
            break;
        }
    // The row is looked up by the key derived from the item. No item, no row under that key and a
    // row of another type all end as null and share one log text.
    auto* row = item ? dynamic_cast<fiFormRow*>(entry->FindRowByKey(fiFormRow::KeyOf(*item))) : nullptr;
    if (!row)
        NavHostLog(texts, texts.noRow);
    return row;
}

// The name of a scene's copy: a new GUID for a GUID-named scene, else its name made unique.
std::wstring NavCopyName(kWrkBk& workbook, const kDrawing& scene)
{
    return (scene.DrawingFlags & kDrawing::kGuidNameFlag) ? GlobalUtil::NewGuidString()
                                                          : workbook.MakeUniqueSceneName(scene.GetName());
}

// Height of one row of the tree: its text and a little space.
int NavTreeRowHeight(const wxWindow& tree)
{
    return tree.GetCharHeight() + 6;
}

// The order is that of the workbook, and FormDeleteSuccessor and PlanCaseFormMove depend on it. A
// form takes its label from property 18, other scenes from their display name.
std::vector<navcore::NavScene> NavScenesOf(const kWrkBk& workbook)
{
    std::vector<navcore::NavScene> scenes;
    for (kDrawing* d : workbook.GetScenes()) {
        navcore::NavScene s;
        s.id = uint32_t(d->GetId());
        s.sceneType = d->GetSceneType();
        s.name = d->GetName();
        s.label = s.sceneType == kNavFormSceneType ? d->GetProperty(18) : d->GetDisplayName();
        s.hidden = (d->FlagWord & ShapeFlag::HideInFrmEditor) != 0;
        scenes.push_back(std::move(s));
    }
    return scenes;
}

// Positions in this list count forms only and are not scene indexes: with the scenes form A,
// diagram D, form B, B stands at 1 here but at 2 in the workbook.
std::vector<navcore::NavScene> NavFormsOf(const kWrkBk& workbook)
{
    std::vector<navcore::NavScene> forms;
    for (const navcore::NavScene& s : NavScenesOf(workbook))
        if (s.sceneType == kNavFormSceneType)
            forms.push_back(s);
    return forms;
}

using NavPathPayload = ValuePayload<std::wstring>;

// Receives the posted capture results for the pane.
class NavCaptureSink : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    explicit NavCaptureSink(CNavigatorDialog& pane) : m_pane(pane) {}
    LRESULT OnCaptured(WPARAM, NavPathPayload* path)
    {
        if (path)
            m_pane.OnCapturedNewImage(path->value);
        return 0;
    }

private:
    CNavigatorDialog& m_pane;
};

BEGIN_MESSAGE_MAP(NavCaptureSink, CMsgTarget)
    ON_MESSAGE(CWPDMgr::kCapturedNewImage, OnCaptured)
END_MESSAGE_MAP()

// Hears the icon windows' clicks (1729) for the pane.
class NavIconSink : public CMsgTarget {
public:
    explicit NavIconSink(CNavigatorDialog& pane) : m_pane(pane) {}
    // The WPARAM holds the kind of click and the LPARAM the icon window itself, which is how one
    // sink can serve both the attachments and the symbols window. Other messages go on to the base
    // class.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* payload) override
    {
        if (msg != kWndIcons::kMsgNotify)
            return CMsgTarget::WindowProc(msg, w, l, payload);
        m_pane.OnIconMessage(int(w), reinterpret_cast<kWndIcons*>(l));
        return 0;
    }

private:
    CNavigatorDialog& m_pane;
};

// The navigator items of a scene's first layer, in order.
std::vector<kShape*> NavItemsOf(kDrawing* scene)
{
    std::vector<kShape*> items;
    const std::vector<kLayer*> layers = scene ? scene->GetLayers() : std::vector<kLayer*>();
    if (layers.empty())
        return items;
    // NavSceneRows walks the same layer with the same filter, so item i here belongs to row i
    // there. Changing one of the two loops alone would make clicks, markers and menus hit the
    // wrong row.
    for (kShape* shape : layers.front()->GetShapes().Shapes())
        if (dynamic_cast<kNavItem*>(shape))
            items.push_back(shape);
    return items;
}

// The index among those items of the scene's first selected shape, -1 for none.
int FirstSelectedItem(kDrawing* scene)
{
    const std::vector<kShape*> items = NavItemsOf(scene);
    // The first layer with a selection decides. If its first selected shape is not a navigator
    // item the result is -1, without a look at later layers.
    for (kLayer* layer : scene ? scene->GetLayers() : std::vector<kLayer*>()) {
        const auto& selection = layer->GetShapes().Selection();
        if (selection.empty())
            continue;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->GetId() == selection.front())
                return int(i);
        return -1;
    }
    return -1;
}

// An item's client rectangle in the icon window showing its scene.
wxRect ItemClientRect(kWndIcons& window, const kShape& item)
{
    const WorldRect b = item.GetBounds();
    SDC& dc = window.GetSDC();
    int left = dc.WorldToDeviceX(b.left), right = dc.WorldToDeviceX(b.right);
    int top = dc.WorldToDeviceY(b.top), bottom = dc.WorldToDeviceY(b.bottom);
    // World and device axes can run in opposite directions. Device edges of 90 and 40 become top
    // 40 and height 50 instead of a height of -50, which callers could not use for hit tests or
    // scrolling.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return wxRect(left, top, right - left, bottom - top);
}

} // namespace

// The return value settles who owns the path: on true the string has been deleted here, on false
// it still belongs to the caller, who must free it or try again.
CWPDMgr::MessagePoster NavigatorCapturePoster()
{
    return [](CWPDMgr::ClientWindow window, uint32_t message, std::wstring* path) {
        if (!window || !path)
            return false;
        // The window pointer is only a carrier for a handle value; this undoes the cast made in
        // CaptureClient.
        const WinHandle target(uint32_t(reinterpret_cast<uintptr_t>(window)));
        if (!PostMsg(target, message, 0, std::make_unique<NavPathPayload>(*path)))
            return false;
        delete path; // posted: the message holds its own copy
        return true;
    };
}

LOGFONTW NavLabelFont()
{
    // 8 points of the user-interface font, in twentieths of a point.
    LOGFONTW font;
    font.lfHeight = navcore::NavLabelFontHeight(GetDisplayLogPixelsY(), IsTouchScreen() != 0);
    font.lfWeight = 400;
    font.lfQuality = 6;
    // Without the toolkit running (benchmarks) the face stays empty.
    const std::wstring face =
        wxTheApp ? wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName().ToStdWstring() : std::wstring();
    // Stops one short of LF_FACESIZE, so the last element of the face name is left for the
    // terminator and a longer name is cut.
    for (size_t i = 0; i < face.size() && i + 1 < size_t(LF_FACESIZE); ++i)
        font.lfFaceName[i] = char16_t(face[i]);
    return font;
}

// Asks the document for a pane's scene and turns each navigator item of the first layer into a
// row. With keep, the caller receives the scene and can show it in an icon window; without it the
// scene is destroyed on return, which the rows survive because their pictures are packed into byte
// vectors. The caller gets the scene even when no rows come back.
std::vector<navcore::NavRow> NavSceneRows(CDossekDoc& doc, int pane, bool formEntryMode,
                                         std::unique_ptr<kDrawing>* keep = nullptr)
{
    std::unique_ptr<kDrawing> owned = doc.Qry_NavigationScene(pane, NavLabelFont());
    // The raw pointer is taken before the owner is moved into keep. It stays good afterwards, as
    // the object itself does not move.
    kDrawing* scene = owned.get();
    if (keep)
        *keep = std::move(owned);
    kWrkBk* wb = doc.GetWorkbook();
    const std::vector<kLayer*> layers = scene ? scene->GetLayers() : std::vector<kLayer*>();
    if (layers.empty() || !wb)
        return {};
    std::vector<navcore::NavRow> rows;
    for (kShape* shape : layers.front()->GetShapes().Shapes()) {
        if (!dynamic_cast<kNavItem*>(shape))
            continue;
        navcore::NavItemProps item;
        item.kind = shape->GetProperty(NavScene::kKind);
        item.key = shape->GetProperty(NavScene::kKey);
        item.name = shape->GetProperty(NavScene::kName);
        item.text3 = shape->GetProperty(NavScene::kExtraNumber);
        item.text4 = shape->GetProperty(NavScene::kExtraText);
        item.menu = shape->GetProperty(NavScene::kMenu);
        item.label = shape->GetProperty(NavScene::kLabel);
        item.view = shape->GetProperty(NavScene::kExtraValue);
        item.linked = shape->GetProperty(NavScene::kLinked);
        // The key is read as a decimal scene id. One that does not start with a number, such as a
        // GUID in braces, reads as 0; when no scene is found the row is simply not treated as a
        // web diagram.
        const kDrawing* target = wb->FindSceneById(int(std::wcstol(item.key.c_str(), nullptr, 10)));
        const bool web = target && !target->GetDiagramSvg().empty();
        navcore::NavRow row = navcore::RowFromItem(item, formEntryMode, web);
        // The item's picture parts: its icon and its evidence-link marker.
        for (kShape* part : static_cast<kNavItem*>(shape)->Components.Shapes()) {
            const auto* bm = dynamic_cast<const kBM*>(part);
            const CBitmap* bitmap = bm ? bm->GetBitmap() : nullptr;
            // The role property tells the icon from the marker, as both are bitmap parts of the
            // same item. A part without a loaded bitmap is passed over, which leaves the row's
            // picture empty and makes the forms panel draw an outline in its place.
            const std::wstring role = part->GetProperty(94);
            if (!bitmap || bitmap->IsNull())
                continue;
            if (role == std::to_wstring(NavScene::kRoleIcon))
                row.icon = PackDib(*bitmap, 24);
            else if (role == std::to_wstring(NavScene::kRoleMarker))
                row.marker = PackDib(*bitmap, 24);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The marker picture of an attachment's evidence-link state as the scene's items carry it.
static std::vector<uint8_t> EvidenceMarkerDib(bool linked)
{
    kBM marker{std::span<const uint8_t>()};
    // The picture goes through a kBM so that its bytes end up packed at 24 bits, just as
    // NavSceneRows packs the markers it reads. An empty result means no marker.
    if (!marker.SetFromPackedDib(kNavItem::StateImage(linked ? 1 : 0)))
        return {};
    const CBitmap* bitmap = marker.GetBitmap();
    return bitmap && !bitmap->IsNull() ? PackDib(*bitmap, 24) : std::vector<uint8_t>();
}

std::vector<navcore::NavRow> NavFormRows(CDossekDoc& doc, bool formEntryMode)
{
    std::vector<navcore::NavRow> rows = NavSceneRows(doc, NavScene::kFormsPane, formEntryMode);
    // The scene names a diagram's menu whatever the case; the menus are offered in a
    // writable case, and in a formset master while its forms are shown for entry.
    const int type = doc.GetDocType();
    const bool menus = !doc.GetReadOnly() &&
                       (type == navcore::kDocCase || (type == navcore::kDocFormsetMaster && formEntryMode));
    // With a menu id of 0 a row gets no menu button, and ShowMenuAt returns at once for it, so
    // this alone withdraws the menu.
    if (!menus)
        for (navcore::NavRow& row : rows)
            row.menuId = 0;
    return rows;
}

// The attachments' and symbols' menus are offered in a writable case or formset master.
static void SetPanelMenu(CDossekDoc& doc, std::vector<navcore::NavRow>& rows, int menu)
{
    const bool menus = !doc.GetReadOnly() &&
                       (doc.GetDocType() == navcore::kDocCase || doc.GetDocType() == navcore::kDocFormsetMaster);
    // Replaces whatever id the scene gave the row. Unlike in NavFormRows, form entry mode plays no
    // part here.
    for (navcore::NavRow& row : rows)
        row.menuId = menus ? menu : 0;
}

std::vector<navcore::NavRow> NavAttachmentRows(CDossekDoc& doc, std::unique_ptr<kDrawing>* scene)
{
    std::vector<navcore::NavRow> rows = NavSceneRows(doc, NavScene::kAttachmentsPane, false, scene);
    SetPanelMenu(doc, rows, kNavAttachmentMenu);
    return rows;
}

// Produces the drag data by playing a mouse move on the item to its layer and collecting what the
// layer leaves in the tool context. False means that nothing can be dragged, and data is then left
// untouched. The format name is the caller's; an empty one refuses the drag.
bool NavRowDragData(kDrawing& scene, int row, const std::wstring& commandFormat, DragData& data)
{
    const std::vector<kLayer*> layers = scene.GetLayers();
    if (layers.empty() || row < 0)
        return false;
    kLayer& layer = *layers.front();
    kShape* item = nullptr;
    int index = 0;
    // The index advances only for navigator items, because the cast is tested first. With the
    // shapes item, other, item, row 1 is the third shape.
    for (kShape* shape : layer.GetShapes().Shapes())
        if (dynamic_cast<kNavItem*>(shape) && index++ == row) {
            item = shape;
            break;
        }
    if (!item)
        return false;
    // Pressed on the item and moved with the button down: the layer gives the drag data.
    kToolContext context;
    kCmdMachine machine(&scene);
    const SPoint at = item->GetCenter();
    event_mouse move(&context, MouseKind::Move, 0x1, at, at);
    layer.Ntfy_mouse(move, machine);
    if (!context.dragData || context.dragFormat != ClipFormat::Command || commandFormat.empty())
        return false;
    data.format = commandFormat;
    data.bytes = *context.dragData;
    kCommandRecord record;
    // The cursor name is optional: bytes that do not read as a command record are still dragged,
    // just without a cursor of their own.
    if (kCommandRecord::Read(data.bytes, record))
        data.cursorName = record.dragCursor;
    return true;
}

std::vector<navcore::NavRow> NavSymbolRows(CDossekDoc& doc, std::unique_ptr<kDrawing>* scene)
{
    std::vector<navcore::NavRow> rows = NavSceneRows(doc, NavScene::kSymbolsPane, false, scene);
    SetPanelMenu(doc, rows, kNavSymbolMenu);
    return rows;
}

namespace {
std::wstring& CommandDragFormat()
{
    static std::wstring name;
    return name;
}
} // namespace

void CNavigatorDialog::SetCommandDragFormat(std::wstring name) { CommandDragFormat() = std::move(name); }

namespace {
// The icon size handed to the navigator's icon windows.
int NavIconSize(const wxWindow* window)
{
    // A scroll bar 17 pixels wide gives 100 + 34 / 3 = 111. A metric the platform does not know
    // comes back as -1 and is raised to 0, which gives 100.
    return 100 + (2 * std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, window), 0)) / 3;
}

// The white stock brush the panels draw on.
std::shared_ptr<const kIconBrush> NavWhiteBrush()
{
    static const auto brush = std::make_shared<const kIconBrush>(kIconBrush{0xFFFFFF, 0});
    return brush;
}

// Scene types that let attachments be dragged (forms and diagrams).
bool NavDragsAttachments(int sceneType) { return sceneType >= 1 && sceneType <= 5; }
} // namespace

// ---- one panel --------------------------------------------------------------------------

CNavIconList::CNavIconList(wxWindow* parent, const wxString& name)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_NONE, name)
{
    // The buffered paint DC used in OnPaint requires this background style; OnPaint then has to
    // fill the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Scrolls vertically only, in steps of 8 pixels. SelectRow reads this step back to turn pixels
    // into scroll units.
    SetScrollRate(0, 8);
    Bind(wxEVT_PAINT, &CNavIconList::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CNavIconList::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CNavIconList::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CNavIconList::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CNavIconList::OnRightUp, this);
}

namespace {

// An invalid bitmap is the answer for empty or unreadable data, and callers test IsOk instead of
// handling an error. The image is created uncleared, since the copy fills all of it; that needs
// rgb to hold exactly width * height * 3 bytes.
wxBitmap BitmapFromDib(const std::vector<uint8_t>& dib)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (dib.empty() || !navcore::DibToRgb(dib, width, height, rgb))
        return wxBitmap();
    wxImage image(width, height, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return wxBitmap(image);
}

} // namespace

// The icons and markers are decoded here once, so that painting does no decoding. The old
// selection is dropped because its index refers to the old rows; whoever refills the list has to
// select again, usually through SyncWithActiveItem.
void CNavIconList::SetRows(std::vector<navcore::NavRow> rows)
{
    m_rows = std::move(rows);
    m_icons.clear();
    m_markers.clear();
    for (const navcore::NavRow& row : m_rows) {
        wxBitmap icon = BitmapFromDib(row.icon);
        if (icon.IsOk()) {
            int w = 0, h = 0;
            // Keeps the proportions within a square four pixels smaller than the icon box. The
            // bitmap is scaled only when the fitted size differs from its own.
            navcore::FitInSquare(icon.GetWidth(), icon.GetHeight(), kIconSize - 4, w, h);
            if (w != icon.GetWidth() || h != icon.GetHeight())
                icon = wxBitmap(icon.ConvertToImage().Scale(w, h, wxIMAGE_QUALITY_BILINEAR));
        }
        // Pushed even when invalid: m_icons and m_markers are indexed by row number, and a skipped
        // entry would shift the pictures of the rows after it.
        m_icons.push_back(icon);
        m_markers.push_back(BitmapFromDib(row.marker));
    }
    m_selected = -1;
    SetVirtualSize(-1, ContentHeight());
    Refresh();
}

// Returns false for an index out of range or a state the row already has, and repaints nothing
// then. The decoded marker must change with the row's bytes, since OnPaint draws the decoded one.
bool CNavIconList::SetRowEvidence(int index, bool linked, std::vector<uint8_t> marker)
{
    if (index < 0 || index >= int(m_rows.size()) || m_rows[size_t(index)].evidence == linked)
        return false;
    navcore::NavRow& row = m_rows[size_t(index)];
    row.evidence = linked;
    row.marker = std::move(marker);
    m_markers[size_t(index)] = BitmapFromDib(row.marker);
    RefreshRect(RowRect(index));
    return true;
}

int CNavIconList::ContentHeight() const { return navcore::NavContentHeight(int(m_rows.size()), kIconSize, kCaptionHeight); }

// In client coordinates with the scrolling taken into account, so the top can be negative for a
// row scrolled out of view. A bad index gives an empty rectangle.
wxRect CNavIconList::RowRect(int index) const
{
    if (index < 0 || index >= int(m_rows.size()))
        return {};
    const navcore::NavRowBox box = navcore::LayoutNavRow(index, GetClientSize().x, kIconSize, kCaptionHeight);
    return wxRect(CalcScrolledPosition(wxPoint(box.x, box.y)), wxSize(box.width, box.height));
}

// Must match the button OnPaint draws, or clicks would miss it. No row, or a row without a menu,
// gives an empty rectangle that contains no point, so callers may pass -1.
wxRect CNavIconList::MenuButtonRect(int index) const
{
    if (index < 0 || index >= int(m_rows.size()) || m_rows[size_t(index)].menuId == 0)
        return {};
    const navcore::NavRowBox box = navcore::LayoutNavRow(index, GetClientSize().x, kIconSize, kCaptionHeight);
    const wxPoint at = CalcScrolledPosition(wxPoint(box.iconX + box.iconSize + 2, box.iconY));
    return wxRect(at, wxSize(kMenuButtonSize, kMenuButtonSize));
}

// Any index out of range counts as -1, which clears the selection. This changes only the look of
// the list; onClick is not called, so SyncWithActiveItem can use it without activating the item
// again.
void CNavIconList::SelectRow(int index)
{
    if (index < -1 || index >= int(m_rows.size()))
        index = -1;
    m_selected = index;
    if (index >= 0) {
        // Brought into view.
        const wxRect row = RowRect(index);
        const int height = GetClientSize().y;
        int unitX = 0, unitY = 1;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        unitY = std::max(unitY, 1);
        // Scroll works in units, so pixels are converted. With a unit of 8, a view start of 80
        // pixels and a row top at -20, it scrolls to unit 60 / 8 = 7, which puts the row at 4. At
        // the lower edge the division is rounded up by about a unit: 30 pixels too low from the
        // top gives 38 / 8 = 4 units, 32 pixels, enough to uncover the row.
        const int top = GetViewStart().y * unitY;
        if (row.GetTop() < 0)
            Scroll(-1, (top + row.GetTop()) / unitY);
        else if (row.GetBottom() > height)
            Scroll(-1, (top + row.GetBottom() - height + unitY) / unitY);
    }
    Refresh();
}

// NavRowAt looks at the height only, so points left or right of the panel are ruled out here. The
// result is -1 where no row lies.
int CNavIconList::RowAtClient(const wxPoint& pt) const
{
    const wxPoint content = CalcUnscrolledPosition(pt);
    if (content.x < 0 || content.x >= GetClientSize().x)
        return -1;
    return navcore::NavRowAt(content.y, int(m_rows.size()), kIconSize, kCaptionHeight);
}

void CNavIconList::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Shifts the origin by the scrolled distance. From here on drawing uses the boxes of
    // LayoutNavRow as they are, whereas RowRect and MenuButtonRect have to convert them to client
    // coordinates.
    DoPrepareDC(dc);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int width = GetClientSize().x;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const navcore::NavRow& row = m_rows[i];
        const navcore::NavRowBox box = navcore::LayoutNavRow(int(i), width, kIconSize, kCaptionHeight);
        const bool selected = int(i) == m_selected;
        if (selected) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxColour(0xCC, 0xE8, 0xFF)));
            dc.DrawRectangle(box.x, box.y + 2, box.width, box.height - 2);
        }
        // The icon: the item's own picture, else a page for forms, a framed sheet for
        // diagrams and attachments; the evidence-link marker left of it.
        if (const wxBitmap& icon = m_icons[i]; icon.IsOk()) {
            // Centred in the icon box: a picture 20 pixels wide in a box of 48 starts 14 pixels
            // in.
            dc.DrawBitmap(icon, box.iconX + (box.iconSize - icon.GetWidth()) / 2,
                          box.iconY + (box.iconSize - icon.GetHeight()) / 2);
        } else {
            dc.SetPen(wxPen(wxColour(0x60, 0x60, 0x60)));
            dc.SetBrush(*wxWHITE_BRUSH);
            // For a box of 48 a form gets an inset of 8 and so an upright sheet of 32 by 44, other
            // kinds an inset of 2 and a square of 44 by 44.
            const int inset = row.kind == navcore::kKindForm ? box.iconSize / 6 : 2;
            dc.DrawRectangle(box.iconX + inset, box.iconY + 2, box.iconSize - 2 * inset, box.iconSize - 4);
        }
        if (const wxBitmap& marker = m_markers[i]; marker.IsOk())
            dc.DrawBitmap(marker, box.iconX - marker.GetWidth() - 4, box.iconY + 2);
        dc.SetTextForeground(wxColour(0x26, 0x26, 0x26));
        const wxString caption = wxControl::Ellipsize(wxString(row.caption), dc, wxELLIPSIZE_END, std::max(width - 4, 0));
        dc.DrawLabel(caption, wxRect(box.x + 2, box.captionY, std::max(width - 4, 0), box.captionHeight),
                     wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
        if (selected && row.menuId != 0) {
            const wxRect button(box.iconX + box.iconSize + 2, box.iconY, kMenuButtonSize, kMenuButtonSize);
            dc.SetBrush(wxBrush(wxColour(0xF0, 0xF0, 0xF0)));
            dc.DrawRectangle(button);
            dc.SetBrush(wxBrush(wxColour(0x40, 0x40, 0x40)));
            const wxPoint arrow[3] = {{button.x + 4, button.y + 6}, {button.x + 12, button.y + 6}, {button.x + 8, button.y + 11}};
            dc.DrawPolygon(3, arrow);
        }
    }
}

// Only notes where the press began; selecting and opening wait for the release. A press on the
// menu button is stored as row -1, which keeps OnMotion from starting a drag there. Skip lets the
// default handling of the click run as well.
void CNavIconList::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    m_pressPoint = event.GetPosition();
    m_pressRow = MenuButtonRect(m_selected).Contains(m_pressPoint) ? -1 : RowAtClient(m_pressPoint);
    m_dragged = false;
}

void CNavIconList::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    if (m_pressRow < 0 || !event.LeftIsDown() || !onDrag || DragSession::Current())
        return;
    const wxPoint d = event.GetPosition() - m_pressPoint;
    const int dx = std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_X, this), 2);
    const int dy = std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this), 2);
    // Movement along either axis is enough. With a threshold of 4, an offset of (3, 3) is still a
    // click and (1, 4) starts a drag.
    if (std::abs(d.x) < dx && std::abs(d.y) < dy)
        return;
    const int row = m_pressRow;
    // Cleared before onDrag is asked, so a press is offered for dragging once and a refusal is not
    // repeated at each further move. After a refusal m_dragged stays false and the release still
    // counts as a click.
    m_pressRow = -1;
    DragData data;
    if (!onDrag(row, data))
        return;
    m_dragged = true;
    StartDrag(this, std::move(data));
}

// The release that ends a drag is swallowed. Otherwise the menu button is tested before the row,
// because it lies inside the row's area. The callbacks come last: a menu command can replace the
// rows, so nothing is read after them.
void CNavIconList::OnLeftUp(wxMouseEvent& event)
{
    m_pressRow = -1;
    if (m_dragged) {
        m_dragged = false;
        return;
    }
    const wxPoint pt = event.GetPosition();
    if (m_selected >= 0 && MenuButtonRect(m_selected).Contains(pt)) {
        if (onMenu)
            onMenu(m_selected, pt);
        return;
    }
    const int row = RowAtClient(pt);
    if (row < 0)
        return;
    SelectRow(row);
    if (onClick)
        onClick(row);
}

// The row is selected and activated before its menu opens, because the menu's commands and their
// enabled state depend on the frame's active item, not on the row passed along.
void CNavIconList::OnRightUp(wxMouseEvent& event)
{
    const int row = RowAtClient(event.GetPosition());
    if (row < 0)
        return;
    SelectRow(row);
    if (onClick)
        onClick(row);
    if (onMenu)
        onMenu(row, event.GetPosition());
}

// ---- the device tree ---------------------------------------------------------------------

CTreeCtrlAttachments::CTreeCtrlAttachments(wxWindow* parent)
    : wxTreeCtrl(parent, kControlId, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_THEME)
{
    Bind(wxEVT_PAINT, &CTreeCtrlAttachments::OnPaint, this);
}

// The base class paints the whole control first and this goes over one label. GetBoundingRect
// fails for an item that is not visible, which ends it early. The fill is a pixel smaller on each
// side than the text area, and the label is clipped and shortened to it.
void CTreeCtrlAttachments::OnPaint(wxPaintEvent& event)
{
    wxTreeCtrl::OnPaint(event);
    // The selected item, while it is the current one, is painted over the theme's
    // selection: light blue behind black text, focused or not.
    const wxTreeItemId selected = GetSelection();
    wxRect text;
    if (!m_current.IsOk() || selected != m_current || !GetBoundingRect(selected, text, true))
        return;
    wxPaintDC dc(this);
    const wxRect fill = wxRect(text).Deflate(1);
    if (fill.IsEmpty())
        return;
    const wxColour light(213, 225, 242);
    dc.SetPen(wxPen(light));
    dc.SetBrush(wxBrush(light));
    dc.DrawRectangle(fill);
    dc.SetFont(IsBold(selected) ? GetFont().Bold() : GetFont());
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDCClipper clip(dc, fill);
    const wxString label = wxControl::Ellipsize(GetItemText(selected), dc, wxELLIPSIZE_END, fill.width);
    const int h = dc.GetTextExtent(label).y;
    dc.DrawText(label, fill.x, text.y + std::max(0, (text.height - h) / 2));
}

// Exact inverse of ItemOf. An invalid item gives 0, and InsertItem takes a parent of 0 to mean the
// root.
DeviceTreeItem CTreeCtrlAttachments::HandleOf(const wxTreeItemId& item) { return reinterpret_cast<uintptr_t>(item.GetID()); }

wxTreeItemId CTreeCtrlAttachments::ItemOf(DeviceTreeItem handle) { return wxTreeItemId(reinterpret_cast<void*>(handle)); }

// Resets the colours of the previous item before colouring the new one. The previous item must
// therefore still exist, which DeleteAllItems takes care of by forgetting it first. An invalid
// item just removes the highlight.
void CTreeCtrlAttachments::SetCurrentItem(const wxTreeItemId& item)
{
    if (m_current.IsOk() && m_current != item) {
        SetItemBackgroundColour(m_current, wxNullColour);
        SetItemTextColour(m_current, wxNullColour);
    }
    m_current = item;
    if (m_current.IsOk()) {
        SetItemBackgroundColour(m_current, wxColour(213, 225, 242));
        SetItemTextColour(m_current, *wxBLACK);
    }
}

// The stored item is forgotten before the items go; a later paint or SetCurrentItem would
// otherwise use the id of a deleted item.
void CTreeCtrlAttachments::DeleteAllItems()
{
    m_current = wxTreeItemId();
    wxTreeCtrl::DeleteAllItems();
}

// A parent of 0 adds the root, which a wxTreeCtrl can have only once, so later items need a
// parent.
DeviceTreeItem CTreeCtrlAttachments::InsertItem(const std::wstring& text, DeviceTreeItem parent)
{
    const wxTreeItemId item = parent ? AppendItem(ItemOf(parent), wxString(text)) : AddRoot(wxString(text));
    return HandleOf(item);
}

// ---- the pane -----------------------------------------------------------------------------

namespace {
// The panes made, told of cameras plugged in or out by the current device manager.
std::vector<CNavigatorDialog*>& NavPanes()
{
    static std::vector<CNavigatorDialog*> panes;
    return panes;
}
} // namespace

// Each pane unsubscribes from the manager it listened to, so the old one must still be alive
// during this call. The trees are not refilled here; that takes a device change or
// RefreshDeviceTree.
void CNavigatorDialog::SetDeviceManager(CWPDMgr* devices)
{
    NavDevices() = devices;
    for (CNavigatorDialog* pane : NavPanes())
        pane->ListenToDevices(devices);
}

// Moves the subscription from the old manager to the new one; the id kept in m_deviceListener is
// what ends it. Passing null only unsubscribes, as the destructor does.
void CNavigatorDialog::ListenToDevices(CWPDMgr* devices)
{
    if (m_deviceNotifier)
        m_deviceNotifier->RemoveDeviceListener(m_deviceListener);
    m_deviceNotifier = devices;
    m_deviceListener = 0;
    // Cameras plugged in or out while the program runs rebuild the tree on this thread.
    if (devices)
        m_deviceListener = devices->AddDeviceListener([this] { CallAfter([this] { OnDeviceChange(); }); });
}

// Refills the tree from the current device manager. Without a manager or cameras it stays empty,
// and the layout run by the attachment refresh hides it, since that reads m_deviceCount.
// m_fillingTree stays set until the end, so that selecting the first camera opens it but takes no
// picture.
void CNavigatorDialog::RefreshDeviceTree()
{
    CWPDMgr* devices = NavDevices();
    m_deviceCount = devices ? devices->GetDeviceCount() : 0;
    // Selection changes while the tree is rebuilt are not the user's.
    m_fillingTree = true;
    if (m_tree) {
        m_tree->DeleteAllItems();
        // The map's keys are handles of tree items, so it has to be emptied together with the
        // tree.
        m_deviceMap.clear();
        m_treeSelection = wxTreeItemId();
        if (m_deviceCount > 0) {
            const wxTreeItemId root = m_tree->AddRoot(wxString(LoadResString(kNavTreeRoot)));
            m_tree->AppendItem(root, wxString(LoadResString(kNavTreeBrowse)));
            devices->PopulateTree(m_tree, CTreeCtrlAttachments::HandleOf(root), m_deviceMap);
            m_tree->Expand(root);
            // The first camera is selected and opened; it takes no picture yet.
            if (!m_deviceMap.empty() && !m_deviceMap.begin()->second.empty()) {
                m_treeSelection = CTreeCtrlAttachments::ItemOf(m_deviceMap.begin()->first);
                m_tree->SelectItem(m_treeSelection);
                m_attachMode = navcore::kAttachDevice;
                devices->GetDeviceForIdAndSet(m_deviceMap.begin()->second);
            }
        }
    }
    RefreshNavigatorAttachments();
    m_fillingTree = false;
}

// Acts on the selected tree item: the browse entry runs the frame's attachment command, a camera
// takes a picture. The result is the HRESULT of the capture, and 0 where none was started. The
// picture itself arrives later through OnCapturedNewImage.
long CNavigatorDialog::OnTreeSelect()
{
    // Selection changes made here are not processed again.
    m_clickPending = true;
    long result = 0;
    m_treeSelection = m_tree ? m_tree->GetSelection() : wxTreeItemId();
    const bool hasItem = m_treeSelection.IsOk();
    // The mode is worked out from the item's text compared with the two resource strings, the same
    // ones RefreshDeviceTree put into the tree.
    m_attachMode = navcore::AttachModeOf(hasItem, hasItem ? m_tree->GetItemText(m_treeSelection).ToStdWstring() : L"",
                                         LoadResString(kNavTreeRoot), LoadResString(kNavTreeBrowse));
    if (m_attachMode == navcore::kAttachBrowse) {
        // The entry works like a button: its selection is taken away again, so choosing it once
        // more counts as a new choice.
        m_treeSelection = wxTreeItemId();
        m_tree->Unselect();
        m_tree->SetCurrentItem(m_tree->GetSelection());
        if (CUiFrame* main = CUiFrame::MainFrame())
            main->OnCommand(WPARAM(kNavCmdAddAttachment));
    } else if (m_attachMode == navcore::kAttachDevice) {
        const auto found = m_deviceMap.find(CTreeCtrlAttachments::HandleOf(m_treeSelection));
        CWPDMgr* devices = NavDevices();
        devices::Camera* camera =
            devices ? devices->GetDeviceForIdAndSet(found != m_deviceMap.end() ? found->second : L"") : nullptr;
        if (camera && !m_fillingTree) {
            // The receiver is set before the capture starts, as the finished picture is announced
            // by a message to it. While the tree is being filled the camera is only opened.
            devices->SetClient(CaptureClient(), CWPDMgr::kCapturedNewImage);
            const HRESULT hr = devices->InitiateCapture(camera);
            result = long(hr);
            if (FAILED(hr))
                LOG_SCOPE(Log::ERR, "CNavigatorDialog::OnTreeSelect", "ImageCapture was attempted but failed.");
        } else if (!camera) {
            LOG_SCOPE(Log::ERR, "CNavigatorDialog::OnTreeSelect",
                      "ImageCapture was attempted but there were no Windows Portable Devices detected.");
        }
    } else {
        LOG_SCOPE(Log::ERR, "CNavigatorDialog::OnTreeSelect", L"Invalid AttachMode: " + std::to_wstring(m_attachMode));
    }
    m_clickPending = false;
    return result;
}

// A key without a row leaves the present selection alone; to clear it, SelectAttachmentRow is
// called with -1.
void CNavigatorDialog::SelectAttachmentItem(const std::wstring& key)
{
    if (!m_attachments)
        return;
    const int row = navcore::FindNavRow(m_attachmentRows, navcore::kKindAttachment, key, 0, L"");
    if (row >= 0)
        SelectAttachmentRow(row);
}

int CNavigatorDialog::SelectedAttachmentRow() const { return FirstSelectedItem(m_attachmentScene.get()); }

wxRect CNavigatorDialog::AttachmentRowRect(int row) const
{
    const std::vector<kShape*> items = NavItemsOf(m_attachmentScene.get());
    if (!m_attachments || row < 0 || row >= int(items.size()))
        return {};
    return ItemClientRect(*m_attachments, *items[size_t(row)]);
}

void CNavigatorDialog::SelectAttachmentRow(int row) { SelectPanelRow(m_attachments, m_attachmentScene.get(), row, 2); }

int CNavigatorDialog::SelectedSymbolRow() const { return FirstSelectedItem(m_symbolScene.get()); }

wxRect CNavigatorDialog::SymbolRowRect(int row) const
{
    const std::vector<kShape*> items = NavItemsOf(m_symbolScene.get());
    if (!m_symbols || row < 0 || row >= int(items.size()))
        return {};
    return ItemClientRect(*m_symbols, *items[size_t(row)]);
}

// Selects a row in the attachments or symbols window without activating it. A row out of range,
// such as the -1 of a failed search, clears the selection. A row already selected is not selected
// again but is still scrolled into view.
void CNavigatorDialog::SelectPanelRow(kWndIcons* window, kDrawing* scene, int row, int topGap)
{
    if (!window || !scene)
        return;
    kToolContext& tc = window->GetToolContext();
    const std::vector<kShape*> items = NavItemsOf(scene);
    if (row < 0 || row >= int(items.size())) {
        scene->DeselectAllLayers(tc);
        window->Refresh();
        return;
    }
    kShape& item = *items[size_t(row)];
    if (FirstSelectedItem(scene) != row) {
        // The path names the layer first and then the item; the items come from the first layer,
        // so its id leads.
        scene->SelectShapeByPath({uint32_t(scene->GetLayers().front()->GetId()), uint32_t(item.GetId())}, tc);
        window->Refresh();
    }
    // Brought into view.
    const wxRect r = ItemClientRect(*window, item);
    const int height = window->GetClientSize().y;
    // A positive distance moves the content down. A top at -30 with a gap of 2 scrolls by 32; a
    // bottom at 520 in a window of 500 scrolls by -20.
    if (r.GetTop() < 0)
        window->ScrollBy(-r.GetTop() + topGap);
    else if (r.GetBottom() > height)
        window->ScrollBy(height - r.GetBottom());
    window->UpdateScrollPos();
}

void CNavigatorDialog::SetRenamePrompt(RenamePrompt prompt) { NavRenamePrompt() = std::move(prompt); }

CNavigatorDialog::CNavigatorDialog(CFrameCommon& frame) : m_frame(frame) {}

// The pane signs off from the device manager and from the list of panes, so that neither a camera
// event nor SetDeviceManager reaches a destroyed pane.
CNavigatorDialog::~CNavigatorDialog()
{
    ListenToDevices(nullptr);
    auto& panes = NavPanes();
    panes.erase(std::remove(panes.begin(), panes.end(), this), panes.end());
}

// Packs the sink's handle into the pointer type the device manager expects; NavigatorCapturePoster
// unpacks it. Null until CreatePane has made the sink.
CWPDMgr::ClientWindow CNavigatorDialog::CaptureClient() const
{
    return m_captureSink ? reinterpret_cast<CWPDMgr::ClientWindow>(uintptr_t(m_captureSink->GetSafeHandle().Value()))
                         : nullptr;
}

// Takes a finished picture into the document as a new attachment, then shows and selects it. A
// missing document, a read-only one and a failed addition all end in the same log entry. The panel
// is rebuilt before the selection, which needs the new row to exist.
void CNavigatorDialog::OnCapturedNewImage(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path file(Unicode::ToUtf8(path));
    CDossekDoc* doc = GetCaseDocument();
    std::wstring guid;
    if (path.empty() || !std::filesystem::is_regular_file(file, ec)) {
        LOG_SCOPE(Log::ERR, "CNavigatorDialog::OnCapturedNewImage", L"ImageFilepath was empty or no file exists: " + path);
    } else if (doc && !doc->GetReadOnly() && doc->Attachments_AddSingleItem(path, guid, -1, false) == 1) {
        MarkModified();
        RefreshNavigatorAttachments();
        m_frame.UpdatePhotoForm();
        if (!guid.empty()) {
            m_frame.ActivateAttachment(guid);
            SelectAttachmentItem(guid);
        }
    } else {
        LOG_SCOPE(Log::ERR, "CNavigatorDialog::OnCapturedNewImage", "Failure adding captured image");
    }
    // The transfer's temporary file goes in any case.
    if (!path.empty() && !std::filesystem::is_directory(file, ec))
        std::filesystem::remove(file, ec);
}

bool CNavigatorDialog::Create(wxWindow* parent)
{
    if (!CreatePane(parent)) {
        LOG_SCOPE(Log::ERR, "CFrameCommon::OnCreateClient", "Failed to create CNavigatorDialog!");
        return false;
    }
    return true;
}

bool CNavigatorDialog::CreatePane(wxWindow* parent)
{
    // Nothing is created without a parent. The checks for the template come before the window is
    // made, so those failures leave no half-built pane behind.
    if (!parent)
        return false;
    // The pane's template gives its first size; without it the pane cannot be made.
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<DialogTemplate> t = lib ? DialogTemplate::Parse(lib->LoadDialogTemplate(kTemplateId)) : std::nullopt;
    if (!t) {
        LOG_SCOPE(Log::ERR, "CNavigatorDialog::Create", "Dialog template " + std::to_string(kTemplateId) + " is missing");
        return false;
    }
    // The template's size is in dialog units, and the base units of its own font turn it into
    // pixels.
    const RECT size = MapDialogRect(RECT{0, 0, t->cx, t->cy}, MeasureBaseUnits(MapDialogFont(*t)));
    if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(size.right, size.bottom),
                         wxTAB_TRAVERSAL | wxCLIP_CHILDREN, wxString("NavigatorDialog")))
        return false;
    SetBackgroundColour(*wxWHITE);
    // Made before the device code can ask for a capture client, and bound to this pane by
    // reference, so it must not outlive it.
    m_captureSink = std::make_unique<NavCaptureSink>(*this);
    m_formsCaption = new CCaption(this, kFormsCaptionId, wxPoint(0, 0), wxSize(250, 24));
    m_formsCaption->SetCaption(LoadResString(kNavFormsCaption));
    m_attachmentsCaption = new CCaption(this, kAttachmentsCaptionId, wxPoint(0, 0), wxSize(250, 24));
    m_attachmentsCaption->SetCaption(LoadResString(kNavAttachmentsCaption));
    m_forms = new CNavIconList(this, "WndNavForms");
    m_iconSink = std::make_unique<NavIconSink>(*this);
    // Hidden and disabled until its first rebuild; the items keep their places on
    // resizes and show their tooltips.
    m_attachments = new kWndIcons(this, WindowId(4160), true, wxPoint(0, 600), wxSize(250, 500));
    m_attachments->SetName("WndNavAttachments");
    m_attachments->layoutIcons = false;
    m_attachments->showToolTips = true;
    m_attachments->commandDragsToLegacy = true;
    m_attachments->Hide();
    m_attachments->Disable();
    // Hidden until symbol mode rebuilds it.
    m_symbols = new kWndIcons(this, WindowId(4160), true, wxPoint(0, 600), wxSize(250, 500));
    m_symbols->SetName("WndNavSymbols");
    m_symbols->layoutIcons = false;
    m_symbols->Hide();
    m_symbols->Disable();
    m_forms->onClick = [this](int row) { ActivateRow(*m_forms, row); };
    m_forms->onMenu = [this](int row, const wxPoint& pt) { ShowRowMenu(*m_forms, row, pt); };
    m_tree = new CTreeCtrlAttachments(this);
    m_tree->Hide();
    if (wxWindow* parentFrame = wxGetTopLevelParent(parent))
        m_tree->SetFont(parentFrame->GetFont());
    // A click is processed once it is over (the same camera clicked again takes another
    // picture); a selection made by keys or by the program at once.
    m_tree->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        m_clickPending = true;
        CallAfter([this] { OnTreeSelect(); });
    });
    // A mouse press has already set m_clickPending, so the selection change it causes only moves
    // the highlight, and OnTreeSelect runs once, from the queued call. A change made by keyboard
    // finds the flag clear and is handled here.
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        event.Skip();
        m_tree->SetCurrentItem(m_tree->GetSelection());
        if (!m_clickPending && !m_fillingTree)
            OnTreeSelect();
    });
    Bind(wxEVT_SIZE, &CNavigatorDialog::OnSize, this);
    // Child ids are window ids, not commands: the frame's update pass must not disable
    // the captions and the device tree by them (the row menus answer their own).
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    // By now the child windows exist, so a device change can be handled. The first fill follows in
    // the lines below.
    NavPanes().push_back(this);
    ListenToDevices(NavDevices());
    RefreshAll();
    RefreshDeviceTree();
    return true;
}

CDossekDoc* CNavigatorDialog::GetCaseDocument() const { return m_frame.GetCaseDocument(); }

void CNavigatorDialog::OnSize(wxSizeEvent& event)
{
    event.Skip();
    const wxSize size = event.GetSize();
    // A window without width or height, as during creation or when collapsed, is not laid out.
    if (size.x > 0 && size.y > 0)
        RecalcLayout();
}

// The symbols window takes the whole pane; its items lay their names out to its width, as
// the attachments do, so a name is cut only where the pane is narrower than it.
void CNavigatorDialog::LayOutSymbols(int w, int h)
{
    if (!m_symbols)
        return;
    m_symbols->SetSize(0, 0, w, h);
    if (m_symbolScene) {
        kBroadcastResources resources;
        resources.document = GetCaseDocument();
        // A client width of 200 is sent as "196"; the floor at 0 keeps a very narrow pane from
        // sending a negative width. It is read after SetSize so that it is the new one.
        m_symbolScene->Ntfy_Broadcast(L"NAVWIDTH", std::to_wstring(std::max(m_symbols->GetClientSize().x - 4, 0)),
                                      resources);
        m_symbols->Refresh();  // the icons moved with the width, not only the uncovered strip
    }
}

// Stacks the pane from top to bottom: forms caption, forms, attachments caption, attachments and,
// with cameras present, the device tree. Each part starts from the end of the one before, so the
// order of the steps matters. Does nothing until the panels and captions exist.
void CNavigatorDialog::RecalcLayout()
{
    if (!m_forms || !m_attachments || !m_formsCaption || !m_attachmentsCaption)
        return;
    const wxSize client = GetClientSize();
    const int w = client.x, h = client.y;
    LayOutSymbols(w, h);
    // Each caption spans the pane, as tall as it was made; its panel starts one pixel below it.
    const int captionHeight = m_formsCaption->GetSize().y;
    m_formsCaption->SetSize(0, 0, w, captionHeight);
    const int formsTop = captionHeight + 1;
    // The device tree, six rows tall, sits at the bottom while there are cameras.
    const bool devices = m_tree && m_deviceCount > 0;
    // With a character height of 13 a row is 19, so six rows and a 17 pixel bar make 131. In a
    // pane 600 high that leaves a limit of 600 - 4 - 131 = 465 for what stands above the tree.
    const int treeHeight = m_tree ? 6 * NavTreeRowHeight(*m_tree) + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this) : 0;
    const int limit = devices ? std::max(h - 4 - treeHeight, 0) : h;
    // The forms take what they need, at least a tenth of the frame's height, at most
    // half of the space above the tree.
    const int formsHeight =
        navcore::NavFormsWindowHeight(m_frame.GetSize().y, m_forms->ContentHeight(), formsTop - 1, limit).height;
    m_forms->SetSize(0, formsTop, w, formsHeight);
    // With captions 24 high and forms of 200, the forms start at 25, this caption at 226 and the
    // attachments at 251. Under a limit of 465 they have 465 - 251 - 4 = 210 left; the tree then
    // starts at 251 + 210 + 4 = 465, right at the limit.
    const int attachCaptionTop = formsTop + formsHeight + 1;
    m_attachmentsCaption->SetSize(0, attachCaptionTop, w, m_attachmentsCaption->GetSize().y);
    const int attachTop = attachCaptionTop + m_attachmentsCaption->GetSize().y + 1;
    // The attachments take their scene's height and half a bar, at most the space left.
    const WorldRect bounds = m_attachmentScene ? m_attachmentScene->GetBounds() : WorldRect{};
    // Subtracted in 64 bits, because the difference of two extreme 32-bit edges would overflow.
    // The absolute value serves either direction of the axis.
    const int content = m_attachmentScene ? int(std::abs(int64_t(bounds.top) - int64_t(bounds.bottom))) : 0;
    const int space = std::max(limit - attachTop - 4, 0);
    const int attachHeight = std::max(std::min(content + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this) / 2, space), 0);
    {
        wxWindowUpdateLocker lock(m_attachments);
        if (m_attachments->GetRect() != wxRect(0, attachTop, w, attachHeight)) {
            // The move puts the scene's origin back at the top: the scrolled distance
            // is kept.
            const int origin = m_attachments->GetSDC().WorldToDeviceY(0);
            m_attachments->SetSize(0, attachTop, w, attachHeight);
            const int moved = origin - m_attachments->GetSDC().WorldToDeviceY(0);
            if (origin != 0 && moved != 0)
                m_attachments->ScrollBy(moved);
        }
        // The items lay their labels out to the width.
        if (m_attachmentScene) {
            kBroadcastResources resources;
            resources.document = GetCaseDocument();
            m_attachmentScene->Ntfy_Broadcast(L"NAVWIDTH", std::to_wstring(std::max(m_attachments->GetClientSize().x - 4, 0)),
                                              resources);
        }
        // In symbol mode the symbols panel stands alone.
        if (!m_frame.IsSymbolMode()) {
            m_attachments->Show();
            m_attachments->Refresh(true);
            m_attachments->Enable();
        }
    }
    if (m_tree) {
        m_tree->SetSize(0, attachTop + attachHeight + 4, w, treeHeight);
        m_tree->Show(devices);
    }
}

// Fills the forms panel anew, or empties it when there is no workbook. The selection is lost with
// the old rows, and the caller has to restore it.
void CNavigatorDialog::RefreshFormsNavigation()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!m_forms)
        return;
    if (!wb) {
        m_forms->SetRows({});
        return;
    }
    // The labels are brought up to date before the rows are read, as the rows show them. The
    // document is passed along for a case only.
    wb->RefreshSceneLabels(doc->GetDocType() == navcore::kDocCase ? doc : nullptr);
    m_forms->SetRows(NavFormRows(*doc, m_frame.IsFormEntryMode()));
}

// Builds the symbols panel and hides the other panels and their captions, which is the whole pane
// in symbol mode. RefreshAll calls it in place of the other refreshes. Without a document or
// workbook the old content stays.
void CNavigatorDialog::RefreshSymbolsNavigation()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!m_symbols || !doc || !doc->GetWorkbook())
        return;
    // The window has to let go of the old scene before reset destroys it below. Rows and scene are
    // then replaced in one call, since SelectedSymbolRow gives a scene position that is used as an
    // index into m_symbolRows.
    m_symbols->SetIconDrawing(nullptr, NavWhiteBrush(), NavIconSize(this), m_iconSink.get(), false);
    if (wxWindow* hover = m_symbols->HoverButton())
        hover->Hide();
    m_symbolScene.reset();
    m_symbolRows = NavSymbolRows(*doc, &m_symbolScene);
    m_symbols->SetIconDrawing(m_symbolScene.get(), NavWhiteBrush(), NavIconSize(this), m_iconSink.get(), false);
    // The symbols take the whole pane.
    for (wxWindow* other : {static_cast<wxWindow*>(m_forms), static_cast<wxWindow*>(m_attachments),
                            static_cast<wxWindow*>(m_formsCaption), static_cast<wxWindow*>(m_attachmentsCaption)})
        if (other)
            other->Hide();
    LayOutSymbols(GetClientSize().x, GetClientSize().y);
    m_symbols->Relayout();
    m_symbols->Refresh();
    m_symbols->Show();
    m_symbols->Enable();
}

// Rebuilds the symbols, because the command before it may have added, removed or redrawn one, and
// then selects the given id. An id without a row clears the selection. The frame's active item is
// not changed.
void CNavigatorDialog::ShowSymbol(int id)
{
    RefreshSymbolsNavigation();
    SelectPanelRow(m_symbols, m_symbolScene.get(),
                   navcore::FindNavRow(m_symbolRows, navcore::kKindLegacy, std::to_wstring(id), 0, L""), 0);
}

// Null stands for the kinds shown in an icon window: attachments, and legacy scenes in symbol
// mode. The others are in the forms list.
CNavIconList* CNavigatorDialog::ListOfKind(int kind) const
{
    if (kind == navcore::kKindAttachment)
        return nullptr;
    return kind == navcore::kKindLegacy && m_frame.IsSymbolMode() ? nullptr : m_forms;
}

// Gives the place beside which the rename dialog opens, for whichever panel holds the kind. With a
// panel ending at x = 300 the rectangle reaches to 310. Without a selected row it is empty, and
// AskNavName then sets no anchor.
wxRect CNavigatorDialog::SelectedRowScreenRect(int kind) const
{
    // The row in screen pixels, reaching 10 pixels past the panel's right edge so that
    // the dialog opens beside the pane.
    auto beside = [](const wxWindow& window, wxRect row) {
        row.SetPosition(window.ClientToScreen(row.GetPosition()));
        row.SetRight(window.GetScreenRect().GetRight() + 10);
        return row;
    };
    if (kind == navcore::kKindAttachment) {
        const int row = SelectedAttachmentRow();
        return m_attachments && row >= 0 ? beside(*m_attachments, AttachmentRowRect(row)) : wxRect();
    }
    if (kind == navcore::kKindLegacy && m_frame.IsSymbolMode()) {
        const int row = SelectedSymbolRow();
        return m_symbols && row >= 0 ? beside(*m_symbols, SymbolRowRect(row)) : wxRect();
    }
    CNavIconList* list = ListOfKind(kind);
    if (list && list->SelectedRow() >= 0)
        return beside(*list, list->RowRect(list->SelectedRow()));
    return wxRect();
}

void CNavigatorDialog::RefreshNavigatorAttachments() { RebuildAttachments(false); }

// Replaces the attachments' scene and rows together and lays the pane out again. With keepScroll
// the panel returns to its scrolled position, as wanted after a rename or a move. The position
// must be read first, while the old scene is still set.
void CNavigatorDialog::RebuildAttachments(bool keepScroll)
{
    CDossekDoc* doc = GetCaseDocument();
    if (!m_attachments)
        return;
    const int origin = m_attachments->GetSDC().WorldToDeviceY(0);
    // The window lets go of the old scene and its hover button before the scene goes.
    m_attachments->SetIconDrawing(nullptr, NavWhiteBrush(), NavIconSize(this), m_iconSink.get(), false);
    if (wxWindow* hover = m_attachments->HoverButton())
        hover->Hide();
    m_attachmentScene.reset();
    m_attachmentRows = doc ? NavAttachmentRows(*doc, &m_attachmentScene) : std::vector<navcore::NavRow>();
    m_attachments->SetIconDrawing(m_attachmentScene.get(), NavWhiteBrush(), NavIconSize(this), m_iconSink.get(),
                                  NavDragsAttachments(m_frame.GetActiveSceneType()));
    RecalcLayout();
    if (keepScroll && m_attachmentScene) {
        const int moved = origin - m_attachments->GetSDC().WorldToDeviceY(0);
        if (moved != 0)
            m_attachments->ScrollBy(moved);
        m_attachments->UpdateScrollPos();
    }
    // The frame refreshes the lists its web editors keep.
    SendMsg(&m_frame, FrameMsg::AttachmentsChanged);
    SendMsg(&m_frame, FrameMsg::CustomListsChanged);
}

// One entry per attachment row, true when an evidence link of the workbook names the row's GUID.
// Without a window or workbook the list is empty, so callers loop over its size rather than over
// the rows.
std::vector<bool> CNavigatorDialog::LinkedRows() const
{
    std::vector<bool> linked;
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!m_attachments || !wb)
        return linked;
    std::vector<std::unique_ptr<kEvidLink>> links;
    // The links are collected once for the whole list, and each row is then compared with them.
    CollectSymbolEvidenceLinks(*wb, links);
    for (const navcore::NavRow& row : m_attachmentRows)
        linked.push_back(std::any_of(links.begin(), links.end(),
                                     [&row](const auto& link) { return link && link->text == row.id; }));
    return linked;
}

// The link state is held in the scene's item, in the row's flag and in the row's marker, and all
// are changed here together. An unchanged state is skipped unless always is set. False means
// nothing was changed, including for a row out of range.
bool CNavigatorDialog::SetAttachmentEvidence(size_t row, bool linked, bool always)
{
    const std::vector<kShape*> items = NavItemsOf(m_attachmentScene.get());
    if (row >= items.size() || row >= m_attachmentRows.size())
        return false;
    kShape& item = *items[row];
    const bool was = item.GetProperty(NavScene::kLinked) == L"1";
    if (!always && was == linked)
        return false;
    item.SetPropertyInt(NavScene::kLinked, linked ? 1 : 0);
    m_attachmentRows[row].evidence = linked;
    m_attachmentRows[row].marker = EvidenceMarkerDib(linked);
    // Repaints the one item, with two pixels more on each side.
    m_attachments->RefreshRect(ItemClientRect(*m_attachments, item).Inflate(2));
    return true;
}

// Handles a link made or removed for one attachment: its marker is set even if the state looks the
// same, and the document counts as modified. A key that is not listed changes nothing.
void CNavigatorDialog::OnLinkChanged(const std::wstring& key)
{
    const std::vector<bool> linked = LinkedRows();
    for (size_t i = 0; i < linked.size(); ++i) {
        if (m_attachmentRows[i].id != key)
            continue;
        SetAttachmentEvidence(i, linked[i], true);
        MarkModified();
        return;
    }
}

// Brings all markers in line with the workbook, touching only rows that differ, and unlike
// OnLinkChanged leaves the document's modified flag alone.
void CNavigatorDialog::RefreshLinkMarkers()
{
    const std::vector<bool> linked = LinkedRows();
    for (size_t i = 0; i < linked.size(); ++i)
        SetAttachmentEvidence(i, linked[i], false);
}

// Rebuilds the panels of the present mode; in symbol mode the forms and attachments are not
// touched. Selections do not survive in the forms list, so commands follow this with
// SyncWithActiveItem.
void CNavigatorDialog::RefreshAll()
{
    if (m_frame.IsSymbolMode()) {
        RefreshSymbolsNavigation();
        return;
    }
    RefreshFormsNavigation();
    RefreshNavigatorAttachments();
    RecalcLayout();
}

// Sets the panels' selection from the frame's active item and activates nothing itself. At most
// one panel keeps a selection: an attachment clears the forms, and anything else clears the
// attachments. Callers that have already refreshed the panels pass false.
void CNavigatorDialog::SyncWithActiveItem(bool rebuild)
{
    if (!m_forms || !m_attachments)
        return;
    if (rebuild)
        RefreshAll();
    const int kind = m_frame.GetClientKind();
    const std::wstring& id = m_frame.GetActiveItemId();
    // The attachments can be dragged while a form or a diagram is shown.
    m_attachments->SetDragAllowed(NavDragsAttachments(m_frame.GetActiveSceneType()));
    if (kind == navcore::kKindAttachment) {
        m_forms->SelectRow(-1);
        SelectAttachmentItem(id);
        return;
    }
    SelectAttachmentRow(-1);
    if (kind == navcore::kKindLegacy && m_frame.IsSymbolMode() && m_symbols) {
        SelectPanelRow(m_symbols, m_symbolScene.get(), navcore::FindNavRow(m_symbolRows, kind, id, 0, L""), 0);
        return;
    }
    // A form shown for layout editing is listed as a form while form entry is on.
    // A rich-text item is matched with its form too.
    int row = navcore::FindNavRow(m_forms->Rows(), kind, id, m_frame.GetActiveViewNumber(), m_frame.GetActiveItemText3());
    if (row < 0 && kind == navcore::kKindLegacy)
        row = navcore::FindNavRow(m_forms->Rows(), navcore::kKindForm, id, 0, L"");
    m_forms->SelectRow(row);
}

void CNavigatorDialog::ActivateRow(const CNavIconList& list, int row)
{
    if (row < 0 || row >= int(list.Rows().size()))
        return;
    ActivateItem(list.Rows()[size_t(row)]);
}

void CNavigatorDialog::ActivateItem(const navcore::NavRow& row)
{
    // Copied because the argument may be a reference into a panel's row list, and a rebuild set
    // off by the activation would replace that list while it is still being read.
    const navcore::NavRow r = row;
    m_frame.ActivateClientItem(r.kind, r.id, r.name, r.view, r.text3, r.text4);
    SyncWithActiveItem(false);
}

// Left release and right press both activate the item, and the menu waits for the right release.
// By then the item is the frame's active one, which is what the menu's commands work on.
void CNavigatorDialog::OnIconMessage(int what, kWndIcons* window)
{
    const bool symbols = window && window == m_symbols;
    if (!window || (!symbols && window != m_attachments))
        return;
    const std::vector<navcore::NavRow>& rows = symbols ? m_symbolRows : m_attachmentRows;
    // The message does not say which item was clicked; the row is taken from the selection in the
    // window's scene. A click that leaves nothing selected is ignored.
    const int row = symbols ? SelectedSymbolRow() : SelectedAttachmentRow();
    if (row < 0 || row >= int(rows.size()))
        return;
    if (what == kWndIcons::kLeftUp || what == kWndIcons::kRightDown) {
        // Symbols and attachments open with view 0 and no further texts.
        navcore::NavRow r = rows[size_t(row)];
        r.view = 0;
        r.text3.clear();
        r.text4.clear();
        ActivateItem(r);
    } else if (what == kWndIcons::kRightUp && rows[size_t(row)].menuId != 0) {
        ShowMenuAt(*window, rows[size_t(row)].menuId, window->ScreenToClient(wxGetMousePosition()));
    }
}

void CNavigatorDialog::ShowRowMenu(CNavIconList& list, int row, const wxPoint& clientPoint)
{
    if (row < 0 || row >= int(list.Rows().size()))
        return;
    ShowMenuAt(list, list.Rows()[size_t(row)].menuId, clientPoint);
}

// Shows a menu, waits for the choice and runs it. The items carry window ids, while
// IsCommandEnabled and RunCommand expect template ids, hence the conversion at each step. An id of
// 0 or a menu that cannot be loaded shows nothing.
void CNavigatorDialog::ShowMenuAt(wxWindow& list, int menuId, const wxPoint& clientPoint)
{
    if (menuId == 0)
        return;
    std::unique_ptr<wxMenu> menu(LoadMenu(menuId));
    if (!menu)
        return;
    // Items carry window ids; the pane answers their update pass (it reaches the window
    // the menu pops up over; the frame's would disable what it does not handle).
    for (wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSubMenu() && !item->IsSeparator())
            item->Enable(IsCommandEnabled(TemplateIdOfWindow(item->GetId())));
    std::vector<int> ids;
    for (wxMenuItem* item : menu->GetMenuItems())
        ids.push_back(item->GetId());
    // Answers only for ids in this menu and skips the rest, so other update events over the panel
    // go their usual way.
    auto update = [this, &ids](wxUpdateUIEvent& e) {
        if (std::find(ids.begin(), ids.end(), e.GetId()) == ids.end()) {
            e.Skip();
            return;
        }
        e.Enable(IsCommandEnabled(TemplateIdOfWindow(e.GetId())));
    };
    list.Bind(wxEVT_UPDATE_UI, update);
    const int chosen = list.GetPopupMenuSelectionFromUser(*menu, clientPoint);
    // The handler refers to the local list of ids, so it must be gone before the function returns.
    // The command runs after that, since it may rebuild the panel; a dismissed menu gives
    // wxID_NONE and runs nothing.
    list.Unbind(wxEVT_UPDATE_UI, update);
    if (chosen != wxID_NONE)
        RunCommand(TemplateIdOfWindow(chosen));
}

// The name is tried first and the id only if no scene has that name. An id that does not begin
// with a number reads as 0. Null without a workbook or a match.
kDrawing* CNavigatorDialog::ActiveScene() const
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!wb)
        return nullptr;
    if (kDrawing* byName = wb->FindSceneByName(m_frame.GetActiveItemName()))
        return byName;
    return wb->FindSceneById(int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10)));
}

void CNavigatorDialog::MarkModified()
{
    if (CDossekDoc* doc = GetCaseDocument())
        doc->SetModifiedFlag(true);
}

// Reaches the workbook only in a case; for other document types the call does nothing, so callers
// need not ask.
void CNavigatorDialog::BroadcastRecalc(kWrkBk& workbook)
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || doc->GetDocType() != navcore::kDocCase)
        return;
    kBroadcastResources resources;
    resources.document = doc;
    workbook.Ntfy_Broadcast(std::wstring(BroadcastCode::Recalc), L"", resources);
}

// Decides from the frame's active item whether a menu command can be used. A read-only or missing
// document turns every command off, and so does an id not listed here. Asked when a menu opens and
// again for its update events, so it must not change anything.
bool CNavigatorDialog::IsCommandEnabled(int id) const
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || doc->GetReadOnly())
        return false;
    const int kind = m_frame.GetClientKind();
    const bool scene = kind == navcore::kKindForm || kind == navcore::kKindLegacy || kind == navcore::kKindWebDiagram;
    switch (id) {
    case kNavCmdRename:
    case kNavCmdClone: return scene;
    case kNavCmdDelete:
        // A case's form goes only while its formset keeps the instances it needs.
        if (doc->GetDocType() == navcore::kDocCase && doc->GetWorkbook()) {
            kDrawing* form = ActiveScene();
            if (form && form->GetSceneType() == kNavFormSceneType) {
                bool canDelete = false, up = false, down = false;
                doc->GetWorkbook()->GetFormNavigatorState(form, canDelete, up, down);
                return canDelete;
            }
        }
        return scene;
    case kNavCmdInsert: return kind == navcore::kKindWebDiagram;
    case kNavCmdUp:
    case kNavCmdDown:
    case kNavCmdTop:
    case kNavCmdBottom:
        // In a case only single steps of a form can be enabled; top and bottom are off, and for a
        // diagram the flags keep their false start values. Other documents allow all four moves
        // for any scene.
        if (doc->GetDocType() == navcore::kDocCase) {
            kDrawing* form = ActiveScene();
            bool canDelete = false, up = false, down = false;
            if (form && form->GetSceneType() == kNavFormSceneType && doc->GetWorkbook())
                doc->GetWorkbook()->GetFormNavigatorState(form, canDelete, up, down);
            return id == kNavCmdUp ? up : id == kNavCmdDown ? down : false;
        }
        return scene;
    case kNavCmdClearGuid:
    case kNavCmdCreateGuid:
    case kNavCmdIgnoreInXml:
    case kNavCmdDontIgnoreInXml: {
        // Each offers only the change the form can take.
        kDrawing* form = kind == navcore::kKindForm && doc->GetWorkbook()
                             ? doc->GetWorkbook()->FindSceneByName(m_frame.GetActiveItemName())
                             : nullptr;
        if (!form)
            return false;
        const bool hasGuid = !form->GetProperty(kNavFormGuidProperty).empty();
        const bool ignored = form->Qry_Flag(kNavIgnoreItemGroup, kNavIgnoreItemFlag) != 0;
        // Opposite commands exclude each other: a form with a GUID offers clearing and not
        // creating, an ignored form offers only the way back.
        return id == kNavCmdClearGuid ? hasGuid : id == kNavCmdCreateGuid ? !hasGuid
                                              : id == kNavCmdIgnoreInXml ? !ignored : ignored;
    }
    case kNavCmdAppendScenebook: return true;
    case kNavCmdDiagramPrimary: return kind == navcore::kKindWebDiagram;
    case kNavCmdViewPrimary:
    case kNavCmdViewRename:
    case kNavCmdViewDelete: return kind == navcore::kKindWebDiagram && m_frame.GetActiveViewNumber() > 0;
    case kNavCmdSymbolRename:
    case kNavCmdSymbolDelete:
    case kNavCmdSymbolClone:
    case kNavCmdSymbolMakeIcon:
    case kNavCmdSymbolCopyIcon:
    case kNavCmdSymbolPasteIcon: return kind == navcore::kKindLegacy;
    case kNavCmdAttachRename:
    case kNavCmdAttachDelete: return kind == navcore::kKindAttachment;
    case kNavCmdAttachUp:
    case kNavCmdAttachDown:
    case kNavCmdAttachTop:
    case kNavCmdAttachBottom: {
        if (kind != navcore::kKindAttachment)
            return false;
        // The allowed moves are worked out as a list of command ids from the two ordered GUID
        // lists and the active GUID; the command is enabled if it is in there.
        const std::vector<int> moves = navcore::AttachmentMoveCommands(
            doc->Attachments().GetOrderedGuids(10), doc->Attachments().GetOrderedGuids(11), m_frame.GetActiveItemId());
        return std::find(moves.begin(), moves.end(), id) != moves.end();
    }
    default: return false;
    }
}

// True means that the id was recognised, not that the command changed something; the methods
// called may still refuse or be cancelled. The enabled state is not checked again here.
bool CNavigatorDialog::RunCommand(int id)
{
    switch (id) {
    case kNavCmdRename:
    case kNavCmdSymbolRename:
    case kNavCmdAttachRename: RenameActiveItem(); return true;
    case kNavCmdSymbolDelete: ExecSymbolCommand(0); return true;
    case kNavCmdSymbolClone: ExecSymbolCommand(1); return true;
    case kNavCmdSymbolMakeIcon: ExecSymbolCommand(2); return true;
    case kNavCmdSymbolCopyIcon: ExecSymbolCommand(3); return true;
    case kNavCmdSymbolPasteIcon: ExecSymbolCommand(4); return true;
    case kNavCmdClone: CloneActiveScene(); return true;
    case kNavCmdInsert: InsertActiveDiagramRow(); return true;
    case kNavCmdDelete: DeleteActiveScene(); return true;
    case kNavCmdUp:
    case kNavCmdDown:
    case kNavCmdTop:
    case kNavCmdBottom: MoveActiveScene(NavStepOf(id)); return true;
    case kNavCmdClearGuid:
    case kNavCmdCreateGuid:
    case kNavCmdIgnoreInXml:
    case kNavCmdDontIgnoreInXml: SetActiveFormMark(id); return true;
    case kNavCmdAppendScenebook: AppendScenebook(); return true;
    case kNavCmdViewPrimary: SendViewCommand(FrameMsg::PrimaryView, true); return true;
    case kNavCmdDiagramPrimary: SendViewCommand(FrameMsg::PrimaryView, false); return true;
    case kNavCmdViewRename: SendViewCommand(FrameMsg::RenameView, true); return true;
    case kNavCmdViewDelete: SendViewCommand(FrameMsg::DeleteView, true); return true;
    case kNavCmdAttachDelete: DeleteActiveAttachment(); return true;
    case kNavCmdAttachUp:
    case kNavCmdAttachDown:
    case kNavCmdAttachTop:
    case kNavCmdAttachBottom: MoveActiveAttachment(NavStepOf(id)); return true;
    default: return false;
    }
}

// The message carries the diagram's scene id and a view number. View 0 means the diagram itself,
// so a command meant for a view is dropped when no view above 0 is active.
void CNavigatorDialog::SendViewCommand(UINT msg, bool ofView)
{
    if (m_frame.GetClientKind() != navcore::kKindWebDiagram)
        return;
    const int view = ofView ? m_frame.GetActiveViewNumber() : 0;
    if (ofView && view <= 0)
        return;
    SendMsg(&m_frame, msg, WPARAM(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10)), LPARAM(view));
}

void CNavigatorDialog::SetActiveFormMark(int id)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    kDrawing* form = wb && m_frame.GetClientKind() == navcore::kKindForm ? wb->FindSceneByName(m_frame.GetActiveItemName())
                                                                          : nullptr;
    if (!form)
        return;
    // Neither marks the document modified nor refreshes the pane.
    switch (id) {
    case kNavCmdClearGuid: form->SetProperty(kNavFormGuidProperty, L""); break;
    case kNavCmdCreateGuid:
        // A GUID already there is kept, as replacing it would break whatever refers to it.
        if (form->GetProperty(kNavFormGuidProperty).empty())
            form->SetProperty(kNavFormGuidProperty, GlobalUtil::NewGuidString());
        break;
    case kNavCmdIgnoreInXml:
    case kNavCmdDontIgnoreInXml:
        form->Exec_FlagSet(kNavIgnoreItemGroup, kNavIgnoreItemFlag, id == kNavCmdIgnoreInXml);
        break;
    default: break;
    }
}

// Loads a second workbook, lets the user pick from its scenes and moves the picked ones over. It
// returns without touching the open document when the file cannot be read, the dialog is cancelled
// or nothing is picked.
void CNavigatorDialog::AppendScenebook()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!wb || doc->GetReadOnly())
        return;
    IFrameAppServices* services = FrameAppServices();
    std::wstring path;
    if (!services || !services->PromptFileName(path, true))
        return;
    std::unique_ptr<kWrkBk> loaded;
    {
        // The source document exists only for loading. Its workbook is detached before the block
        // ends, so it outlives the document and belongs to loaded.
        CDossekDoc source;
        std::wstring error;
        if (!source.LoadFromFile(path, error)) {
            if (!error.empty())
                AppMessage(error, kNavMbIconError);
            return;
        }
        loaded.reset(source.DetachWorkbook());
    }
    if (!loaded || loaded->GetSceneCount() == 0)
        return;
    std::vector<std::wstring> chosen;
    for (kDrawing* scene : loaded->GetScenes())
        chosen.push_back(scene->GetName());
    // The dialog narrows the list it is given to the checked names, so the full list is kept to
    // find the unchecked ones.
    const std::vector<std::wstring> all = chosen;
    kChecklistDlg dialog(L"Select forms and diagrams to append", chosen);
    if (dialog.DoModal(this) != 1)
        return;
    // With A, B and C on offer and A and C checked, B is detached and deleted. What is left in the
    // loaded workbook is then appended as a whole.
    for (const std::wstring& name : all)
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end())
            delete loaded->DetachSceneByName(name);
    if (loaded->GetSceneCount() == 0)
        return;
    wb->AppendScenesFrom(*loaded);
    MarkModified();
    RefreshAll();
}

// Renames whatever is active: an attachment's first scene, a form or diagram, or the label of a
// case's web diagram, which has its own path through the loop. Cancelling returns before anything
// is marked as modified.
void CNavigatorDialog::RenameActiveItem()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!wb || doc->GetReadOnly())
        return;
    const int kind = m_frame.GetClientKind();
    kDrawing* scene = nullptr;
    navcore::RenameParts parts;
    kWrkBk* attachment = nullptr;
    if (kind == navcore::kKindAttachment) {
        attachment = doc->Attachments().FindByGuid(m_frame.GetActiveItemId());
        scene = attachment && attachment->GetSceneCount() > 0 ? attachment->GetSceneAt(0) : nullptr;
        if (!scene)
            return;
        // The extension is split off and joined to the answer again, so the user edits only the
        // name. Scenes have no such part, and theirs stays empty.
        parts = navcore::SplitAttachmentName(scene->GetName(), attachment->GetProperty(8));
    } else if (kind == navcore::kKindForm || kind == navcore::kKindLegacy || kind == navcore::kKindWebDiagram) {
        scene = ActiveScene();
        if (!scene)
            return;
        parts.text = scene->GetName();
    } else {
        return;
    }
    // A case's web diagram keeps its name and takes a new label.
    const bool hostedLabel = kind == navcore::kKindWebDiagram && doc->GetDocType() == navcore::kDocCase;
    if (hostedLabel)
        parts.text = scene->GetDisplayName();
    const wxRect anchor = SelectedRowScreenRect(kind);
    std::wstring text = parts.text;
    // Asks again only after a duplicate name, starting from the text just refused so that it can
    // be corrected. All other ways leave the loop.
    for (;;) {
        std::optional<std::wstring> entered = AskNavName(text, anchor);
        if (!entered)
            return;
        text = *entered;
        if (hostedLabel) {
            SetHostedDiagramLabel(*scene, text);
            RefreshAll();
            SyncWithActiveItem(false);
            break;
        }
        const std::wstring name = navcore::JoinAttachmentName(text, parts.extension);
        // Scene names are unique in the workbook (an unchanged name is refused too);
        // attachments may share names.
        if (kind != navcore::kKindAttachment && wb->FindSceneByName(name)) {
            AppMessage(ReplaceFirstArg(LoadResString(kNavDuplicateName), name), kNavMbIconError);
            continue;
        }
        // Kept for the broadcast, which sends "old=new": renaming Page 1 to Summary sends "Page
        // 1=Summary", so that references by name can follow.
        const std::wstring old = scene->GetName();
        scene->SetName(name);
        if (attachment) {
            RenameAttachmentFile(*attachment, *scene, name);
            RebuildAttachments(true);
            SyncWithActiveItem(false);
            // The attachment view follows the new name of the scene it shows.
            LinkTargetPayload renamed(attachment->GetProperty(kNavGuidProperty));
            SendMsg(&m_frame, FrameMsg::OpenLinkTarget, 1, 0, &renamed);
        } else {
            kBroadcastResources resources;
            resources.document = doc;
            wb->Ntfy_Broadcast(std::wstring(BroadcastCode::ScnmChange), old + L"=" + name, resources);
            RefreshAll();
            m_frame.ActivateClientItem(kind, std::to_wstring(scene->GetId()), name, m_frame.GetActiveViewNumber(), L"",
                                       L"", true);
            SyncWithActiveItem(false);
        }
        break;
    }
    MarkModified();
    m_frame.OnUpdateFrameTitle();
}

// The label belongs to an item in the form row that hosts the diagram, so this goes from the scene
// to its form, to the view and to the number item in that row. If a step finds nothing, or the
// label is empty, nothing changes.
void CNavigatorDialog::SetHostedDiagramLabel(kDrawing& scene, const std::wstring& label)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    std::wstring formName, itemName;
    if (!wb || label.empty() || !scene.FindViewingForm(*wb, formName, itemName))
        return;
    kDrawing* form = wb->FindSceneByName(formName);
    kLayer* entry = form ? form->FindLayer(L"Form Entry") : nullptr;
    if (!entry)
        return;
    fiDrView* view = nullptr;
    for (kShape* shape : entry->GetShapes().Shapes())
        if (auto* v = dynamic_cast<fiDrView*>(shape); v && v->GetProperty(ItemProp::Name) == itemName) {
            view = v;
            break;
        }
    if (!view || !view->GetRowKeyShape(*entry))
        return;
    // The number item sits in the Thumbnail sub-row of the view's row.
    auto* number = dynamic_cast<formItem*>(entry->FindShapeByName(view->ResolveRelativeName(L"-1:Thumbnail:DiagramNumber")));
    if (!number)
        return;
    // The item's link is cleared before the typed label goes in.
    number->SetProperty(ItemProp::LinkItem, L"");
    number->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::ReadOnly, true);
    // The text is set only when it differs, while the flags around it and the recalculation below
    // are carried out either way.
    if (number->GetText() != label)
        number->SetText(form, {uint32_t(entry->GetId()), uint32_t(number->GetId())}, label);
    number->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::ModifiedNavLabel, true);
    kBroadcastResources resources;
    resources.document = doc;
    wb->Ntfy_Broadcast(std::wstring(BroadcastCode::Recalc), L"", resources);
}

void CNavigatorDialog::RenameAttachmentFile(kWrkBk& attachment, kDrawing& scene, const std::wstring& name)
{
    // The File path keeps its folder and takes the new name; so does the picture's.
    const std::wstring file = attachment.GetProperty(kImage::kFileProperty);
    if (file.empty())
        return;
    const size_t slash = file.find_last_of(L"/\\");
    // "C:\case\a.jpg" with the name "b.jpg" becomes "C:\case\b.jpg". Both kinds of slash count,
    // and a path without a folder becomes the name alone.
    const std::wstring path = slash == std::wstring::npos ? name : file.substr(0, slash + 1) + name;
    attachment.SetProperty(kImage::kFileProperty, path);
    // A picture keeps the path in the first image of its layer; a scene without that layer can be
    // a wrapper, which has a path of its own. Either must agree with the attachment's property.
    if (kLayer* layer = scene.FindLayer(L"Image")) {
        for (kShape* shape : layer->GetShapes().Shapes())
            if (auto* image = dynamic_cast<kImage*>(shape)) {
                image->SetProperty(kImage::kFileProperty, path);
                break;
            }
    } else if (auto* wrap = dynamic_cast<kStrmWrapDrawing*>(&scene)) {
        wrap->SetPath(path);
    }
}

// Copies in three ways. A form is cloned with the diagrams its views show, a case's web diagram by
// cloning its hosting row, and any other scene by index. The first and last leave the copy active;
// the row command only refreshes the pane.
void CNavigatorDialog::CloneActiveScene()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    kDrawing* scene = ActiveScene();
    if (!wb || !scene || doc->GetReadOnly())
        return;
    const bool isCase = doc->GetDocType() == navcore::kDocCase;
    kDrawing* copy = nullptr;
    if (scene->GetSceneType() == kNavFormSceneType) {
        const std::wstring group = scene->GetProperty(77);
        // The copy of a grouped form stays in the same group but gets this new id, so the two can
        // be told apart.
        const int groupId = wb->AllocateFormGroupId();
        const std::wstring name = wb->MakeUniqueSceneName(scene->GetName());
        if (wb->SceneCloneById(scene->GetId(), name).Failed())
            return;
        copy = wb->FindSceneByName(name);
        if (!copy)
            return;
        MarkModified();
        if (!group.empty()) {
            copy->SetProperty(77, group);
            copy->SetPropertyInt(78, groupId);
        }
        // The diagrams the copy's views show are copied with it.
        for (kShape* item : copy->GetDiagramViewItems()) {
            const std::wstring linked = item->GetProperty(54);
            if (linked.empty())
                continue;
            // The view refers to its diagram by name. A name without a scene is emptied in the
            // copy; otherwise the diagram is cloned and the copy's view pointed at the twin, so
            // that both forms do not share one diagram.
            kDrawing* target = wb->FindSceneByName(linked);
            if (!target) {
                item->SetProperty(54, L"");
                continue;
            }
            std::unique_ptr<kDrawing> twin(static_cast<kDrawing*>(target->Clone()));
            if (!twin)
                continue;
            const std::wstring twinName = NavCopyName(*wb, *target);
            twin->SetName(twinName);
            // The twin is named before it joins the list, so two scenes never stand there under
            // one name. The list takes over the pointer.
            wb->Scenes().AddTail(twin.release());
            item->SetProperty(54, twinName);
        }
    } else if (isCase && !scene->GetDiagramSvg().empty()) {
        // A web diagram of a case belongs to a form row: the row is copied with it.
        RunHostedRowCommand(*scene, FormRowCommands::kClone, kNavCloneTexts);
        RefreshAll();
        SyncWithActiveItem(false);
        return;
    } else {
        int index = -1;
        if (wb->GetSceneIndex(scene->GetId(), index).Failed())
            return;
        const std::wstring group = scene->GetProperty(77), groupId = scene->GetProperty(78);
        const std::wstring name = NavCopyName(*wb, *scene);
        if (wb->SceneClone(int16_t(index), name).Failed())
            return;
        copy = wb->FindSceneByName(name);
        if (!copy)
            return;
        MarkModified();
        // The copy starts with these properties empty and does not inherit the original's values.
        for (uint16_t cleared : {uint16_t(19), uint16_t(45), uint16_t(46), uint16_t(47), uint16_t(48), uint16_t(1006)})
            copy->SetProperty(cleared, L"");
        // Here the group and the group id are both carried over, and only as a pair, unlike a
        // copied form, which gets a new id.
        if (!group.empty() && !groupId.empty()) {
            copy->SetProperty(77, group);
            copy->SetProperty(78, groupId);
        }
        // The copy opens on its symbols, else on its labels.
        for (const wchar_t* layer : {L"Symbols", L"Labels"})
            if (copy->FindLayer(layer)) {
                copy->SetProperty(27, layer);
                break;
            }
    }
    // The row of the copy must exist before SyncWithActiveItem looks for it, so the panels are
    // rebuilt first and the scene activated next.
    RefreshAll();
    m_frame.ActivateScene(*copy);
    SyncWithActiveItem(false);
}

// Runs a row command on the form row hosting a diagram and serves both inserting and cloning; the
// texts name the command in the log. True means the rows changed, and only then is the document
// marked as modified.
bool CNavigatorDialog::RunHostedRowCommand(kDrawing& scene, int code, const NavHostTexts& texts)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    kDrawing* form = nullptr;
    fiFormRow* row = wb ? NavHostingRow(*wb, scene, form, texts) : nullptr;
    if (!row)
        return false;
    if (!row->CanAddRow()) {
        LOG_SCOPE(Log::ERR, texts.scope, L"Additional rows not allowed");
        return false;
    }
    // Every open web diagram stores its SVG before the rows change.
    SendMsg(&m_frame, FrameMsg::StoreDiagrams);
    kToolContext context;
    context.document = doc;
    context.workbook = wb;
    context.drawing = form;
    if (!FormRowCommands::ExecuteOnRow(*form, *row, code, context, &m_frame)) {
        LOG_SCOPE(Log::ERR, texts.scope,
                  code == FormRowCommands::kInsert ? L"Failed row insertion" : L"Failed to clone row");
        return false;
    }
    // History recorded before the change refers to the old rows, so it is dropped.
    form->History().Clear();
    MarkModified();
    GetDossekDocHost().SyncFormset(*doc, 8);
    return true;
}

// Only in a case is a row inserted. The panels are refreshed and synchronised in either event,
// including when the row command has failed.
void CNavigatorDialog::InsertActiveDiagramRow()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || doc->GetReadOnly() || m_frame.GetClientKind() != navcore::kKindWebDiagram)
        return;
    kWrkBk* wb = doc->GetWorkbook();
    kDrawing* scene = wb ? wb->FindSceneByName(m_frame.GetActiveItemName()) : nullptr;
    if (!scene)
        return;
    if (doc->GetDocType() == navcore::kDocCase)
        RunHostedRowCommand(*scene, FormRowCommands::kInsert, kNavInsertTexts);
    RefreshAll();
    SyncWithActiveItem(false);
}

// Deletes a form, a case's web diagram or another scene, each in its own branch. For forms and
// other scenes the frame must have left the scene before it is deleted, since a view would
// otherwise hold on to a destroyed scene. The web diagram goes through its hosting row instead.
void CNavigatorDialog::DeleteActiveScene()
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    kDrawing* scene = ActiveScene();
    if (!wb || !scene || doc->GetReadOnly())
        return;
    const int kind = m_frame.GetClientKind();
    // The row provides the caption for the question. If the active item is not listed, the
    // deletion goes ahead without asking.
    const int row = m_forms ? navcore::FindNavRow(m_forms->Rows(), kind, std::to_wstring(scene->GetId()),
                                                  m_frame.GetActiveViewNumber(), L"")
                            : -1;
    if (row >= 0) {
        const std::wstring question = ReplaceFirstArg(LoadResString(kNavDeleteQuestion), m_forms->Rows()[size_t(row)].caption);
        if (AppMessage(question, kNavMbYesNo | kNavMbIconQuestion) != kNavIdYes)
            return;
    }
    const bool isCase = doc->GetDocType() == navcore::kDocCase;
    const int deletedId = scene->GetId();
    if (scene->GetSceneType() == kNavFormSceneType) {
        // The last form is kept: with fewer than two there is none to show in its place.
        const std::vector<navcore::NavScene> forms = NavFormsOf(*wb);
        if (forms.size() < 2)
            return;
        std::vector<uint32_t> linked;
        // Collected before the form goes, as the search starts from the form's name.
        wb->GetLinkedSceneIds(scene->GetName(), doc, linked);
        const uint32_t successorId = navcore::FormDeleteSuccessor(forms, uint32_t(deletedId));
        kDrawing* successor = successorId ? wb->FindSceneById(int(successorId)) : nullptr;
        if (successor) {
            m_frame.ActivateScene(*successor);
            // Deleted only once the frame shows the successor.
            NavViewsFollowFrame(m_frame);
            // The frame may have stayed where it was; the form is then left alone.
            if (m_frame.GetActiveItemId() == std::to_wstring(successorId)) {
                int index = -1;
                if (wb->GetSceneIndex(deletedId, index).Succeeded() && wb->SceneDelete(int16_t(index)).Succeeded()) {
                    for (uint32_t id : linked)
                        if (wb->FindSceneById(int(id)))
                            wb->SceneDeleteById(int(id));
                    MarkModified();
                }
            }
        }
    } else if (isCase && !scene->GetDiagramSvg().empty()) {
        // A web diagram of a case goes with the row that hosts it. The frame shows the
        // icon before it when that is a diagram too, else the one after it (and its views).
        kDrawing* form = nullptr;
        fiFormRow* host = NavHostingRow(*wb, *scene, form, kNavDeleteTexts);
        if (!host)
            return;
        std::wstring successorId;
        if (row >= 0) {
            const std::vector<navcore::NavRow>& rows = m_forms->Rows();
            // Skips the views listed under the same diagram. With the rows form 1, diagram 7, view
            // of 7, view of 7, diagram 9 and row 1 deleted, next stops at 4; the row before is a
            // form, so diagram 9 follows.
            size_t next = size_t(row) + 1;
            while (next < rows.size() && rows[next].kind == kind && rows[next].id == rows[size_t(row)].id)
                ++next;
            if (row > 0 && rows[size_t(row) - 1].kind == kind)
                successorId = rows[size_t(row) - 1].id;
            else if (next < rows.size())
                successorId = rows[next].id;
        }
        SendMsg(&m_frame, FrameMsg::StoreDiagrams);
        if (kDrawing* successor =
                successorId.empty() ? nullptr : wb->FindSceneById(int(std::wcstol(successorId.c_str(), nullptr, 10)))) {
            m_frame.ActivateScene(*successor);
            NavViewsFollowFrame(m_frame);
        }
        kToolContext context;
        context.document = doc;
        context.workbook = wb;
        context.drawing = form;
        if (FormRowCommands::ExecuteOnRow(*form, *host, FormRowCommands::kDelete, context, &m_frame)) {
            form->History().Clear();
            MarkModified();
        }
    } else {
        int index = -1;
        if (wb->GetSceneIndex(deletedId, index).Failed())
            return;
        // A negative index means there is no neighbour, and the scene is then not deleted.
        const int next = navcore::NeighbourIndex(index, int(wb->GetSceneCount()));
        kDrawing* successor = next >= 0 ? wb->GetSceneAt(next) : nullptr;
        if (successor) {
            const std::wstring successorId = std::to_wstring(successor->GetId());
            m_frame.ActivateScene(*successor);
            NavViewsFollowFrame(m_frame);
            // Deleted by id and only when the frame really shows the neighbour.
            if (m_frame.GetActiveItemId() == successorId && wb->SceneDeleteById(deletedId).Succeeded())
                MarkModified();
        }
    }
    BroadcastRecalc(*wb);
    RefreshAll();
    SyncWithActiveItem(false);
}

// Moves the active scene in the workbook's order. In a case only forms move, and the step counts
// forms; elsewhere it counts all scenes. A move that is not possible returns before the document
// is marked as modified.
void CNavigatorDialog::MoveActiveScene(int step)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    kDrawing* scene = ActiveScene();
    if (!wb || !scene || doc->GetReadOnly())
        return;
    const int id = scene->GetId();
    if (doc->GetDocType() == navcore::kDocCase) {
        if (scene->GetSceneType() != kNavFormSceneType)
            return;
        const navcore::FormMovePlan plan = navcore::PlanCaseFormMove(NavFormsOf(*wb), uint32_t(id), step);
        if (!plan.moves)
            return;
        // Taking the scene out does not destroy it, but from here it is in no list. It has to go
        // back in, so AddTail catches an insertion that fails.
        kShape* moved = wb->Scenes().RemoveById(id);
        if (!moved)
            return;
        // Back under its own id; 0 puts it at the end of the scene list.
        if (!wb->Scenes().InsertBeforeId(moved, plan.toEnd ? 0 : int32_t(plan.beforeId)))
            wb->Scenes().AddTail(moved);
    } else {
        int index = -1;
        if (wb->GetSceneIndex(id, index).Failed())
            return;
        const std::optional<int> target = navcore::PlanSceneMove(index, int(wb->GetSceneCount()), step);
        if (!target)
            return;
        // The extreme steps from NavStepOf choose the top and bottom calls; -1 and 1 are passed on
        // as they are.
        kResult r = step <= -32767 ? wb->SceneMoveToTop(int16_t(index))
                    : step >= 32767 ? wb->SceneMoveToBottom(int16_t(index))
                                    : wb->SceneMove(int16_t(index), int16_t(step));
        if (r.Failed())
            return;
    }
    MarkModified();
    RefreshAll();
    SyncWithActiveItem(false);
    BroadcastRecalc(*wb);
}

// Shows another attachment, or nothing if there is no other, and only then removes the active one.
// The scrolled position is read at the start, because showing the successor can move the panel.
void CNavigatorDialog::DeleteActiveAttachment()
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || !m_attachments || doc->GetReadOnly() || m_frame.GetClientKind() != navcore::kKindAttachment)
        return;
    const std::wstring guid = m_frame.GetActiveItemId();
    std::vector<std::wstring> ids;
    for (const navcore::NavRow& r : m_attachmentRows)
        ids.push_back(r.id);
    // Chosen from the list as it is before the removal, where the neighbours of the deleted
    // attachment can still be found.
    const std::wstring successor = navcore::AttachmentSuccessor(ids, guid);
    const int origin = m_attachments->GetSDC().WorldToDeviceY(0);
    if (!successor.empty())
        m_frame.ActivateAttachment(successor);
    else
        m_frame.ActivateClientItem(CFrameCommon::kClientNone, L"", L"", 0, L"", L"");
    // If the frame still shows the attachment, it is not removed.
    if (m_frame.GetActiveItemId() == guid)
        return;
    std::wstring neighbour;
    doc->Attachments_Remove(guid, neighbour);
    RefreshNavigatorAttachments();
    MarkModified();
    m_frame.UpdatePhotoForm();
    // The panel goes back to where it was scrolled before the successor was shown.
    if (!successor.empty() && m_attachmentScene) {
        if (const int moved = origin - m_attachments->GetSDC().WorldToDeviceY(0))
            m_attachments->ScrollBy(moved);
        m_attachments->UpdateScrollPos();
    }
    SyncWithActiveItem(false);
}

// Takes the same steps as scenes do: -1 and 1 for one place, the extreme values for the ends. The
// scrolled position is kept, so the list does not jump under the user.
void CNavigatorDialog::MoveActiveAttachment(int step)
{
    CDossekDoc* doc = GetCaseDocument();
    if (!doc || !m_attachments || doc->GetReadOnly() || m_frame.GetClientKind() != navcore::kKindAttachment)
        return;
    doc->Attachments().MoveAttachment(m_frame.GetActiveItemId(), step);
    MarkModified();
    RebuildAttachments(true);
    // The photo form lists the pictures in their new order.
    m_frame.UpdatePhotoForm();
    SyncWithActiveItem(false);
}

// The codes are 0 delete, 1 clone, 2 make icon, 3 copy icon and 4 paste icon, as RunCommand passes
// them. An active item that is not a legacy scene gives id 0. Commands that change something end
// by marking the document and rebuilding the panel.
void CNavigatorDialog::ExecSymbolCommand(int what)
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    const int id = m_frame.GetClientKind() == navcore::kKindLegacy
                       ? int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10))
                       : 0;
    kDrawing* scene = wb ? wb->FindSceneById(id) : nullptr;
    int index = -1;
    if (!scene || doc->GetReadOnly() || wb->GetSceneIndex(id, index).Failed())
        return;
    // The symbol selected after the rebuild: the same one unless it was deleted, when it is the
    // one the frame now shows, or cloned, when it is the copy.
    int named = id;
    switch (what) {
    case 0: {
        // The frame shows the neighbour first; the scene goes only once it is not shown.
        const int next = navcore::NeighbourIndex(index, int(wb->GetSceneCount()));
        kDrawing* neighbour = next >= 0 ? wb->GetSceneAt(next) : nullptr;
        if (!neighbour)
            return;
        m_frame.ActivateClientItem(navcore::kKindLegacy, std::to_wstring(neighbour->GetId()), neighbour->GetName(), 0,
                                   L"", L"");
        NavViewsFollowFrame(m_frame);
        if (m_frame.GetActiveItemId() == std::to_wstring(id) || wb->SceneDelete(int16_t(index)).Failed())
            return;
        named = int(std::wcstol(m_frame.GetActiveItemId().c_str(), nullptr, 10));
        break;
    }
    case 1: {
        const std::wstring name = wb->MakeUniqueSceneName(scene->GetName());
        kDrawing* copy = wb->SceneClone(int16_t(index), name).Succeeded() ? wb->FindSceneByName(name) : nullptr;
        if (!copy)
            return;
        named = copy->GetId();
        break;
    }
    case 2:
        if (!scene->MakeSymbolIcon())
            return;
        break;
    case 3:
        // Copies a picture icon and changes nothing.
        if (const auto* icon = dynamic_cast<const kBM*>(scene->GetIconShape()))
            icon->CopyToClipboard(scene->GetScale());
        // Leaves before the common end, so copying neither marks the document as modified nor
        // rebuilds the panel.
        return;
    case 4: scene->PasteIcon(); break;
    default: return;
    }
    MarkModified();
    ShowSymbol(named);
}

} // namespace ui
