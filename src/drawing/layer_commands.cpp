// The layer's command entry: tool commands, immediate commands and drops.
// Texts of a command event: text1 is the command text, text2 to text5 its arguments
// one to four.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "capture/image/is_image.h"
#include "core/settings_mgr.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_manager.h"
#include "shapes/text_style.h"
#include "platform/xml/xml_cursor.h"
#include "core/fs_path.h"

namespace {
// Windows' WM_COMMAND message number. It posts the follow-up command once a DXF import has been
// added.
constexpr uint32_t kWmCommand = 0x111;

// Null when the owner is missing or is no kDrawing, so callers test the result before they use its
// scale or bounds.
kDrawing* DrawingOf(kCmdMachine& m) { return dynamic_cast<kDrawing*>(m.GetOwner()); }

// Precondition: id lies in 33148 to 33156, the range Ntfy_event tests before it calls Rotate. The
// offset from 33148 is the index, so 33151 gives index 3, which is 45 degrees.
double RotationDegrees(int32_t id)
{
    static constexpr double kAngles[] = {5, -5, 10, 45, 90, -10, -45, -90, 180};
    return kAngles[id - 33148];
}

// Falls back to def when the environment has no settings store, so the callers need no test of
// their own.
int SettingInt(const wchar_t* section, const std::wstring& key, int def)
{
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store ? store->GetProfileIntW(section, key, def) : def;
}
} // namespace

// Takes ownership of shape. Dropping a held tool also zeroes the id and the count, so a
// replacement starts counting from nothing even under the same command id.
void kLayer::SetTool(kShape* shape, int32_t commandId)
{
    if (m_tool) {
        m_tool.reset();
        m_toolId = 0;
        ToolShapeCount = 0;
    }
    m_tool.reset(shape);
    // The count survives only when no tool was held and the recorded id already equals commandId.
    if (commandId != m_toolId) {
        m_toolId = commandId;
        ToolShapeCount = 0;
    }
}

void kLayer::ClearTool()
{
    m_tool.reset();
    m_toolId = 0;
    ToolShapeCount = 0;
}

// True means the command is used up, even if no tool came of it. False means the id has no tool
// row, and Ntfy_event then goes on to its own switch.
bool kLayer::DispatchTool(event_cmd& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    const int32_t id = e.command;
    // The end-tool command. If the tool has placed shapes, the last one in the layer is left
    // selected. The emptiness test is needed because back() on an empty list is undefined.
    if (id == 33001) {
        if (m_tool) {
            if (ToolShapeCount > 0 && !m_shapes.Shapes().empty())
                m_shapes.SelectShape(m_shapes.Shapes().back(), ctx);
            ClearTool();
        }
        return true;
    }
    // 33829 with a symbol named is symbol paint; without a text it is the walls tool.
    const bool symbolPaint = id == 33137 || (id == 33829 && !e.text1.empty());
    // Both ids that can mean symbol paint share the row of 33137.
    const kToolRow* row = FindToolRow(symbolPaint ? 33137 : id);
    if (!row)
        return false;
    // Unless the row opts out, a tool command first drops the running tool. If that was the tool
    // the row names, the command has switched it off and the work ends here. Otherwise the new
    // tool follows.
    if (!row->noEndTest) {
        // Kind and id are read before ClearTool, which destroys the shape and zeroes the id.
        const bool had = m_tool != nullptr;
        const int kind = had ? m_tool->GetTypeNameId() : 0;
        const int32_t toolId = m_toolId;
        if (had)
            ClearTool();
        // Zero in a row means no stop value. Without the tests above zero, a row with stopToolId 0
        // would match the zero id of a layer with no tool and the command would never start one.
        if ((row->stopKind > 0 && had && kind == row->stopKind) || (row->stopToolId > 0 && toolId == row->stopToolId))
            return true;
    }
    // For these commands the selection is cleared only after the tool shape exists, so the maker
    // still finds it and a failed attempt leaves it as it was. The other rows deselect first.
    const bool deselectAfter = symbolPaint || id == 33806;
    if (row->deselect && !deselectAfter)
        m_shapes.DeselectAll(ctx);
    kShape* seed = symbolPaint ? MakeSymbolPaintTool(e, m) : MakeToolShape(id, *this, e, m);
    if (!seed)
        return true;
    if (row->deselect && deselectAfter)
        m_shapes.DeselectAll(ctx);
    // The row's recordedId, not the incoming id, is stored. It is what a later command's
    // stopToolId is compared with.
    SetTool(seed, row->recordedId);
    return true;
}

void kLayer::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    kShape* d = m.GetOwner();
    const int32_t id = e.command;
    // Selected ids that no longer resolve to a shape are left out, so the loops below need no null
    // test.
    std::vector<kShape*> sel;
    for (int32_t sid : m_shapes.Selection())
        if (kShape* s = FindShape(sid))
            sel.push_back(s);

    // The tool table comes first. An id with a row never reaches the switch, but the styling at
    // the end still runs for it.
    if (!DispatchTool(e, m)) {
        switch (id) {
        case 32789:
        case 32790:
            // 32789 empties property 1121. 32790 gives a new GUID only to shapes whose property is
            // empty, so an existing value is kept.
            for (kShape* s : sel) {
                if (id == 32789)
                    s->SetProperty(1121, L"");
                else if (s->GetProperty(1121).empty())
                    s->SetProperty(1121, GlobalUtil::NewGuidString());
            }
            break;
        case 32792:
        case 32832:
            // One flag bit, set by 32792 and cleared by 32832.
            for (kShape* s : sel)
                s->Exec_FlagSet(1, 0x40000000, id == 32792);
            break;
        case 33135:
            m.AddCommand(new kCmdEditStyle(d, m.GetPath(), LoadResString(5812), {1021, 1020, 1022}));
            break;
        case 33351:
            Group(e, m);
            break;
        case 40015: {
            // The link text is the second argument, the icon name the fourth; the icon
            // goes where the pointer is.
            POINT cursor{};
            // All three are needed: the link text, a device context to convert the position, and a
            // pointer position to convert.
            if (e.text3.empty() || !ctx.dc || !DrawingUi().GetCursorClientPos(ctx.window, cursor))
                break;
            if (m_name == L"Field Measurements") {
                DrawingUi().ShowMessage(LoadResString(5223), 0x10);
                break;
            }
            kDrawing* dr = DrawingOf(m);
            std::unique_ptr<kShape> icon = dr ? CreateLinkIcon(*dr, e.text5, e.text3) : nullptr;
            if (!icon)
                break;
            SPoint at(cursor.x, cursor.y);
            // Converts the point in place from device to world units, so it must come before the
            // icon is moved there.
            ctx.dc->DeviceToWorld(at);
            icon->MoveCenterTo(at);
            // The path is read while id 0 is on it, then the id is popped so that later commands
            // get the layer's own path again. The command takes over the released icon.
            m.PushId(0);
            m.AddCommand(new kCmdAddShape(d, m.GetPath(), icon.release(), true, true, LoadResString(5559)));
            m.PopId();
            break;
        }
        case 40022: {
            std::wstring text;
            if (DrawingUi().PromptText(L"Enter layer command", text))
                Exec_TextCommand(ctx, text);
            break;
        }
        case 40809:
        case 40810: {
            // The file comes with the event or from the open dialog; its extension, not
            // the command, chooses the importer.
            std::wstring path = e.text1;
            // The dialog opens only when the event brought no path. Cancelling it ends the
            // command.
            if (path.empty() &&
                !DrawingUi().ChooseOpenFile(LoadResString(6402), LoadResString(id == 40809 ? 6400 : 6821), path))
                break;
            if (path.empty())
                break;
            // Searching for a dot or a slash keeps a dot in a folder name from counting as the
            // extension: in "a.dxf/plan" the slash is found last, so there is none. "a/b.DXF"
            // matches, as case is ignored.
            const size_t dot = path.find_last_of(L"./");
            const bool dxf = dot != std::wstring::npos && path[dot] == L'.' && EqualsNoCase(path.substr(dot + 1), std::wstring(L"dxf"));
            // A file that came with the event goes into the case, shown by an icon at the
            // pointer.
            POINT cursor{};
            // A file picked in the dialog skips this branch and is imported. So is one from the
            // event when there is no device context or pointer position.
            if (!dxf && !e.text1.empty() && ctx.dc && DrawingUi().GetCursorClientPos(ctx.window, cursor)) {
                const std::wstring reference = DrawingUi().AttachFileToCase(ctx.window, path);
                kDrawing* dr = DrawingOf(m);
                const wchar_t* iconName = CISImageEx::FormatFromExtension(path) != 0 ? L"CAMERA" : L"ARROW";
                // Without a drawing or a stored reference there is no icon, and the command ends
                // without trying an import.
                std::unique_ptr<kShape> icon =
                    dr && !reference.empty() ? CreateLinkIcon(*dr, iconName, reference) : nullptr;
                if (!icon)
                    break;
                SPoint at(cursor.x, cursor.y);
                ctx.dc->DeviceToWorld(at);
                icon->MoveCenterTo(at);
                m.PushId(0);
                m.AddCommand(new kCmdAddShape(d, m.GetPath(), icon.release(), true, true, LoadResString(5559)));
                m.PopId();
                break;
            }
            // The extension overrides the command: 40809 with "plan.dxf" runs the importer of
            // 40810.
            const int32_t importId = dxf ? 40810 : 40809;
            const ImportHook* hook = GetImportHook(importId);
            if (!hook)
                break;
            std::wstring error;
            std::unique_ptr<kShape> shape((*hook)(importId, path, *this, ctx, error));
            // The importer reports failure by a null shape. The user sees a message only if it
            // also filled in an error text.
            if (!shape) {
                if (!error.empty())
                    DrawingUi().ShowMessage(error, 0x10);
                break;
            }
            // An imported picture is shrunk against half the drawing's size. In a drawing of 1000
            // by 800, a picture of 2000 by 1600 gives 0.25 for both sides and ends as 500 by 400.
            // An empty side gives 1.0, which also avoids a division by zero.
            if (importId == 40809 && d) {
                const WorldRect db = d->GetBounds(), ib = shape->GetBounds();
                const double fx = db.right - db.left > 0 && ib.right > ib.left
                                      ? (db.right - db.left) * 0.5 / (ib.right - ib.left) : 1.0;
                const double fy = db.top - db.bottom > 0 && ib.top > ib.bottom
                                      ? (db.top - db.bottom) * 0.5 / (ib.top - ib.bottom) : 1.0;
                // The larger ratio is used for both sides, so proportions stay and the picture
                // shrinks by the milder of the two.
                const double factor = std::max(fx, fy);
                // Small pictures are never enlarged. The centre is saved first and restored after
                // scaling, so the picture stays in place.
                if (factor < 1.0) {
                    const SPoint c = shape->GetCenter();
                    shape->Scale(factor);
                    shape->MoveCenterTo(c);
                }
            }
            m.PushId(0);
            m.AddCommand(new kCmdAddShape(d, m.GetPath(), shape.release(), true, true,
                                          importId == 40809 ? LoadResString(6403) : LoadResString(6352)));
            m.PopId();
            if (importId == 40810)
                DrawingUi().PostCommand(ctx.window, kWmCommand, 33422, 0);
            break;
        }
        case 57634:
        case 57635:
        case 57637:
        case 57642:
            Clipboard(e, m);
            break;
        default:
            // These nine ids match the entries of the angle table.
            if (id >= 33148 && id <= 33156) {
                Rotate(e, m);
                break;
            }
            // Any other command goes to the selected shapes themselves, from the last selected to
            // the first.
            for (auto it = sel.rbegin(); it != sel.rend(); ++it)
                (*it)->RouteEvent(e, m);
            break;
        }
    }

    // Common tail: annotation styling and the image layer's property-bar mask.
    if (!m_tool)
        return;
    // Reached after any command that leaves a tool active, not just the one that created it. A
    // second argument of "1" asks for the user's saved attachment style.
    if (e.text3 == L"1") {
        // The type name is the prefix of the settings keys, as in "symbol_LineWidthTwips".
        const std::wstring t = m_tool->GetTypeName();
        viColor c;
        if (!m_tool->GetStyle().GetLineColor(c))
            m_tool->GetStyle().SetLineColorRGB(0x00FFFF, 0);
        // Default width in twips: 15 for a figure wrap, 40 for the crater tool, 30 otherwise.
        const int def = m_tool->Qry_AsFigureWrap() ? 15 : EqualsNoCase(t, std::wstring(L"crater tool")) ? 40 : 30;
        const int twips = SettingInt(L"Attachments", t + L"_LineWidthTwips", def);
        // The setting is in twips and the style wants logical units, which depend on the drawing's
        // scale. Without a drawing the width stays as it was.
        if (kDrawing* dr = DrawingOf(m))
            m_tool->GetStyle().SetLineWeight(uint16_t(dr->GetScale().TwipsToLu(twips)));
        // Callouts replace the line colour set above. As COLORREF values the defaults are black
        // text, a red line (255) and a white fill (16777215).
        if (IsKindOfNamed(*m_tool, "kCallout")) {
            if (auto* text = dynamic_cast<ksText*>(m_tool->GetStyle().FindText()))
                text->SetTextColor(viColor(SettingInt(L"Attachments", t + L"_ColorText", 0), 0));
            m_tool->GetStyle().SetLineColorRGB(COLORREF(SettingInt(L"Attachments", t + L"_ColorLine", 255)), 0);
            m_tool->GetStyle().SetFillColorRGB(COLORREF(SettingInt(L"Attachments", t + L"_ColorFill", 16777215)), 1, 0);
        }
        // Symbols replace the colour and the width set above: black line, white fill and 30 twips
        // by default.
        if (EqualsNoCase(t, std::wstring(L"symbol"))) {
            m_tool->GetStyle().SetLineColorRGB(COLORREF(SettingInt(L"Attachments", t + L"_ColorLine", 0)), 0);
            m_tool->GetStyle().SetFillColorRGB(COLORREF(SettingInt(L"Attachments", t + L"_ColorFill", 16777215)), 1, 0);
            if (kDrawing* dr = DrawingOf(m))
                m_tool->GetStyle().SetLineWeight(
                    uint16_t(dr->GetScale().TwipsToLu(SettingInt(L"Attachments", t + L"_LineWidthTwips", 30))));
        }
    }
    // Applies whether or not the saved style was asked for. The property takes text, so the mask
    // is written as the decimal "8404992".
    if (EqualsNoCase(m_name, std::wstring(L"Image")))
        m_tool->SetProperty(4, std::to_wstring(0x804000));
}

// Adds one rotate command per shape, all about the same centre, so that several shapes turn as one
// body and keep their places relative to each other.
void kLayer::Rotate(event_cmd& e, kCmdMachine& m)
{
    kShape* d = m.GetOwner();
    const int32_t id = e.command;
    std::vector<kShape*> shapes;
    if (EqualsNoCase(e.text1, std::wstring(L"APPLYTOALL"))) {
        shapes.assign(m_shapes.Shapes().begin(), m_shapes.Shapes().end());
    } else {
        for (int32_t sid : m_shapes.Selection())
            if (kShape* s = FindShape(sid))
                shapes.push_back(s);
    }
    // Shapes that refuse the command go before the centre is worked out, so they do not shift it.
    shapes.erase(std::remove_if(shapes.begin(), shapes.end(), [&](kShape* s) { return !s->Qry_CommandEnabled(id); }),
                 shapes.end());
    if (!shapes.empty()) {
        // A single shape turns about its own centre, several about the middle of their joint
        // bounds. With left 100 and right 300 that is x = 200.
        SPoint centre = shapes.front()->GetCenter();
        if (shapes.size() > 1) {
            std::vector<int32_t> ids;
            for (kShape* s : shapes)
                ids.push_back(s->GetId());
            const WorldRect b = m_shapes.GetBoundsOfIds(ids);
            centre = SPoint(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2);
        }
        const double angle = RotationDegrees(id) * 3.141592653589793 / 180.0;
        for (kShape* s : shapes) {
            // The shape's id must be on the path when GetPath is read, as that tells the command
            // which shape to turn.
            m.PushId(uint32_t(s->GetId()));
            m.AddCommand(new kCmdRotate(d, m.GetPath(), angle, centre, true));
            m.PopId();
        }
    }
    // The zoom is added even when no shape could be rotated.
    if (EqualsNoCase(e.text2, std::wstring(L"ZOOMTOFIT")))
        m.AddCommand(new kCmdZoom(d, m.GetPath()));
    // Added after the rotations, so that streets are recalculated from their new positions.
    if (IsKindOfNamed(*this, "kStrtLayer") &&
        std::any_of(shapes.begin(), shapes.end(), [](kShape* s) { return IsKindOfNamed(*s, "kStrt"); }))
        m.AddCommand(new kCmdRecalcStreets(d, m.GetPath()));
}

// Copies the selected shapes into a temporary layer, adds delete commands for the originals and
// then adds a single shape built from the copies.
void kLayer::Group(event_cmd&, kCmdMachine& m)
{
    kShape* d = m.GetOwner();
    kDrawing* drawing = DrawingOf(m);
    // A copy of the id list, so the loop does not depend on the selection while delete commands
    // are added.
    const std::vector<int32_t> sel = m_shapes.Selection();
    if (sel.empty() || !drawing)
        return;
    kLayer temp;
    bool recalc = false;
    for (int32_t sid : sel) {
        kShape* s = FindShape(sid);
        // Stale ids and parts of a larger shape are passed over and stay as they are.
        if (!s || s->Qry_IsSubComponent())
            continue;
        // The delete is added only once a copy exists, so a shape that cannot be cloned is not
        // lost.
        if (kShape* copy = s->Clone()) {
            temp.AddShape(copy, false);
            m.PushId(uint32_t(sid));
            m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(5557)));
            m.PopId();
        }
        if (IsKindOfNamed(*s, "kStrt") && IsKindOfNamed(*this, "kStrtLayer"))
            recalc = true;
    }
    if (temp.GetShapes().Shapes().empty())
        return;
    std::unique_ptr<kShape> group = temp.BuildSymbolShape(drawing->GetScale(), *drawing);
    if (!group)
        return;
    // An articulated group is drawn with at least a tenth of an inch of line.
    if (IsKindOfNamed(*group, "kArtic")) {
        const DgmScale& scale = drawing->GetScale();
        // The style holds logical units, so the width is converted for the test and back for the
        // result. The clamp keeps the value within the 16 bits of the line weight.
        if (scale.LuToUnit(group->GetStyle().LineWeightLu, 4) < 0.1)
            group->GetStyle().SetLineWeight(uint16_t(std::clamp(scale.UnitToLu(0.1, 4), 0, 65535)));
    }
    m.PushId(0);
    m.AddCommand(new kCmdAddShape(d, m.GetPath(), group.release(), true, true, LoadResString(5557)));
    if (recalc)
        m.AddCommand(new kCmdRecalcStreets(d, m.GetPath()));
    m.PopId();
}


// Handles copy (57634), cut (57635), paste (57637) and select all (57642). Cut and paste leave the
// actual change to each shape by routing the event to it.
void kLayer::Clipboard(event_cmd& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    kDrawing* drawing = DrawingOf(m);
    const std::vector<int32_t> sel = m_shapes.Selection();
    // The wait cursor shows while the clipboard is written or everything is selected.
    struct WaitCursor {
        WaitCursor() { DrawingUi().BeginWaitCursor(); }
        ~WaitCursor() { DrawingUi().EndWaitCursor(); }
    };
    auto copy = [&] {
        // When the selection can be copied as a picture by itself, that is all that goes to the
        // clipboard.
        if (!drawing || m_shapes.CopySelectedPicture(ctx.dc, drawing->GetScale()))
            return;
        std::vector<uint8_t> block = m_shapes.CopyShapes(drawing->GetScale(), sel);
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
        if (!block.empty())
            items.emplace_back(ClipFormat::Shapes, std::move(block));
        // The picture of the copied shapes for other programs (also of components that
        // give no shape block).
        if (ctx.dc)
            if (std::vector<uint8_t> dib = drawing->Qry_ShapesDib(*ctx.dc, m_name, sel); !dib.empty())
                items.emplace_back(ClipFormat::Dib, std::move(dib));
        // With nothing to offer, the clipboard keeps what it held.
        if (!items.empty())
            DrawingUi().SetClipboard(items);
    };
    switch (e.command) {
    case 57634: {
        WaitCursor wait;
        copy();
        return;
    }
    case 57635:
        if (sel.empty())
            return;
        {
            // The inner block ends the wait cursor before the shapes handle the cut.
            WaitCursor wait;
            copy();
        }
        // Each id is looked up again at its turn, since handling one shape may have removed
        // another.
        for (int32_t sid : sel)
            if (kShape* s = FindShape(sid))
                s->RouteEvent(e, m);
        return;
    case 57637: {
        // Each pasted shape adds itself through its own Paste handling (a family may
        // decline, or add steps of its own); one that adds nothing is dropped.
        auto handOver = [&](std::unique_ptr<kShape> s) {
            // The id from the source drawing is dropped so that it cannot clash with one in use
            // here.
            s->SetId(0);
            // The command count shows whether the shape was taken. If it rises, say from 4 to 5, a
            // command now owns the shape and it is released; if not, the shape is deleted here. A
            // paste handler that adds any command must therefore take the shape over.
            const size_t had = m.CommandCount();
            s->RouteEvent(e, m);
            if (m.CommandCount() != had)
                s.release();
        };
        std::vector<uint8_t> block;
        if (!drawing)
            return;
        // The program's own shape format is tried first, as the picture beside it would lose the
        // shapes.
        if (!DrawingUi().GetClipboard(ClipFormat::Shapes, block)) {
            // A picture from another program becomes a bitmap shape.
            std::vector<uint8_t> dib;
            if (m_name == L"Field Measurements" || !DrawingUi().GetClipboard(ClipFormat::Dib, dib))
                return;
            std::unique_ptr<kShape> picture(MakeDibShape(dib));
            if (!picture)
                return;
            // A point of (0, 0) means that no position was given, and the picture stays where it
            // was made.
            if (e.point.x != 0 || e.point.y != 0)
                picture->MoveCenterTo(e.point);
            // Done only once there is something to paste, so a failed paste leaves the selection
            // alone.
            m_shapes.DeselectAll(ctx);
            handOver(std::move(picture));
            return;
        }
        DgmScale from;
        std::vector<std::unique_ptr<kShape>> shapes;
        try {
            ReadShapeClipboardBlock(block, from, shapes);
        } catch (...) {
            // A block that does not read adds nothing and says so.
            DrawingUi().ShowMessage(LoadResString(5910), 0x10);
            return;
        }
        if (shapes.empty())
            return;
        const double ratio = DgmScale::ConversionRatio(from, drawing->GetScale());
        WorldRect all{};
        bool first = true;
        for (auto& s : shapes) {
            // A ratio that is zero, negative, infinite or not a number is ignored and the shapes
            // keep their size.
            if (ratio != 1.0 && std::isfinite(ratio) && ratio > 0)
                s->Scale(ratio);
            // Bounds are read after scaling, as the offset below must fit the final sizes. The
            // first shape sets the rectangle, because joining with the empty one would pull in the
            // origin. Top takes the maximum and bottom the minimum, as y grows upward.
            const WorldRect b = s->GetBounds();
            all = first ? b : WorldRect{std::min(all.left, b.left), std::max(all.top, b.top),
                                        std::max(all.right, b.right), std::min(all.bottom, b.bottom)};
            first = false;
        }
        if (e.point.x != 0 || e.point.y != 0) {
            // One offset for all shapes keeps their spacing. With joint bounds from 100 to 300 and
            // a target x of 1000, dx is 800.
            const int32_t dx = e.point.x - (all.left + (all.right - all.left) / 2);
            const int32_t dy = e.point.y - (all.bottom + (all.top - all.bottom) / 2);
            for (auto& s : shapes)
                s->Offset(dx, dy);
        }
        m_shapes.DeselectAll(ctx);
        for (auto& s : shapes)
            handOver(std::move(s));
        return;
    }
    case 57642: {
        WaitCursor wait;
        m_shapes.SelectAll(ctx);
        return;
    }
    default:
        return;
    }
}

namespace {
// Created on first use and shared by all layers, so setting the folder once serves the whole
// process. The profile reader below works the same way.
std::filesystem::path& ResourceFolder()
{
    static std::filesystem::path folder;
    return folder;
}
kLayer::FillProfileReader& ProfileReader()
{
    static kLayer::FillProfileReader reader;
    return reader;
}
} // namespace

void kLayer::SetResourceFolder(const std::filesystem::path& folder) { ResourceFolder() = folder; }
void kLayer::SetFillProfileReader(FillProfileReader reader) { ProfileReader() = std::move(reader); }

// Gives the layer the fill described by a named XML file. If the name, folder or file is unusable,
// it returns before anything has changed.
void kLayer::ApplyFillProfile(const std::wstring& profile, kCmdMachine& m, kToolContext& ctx)
{
    // The name comes from drag data of any program: a bare file name only.
    const std::wstring name = BareSymbolFileName(profile);
    if (name.empty() || ResourceFolder().empty())
        return;
    // Shipped folders keep their case; another spelling of "SymbDev" is found too.
    std::filesystem::path folder = ResourceFolder() / "SymbDev";
    // The error-code overloads report a missing or unreadable folder without throwing. If no
    // spelling matches, the path keeps its first form and the load below fails.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        for (std::filesystem::directory_iterator it(ResourceFolder(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && GlobalUtil::EqualsNoCase(FileUtil::FromFsPath(it->path().filename()), std::wstring(L"SymbDev"))) {
                folder = it->path();
                break;
            }
    const std::filesystem::path path = folder / FileUtil::FsPathOf(name + L".xml");
    XmlCursor xml;
    if (!xml.Load(FileUtil::FromFsPath(path)))
        return;
    // The state must be saved before the style changes, as the morph command at the end receives
    // it as the earlier state.
    SnapshotPtr before = SaveStateToMemory();
    // White is the base on which the reader applies the profile. With no reader set, the layer
    // just turns white.
    GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    if (ProfileReader())
        ProfileReader()(GetStyle(), xml);
    InvalidateShapeArea(ctx, this);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(before), LoadResString(5539)));
}

namespace {

std::vector<kLayer::DropHook>& DropHooks()
{
    static std::vector<kLayer::DropHook> hooks;
    return hooks;
}

} // namespace

// Empty hooks are refused, so the loops can call each one without a test. Hooks run in the order
// they were added.
void kLayer::AddDropHook(DropHook hook)
{
    if (hook)
        DropHooks().push_back(std::move(hook));
}

// Kind 1 is a drag over the layer and kind 2 a drop. A drop is offered to the shape under the
// pointer first, then handled as a new shape or as a command for the shape that a simulated click
// selects.
void kLayer::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    const double tol = 2.0 * PickTolerance(&ctx);
    auto pass = [&](kShape* s) {
        m.PushId(uint32_t(s->GetId()));
        s->Exec_ContextCommand(e, m);
        m.PopId();
    };
    const bool addShape = e.text1 == L"ADDSHAPE";
    if (e.kind == 1) {
        if (addShape) {
            // While a shape is dragged over, the families see the event (the shape stays
            // the event's).
            std::unique_ptr<kShape> none;
            // Hooks must cope with an empty shape here. Their results are ignored, so every one of
            // them is called.
            for (const DropHook& hook : DropHooks())
                hook(none, e, *this, m);
            return;
        }
        if (kShape* target = m_shapes.FindCommandTarget(e, tol))
            if (kShape* fb = target->CreateDropFeedback(e)) {
                // The event holds one feedback shape, so the old one is freed before it is
                // replaced. It stays if the target creates none.
                delete e.feedback;
                e.feedback = fb;
            }
        return;
    }
    if (e.kind != 2)
        return;
    // A target under the pointer gets even an added shape. The source then stays with the event.
    if (kShape* target = m_shapes.FindCommandTarget(e, tol)) {
        pass(target);
        return;
    }
    if (!addShape) {
        if (ctx.dc && ctx.dc->m_formEntry)
            return;
        // A press and a release at the drop point act as a click, so that normal picking selects
        // what lies there. Only a selection of exactly one shape receives the command.
        event_mouse press(e.GetToolContext(), MouseKind::LeftDown, 1, e.point, e.point);
        Ntfy_mouse(press, m);
        event_mouse release(e.GetToolContext(), MouseKind::LeftUp, 0, e.point, e.point);
        Ntfy_mouse(release, m);
        if (m_shapes.Selection().size() == 1)
            if (kShape* s = FindShape(m_shapes.Selection()[0])) {
                pass(s);
                return;
            }
        // On the symbol layer, a fill profile dropped where no single shape is selected applies to
        // the layer itself. The third text names the property, the fourth the profile.
        if (EqualsNoCase(m_name, std::wstring(L"Symbol")) && e.text1 == L"SETPROPERTY" &&
            EqualsNoCase(e.text2, std::wstring(L"SymbolFillProfile")))
            ApplyFillProfile(e.text3, m, ctx);
        return;
    }
    // The dragged shape passes from the event to the layer.
    std::unique_ptr<kShape> shape(e.source);
    // Cleared at once so that the shape has a single owner and is freed on every early return
    // below.
    e.source = nullptr;
    if (!shape)
        return;
    shape->MoveCenterTo(e.point);
    // The shape is already in place when the hooks see it. The first hook that returns true or
    // takes the shape ends the drop, and a shape it leaves behind is deleted.
    for (const DropHook& hook : DropHooks()) {
        if (hook(shape, e, *this, m) || !shape)
            return;
    }
    if (EqualsNoCase(shape->GetProperty(21), std::wstring(L"TAG"))) {
        const int pct = SettingInt(L"Symbols", L"TagIconSizingPct", 3);
        // The percentage becomes a whole divisor: 3 gives 33, so with a longer drawing side of
        // 9900 the tag becomes 300 wide. A value outside 1 to 100 gives 0, which turns sizing off.
        const int divisor = pct > 0 && pct <= 100 ? 100 / pct : 0;
        const WorldRect b = shape->GetBounds();
        kDrawing* dr = DrawingOf(m);
        const WorldRect db = dr ? dr->GetBounds() : WorldRect{};
        const int32_t big = std::max(db.right - db.left, db.top - db.bottom);
        // Guards the division against a shape without width, and skips sizing when there is no
        // drawing to measure.
        if (b.right - b.left > 0 && divisor > 0 && big > 0) {
            shape->Scale(double(big / divisor) / double(b.right - b.left));
            // Centred again, as scaling may have moved the shape off the drop point.
            shape->MoveCenterTo(e.point);
        }
    }
    m.PushId(0);
    m.AddCommand(new kCmdAddShape(m.GetOwner(), m.GetPath(), shape.release(), true, true, LoadResString(5559)));
    m.PopId();
}
