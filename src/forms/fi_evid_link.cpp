// Evidence-link items: linking and unlinking with undo, mouse and keys in form entry,
// attachment broadcasts, row classification and remembered custom images.
#include "forms/fi_evid_link.h"

#include <algorithm>
#include <filesystem>

#include "capture/image/is_image.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/safe_path.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/fi_combo.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_property_table.h"
#include "core/fs_path.h"

// Implements the item's editing, event and broadcast logic; the external services it needs come
// through the installed kEvidLinkHost. Its state is the GUID in ItemProp::LinkEvidGuid, plus a
// cached preview that has to be dropped when another image is linked. User actions (drop, Remove,
// Delete) go through LinkTo, which records an undo step, then recalculate dependents and finally
// fire the change script. Broadcasts and RememberValue set the properties directly, without undo.
// RecalcDependents carries the linked image's class from its metadata scene to the row that the
// item classifies.
IMPLEMENT_SERIAL(fiEvidLink, formItem, 1)

using GlobalUtil::EqualsNoCase;
using namespace FormItemUtil;

namespace {

kEvidLinkHost g_defaultHost;
// Not owned: nothing here deletes it, so an installed host must outlive its use. Null selects
// g_defaultHost.
kEvidLinkHost* g_evidLinkHost = nullptr;

constexpr int kKeyDelete = 46;
constexpr int32_t kCmdRemove = 36001;
constexpr int32_t kCmdConvertToClosedShape = 40097;

} // namespace

namespace {
// One value per thread, so an output run on one thread does not see the options of another.
thread_local std::wstring t_exportOptions;
} // namespace

// The initializer moves the outer options into m_previous before the body overwrites
// t_exportOptions. Scopes must therefore end in reverse order and on the thread that opened them,
// or the wrong text is put back.
kEvidLinkExportScope::kEvidLinkExportScope(std::wstring options) : m_previous(std::move(t_exportOptions))
{
    t_exportOptions = std::move(options);
}

kEvidLinkExportScope::~kEvidLinkExportScope() { t_exportOptions = std::move(m_previous); }

// Returns a reference to the thread's variable, so its content changes when a scope opens or
// closes. Copy the text if it must last longer.
const std::wstring& kEvidLinkExportScope::Current() { return t_exportOptions; }

// Returns the former host, null if none was installed, so that a caller can put it back later.
// Passing null returns to the default host.
kEvidLinkHost* SetEvidLinkHost(kEvidLinkHost* host)
{
    kEvidLinkHost* previous = g_evidLinkHost;
    g_evidLinkHost = host;
    return previous;
}

kEvidLinkHost& EvidLinkHost()
{
    return g_evidLinkHost ? *g_evidLinkHost : g_defaultHost;
}

kWrkBk* FindCustomImageAttachment(const std::vector<kWrkBk*>& attachments, const std::wstring& tag)
{
    // Tag "Logo" gives the key "*logo". An attachment named "*Logo" does not match, so code that
    // names a custom image must lower the tag in the same way. The first match in list order wins
    // and null entries are skipped.
    const std::wstring key = L"*" + GlobalUtil::ToLower(tag);
    for (kWrkBk* wb : attachments)
        if (wb && wb->GetProperty(ItemProp::Name) == key)
            return wb;
    return nullptr;
}

fiEvidLink::fiEvidLink()
{
    ItemFlags |= ItemFlag::MouseResponsive;
}

fiEvidLink::fiEvidLink(const WorldRect& rect, const std::wstring& name) : formItem(rect, name)
{
    ItemFlags |= ItemFlag::MouseResponsive;
}

fiEvidLink::~fiEvidLink() = default;

// Clears the preview and its stamp together, so that the stamp does not outlive the preview it
// belongs to.
void fiEvidLink::DropPreview()
{
    m_preview.reset();
    m_previewStamp = 0;
}

void fiEvidLink::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiEvidLinkCore", kSchema, storing);
    if (!storing)
        DropPreview();
}

void fiEvidLink::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    SerializeByte(ar, 0);
    formItem::Serialize(ar);
    DropPreview();
}

kShape* fiEvidLink::Clone() const
{
    // The cast picks the constructor that takes a kCfWrap. The unique_ptr member leaves the class
    // without a usable copy constructor, so passing *this uncast would not compile. That
    // constructor does not itself switch on MouseResponsive, unlike the other two.
    auto* copy = new fiEvidLink(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    return copy;
}

void fiEvidLink::ReleaseTransient()
{
    DropPreview();
    formItem::ReleaseTransient();
}

// The transient data is released after the base class has moved the item, so no preview made for
// the old position is kept.
void fiEvidLink::Offset(int32_t dx, int32_t dy)
{
    formItem::Offset(dx, dy);
    ReleaseTransient();
}

void fiEvidLink::SaveFormsetValues()
{
    formItem::SaveFormsetValues();
    // Keeps the current tag under a second property id, so a later change to CustomImageTag leaves
    // the saved formset value as it was.
    SetProperty(EvidProp::FormsetCustomImageTag, GetProperty(EvidProp::CustomImageTag));
}

void fiEvidLink::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.insert(ids.end(), {ItemProp::Label, ItemProp::PromptText});
}

void fiEvidLink::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                        std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    // Both lists are appended to, so entries the caller already holds stay. Of these ids, 95, 1701
    // and 1702 are EvidProp::MasterAttachment, CustomImageTag and DefaultImage.
    ids.insert(ids.end(), {1121, 17, 18, 21, 95, 1701, 1702, 1115, 1104, 1101, 1120});
    flags.insert(flags.end(), {{ItemFlag::kGroup, ItemFlag::RememberMe},
                               {ItemFlag::kGroup, ItemFlag::ShowSrcName},
                               {ItemFlag::kGroup, ItemFlag::MouseResponsive},
                               {1, ItemShapeFlag::HideInFrmEditor},
                               {1, ItemShapeFlag::SuppressPrint},
                               {1, ItemShapeFlag::ExcludeRowEmpty},
                               {1, ItemShapeFlag::IgnoreItem}});
}

bool fiEvidLink::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    switch (command) {
    case kCmdRemove:
    case 33141:
    case 33143:
    case 33356:
        return true;
    case kCmdConvertToClosedShape: {
        // Only a turned rectangle becomes a closed polygon.
        auto* rect = dynamic_cast<const cfRect*>(GetFigure());
        return rect && rect->GetRotation() != 0.0;
    }
    default:
        return formItem::Qry_CommandEnabled(command, text);
    }
}

// Returns null for an item without MouseResponsive, so callers must allow for an item that has no
// editor. The editor receives the bounds, name and ids, not a pointer to the item.
std::unique_ptr<feItem> fiEvidLink::CreateEntryEditor(kDrawing&, uint32_t layerId)
{
    if (!HasItemFlag(ItemFlag::MouseResponsive))
        return nullptr;
    return std::make_unique<feImagePort>(GetBounds(), GetName(), layerId, uint32_t(GetId()));
}

bool fiEvidLink::IsValueEmpty() const
{
    // An item whose MasterAttachment is "logo" in any letter case counts as filled while the
    // UseCustomLogo setting is a nonzero number, even with no GUID. Text that is not a number
    // reads as 0 and leaves the decision to the GUID.
    const std::wstring use = FormGlobals().GetProfileString(L"Logo", L"UseCustomLogo", L"0");
    if (wcstol(use.c_str(), nullptr, 10) != 0 && EqualsNoCase(GetProperty(EvidProp::MasterAttachment), L"logo"))
        return false;
    return GetProperty(ItemProp::LinkEvidGuid).empty();
}

formItem* fiEvidLink::Qry_AcceptsContextCommand(const std::wstring& word, const SPoint& point)
{
    if (word != L"LINKEV")
        return nullptr;
    // The rectangle figure, turned with the field.
    return GetFigure() && GetFigure()->Contains(point) ? this : nullptr;
}

bool fiEvidLink::Qry_AcceptsCommand(event_OLEDrag* e, int)
{
    return e && Qry_AcceptsContextCommand(e->text1, e->point) != nullptr;
}

kShape* fiEvidLink::CreateDropFeedback(event_OLEDrag& e)
{
    if (e.text1 != L"LINKEV")
        return nullptr;
    kToolContext* ctx = e.GetToolContext();
    const double pixel = ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
    // 4.5 pixels in world units, four times that on a touch screen. At 10 world units per pixel
    // this is 45, or 180 with touch. Without a drawing context one unit per pixel is assumed.
    double width = pixel * 3 * 1.5 * (IsTouchScreen() ? 4 : 1);
    // A copy of the field's own figure, so that a turned field shows turned.
    auto* copy = GetFigure() ? dynamic_cast<closedFigure*>(GetFigure()->Clone()) : nullptr;
    auto* feedback = copy ? new kCfWrap(copy) : new kCfWrap(GetBounds());
    // The clamp comes before the cast because a value above 65535 would wrap to a small line
    // weight in uint16_t.
    feedback->GetStyle().SetLineWeight(uint16_t(std::clamp(RoundHalfTowardZero(width), 0, 65535)));
    return feedback;
}

void fiEvidLink::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // In form entry no handles are added, so the field cannot be resized or turned by them while a
    // form is being filled in.
    if (!dc.m_formEntry)
        formItem::BuildHandles(dc, out);
}

// ---- linking -------------------------------------------------------------------------------

void fiEvidLink::FireChange(const kParentResources& resources)
{
    FireScriptEvent(7, resources);
}

void fiEvidLink::LinkTo(const std::wstring& guid, const std::wstring& description, kCmdMachine& machine)
{
    // The state must be saved before the GUID changes, because RecordMorph needs the old state for
    // undo. An empty guid is the unlinked state, which is how Unlink uses this method.
    std::unique_ptr<ShapeMemBlock> before = SaveStateToMemory();
    SetProperty(ItemProp::LinkEvidGuid, guid);
    DropPreview();
    RecordMorph(machine, std::move(before), description);
    if (IsInDynamicRowOrRow())
        QueueRowRecalc(machine, 1);
}

// text2 carries the GUID of the dropped attachment. The link is recorded even without a context,
// but then neither the recalculation nor the change script runs. Dependents are recalculated
// first, so the script sees their new values.
void fiEvidLink::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || !HasItemFlag(ItemFlag::MouseResponsive) || e.text1 != L"LINKEV")
        return;
    LinkTo(e.text2, LoadResString(33369), m);
    if (kParentResources* res = e.GetContext()) {
        RecalcDependents(*res);
        FireChange(*res);
    }
}

// Recalculates dependents but does not fire the change script; the Remove and Delete handlers do
// that afterwards. A new caller has to do the same if scripts should react.
void fiEvidLink::Unlink(kCmdMachine& machine, const kParentResources* resources)
{
    LinkTo(L"", LoadResString(33370), machine);
    if (resources)
        RecalcDependents(*resources);
}

namespace {

// False also when the event has no tool context or no drawing context, so the handlers below then
// take the path used outside form entry.
bool InFormEntry(kEvent& e)
{
    kToolContext* ctx = e.GetToolContext();
    return ctx && ctx->dc && ctx->dc->m_formEntry;
}

} // namespace

void fiEvidLink::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    // Outside form entry the command goes to the kCfWrap handler. In form entry Remove is the one
    // command acted on; others are dropped without reaching a base class.
    if (!InFormEntry(e)) {
        kCfWrap::Ntfy_event(e, m);
        return;
    }
    if (e.command == kCmdRemove) {
        Unlink(m, e.GetContext());
        if (kParentResources* res = e.GetContext())
            FireChange(*res);
    }
}

void fiEvidLink::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (!InFormEntry(e)) {
        formItem::Ntfy_keyboard(e, m);
        return;
    }
    if (e.kind == 0 && e.key == kKeyDelete) {
        Unlink(m, e.GetContext());
        if (kParentResources* res = e.GetContext())
            FireChange(*res);
    }
}

void fiEvidLink::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (!InFormEntry(e)) {
        kShape::Ntfy_mouse(e, m);
        return;
    }
    const std::wstring guid = GetProperty(ItemProp::LinkEvidGuid);
    // With no link there is nothing to open, so an unlinked item ignores both the double click and
    // the right click.
    if (guid.empty() || !HasItemFlag(ItemFlag::MouseResponsive))
        return;
    kToolContext* ctx = e.GetToolContext();
    if (MouseKind::Normalized(e.kind) == MouseKind::LeftDouble) {
        // The message owns its copy of the GUID: the item may be gone when it arrives.
        if (const WinHandle frame = EvidLinkHost().FrameOf(ctx))
            PostMsg(frame, kMsgOpenAttachment, 0, 0, std::make_unique<OpenAttachmentPayload>(guid));
    } else if (MouseKind::Normalized(e.kind) == MouseKind::RightUp && ctx) {
        // Only the menu id and position are stored in the tool context here; showing the menu is
        // left to the code that reads them.
        ctx->contextMenu = 2575;
        ctx->menuX = e.point.x;
        ctx->menuY = e.point.y;
    }
}

// ---- broadcasts ----------------------------------------------------------------------------

void fiEvidLink::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    // Read once, before any branch changes the property, so the tests below compare with the link
    // held when the broadcast arrived.
    const std::wstring guid = GetProperty(ItemProp::LinkEvidGuid);
    const kParentResources* res = record.parentResources.get();
    if (code == L"UNCACHE_IMAGE") {
        DropPreview();
        return;
    }
    if (code == L"ATTACH_DELETE" && EqualsNoCase(argument, guid)) {
        // Set directly and not through LinkTo, since a broadcast brings no kCmdMachine; no undo
        // step is recorded for the lost link.
        SetProperty(ItemProp::LinkEvidGuid, L"");
        DropPreview();
        if (res) {
            RecalcDependents(*res);
            FireChange(*res);
        }
        return;
    }
    if (code == L"RECALC") {
        if (res)
            RecalcDependents(*res);
        return;
    }
    if (code == L"GUIDS_ATTACH_REPLACED" && record.guidMap && !guid.empty()) {
        auto it = record.guidMap->find(guid);
        // An empty replacement is ignored, so the item keeps its old GUID instead of becoming
        // unlinked.
        if (it != record.guidMap->end() && !it->second.empty())
            SetProperty(ItemProp::LinkEvidGuid, it->second);
        return;
    }
    // Only a field that names a custom image takes it: an untagged field holds a link of its own.
    if (code == L"CUSTOM_IMAGE_ATTACHED" && !GetProperty(EvidProp::CustomImageTag).empty() &&
        EqualsNoCase(record.firstText, GetProperty(EvidProp::CustomImageTag))) {
        // An empty argument and secondText clear the link and the file. RememberValue of kind 2
        // relies on this to reset items that share its tag.
        DropPreview();
        SetProperty(ItemProp::LinkEvidGuid, argument);
        SetProperty(EvidProp::File, record.secondText);
        kToolContext* window = record.toolContext;
        // The redraw and the script run only if the window shows the drawing named in the
        // broadcast; the properties are updated either way.
        if (window && window->drawing && window->drawing == record.drawing) {
            Invalidate(*window);
            if (res)
                FireChange(*res);
        }
        return;
    }
    if (code == L"ATTACH_CLASS_CHANGE" && argument == guid && !GetProperty(ItemProp::RowKey).empty() &&
        !GetProperty(ItemProp::ClassTargetRow).empty()) {
        // The three texts of the broadcast go to the enclosing row first. RecalcDependents then
        // reads the class again from the attachment's metadata and classifies through this item.
        if (auto* layer = dynamic_cast<kLayer*>(record.layer))
            if (kShape* row = FindEnclosingRowByTag(*layer, GetProperty(ItemProp::ClassTargetRow)))
                if (auto* rowItem = dynamic_cast<formItem*>(row); rowItem && res)
                    rowItem->ClassifyRow(*res, record.firstText, record.secondText, record.thirdText);
        if (res) {
            RecalcDependents(*res);
            FireChange(*res);
        }
        return;
    }
    if (code == L"PREPARE_FIRSTUSE" && !GetProperty(EvidProp::DefaultImage).empty() && guid.empty()) {
        // The formset names a file below its own folder; anything else attaches nothing.
        const std::wstring path =
            FileUtil::JoinCheckedPath(EvidLinkHost().FormsetFolder(), GetProperty(EvidProp::DefaultImage));
        if (path.empty())
            LOG_WRN(L"Default image outside the formset folder is not attached: " + GetProperty(EvidProp::DefaultImage));
        const uint32_t format = path.empty() ? 0 : CISImageEx::FormatFromExtension(path);
        constexpr uint32_t kWmf = 19, kEmf = 20;
        // Format 0 means an unknown extension or a rejected path. This branch does not return, so
        // formItem also receives PREPARE_FIRSTUSE.
        if (format != 0 && format != kWmf && format != kEmf) {
            kFormDocument* doc = FormDocumentOf(res);
            const std::wstring added = EvidLinkHost().AddAttachment(doc, path);
            if (!added.empty())
                SetProperty(ItemProp::LinkEvidGuid, added);
        }
    }
    formItem::Ntfy_Broadcast(code, argument, record);
}

void fiEvidLink::RecalcDependents(const kParentResources& resources)
{
    formItem::RecalcDependents(resources);
    // Only an item that has both a row key and a target row classifies anything; for others the
    // work ends with the base class.
    if (GetProperty(ItemProp::RowKey).empty() || GetProperty(ItemProp::ClassTargetRow).empty())
        return;
    std::wstring table, code, text;
    const std::wstring guid = GetProperty(ItemProp::LinkEvidGuid);
    kFormDocument* doc = FormDocumentOf(&resources);
    if (!guid.empty() && doc)
        if (kWrkBk* wb = doc->FindAttachmentWorkbook(guid))
            if (kDrawing* meta = wb->FindSceneByName(L"Image Metadata"))
                if (kLayer* layer = meta->FindLayer(L"Form Entry"))
                    for (kShape* s : layer->GetShapes().Shapes()) {
                        // The first combo with a ClassTargetRow supplies the class, and the rest
                        // are not looked at.
                        auto* item = dynamic_cast<formItem*>(s);
                        if (!item || !dynamic_cast<fiCombo*>(item) || item->GetProperty(ItemProp::ClassTargetRow).empty())
                            continue;
                        table = item->GetProperty(ItemProp::EditTable);
                        code = item->GetProperty(ItemProp::ComboValueCode);
                        text = item->GetProperty(ItemProp::ComboValueText);
                        break;
                    }
    // Also reached when there is no link, document, metadata scene or matching combo. The three
    // texts are then empty, so the row is classified with empty values instead of being skipped.
    ClassifyRow(resources, table, code, text);
}

// ---- remembered custom images ----------------------------------------------------------

void fiEvidLink::RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                               const kParentResources* context)
{
    // The tag gates all three kinds: 0 stores the file path in the profile, 1 restores the image
    // from it and 2 forgets it.
    const std::wstring tag = GetProperty(EvidProp::CustomImageTag);
    if (tag.empty())
        return;
    kFormGlobals& globals = FormGlobals();
    kEvidLinkHost& host = EvidLinkHost();
    kFormDocument* doc = FormDocumentOf(context);
    if (kind == 0) {
        globals.WriteProfileString(section, key, GetProperty(EvidProp::File));
    } else if (kind == 1) {
        if (!doc)
            return;
        const std::wstring path = globals.GetProfileString(section, key, L"");
        std::vector<kWrkBk*> attachments = host.Attachments(doc);
        // An image already attached under this tag is reused, so restoring several items with one
        // tag does not add the file again.
        kWrkBk* found = FindCustomImageAttachment(attachments, tag);
        // Only a file location is attached: a bare name would be looked up in the working folder.
        kResourcePath location;
        std::error_code ec;
        if (!found && !path.empty() && location.SetPath(path) && location.IsFile() &&
            std::filesystem::is_regular_file(FileUtil::FsPathOf(path), ec)) {
            const std::wstring added = host.AddCustomImage(doc, path);
            if (!added.empty()) {
                found = doc->FindAttachmentWorkbook(added);
                // This name is what FindCustomImageAttachment looks for. Without it the next
                // restore would miss the attachment and add a second one.
                if (found)
                    found->SetProperty(ItemProp::Name, L"*" + GlobalUtil::ToLower(tag));
            }
        }
        if (found) {
            SetProperty(EvidProp::File, found->GetProperty(EvidProp::File));
            SetProperty(ItemProp::LinkEvidGuid, found->GetProperty(ItemProp::Guid));
        }
    } else if (kind == 2) {
        // The default "*" stands for a missing entry. An empty default would equal the File of an
        // item without an image and start the clearing below.
        const std::wstring path = globals.GetProfileString(section, key, L"*");
        if (path == GetProperty(EvidProp::File)) {
            if (doc) {
                kWrkBk* found = FindCustomImageAttachment(host.Attachments(doc), tag);
                if (found && found->GetProperty(EvidProp::SceneType) == L"12") {
                    // The GUID is copied before the removal, so the call does not depend on the
                    // workbook it removes.
                    const std::wstring guid = found->GetProperty(ItemProp::Guid);
                    host.RemoveAttachment(doc, guid);
                    if (context && context->workbook) {
                        // The argument and secondText stay empty, which makes items with the same
                        // tag clear their link and file. The lowered tag still matches, because
                        // receivers compare without regard to case.
                        kBroadcastResources record;
                        record.firstText = GlobalUtil::ToLower(tag);
                        record.toolContext = context->parent;
                        if (auto* wb = dynamic_cast<kWrkBk*>(context->workbook))
                            wb->Ntfy_Broadcast(L"CUSTOM_IMAGE_ATTACHED", L"", record);
                    }
                }
            }
            // Cleared here as well, because the broadcast is not sent when the document, the
            // attachment or the workbook is absent.
            SetProperty(EvidProp::File, L"");
            SetProperty(ItemProp::LinkEvidGuid, L"");
        }
        // The profile entry is emptied even when its path differs from the item's File; in that
        // case the item keeps its image.
        globals.WriteProfileString(section, key, L"");
    }
}
