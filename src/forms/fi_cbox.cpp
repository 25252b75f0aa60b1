// Checkboxes: option groups, NVALUE with its undo steps, formulas that check members
// from an XML list, XML output and input, links, the required check and the marks.
#include "forms/fi_cbox.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "core/res_string.h"
#include "drawing/layer.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"
#include "core/vi_color.h"

// The schema number given here is separate from kSchema, the byte that Serialize writes and checks
// on its own.
IMPLEMENT_SERIAL(fiCBox, formItem, 1)

using namespace FormItemUtil;

namespace {

constexpr int32_t kSilver = 0xC0C0C0;

// The mark follows the figure's rectangle. The shape's own bounds are used only when there is no
// figure.
WorldRect FigureRect(const kCfWrap& shape)
{
    return shape.GetFigure() ? shape.GetFigure()->GetBoundRect() : shape.GetBounds();
}

// A temporary shape on a figure with the item's style, the line and fill overridden
// when asked (-2 keeps the item's), drawn once without text.
void DrawWith(const formItem& item, closedFigure* figure, int32_t line, int32_t fill, SDC& dc)
{
    // Every caller passes a new figure or a clone, so the item's own figure is never shared with
    // this short-lived shape.
    kCfWrap temp(figure);
    // The style is copied first, because the line and fill overrides below would otherwise be
    // overwritten by it.
    item.GetStyle().CopyTo(temp.GetStyle());
    if (ksText* t = temp.GetTextElement())
        t->SetText(L"");
    if (line != -2)
        temp.GetStyle().SetLineColor(viColor(line));
    // Three cases: -1 removes the fill, -2 leaves the copied one alone, and other values are taken
    // as an RGB colour.
    if (fill == -1)
        temp.GetStyle().ClearFill();
    else if (fill != -2)
        temp.GetStyle().SetFillColorRGB(COLORREF(fill), 1, 0);
    temp.kCfWrap::Draw(dc);
}

} // namespace

// Changes the flag and nothing else. Callers have to record the undo step, uncheck the rest of the
// group and recalculate dependents themselves.
void fiCBox::SetChecked(bool on)
{
    if (on)
        ItemFlags |= ItemFlag::CBoxChecked;
    else
        ItemFlags &= ~ItemFlag::CBoxChecked;
}

void fiCBox::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiCBoxCore", kSchema, storing);
}

void fiCBox::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    // Zero and versions newer than this code are refused before any further data is read, as their
    // layout is unknown here.
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiCBox schema");
    formItem::Serialize(ar);
    // Schema 1 stored the check mark in a byte of its own after the base data, followed by a
    // string that is no longer used. Both must still be read, or the next object in the archive
    // would start at the wrong position.
    if (schema == 1) {
        SetChecked(SerializeByte(ar, 0) != 0);
        std::wstring discarded;
        ar >> discarded;
    }
}

kShape* fiCBox::Clone() const
{
    auto* copy = new fiCBox(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    return copy;
}

// Behaviour 1 needs a square and behaviour 2 a rectangle, so a box whose figure doesn't fit is
// converted before its handles are built.
void fiCBox::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    const int32_t behavior = GetPropertyInt(CBoxProp::Behavior);
    if (const closedFigure* f = GetFigure()) {
        closedFigure* next = nullptr;
        // The two tests differ in strictness: a class derived from cfSq passes as a square, but
        // only cfRect itself passes as a rectangle, and a class derived from it is converted.
        if (behavior == 1 && !dynamic_cast<const cfSq*>(f))
            next = ClosedToSquare(*f);
        else if (behavior == 2 && typeid(*f) != typeid(cfRect))
            next = ClosedToRectangle(*f);
        if (next) {
            // The figure conversion belongs to building the handles.
            auto* self = const_cast<fiCBox*>(this);
            // From here on the item has another figure, so f must not be used any more.
            self->SetFigure(next);
            self->kCfWrap::ReleaseTransient();
        }
    }
    formItem::BuildHandles(dc, out);
}

// QualifyForRow later changes the group name for the row, so the name as it stands in the formset
// is kept in the offset property.
void fiCBox::SaveFormsetValues()
{
    formItem::SaveFormsetValues();
    SetProperty(uint16_t(ItemProp::Group + ItemProp::FormsetOffset), GetGroup());
}

void fiCBox::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.insert(ids.end(), {ItemProp::Label, ItemProp::ToolTip});
}

void fiCBox::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {1121, 17, 1117, 18, 1601, 21, 1101, 1102, 52, 109, 62, 1107, 1103, 54, 84, 93, 1113, 1114,
                           1115});
    // The first number of each pair tells which flags the bit belongs to: 6 goes with the item
    // flags and 1 with the shape flags.
    flags.insert(flags.end(), {{6, ItemFlag::CBoxChecked},
                               {6, ItemFlag::CaseNote},
                               {6, ItemFlag::ReadOnly},
                               {1, ItemShapeFlag::HideInFrmEditor},
                               {1, ItemShapeFlag::SuppressPrint},
                               {1, ItemShapeFlag::ExcludeRowEmpty},
                               {1, ItemShapeFlag::IgnoreItem}});
}

// ---- groups ------------------------------------------------------------------------------

std::vector<kShape*> fiCBox::GroupMembers(const std::wstring& group, kLayer& layer)
{
    // The members come in the order of the layer's shapes, and the first one acts as the group's
    // leader elsewhere. Shapes are matched by property and not by type, so callers must cast
    // before treating one as a checkbox. An empty name returns nothing, since it would otherwise
    // match every ungrouped shape.
    std::vector<kShape*> members;
    if (group.empty())
        return members;
    for (kShape* s : layer.GetShapes().Shapes())
        if (s->GetProperty(ItemProp::Group) == group)
            members.push_back(s);
    return members;
}

// The leader is the very first member. If that shape is not a checkbox the result is null, even
// when checkboxes follow it.
fiCBox* fiCBox::FindGroupLeader(const std::wstring& group, kLayer* layer)
{
    if (!layer)
        return nullptr;
    std::vector<kShape*> members = GroupMembers(group, *layer);
    return members.empty() ? nullptr : dynamic_cast<fiCBox*>(members.front());
}

// Returns the first checked box in layer order, or null when no box is checked or there is no
// layer.
fiCBox* fiCBox::FindCheckedInGroup(const std::wstring& group, kLayer* layer)
{
    if (!layer)
        return nullptr;
    for (kShape* s : GroupMembers(group, *layer))
        if (auto* box = dynamic_cast<fiCBox*>(s); box && box->IsChecked())
            return box;
    return nullptr;
}

// In a group every member gives the same answer, the data value of the checked one, or empty text
// when none is checked. Without a group or an entry layer the box speaks for itself.
std::wstring fiCBox::ValueWithoutFormula(const kParentResources* resources)
{
    const std::wstring group = GetGroup();
    kLayer* layer = group.empty() ? nullptr : EntryLayer(FormOf(resources));
    if (!layer)
        return GetDataText();
    fiCBox* checked = FindCheckedInGroup(group, layer);
    return checked ? checked->GetDataText() : std::wstring();
}

std::wstring fiCBox::GetSingleBoxValue(kLayer& layer) const
{
    const std::wstring group = GetGroup();
    int count = 0;
    for (kShape* s : layer.GetShapes().Shapes())
        if (s->GetProperty(ItemProp::Group) == group)
            ++count;
    // Only a box that is alone in its group has a value here. With several members the text stays
    // empty, even if one is checked.
    if (count != 1)
        return {};
    if (!IsChecked())
        return L"False";
    const std::wstring data = GetDataText();
    // A checked box without a selection value returns "AutoChecked", so it can't be confused with
    // the empty text returned for larger groups.
    return data.empty() ? L"AutoChecked" : data;
}

// ---- commands ----------------------------------------------------------------------------

void fiCBox::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    // A linked box takes its state from its source, so no command may change it, neither NVALUE
    // nor those of the base class.
    if (!GetProperty(ItemProp::LinkItem).empty())
        return;
    if (e.command != L"NVALUE") {
        formItem::Exec_Command(e, m);
        return;
    }
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->window)
        Invalidate(*ctx);
    const bool on = e.number1 != 0;
    // Leaving before the undo step is recorded keeps commands that change nothing out of the
    // history.
    if (on == IsChecked())
        return;
    // The state is saved while the flag still has its old value, because undo has to bring that
    // value back.
    RecordMorph(m, SaveStateToMemory(), LoadResString(6420));
    const std::wstring group = GetGroup();
    // The group's members are the shapes of the layer the command's path starts with.
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    kLayer* layer = drawing && !m.GetPath().empty() ? drawing->FindLayerById(int32_t(m.GetPath().front()))
                                                    : EntryLayer(drawing);
    // Checking a box clears the one checked before. Unchecking touches no other member, so a group
    // may end up with no box checked.
    if (on && !group.empty()) {
        if (fiCBox* other = FindCheckedInGroup(group, layer); other && other != this) {
            // The machine's path ends in this box's id. It is swapped for the other box's id so
            // that the second undo step addresses the right shape, and put back afterwards for the
            // steps that follow.
            m.PopId();
            m.PushId(uint32_t(other->GetId()));
            m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), other->SaveStateToMemory(), LoadResString(5535)));
            m.PopId();
            m.PushId(uint32_t(GetId()));
            // This must come after the other box's state was saved above, or undo would restore it
            // as unchecked.
            other->SetChecked(false);
        }
    }
    SetChecked(on);
    if (const kParentResources* res = e.GetContext()) {
        // The group passes its changes on through the leader, whichever member was clicked. An
        // ungrouped box does it for itself.
        formItem* leader = group.empty() ? this : FindGroupLeader(group, layer);
        if (leader)
            leader->RecalcDependents(*res);
    }
    if (IsInDynamicRowOrRow())
        QueueRowRecalc(m, 1);
}

// ---- drawing -----------------------------------------------------------------------------

void fiCBox::PaintMarkWith(SDC& dc, int32_t fill)
{
    const WorldRect b = FigureRect(*this);
    const int32_t behavior = GetPropertyInt(CBoxProp::Behavior);
    const bool output = !dc.m_interactive || dc.m_offscreen || dc.m_pdfTarget != nullptr;
    // Form entry counts as screen even when it is drawn offscreen, so both flags can be true
    // together.
    const bool screen = !output || dc.m_formEntry;
    // Gives each drawing its own copy of the figure, or a plain rectangle when the item has none.
    auto figure = [&]() -> closedFigure* {
        return GetFigure() ? static_cast<closedFigure*>(GetFigure()->Clone()) : new cfRect(b);
    };
    if (behavior == 1 || behavior == 2) {
        // For these behaviours a checked box is an unfilled ellipse across the figure's rectangle,
        // drawn with the item's own line. An unchecked one gets a silver outline on screen and
        // leaves no trace in output.
        if (IsChecked()) {
            const SPoint c((b.left + b.right) / 2, (b.top + b.bottom) / 2);
            DrawWith(*this, new cfEllip(c, b.right - b.left, b.top - b.bottom, 0.0), -2, -1, dc);
        } else if (screen) {
            DrawWith(*this, figure(), kSilver, fill, dc);
        }
        return;
    }
    // Read-only boxes turn silver only during form entry. Elsewhere they keep the item's line
    // colour.
    const bool silver = HasItemFlag(ItemFlag::ReadOnly) && dc.m_formEntry;
    DrawWith(*this, figure(), silver ? kSilver : -2, fill, dc);
    if (!IsChecked())
        return;
    // Half the line weight moves the ends of the cross inwards, so that its strokes start inside
    // the border.
    const int32_t w = DrawnLineWeight() / 2;
    // The selector applies the item's style to the drawing context, so it has to live until the
    // last line is drawn.
    kStyleSelector sel(dc, GetStyle());
    dc.MoveTo(b.left + w, b.top - w);
    dc.LineTo(b.right - w, b.bottom + w);
    dc.MoveTo(b.right - w, b.top - w);
    dc.LineTo(b.left + w, b.bottom + w);
}

void fiCBox::PaintMark(SDC& dc)
{
    PaintMarkWith(dc, -2);
}

void fiCBox::Draw(SDC& dc)
{
    const bool output = !dc.m_interactive || dc.m_offscreen || dc.m_pdfTarget != nullptr;
    const bool designer = dc.m_interactive && !dc.m_formEntry;
    // In the designer the link is not followed, and the box shows its own stored state.
    if ((dc.m_formEntry || output) && !designer)
        RefreshLink(dc);
    // A validation rule of 32 or more marks the item as required, the same limit that
    // CheckRequiredValue uses. The required colour replaces the item's fill, and a colour of -1
    // draws the box without fill.
    if (dc.m_formEntry && GetPropertyInt(ItemProp::ValidationRule) >= 32) {
        const int32_t required = FormGlobals().GetFormColor(kFormColor::BgRequiredYes);
        PaintMarkWith(dc, required == -1 ? -1 : required);
        return;
    }
    PaintMark(dc);
}

void fiCBox::PaintInPlace(SDC& dc)
{
    if (!dc.m_formEntry)
        return;
    RefreshLink(dc);
    int32_t fill = FormGlobals().GetFormColor(kFormColor::BgActive);
    // The colour for required items takes precedence over the one for the active item.
    if (GetPropertyInt(ItemProp::ValidationRule) > 31)
        fill = FormGlobals().GetFormColor(kFormColor::BgRequiredYes);
    PaintMarkWith(dc, fill == -1 ? -1 : fill);
}

// ---- values ------------------------------------------------------------------------------

std::wstring fiCBox::GetDataText() const
{
    // An unchecked box and a checked one without a selection value both give empty text. Code that
    // must tell them apart has to ask IsChecked.
    return IsChecked() ? GetProperty(CBoxProp::SelValue) : std::wstring();
}

// A group shows the label of its checked member and not that member's data value, which is what
// GetDataText is for.
std::wstring fiCBox::GetDisplayText(kLayer* layer) const
{
    const std::wstring group = GetGroup();
    if (group.empty())
        return GetText();
    fiCBox* checked = FindCheckedInGroup(group, layer);
    return checked ? checked->GetProperty(ItemProp::Label) : std::wstring();
}

// Clears this box only; the other members of its group keep their state.
void fiCBox::ClearValue()
{
    formItem::ClearValue();
    SetChecked(false);
}

void fiCBox::StoreToXmlOutput(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const std::wstring& prefix,
                              kXmlInstanceList& instances, int32_t groupKey, const kParentResources* context,
                              kXmlErrorMap* errors)
{
    const std::wstring group = GetGroup();
    if (!group.empty()) {
        // A group is written as one element, and its first member does that. All others return
        // without output, as does every grouped box when the drawing has no entry layer.
        kLayer* layer = EntryLayer(drawing);
        std::vector<kShape*> members = layer ? GroupMembers(group, *layer) : std::vector<kShape*>{};
        if (members.empty() || members.front() != this)
            return;
    }
    formItem::StoreToXmlOutput(xml, document, drawing, prefix, instances, groupKey, context, errors);
}

void fiCBox::WriteXmlValue(XmlCursor& xml, kFormDocument*, kDrawing* drawing, const kParentResources*, kXmlErrorMap*)
{
    const std::wstring group = GetGroup();
    if (group.empty()) {
        xml.SetData(GetDataText());
        return;
    }
    fiCBox* leader = FindGroupLeader(group, EntryLayer(drawing));
    // The group's value is the checked member's data value, which the leader answers for.
    fiCBox* checked = FindCheckedInGroup(group, EntryLayer(drawing));
    xml.SetData(leader && checked ? checked->GetDataText() : std::wstring());
}

// Each member compares the value with its own selection value, so reading the same element into
// all of them checks the matching one and unchecks the rest.
void fiCBox::ReadXmlValue(XmlCursor& xml, const kParentResources*)
{
    SetChecked(xml.GetData() == GetProperty(CBoxProp::SelValue));
}

std::unique_ptr<feItem> fiCBox::CreateEntryEditor(kDrawing&, uint32_t layerId)
{
    return std::make_unique<feCheckbox>(GetBounds(), GetName(), layerId, uint32_t(GetId()));
}

// True means that there is nothing to report. In an unchecked group of A, B and C, A returns false
// with the message, and B and C return true because A comes first. If C is checked, A finds it
// further down and passes.
bool fiCBox::CheckRequiredValue(kLayer* layer, std::wstring& message)
{
    message.clear();
    if (IsChecked())
        return true;
    const std::wstring group = GetGroup();
    if (group.empty() || !layer)
        return true;
    bool after = false;
    bool first = true;
    for (kShape* s : GroupMembers(group, *layer)) {
        auto* box = dynamic_cast<fiCBox*>(s);
        // Members that aren't checkboxes are skipped, so the first checkbox reports even if
        // another shape precedes it in the group.
        if (!box)
            continue;
        if (first && box != this)
            return true;  // only the first member reports for the group
        first = false;
        if (box == this) {
            after = true;
            continue;
        }
        if (after && box->IsChecked())
            return true;
    }
    // Nothing is asked of an item whose rule is below 32 or which the user can't edit.
    if (GetPropertyInt(ItemProp::ValidationRule) < 32 || HasItemFlag(ItemFlag::ReadOnly))
        return true;
    message = GetRequiredMessage();
    return false;
}

// Copies the check mark from the linked checkbox. Without an intermediary the source is looked up
// in the linked form, otherwise it is resolved through the intermediary on every call.
void fiCBox::UpdateFromLinkedItem(SDC&, const kParentResources& resources)
{
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    if (link.empty())
        return;
    fiCBox* source = nullptr;
    if (GlobalUtil::Trim(GetProperty(ItemProp::LinkIntermed)).empty()) {
        kDrawing* scene = FindFormByName(GetProperty(ItemProp::LinkScene), resources);
        // The stamp holds the form's change counter from the last lookup. While it is equal, the
        // source can't have changed and the search is skipped.
        if (!scene || scene->GetChangeCounter() == LinkedSceneStamp)
            return;
        kLayer* layer = EntryLayer(scene);
        // The id remembered from the last lookup is tried first, and the search by name runs only
        // when that id no longer leads to a form item.
        formItem* item = layer && LinkedItemId > 0 ? dynamic_cast<formItem*>(layer->FindShape(LinkedItemId)) : nullptr;
        if (!item)
            item = FindFormItemAcrossPages(scene, link, ResourcesForForm(resources, scene), false);
        if (!item)
            return;
        LinkedItemId = item->GetId();
        // The stamp is set even if the item found is not a checkbox, so an unsuitable link is not
        // searched again until the form changes.
        LinkedSceneStamp = scene->GetChangeCounter();
        source = dynamic_cast<fiCBox*>(item);
    } else if (kDrawing* form = FormOf(&resources)) {
        kLayer* layer = nullptr;
        formItem* item = nullptr;
        if (ResolveThroughIntermediary(*form, resources, layer, item))
            source = dynamic_cast<fiCBox*>(item);
    }
    // Only the flag is set here; dependents are not recalculated while drawing.
    if (source)
        SetChecked(source->IsChecked());
}

void fiCBox::Recalculate(const kParentResources& resources)
{
    kDrawing* form = FormOf(&resources);
    kLayer* layer = EntryLayer(form);
    if (!m_formula || !layer)
        return;
    const std::wstring value = GetItemFormulaValue(resources, L"");
    // A formula with a target sends its value there and leaves the check marks of the group alone.
    if (!m_formula->GetTarget().empty()) {
        SetFormulaTarget(resources, value, std::wstring(m_formula->GetTarget()));
        return;
    }
    const std::wstring group = GetGroup();
    std::vector<kShape*> members = group.empty() ? std::vector<kShape*>{this} : GroupMembers(group, *layer);
    // An XML document checks every member whose value one of the root's children holds.
    std::vector<std::wstring> listed;
    XmlCursor xml;
    // Text that can't be read as XML is no error. It is treated as a plain value and compared as a
    // whole.
    const bool isList = !value.empty() && xml.SetDoc(value) && xml.FindElem();
    if (isList) {
        while (xml.FindChildElem())
            listed.push_back(xml.GetChildData());
    }
    bool changed = false;
    for (kShape* s : members) {
        auto* box = dynamic_cast<fiCBox*>(s);
        if (!box)
            continue;
        const std::wstring sel = box->GetProperty(CBoxProp::SelValue);
        // With a list holding A and C, the members valued A and C are checked and B is unchecked.
        // With the plain value B, only members whose selection value is exactly B are checked.
        const bool on = isList ? std::find(listed.begin(), listed.end(), sel) != listed.end() : value == sel;
        if (on != box->IsChecked()) {
            box->SetChecked(on);
            box->InvalidateIn(&resources);
            changed = true;
        }
    }
    // Dependents are recalculated only if a mark really changed, and in a group only from the
    // leader, so that members sharing a formula don't each repeat the work.
    if (changed && (group.empty() || FindGroupLeader(group, layer) == this))
        RecalcDependents(resources);
}

void fiCBox::RegisterDependencies(const kParentResources& resources)
{
    formItem::RegisterDependencies(resources);
    const std::wstring group = GetGroup();
    kLayer* layer = EntryLayer(FormOf(&resources));
    if (group.empty() || !layer)
        return;
    fiCBox* leader = FindGroupLeader(group, layer);
    // The members take over the leader's rule and lose their own, so the whole group is painted
    // and checked as required or not required together.
    if (leader && leader != this)
        SetProperty(ItemProp::ValidationRule, leader->GetProperty(ItemProp::ValidationRule));
}

void fiCBox::FillSampleValue(const std::wstring&, const kParentResources* resources)
{
    const std::wstring group = GetGroup();
    kLayer* layer = EntryLayer(FormOf(resources));
    if (group.empty() || !layer || FindCheckedInGroup(group, layer))
        return;
    std::vector<kShape*> members = GroupMembers(group, *layer);
    // Every member is asked in turn, but only the first one picks, so a group gets a single sample
    // choice. A group that already has a checked box is left as it is.
    if (members.empty() || members.front() != this)
        return;
    const int n = int(members.size());
    // Scales the random number to an index. With four members, 16384 gives 2, while 32767 would
    // give 4 and is held at the last index, 3.
    const int c = std::clamp(int(double(std::rand()) * n / 32767.0), 0, n - 1);
    if (auto* box = dynamic_cast<fiCBox*>(members[size_t(c)]))
        box->SetChecked(true);
    if (resources)
        RecalcDependents(*resources);
}

void fiCBox::QualifyForRow(formItem& row, const std::wstring& index)
{
    formItem::QualifyForRow(row, index);
    // Groups are matched by exact name across the whole layer, so the name must be qualified for
    // the row. Otherwise boxes in repeated rows would fall into one group and uncheck each other.
    QualifyProperty(ItemProp::Group, row);
}
