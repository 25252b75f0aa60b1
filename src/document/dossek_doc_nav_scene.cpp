// The navigator's scenes of a case: forms with their diagrams and rich-text items,
// attachments, symbols.
#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <sstream>
#include <unordered_map>

#include "core/custom_list.h"
#include "core/display_metrics.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "document/nav_scene.h"
#include "drawing/drawing.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "forms/form_item.h"
#include "lines/ln_wrap.h"
#include "lines/nav_item.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "shapes/shape_property_table.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"
#include "shapes/text_style.h"

namespace {

// Builds the drawing that a navigator pane shows: one icon layer holding a kNavItem per form,
// diagram, attachment or symbol. Qry_NavigationScene picks the content by pane and passes a
// running y down the list; y points up, so each item lies at a lower value than the one before.
// The Make...NavItem functions place raw shape parts, hand them to a kNavItem through Group, and
// tag them with roles and properties that say what the item stands for. The attachments pane has a
// side effect as well: it rebuilds the document's custom lists from the attachments it shows.
constexpr uint16_t kRoleProperty = 94;
constexpr uint32_t kIconBorderGroup = 1, kIconBorderFlag = 0x1000;
constexpr uint32_t kAllowDeleteNavGroup = 2, kAllowDeleteNavFlag = 0x20;
constexpr uint16_t kFormOccursMax = 1013, kAttachmentGuid = 60, kAttachmentFile = 8;
// A COLORREF holds blue in the high byte and red in the low one, so 0x99FFFF is red 255, green
// 255, blue 153. kNoColour has all 32 bits set, which no RGB colour has.
constexpr COLORREF kGrey = 0x808080, kWhite = 0xFFFFFF, kPaleYellow = 0x99FFFF, kNoColour = COLORREF(-1);
constexpr int kFrameCorner = 3;
constexpr uint32_t kCaptionThumbnails = 5455;
constexpr int kCustomListCursor = 32648, kCustomListBitmap = 249;

// A rectangle part spanning left..right and top..bottom (y up).
kCfWrap* MakeBox(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The clamps keep the rectangle from turning inside out: a right edge left of left moves to
    // left, and a bottom above top moves to top, leaving an empty box. The caller holds the raw
    // pointer until Group passes it to an item.
    return new kCfWrap(WorldRect{left, top, std::max(right, left), std::min(bottom, top)});
}

// No outline, no fill, the label in a style built from the font.
void StyleLabel(kShape& box, const LOGFONTW& font, uint8_t horizontal, uint8_t vertical, uint8_t constraints,
                const std::wstring& label)
{
    StyleIconLabelBox(box, font, horizontal, vertical, label);
    // Constraints is set afterwards on the text style that StyleIconLabelBox leaves in the box,
    // since that call takes no such argument.
    if (auto* text = dynamic_cast<ksText*>(box.GetStyle().FindText()))
        text->Constraints = constraints;
}

// The role is stored in the part itself, so a part can be found again inside a finished item
// without relying on its position.
void SetRole(kShape& part, int role) { part.SetPropertyInt(kRoleProperty, role); }

// Parts are taken over by the item (which builds itself from them).
std::unique_ptr<kNavItem> Group(std::vector<kShape*>& parts) { return std::make_unique<kNavItem>(parts); }

std::unique_ptr<kShape> BorderlessClone(const kShape* icon)
{
    // Only bitmap icons are accepted; a missing icon or another kind of shape gives null, and
    // callers then do without the picture or skip the item. The border flag is cleared on the
    // clone, so the scene's own icon keeps its border.
    if (!icon || !dynamic_cast<const kBM*>(icon))
        return nullptr;
    std::unique_ptr<kShape> copy(icon->Clone());
    if (copy)
        copy->Exec_FlagSet(kIconBorderGroup, kIconBorderFlag, false);
    return copy;
}

// The application's marker picture for the linked state, when it holds both.
std::unique_ptr<kShape> EvidenceMarker(bool linked)
{
    // Both pictures are required although one is used, so a pane shows markers for both states or
    // for neither.
    if (kNavItem::StateImage(1).empty() || kNavItem::StateImage(0).empty())
        return nullptr;
    auto marker = std::make_unique<kBM>(std::span<const uint8_t>());
    if (!marker->SetFromPackedDib(kNavItem::StateImage(linked ? 1 : 0)))
        return nullptr;
    return marker;
}

// The custom-list picture of the resource library (32 x 32), else the scene's icon.
std::unique_ptr<kShape> CustomListIcon(const kDrawing& scene)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    const std::span<const uint8_t> dib = lib ? lib->LoadBitmap(kCustomListBitmap) : std::span<const uint8_t>();
    // An absent library and a missing bitmap both arrive here as an empty span. The fallback below
    // can itself return null, and the item is then built without an icon.
    if (!dib.empty())
        return std::make_unique<kBM>(WorldRect{0, 32, 32, 0}, dib, true);
    LOG_ERR(L"Failed to load bitmap for IDB_EVIDENCE_LIST_ICON");
    return BorderlessClone(scene.GetIconShape());
}

// The form's own entry, then those of its diagram views and rich-text items; the
// diagrams it lists leave ids.
void CollectNavEntries(CDossekDoc& doc, kWrkBk& wb, kDrawing& form, std::vector<int32_t>& ids,
                       std::vector<NavEntry>& entries)
{
    const bool master = doc.GetDocType() == 1;
    const bool readOnly = doc.GetReadOnly();
    std::vector<NavEntry> scratch;
    // A hidden form outside a master document still goes through the whole collection, but into a
    // list that is thrown away. Returning early instead would leave its diagrams in ids, and they
    // would turn up at the bottom of the pane as if no form showed them.
    std::vector<NavEntry>& out = (form.FlagWord & ShapeFlag::HideInFrmEditor) && !master ? scratch : entries;

    NavEntry own;
    own.label = master ? form.GetName() : form.GetDisplayName();
    own.kind = NavScene::kKindForm;
    own.targetId = form.GetId();
    own.targetName = form.GetName();
    if (!readOnly) {
        // The maximum is compared as a number, not as text: "01" and "1 " both read as 1 and get
        // no instance menu, while an empty value reads as 0 and does get it. A form that fails
        // this test can still get the deletable menu below.
        if (master)
            own.iconId = NavScene::kMenuMasterForm;
        else if (doc.GetDocType() == 7 && std::wcstol(form.GetProperty(kFormOccursMax).c_str(), nullptr, 10) != 1)
            own.iconId = NavScene::kMenuCaseForm;
        else if (form.Qry_Flag(kAllowDeleteNavGroup, kAllowDeleteNavFlag))
            own.iconId = NavScene::kMenuDeletable;
    }
    // The form's entry goes in before those of its items, so it heads them in the pane, and it is
    // listed even when the form has no entry layer.
    out.push_back(std::move(own));

    kLayer* entry = form.FindLayer(L"Form Entry");
    if (!entry)
        return;
    const kParentResources resources(&doc, &wb, &form, nullptr, nullptr);
    for (kShape* shape : entry->GetShapes().Shapes()) {
        if (auto* item = dynamic_cast<formItem*>(shape)) {
            std::vector<NavigatorEntry> found;
            item->CollectNavigationEntries(resources, ids, found);
            for (const NavigatorEntry& f : found) {
                NavEntry e;
                e.label = f.label;
                e.bold = f.primary != 0;
                e.italic = f.mark != 0;
                // A negative level is raised to 0 before the conversion; cast directly, -1 would
                // become 4294967295.
                e.level = uint32_t(std::max(f.level, 0));
                e.iconId = f.menu;
                e.kind = f.clientKind;
                e.targetId = f.id;
                e.targetName = f.name;
                e.parentId = f.hostId;
                e.parentName = f.hostName;
                e.extra = f.viewKey;
                out.push_back(std::move(e));
            }
        }
    }
}

// Stacks an attachment or symbol item at (3, y) and moves y below it, h / 3 apart.
void Stack(kLayer& layer, std::unique_ptr<kNavItem> item, int32_t& y, int32_t h)
{
    item->AlignLeft(3);
    item->AlignTop(y);
    const WorldRect b = item->GetBounds();
    // bottom - top is the negative height, so adding it moves y down. With h = 17 an item 40 high
    // at y = -2 gives -2 - 40 - 5 = -47, the top of the next one.
    y = y + (b.bottom - b.top) - h / 3;
    layer.AddShape(item.release(), false);
}

} // namespace

std::wstring NavScene::FileCursorName(const std::wstring& filePath)
{
    static const wchar_t* const kVideo[] = {L"asf", L"avi", L"mp4", L"m4v", L"mov", L"mpg", L"mpeg", L"swf", L"wmv"};
    kResourcePath path;
    // The extension is lowered before the comparison because the table is in lower case, so
    // clip.MP4 counts as video. A path that can't be set, or one without a listed extension, gets
    // the arrow.
    if (path.SetPath(filePath)) {
        std::wstring ext = path.GetExtension();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
        for (const wchar_t* v : kVideo)
            if (ext == v)
                return L"VIDEO";
    }
    return L"ARROW";
}

std::unique_ptr<kNavItem> MakeTextNavItem(const std::wstring& label, int32_t y, int32_t h, const LOGFONTW& font)
{
    // The width comes from the row height, not from the label: for h = 17, t is 34 / 5 = 6, so the
    // box runs from x 6 to 18, and for y = -2 from -2 down to -19.
    const int32_t t = 2 * h / 5;
    kCfWrap* box = MakeBox(6, y, 6 + 2 * t, y - h);
    StyleLabel(*box, font, 0, 1, 2, label);
    SetRole(*box, NavScene::kRoleLabel);
    std::vector<kShape*> parts{box};
    auto item = Group(parts);
    // The item owns the box by now, but the pointer is still good for reading its id. kMainPart
    // holds that id, not an index into the parts.
    item->SetPropertyInt(NavScene::kMainPart, box->GetId());
    return item;
}

std::unique_ptr<kNavItem> MakeAttachmentNavItem(const std::wstring& label, const std::wstring& exhibit,
                                                std::unique_ptr<kShape> icon, bool linked, int32_t y, int32_t h,
                                                const LOGFONTW& font)
{
    std::vector<kShape*> parts;
    // The icon's top is 18 below y, so for h = 17 it starts one unit below the label box, which
    // ends at y - 17. Without an icon the label and frame are still built.
    if (icon) {
        icon->AlignLeft(22);
        icon->AlignTop(y - 18);
        SetRole(*icon, NavScene::kRoleIcon);
        parts.push_back(icon.release());
    }
    if (std::unique_ptr<kShape> marker = EvidenceMarker(linked)) {
        marker->AlignLeft(3);
        marker->AlignTop(y);
        marker->SetPropertyInt(NavScene::kLinked, linked ? 1 : 0);
        SetRole(*marker, NavScene::kRoleMarker);
        parts.push_back(marker.release());
    }
    kCfWrap* text = MakeBox(22, y, 22 + h, y - h);
    StyleLabel(*text, font, 0, 0, 1, label);
    SetRole(*text, NavScene::kRoleLabel);
    parts.push_back(text);
    if (!exhibit.empty()) {
        // The centre is chosen so that the 16 high box has its top at y, level with the label. For
        // h = 17 and y = -2 the centre is (47, -10), and the box spans x 37 to 57 and y -2 to -18.
        auto* box = new kCfWrap(new cfRndRect(SPoint(h + 30, y - 8), 20, 16, 0.0, kFrameCorner));
        // A label style (no margin: the box is only 16 high), then the box's own paint.
        StyleLabel(*box, font, 1, 1, 2, exhibit);
        kStyle& style = box->GetStyle();
        style.SetLineWeight(0);
        style.SetLineColorRGB(kGrey, 0);
        style.SetFillColorRGB(kPaleYellow, 1, 0);
        SetRole(*box, NavScene::kRoleExhibit);
        parts.push_back(box);
    }
    // The frame goes round the others, to x 100, and first.
    WorldRect all = parts.front()->GetBounds();
    // The label is always among the parts, so the list is never empty here. The right edge is not
    // gathered, because the frame ends at a fixed x.
    for (kShape* p : parts) {
        const WorldRect b = p->GetBounds();
        all.left = std::min(all.left, b.left), all.top = std::max(all.top, b.top);
        all.bottom = std::min(all.bottom, b.bottom);
    }
    // A margin of 2 surrounds the parts on the other three sides. For a lone label at y = -2 with
    // h = 17, leaving outline pixels aside, left is 20, top 0 and bottom -21, giving a frame 80 by
    // 21 centred at (60, -11).
    const int32_t left = all.left - 2, top = all.top + 2, bottom = all.bottom - 2, right = 100;
    const int32_t fw = std::max(right - left, 0), fh = std::max(top - bottom, 0);
    auto* frame = new kCfWrap(new cfRndRect(SPoint(left + fw / 2, bottom + fh / 2), fw, fh, 0.0, kFrameCorner));
    frame->GetStyle().SetLineColorRGB(kGrey, 0);
    frame->GetStyle().SetFillColorRGB(kWhite, 1, 0);
    SetRole(*frame, NavScene::kRoleFrame);
    parts.insert(parts.begin(), frame);
    auto item = Group(parts);
    item->SetPropertyInt(NavScene::kMainPart, frame->GetId());
    item->SetPropertyInt(NavScene::kLinked, linked ? 1 : 0);
    return item;
}

std::unique_ptr<kNavItem> MakeSymbolNavItem(const std::wstring& label, std::unique_ptr<kShape> icon, int32_t y,
                                            int32_t h, const LOGFONTW& font)
{
    // The box is first built above y, and is moved below the icon only once there is one. An icon
    // at y = -2 and 32 high ends at -34, which puts the label's top at -37.
    kCfWrap* text = MakeBox(3, y + h, 3 + h, y);
    StyleLabel(*text, font, 0, 1, 2, label);
    SetRole(*text, NavScene::kRoleLabel);
    std::vector<kShape*> parts{text};
    kShape* iconPart = nullptr;
    if (icon) {
        icon->AlignLeft(0);
        icon->AlignTop(y);
        // The icon must be aligned before its bounds are read here, or the label would follow its
        // old position.
        text->AlignTop(icon->GetBounds().bottom - 3);
        SetRole(*icon, NavScene::kRoleIcon);
        iconPart = icon.release();
        parts.push_back(iconPart);
    }
    auto item = Group(parts);
    // Without an icon no main part is recorded; the label does not take its place.
    if (iconPart)
        item->SetPropertyInt(NavScene::kMainPart, iconPart->GetId());
    return item;
}

std::unique_ptr<kNavItem> MakeEntryNavItem(NavEntry& entry, int32_t y, int32_t h, LOGFONTW& font,
                                           const std::vector<NavEntry*>& entries)
{
    // Both fields are set on each call because the caller passes the same font for row after row;
    // otherwise a bold or italic row would change the rows after it.
    font.lfWeight = entry.bold ? 700 : 400;
    font.lfItalic = entry.italic ? 1 : 0;
    // LayoutNavRow gets the whole list as well as the entry, and returns the connector lines
    // together with the text box. The connectors become parts ahead of the label.
    const NavRowLayout row = LayoutNavRow(entry, y, h, entries);
    std::vector<kShape*> parts;
    for (const std::vector<SPoint>& line : row.connectors) {
        auto* lines = new kLnWrap(new olPolyArc(line));
        lines->GetStyle().SetLineColorRGB(0, 0);
        parts.push_back(lines);
    }
    kCfWrap* box = MakeBox(row.textBox.left, row.textBox.top, row.textBox.right, row.textBox.bottom);
    StyleLabel(*box, font, 0, 1, 2, entry.label);
    SetRole(*box, NavScene::kRoleLabel);
    parts.push_back(box);
    auto item = Group(parts);
    SetNavProperties(*item, entry, box->GetId());
    return item;
}

std::unique_ptr<kDrawing> CDossekDoc::Qry_NavigationScene(int sceneType, const LOGFONTW& font)
{
    // A null result means there is no workbook. An unknown scene type still gives a scene, with
    // its one layer left empty.
    kWrkBk* wb = GetWorkbook();
    if (!wb)
        return nullptr;
    const int32_t h = GetHorizontalScrollBarHeight();
    int32_t y = -2;
    auto scene = std::make_unique<kDrawing>(L"*Icons*", DgmScale(1, 1, 1.0, 1));
    // A text style built from the caller's font is added only when the scene has none. This comes
    // before InheritStyle, so the layer sees it.
    if (!scene->GetStyle().FindText())
        scene->GetStyle().InsertAfter(std::make_unique<ksText>(font, 0, 0));
    auto* layer = new kIconLayerEx(L"IconLayer1");
    layer->Workbook = wb;
    layer->GetStyle().SetLineWeight(0);
    layer->GetStyle().SetLineColorRGB(kNoColour, 0);
    layer->GetStyle().ClearFill();
    layer->LayerFlags |= kIconLayerEx::kKeepSelection;
    scene->Layers().AddTail(layer);
    layer->InheritStyle(scene->GetStyle());

    if (sceneType == NavScene::kFormsPane) {
        // Starts with the scenes that are neither forms nor attachments. CollectNavEntries takes
        // out those a form lists, and the rest follow the forms as loose diagrams.
        std::vector<int32_t> ids;
        for (kDrawing* s : wb->GetScenes())
            if (s->GetSceneType() != SceneType_Form && !IsAttachmentSceneType(s->GetSceneType()))
                ids.push_back(s->GetId());
        std::vector<NavEntry> entries;
        for (const std::wstring& name : wb->GetFormNames())
            if (kDrawing* form = wb->FindSceneByName(name))
                CollectNavEntries(*this, *wb, *form, ids, entries);
        // The pointers are taken only after entries is complete, since a later push_back could
        // move the elements and leave them dangling.
        std::vector<NavEntry*> list;
        for (NavEntry& e : entries)
            list.push_back(&e);
        // MakeEntryNavItem changes the weight and slant, so it works on a copy and the loose
        // diagrams below keep the font as passed.
        LOGFONTW entryFont = font;
        for (NavEntry& e : entries) {
            auto item = MakeEntryNavItem(e, y, h, entryFont, list);
            // The bounds reach one unit below the label box, so adding 1 keeps the rows exactly h
            // apart: with h = 17, tops of -2, -19, -36.
            y = item->GetBounds().bottom + 1;
            layer->AddShape(item.release(), false);
        }
        for (int32_t id : ids) {
            kDrawing* s = wb->FindSceneById(id);
            if (!s)
                continue;
            // Diagram labels use the caller's font as passed.
            auto item = MakeTextNavItem(s->GetName(), y, h, font);
            item->SetPropertyInt(NavScene::kKind, NavScene::kKindDiagram);
            item->SetPropertyInt(NavScene::kKey, s->GetId());
            item->SetProperty(NavScene::kName, s->GetName());
            item->SetProperty(NavScene::kLabel, s->GetName());
            item->SetPropertyInt(NavScene::kMenu, NavScene::kMenuDiagram);
            y = item->GetBounds().bottom + 1;
            layer->AddShape(item.release(), false);
        }
    } else if (sceneType == NavScene::kAttachmentsPane) {
        layer->LayerFlags |= kIconLayerEx::kEvidencePalette | kIconLayerEx::kDeselectAfterDrag;
        // The links are gathered once for the whole pane; linkedTo then only compares each link's
        // text with an attachment's Guid.
        std::vector<std::unique_ptr<kEvidLink>> links;
        CollectSymbolEvidenceLinks(*wb, links);
        auto linkedTo = [&links](const std::wstring& guid) {
            return std::any_of(links.begin(), links.end(), [&guid](const auto& l) { return l && l->text == guid; });
        };
        kMarqueeScope marquee(kCaptionThumbnails);
        // An attachment without an icon to show is still listed (its label and frame).
        auto add = [&](const std::wstring& guid, kWrkBk& book, kDrawing& first, std::unique_ptr<kShape> icon,
                       const std::wstring& exhibit, const std::wstring& cursor) {
            auto item = MakeAttachmentNavItem(first.GetName(), exhibit, std::move(icon), linkedTo(guid), y, h, font);
            item->SetPropertyInt(NavScene::kKind, NavScene::kKindAttachment);
            item->SetProperty(NavScene::kKey, book.GetProperty(kAttachmentGuid));
            item->SetProperty(NavScene::kName, book.GetProperty(kAttachmentGuid));
            item->SetProperty(NavScene::kLabel, first.GetName());
            item->SetProperty(NavScene::kFile, book.GetProperty(kAttachmentFile));
            item->SetProperty(NavScene::kCursor, cursor);
            Stack(*layer, std::move(item), y, h);
        };
        // Each attachment found once by its Guid, not by a search per item.
        std::unordered_map<std::wstring, kWrkBk*> byGuid;
        // emplace leaves an existing key alone, so if two workbooks carry the same Guid the first
        // one is used.
        for (const auto& book : m_attachments.Workbooks())
            if (book)
                byGuid.emplace(book->GetProperty(kAttachmentGuid), book.get());
        // Returns null both for an unknown Guid and for a workbook without scenes, so callers need
        // only test the scene; when it is set, book is set too.
        auto firstScene = [&byGuid](const std::wstring& guid, kWrkBk*& book) -> kDrawing* {
            const auto found = byGuid.find(guid);
            book = found != byGuid.end() ? found->second : nullptr;
            return book && book->GetSceneCount() > 0 ? book->GetSceneAt(0) : nullptr;
        };
        kOffscreen surface;
        // If the surface can't be created, the file items are left out of the pane, while the
        // images are still listed.
        const bool fileIcons = surface.Create(32, 32);
        for (int type : {SceneType_Image, SceneType_File}) {
            if (type == SceneType_File && !fileIcons)
                continue;
            const std::vector<std::wstring> guids = m_attachments.GetOrderedGuids(type);
            for (size_t i = 0; i < guids.size(); ++i) {
                kWrkBk* book = nullptr;
                kDrawing* first = firstScene(guids[i], book);
                if (!first)
                    continue;
                std::unique_ptr<kShape> icon;
                if (type == SceneType_Image) {
                    BusyPump();
                    // A stale icon is made again before the clone below, which would otherwise
                    // copy the outdated picture.
                    if (first->IconIsStale())
                        first->MakeIconFromImageLayer(this);
                } else if (auto* wrap = dynamic_cast<kStrmWrapDrawing*>(first)) {
                    icon.reset(wrap->MakeFileIcon(surface));
                }
                // Images always get their icon here, files only when MakeFileIcon gave none.
                if (!icon)
                    icon = BorderlessClone(first->GetIconShape());
                const std::wstring cursor =
                    type == SceneType_Image ? L"CAMERA" : NavScene::FileCursorName(book->GetProperty(kAttachmentFile));
                // The label goes by the position in the ordered list, so a Guid skipped above
                // still uses up its number.
                add(guids[i], *book, *first, std::move(icon), kAttachColl::ExhibitLabelAt(type, int(i), *book, false),
                    cursor);
            }
        }
        // The document's custom lists are rebuilt from its custom-list attachments, as
        // the file items only with a surface for their icons.
        kOffscreen listSurface;
        const bool listIcons = listSurface.Create(32, 32);
        auto lists = std::make_shared<kCustomListColl>();
        const std::vector<std::wstring> listGuids =
            listIcons ? m_attachments.GetOrderedGuids(SceneType_CustomList) : std::vector<std::wstring>();
        for (const std::wstring& guid : listGuids) {
            kWrkBk* book = nullptr;
            kDrawing* first = firstScene(guid, book);
            if (!first)
                continue;
            add(guid, *book, *first, CustomListIcon(*first), L"", L"SYSTEM:" + std::to_wstring(kCustomListCursor));
            std::ostringstream bytes;
            std::wstring error;
            // An unreadable list is skipped for the merge only; its item is already in the pane.
            if (!OpenLinkedAttachmentStream(guid, L"Contents", bytes, error))
                continue;
            std::shared_ptr<kCustomListColl> read = CustomListMgr::ImportCustomListFromXml(Unicode::FromUtf8(bytes.str()), error);
            if (read)
                CustomListMgr::MergeFrom(*lists, *read);
        }
        // The collection is replaced, not added to, so showing the pane twice doesn't double the
        // lists. When the last list attachment is gone an empty collection replaces the old one,
        // but a document that never had any keeps its null pointer, and without a surface the old
        // lists stay.
        if (listIcons && (!listGuids.empty() || m_customLists))
            m_customLists = lists;
    } else if (sceneType == NavScene::kSymbolsPane) {
        layer->LayerFlags |= kIconLayerEx::kEvidencePalette | kIconLayerEx::kDeselectAfterDrag;
        for (kDrawing* s : wb->GetScenes()) {
            // Scenes without an icon get one made first; a scene whose icon is still not a bitmap
            // is left out of the pane.
            if (!s->GetIconShape())
                s->MakeSymbolIcon(false);  // building the list must not replace what the user copied
            std::unique_ptr<kShape> icon = BorderlessClone(s->GetIconShape());
            if (!icon)
                continue;
            auto item = MakeSymbolNavItem(s->GetName(), std::move(icon), y, h, font);
            item->SetPropertyInt(NavScene::kKind, NavScene::kKindSymbol);
            item->SetPropertyInt(NavScene::kKey, s->GetId());
            item->SetProperty(NavScene::kName, s->GetName());
            item->SetProperty(NavScene::kLabel, s->GetName());
            Stack(*layer, std::move(item), y, h);
        }
    }
    return scene;
}
