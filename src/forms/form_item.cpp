// formItem: construction, archive and load repairs, flags, copies, designer commands,
// drawing and the formula side of the item.
#include "forms/form_item.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "core/model_build.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/form_env.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

// Carries the state shared by form items from archive or XML through designer edits to drawing and
// formula results. Settings are text properties plus the group 6 flag word, and the value sits in
// the text element; an archive load ends with a repair pass over them. Text edits in the designer
// take a snapshot before the change and record it on the command machine. On the formula side,
// CompileFormula builds the tree, RegisterDependencies works from that tree, and GetFormulaValue
// answers from it or, without one, from the item's data. CompileFormula also empties the
// dependents list, so it has to run before other items are added there.
IMPLEMENT_SERIAL(formItem, kCfWrap, 1)
IMPLEMENT_DYNAMIC(kXmlInstance, CObject)

using GlobalUtil::EqualsNoCase;
using GlobalUtil::StartsWithNoCase;

// Returns the first entry with the command, as a pointer into the entries vector that is valid
// only until the vector changes. Separators share command 0, so searching for 0 finds the first
// separator.
const kFormMenuEntry* kFormMenu::Find(int32_t command) const
{
    for (const kFormMenuEntry& e : entries)
        if (e.command == command)
            return &e;
    return nullptr;
}

// ---- helpers ------------------------------------------------------------------------

namespace FormItemUtil {

kLayer* EntryLayer(kDrawing* drawing)
{
    return drawing ? drawing->FindLayer(L"Form Entry") : nullptr;
}

// The dynamic_cast gives null both for missing resources and for a drawing that is not a kDrawing,
// so one null test covers both cases for the caller.
kDrawing* FormOf(const kParentResources* resources)
{
    return resources ? dynamic_cast<kDrawing*>(resources->drawing) : nullptr;
}

kWrkBk* WorkbookOf(const kParentResources* resources)
{
    return resources ? dynamic_cast<kWrkBk*>(resources->workbook) : nullptr;
}

kParentResources ResourcesForForm(const kParentResources& resources, kDrawing* form)
{
    kParentResources r(resources.document, resources.workbook, resources.drawing, resources.parent,
                       resources.window);
    // A null form keeps the drawing of the given resources, so the result then still refers to the
    // original form.
    if (form)
        r.drawing = form;
    return r;
}

std::wstring TrimTrailingSpace(const std::wstring& text)
{
    return GlobalUtil::TrimRight(text, L" \r\n\t");
}

// Compares the whole link with each field name, ignoring case; a link that merely contains one of
// the names does not match.
bool IsPrintField(const std::wstring& link)
{
    static const wchar_t* const fields[] = {L"PrintPageNumber",        L"ContinuedFromPageNumber",
                                            L"PrintRowNumber",         L"PrintRowClassification",
                                            L"PrintRowEntryTimestamp", L"PrintDossekName"};
    for (const wchar_t* f : fields)
        if (EqualsNoCase(link, f))
            return true;
    return false;
}

} // namespace FormItemUtil

using namespace FormItemUtil;

// ---- construction ---------------------------------------------------------------------

formItem::formItem() = default;

// LinkedItemId starts at -1 here and in the constructor from a shape, while the default
// constructor, which the serialization macros use when loading, leaves it at 0.
formItem::formItem(const WorldRect& rect, const std::wstring& name) : kCfWrap(rect), LinkedItemId(-1)
{
    SetProperty(ItemProp::Name, name);
}

formItem::formItem(const kCfWrap& source) : kCfWrap(source), LinkedItemId(-1)
{
    ItemFlags = 0;
}

formItem::~formItem() = default;

void formItem::CopyFrom(const kCfWrap& source)
{
    // The compiled tree belongs to the old formula text. Dropping it stops CompileFormula from
    // reusing it for the copied properties.
    m_formula.reset();
    kCfWrap::CopyFrom(source);
}

int32_t formItem::GetPropertyInt(uint16_t id) const
{
    return FormulaReadInt(GetProperty(id));
}

kShape* formItem::Clone() const
{
    auto* copy = new formItem(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    return copy;
}

// Returns a new item owned by the caller, with the figure transformed by m and the style
// inheriting from the parent's.
kShape* formItem::CloneTransformed(const kStyle& parentStyle, const Matrix& m) const
{
    std::unique_ptr<kShape> clone(Clone());
    auto* item = dynamic_cast<formItem*>(clone.get());
    // An item without a figure has nothing to transform; its plain clone goes back without the
    // attribute and style steps below.
    if (!item || !GetFigure())
        return clone.release();
    std::unique_ptr<kFigure> figure(GetFigure()->Clone());
    if (auto* closed = dynamic_cast<closedFigure*>(figure.get())) {
        closed->Transform(m);
        // Ownership passes from the unique_ptr to the item through SetFigure. A figure that is not
        // a closed one stays with the unique_ptr and is deleted, and the clone keeps the figure it
        // already had.
        figure.release();
        item->SetFigure(closed);
    }
    item->ReleaseTransient();
    item->CopyAttributesFrom(*this);
    item->GetStyle().InheritFrom(parentStyle);
    return clone.release();
}

// ---- archive -------------------------------------------------------------------------

void formItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The item's own schema byte comes first, because loading needs it to decide how to read
        // the rest. It is separate from the 1 given to IMPLEMENT_SERIAL.
        SerializeByte(ar, kSchema);
        uint32_t flags = ItemFlags;
        SerializeOptionalUInt(ar, flags, kSchema, 4);
        kCfWrap::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    // Schema 0 and schemas above kSchema are rejected before more is read, since the layout of
    // what follows would be unknown.
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "formItem schema");
    uint32_t flags = 0;
    // Passes the schema of the loaded record, not the current one. The local starts at 0, so a
    // record from which no flag word is read ends up with no item flags.
    SerializeOptionalUInt(ar, flags, schema, 4);
    ItemFlags = flags;
    kCfWrap::Serialize(ar);
    // Schema 2 records hold the Name as a separate string behind the base part, so it can only be
    // read after kCfWrap::Serialize.
    if (schema == 2)
        SetProperty(ItemProp::Name, ar.ReadString());
    // Has to come last: the repairs read properties and flags that the steps above fill in.
    RepairAfterLoad(schema);
}

void formItem::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    kCfWrap::XmlExchange(xml, context, storing);
    // Loading has just replaced the properties, so a tree compiled from the earlier formula text
    // no longer belongs to the item.
    if (!storing)
        m_formula.reset();
    // Without the wrapper, a load ends here and leaves ItemFlags as it was.
    if (!XmlEnterWrapper(xml, L"formItemCore", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", std::to_wstring(unsigned(kSchema)));
        xml.AddElem(L"Flags", std::to_wstring(ItemFlags));
    } else {
        xml.ResetMainPos();
        // The flag word is written and read as a decimal number; a wrapper without a Flags element
        // sets it to 0.
        ItemFlags = xml.FindElem(L"Flags") ? uint32_t(std::wcstoul(xml.GetData().c_str(), nullptr, 10)) : 0;
    }
    xml.OutOfElem();
}

void formItem::XmlExchangeKindCore(XmlCursor& xml, const wchar_t* wrapper, uint8_t version, bool storing)
{
    if (!XmlEnterWrapper(xml, wrapper, storing))
        return;
    if (storing)
        xml.AddElem(L"Version", std::to_wstring(unsigned(version)));
    xml.OutOfElem();
}

void formItem::RepairAfterLoad(uint8_t schema)
{
    m_formula.reset();

    const std::wstring rule = GetProperty(ItemProp::ValidationRule);
    // Brings the rule and the ValueRequired flag into step. With no rule, the flag decides: set
    // gives 32, clear gives 0. With a rule, 32 or more sets the flag, so "33" makes the item
    // required, while a lower number leaves the flag alone.
    if (rule.empty())
        SetPropertyInt(ItemProp::ValidationRule, HasItemFlag(ItemFlag::ValueRequired) ? 32 : 0);
    else if (FormulaReadInt(rule) >= 32)
        ItemFlags |= ItemFlag::ValueRequired;

    if (!HasItemFlag(ItemFlag::CaseNote)) {
        const int32_t briefing = GetPropertyInt(ItemProp::BriefingOutput);
        // Only adds CaseNote for these two output values; a flag that is already set stays set
        // whatever the value.
        if (briefing == 10 || briefing == 15)
            ItemFlags |= ItemFlag::CaseNote;
    }

    // Before schema 5 one item flag marked an item obsolete. It becomes the two shape flags for
    // hiding and not printing, which together also make IsValueEmpty report the item as empty, and
    // the old bit is cleared.
    if (schema < 5 && HasItemFlag(ItemFlag::Obsolete)) {
        FlagWord |= ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint;
        ItemFlags &= ~ItemFlag::Obsolete;
    }

    // The rendering library keeps paths, tables and formulas as stored.
    if (!ModelBuild::IsRenderingLibrary())
        RepairReferencesAfterLoad();

    // Properties 55 and 56 are emptied on each archive load, so values stored in them never
    // outlive it.
    SetProperty(55, L"");
    SetProperty(56, L"");
}

void formItem::RepairReferencesAfterLoad()
{
    std::wstring path = GlobalUtil::Trim(GetProperty(ItemProp::XmlPath));
    if (!path.empty()) {
        std::replace(path.begin(), path.end(), L'\\', L'/');
        // Collapses leading slashes to one: "\\a\b" first becomes "//a/b" and then "/a/b". Double
        // slashes further inside the path stay.
        while (path.size() >= 2 && path[0] == L'/' && path[1] == L'/')
            path.erase(0, 1);
    }
    SetProperty(ItemProp::XmlPath, path);

    const std::wstring table = GetProperty(ItemProp::EditTable);
    // Cuts through the first separator only, so "lists/Codes" becomes "Codes" and "a/b/c" becomes
    // "b/c".
    if (size_t cut = table.find_first_of(L"/\\"); cut != std::wstring::npos)
        SetProperty(ItemProp::EditTable, table.substr(cut + 1));

    const std::wstring formula = GlobalUtil::TrimLeft(GetProperty(ItemProp::Formula));
    // A bare expression such as "1+2" becomes "=1+2". Text that starts with "=", "prop(" or
    // "flag(" is left exactly as stored, including leading blanks.
    if (!formula.empty() && formula[0] != L'=' && !StartsWithNoCase(formula, L"prop(") &&
        !StartsWithNoCase(formula, L"flag("))
        SetProperty(ItemProp::Formula, L"=" + formula);
}

// ---- flags and copies ----------------------------------------------------------------

uint32_t formItem::Qry_Flag(uint32_t group, uint32_t mask) const
{
    // Group 6 is answered from ItemFlags; other groups belong to the base shape. The result is the
    // masked bits, not 0 or 1, so callers compare it with 0.
    if (group == ItemFlag::kGroup)
        return ItemFlags & mask;
    return kCfWrap::Qry_Flag(group, mask);
}

void formItem::Exec_FlagSet(uint32_t group, uint32_t mask, bool on)
{
    if (group != ItemFlag::kGroup) {
        kCfWrap::Exec_FlagSet(group, mask, on);
        return;
    }
    if (on)
        ItemFlags |= mask;
    else
        ItemFlags &= ~mask;
}

void formItem::CopyAttributesFrom(const kShape& other)
{
    // A source that is not a form item has no item flag word, so this item's own flags stay
    // unchanged.
    if (auto* item = dynamic_cast<const formItem*>(&other))
        ItemFlags = item->ItemFlags;
    kCfWrap::CopyAttributesFrom(other);
}

void formItem::SaveFormsetValues()
{
    // Each value is copied to its own number plus 34464, so Name, 17, lands in 34481, which is
    // FormsetName. A property added here must keep that sum within 16 bits.
    for (uint16_t id : {ItemProp::RowKey, ItemProp::Name, ItemProp::XmlPath, ItemProp::LinkIntermed,
                        ItemProp::BriefingOutput})
        SetProperty(uint16_t(id + ItemProp::FormsetOffset), GetProperty(id));
}

void formItem::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.push_back(ItemProp::Label);
}

std::wstring formItem::GetCustomText(int kind) const
{
    // The order of kinds must match the ids table in Exec_Command, which compares with this text
    // before it writes the property.
    switch (kind) {
    case 0:
        return GetProperty(ItemProp::Name);
    case 1:
        return GetProperty(ItemProp::Label);
    case 2:
        return GetProperty(ItemProp::XmlPath);
    default:
        return {};
    }
}

// ---- commands, keyboard, mouse -------------------------------------------------------

void formItem::RecordMorph(kCmdMachine& machine, std::unique_ptr<ShapeMemBlock> before, const std::wstring& text)
{
    machine.AddCommand(new kCmdMorphShape(machine.GetOwner(), machine.GetPath(), std::move(before), text));
}

void formItem::QueueRowRecalc(kCmdMachine& machine, int32_t mode)
{
    machine.AddCommand(new kCmdRecalcFormRows(machine.GetOwner(), machine.GetPath(), mode));
}

bool formItem::IsInDynamicRowOrRow() const
{
    return (StateBits & ItemMark::DynamicRow) || !GetProperty(ItemProp::RowKey).empty();
}

void formItem::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command == L"SETCUSTOMTEXT") {
        // The item is invalidated before the checks below, so a repaint is requested even if the
        // command changes nothing.
        if (kToolContext* ctx = e.GetToolContext())
            Invalidate(*ctx);
        static const uint16_t ids[] = {ItemProp::Name, ItemProp::Label, ItemProp::XmlPath};
        // Kinds outside 0 to 2 would index past the ids table. An unchanged text also stops here,
        // so it leaves no step on the command machine.
        if (e.number1 < 0 || e.number1 > 2 || e.value1 == GetCustomText(e.number1))
            return;
        // The snapshot has to be taken before SetProperty, otherwise the recorded step would hold
        // the new state.
        auto before = SaveStateToMemory();
        SetProperty(ids[e.number1], e.value1);
        RecordMorph(m, std::move(before), FormText::SetText());
        return;
    }
    if (e.command == L"FORMROW") {
        QueueRowRecalc(m, e.number1);
        return;
    }
    kCfWrap::Exec_Command(e, m);
}

void formItem::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const bool entry = ctx && ctx->dc && ctx->dc->m_formEntry;
    // During form entry, and for key events of another kind, the event goes to kShape. What
    // remains edits the item's Name.
    if (entry || e.kind != 1) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    std::wstring name = GetName();
    // 8 is the backspace character: it removes the last character of the name, and on an empty
    // name it does nothing.
    if (e.key == 8) {
        if (name.empty())
            return;
        name.pop_back();
    } else {
        name.push_back(wchar_t(e.key));
    }
    event_shapeAttrib attr(ctx, L"SETCUSTOMTEXT", L"", name, L"", 0, 0, 0);
    // Goes through the command instead of setting the property directly, so typed changes get the
    // same comparison, snapshot and recorded step as other text edits.
    Exec_Command(attr, m);
}

void formItem::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kShape::Ntfy_mouse(e, m);
}

// ---- drawing ---------------------------------------------------------------------------

namespace {

// No fill of its own, or none set and the context's current brush (the layer's) is
// hollow.
bool HasNoFill(const kShape& s, SDC& dc)
{
    viColor c;
    if (s.GetStyle().GetFillColor(c))
        return c.IsNone();
    LOGBRUSH brush;
    dc.GetLogBrush(brush);
    return brush.lbStyle == BS_NULL;
}

// Draws a temporary closed figure over the item's figure with the given style.
void DrawTemporary(const formItem& item, const std::wstring& text, int32_t fill, int32_t textColour,
                   uint32_t figureFlags, SDC& dc)
{
    // An item without a figure draws nothing here. The static_cast below is unchecked and relies
    // on the item's figure being a closed one.
    if (!item.GetFigure())
        return;
    kCfWrap temp(static_cast<closedFigure*>(item.GetFigure()->Clone()));
    item.GetStyle().CopyTo(temp.GetStyle());
    temp.Flags = figureFlags;
    // -2 means keep the fill copied from the item's style; the prompt uses it, while the designer
    // annotation passes a real colour.
    if (fill != -2)
        temp.GetStyle().SetFillColorRGB(COLORREF(fill), 1, 0);
    // The copy shows only the given text, none of the item's own (an empty annotation
    // shows nothing).
    ksText* t = temp.EnsureTextElement(nullptr, {});
    t->SetText(text);
    t->SetTextColor(viColor(textColour));
    temp.kCfWrap::Draw(dc);
}

} // namespace

void formItem::Draw(SDC& dc)
{
    if (dc.m_formEntry) {
        PaintValidationBackground(dc);
        const std::wstring prompt = GetProperty(ItemProp::PromptText);
        // The prompt stands in only while the item has no text and is not read-only. It is drawn
        // on a temporary shape, so it never becomes part of the item's value.
        if (GetText().empty() && !HasItemFlag(ItemFlag::ReadOnly) && !prompt.empty()) {
            DrawTemporary(*this, prompt, -2, FormGlobals().GetFormColor(kFormColor::FgPrompt),
                          Flags | CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain, dc);
            return;
        }
    } else if (dc.m_interactive && HasNoFill(*this, dc)) {
        // The annotation replaces the normal drawing, so the item's own text is not shown in this
        // case.
        DrawAnnotated(dc);
        return;
    }
    kCfWrap::Draw(dc);
}

void formItem::DrawAnnotated(SDC& dc)
{
    DrawTemporary(*this, DesignerAnnotation(), 0xC0C0C0, 0xFF0000, Flags, dc);
}

// Builds one line per group of settings that is present. Name "A" with label "A" gives
// "Name=Lbl=A", name "A" without a label gives "Name=A; Lbl=", and an item with none of these
// settings gives an empty text.
std::wstring formItem::DesignerAnnotation() const
{
    const std::wstring name = GetProperty(ItemProp::Name), label = GetProperty(ItemProp::Label);
    std::vector<std::wstring> lines;
    if (name.empty()) {
        if (!label.empty())
            lines.push_back(L"Lbl=" + label);
    } else if (name == label) {
        lines.push_back(L"Name=Lbl=" + name);
    } else {
        lines.push_back(L"Name=" + name + L"; Lbl=" + label);
    }
    if (const std::wstring p = GetProperty(ItemProp::XmlPath); !p.empty())
        lines.push_back(L"XmlPath=" + p);
    if (const std::wstring o = GetProperty(ItemProp::OverflowFrmNam); !o.empty())
        lines.push_back(L"Overflow Form=" + o);
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? L"\r\n" : L"") + lines[i];
    return text;
}

void formItem::DrawPass2(SDC& dc)
{
    if (FlagWord & ItemShapeFlag::SuppressPrint)
        return;
    Draw(dc);
}

void formItem::InvalidateIn(const kParentResources* resources)
{
    if (!resources || !resources->parent)
        return;
    kToolContext& ctx = *resources->parent;
    // A window that shows another form needs no repaint. If either drawing is unknown, the item is
    // invalidated anyway.
    if (ctx.drawing && resources->drawing && ctx.drawing != resources->drawing)
        return;
    Invalidate(ctx);
}

bool formItem::SetItemText(const std::wstring& text, bool create)
{
    ksText* t = GetTextElement();
    if (!t) {
        if (!create)
            return false;
        t = EnsureTextElement(nullptr, {});
    }
    // An equal text is reported as no change and the element is left untouched, so callers can use
    // the result to decide on follow-up work.
    if (t->TheText == text)
        return false;
    t->SetText(text);
    return true;
}

// ---- base bodies of the own operations ------------------------------------------------

std::unique_ptr<feItem> formItem::CreateEntryEditor(kDrawing&, uint32_t)
{
    return nullptr;
}

std::wstring formItem::GetDisplayText(kLayer*) const
{
    return GetText();
}

std::wstring formItem::GetDataText() const
{
    return GetText();
}

std::wstring formItem::GetValueByModifier(const std::wstring&) const
{
    return GetDataText();
}

std::wstring formItem::GetNamePath() const
{
    const std::wstring name = GetName();
    // The path is what precedes the last colon: "a:b:c" gives "a:b", and a name without a colon
    // gives an empty path.
    const size_t colon = name.rfind(L':');
    return colon == std::wstring::npos ? std::wstring() : name.substr(0, colon);
}

// Also reports items as empty whose flags take them out of the test, whatever text they hold.
// Otherwise trailing blanks, tabs and line breaks do not count as a value.
bool formItem::IsValueEmpty() const
{
    if (FlagWord & ItemShapeFlag::ExcludeRowEmpty)
        return true;
    // Both flags are needed; an item that is only hidden or only kept from printing is still
    // judged by its text.
    if ((FlagWord & ItemShapeFlag::HideInFrmEditor) && (FlagWord & ItemShapeFlag::SuppressPrint))
        return true;
    return TrimTrailingSpace(GetDataText()).empty();
}

void formItem::ClearValue()
{
    if (ksText* t = GetTextElement()) {
        t->SetText(L"");
        t->InvalidateLayout();
    }
    ReleaseTransient();
}

void formItem::SetClassification(const kParentResources*, const std::wstring& code, const std::wstring& text,
                                 int32_t)
{
    SetProperty(ItemProp::ClassCode, code);
    SetProperty(ItemProp::Classification, text);
}

// ---- formulas, targets and dependents ---------------------------------------------------

bool formItem::CompileFormula(const kParentResources& resources, std::wstring& message)
{
    // Clears the entries AddDependent has made for this item, even when no compiling follows. A
    // later compile therefore loses them until they are added again.
    ClearDependents();
    std::wstring text = GlobalUtil::Trim(GetProperty(ItemProp::Formula));
    if (text.empty())
        return true;
    // A formula without "[" on an item without a Row Key does not vary by row, so an existing tree
    // is kept. Otherwise the tree is dropped and built again.
    if (text.find(L'[') == std::wstring::npos && GetProperty(ItemProp::RowKey).empty()) {
        if (m_formula)
            return true;
    } else {
        m_formula.reset();
    }
    // Fills empty brackets with the item's row index: with index 3, "Qty[]" is compiled as
    // "Qty[3]". The stored property keeps the brackets.
    if (const std::wstring index = GetProperty(ItemProp::DynRowIndex); !index.empty())
        text = GlobalUtil::ReplaceAll(text, L"[]", L"[" + index + L"]");
    kFormulaWorkbookEnv env(resources);
    std::unique_ptr<ftFormula> tree = CompileFormulaText(text, env.Context(), this, message);
    // On failure the item has no compiled tree, since any earlier one was dropped above, and
    // GetFormulaValue falls back to the plain value.
    if (!tree)
        return false;
    m_formula = std::move(tree);
    return true;
}

void formItem::RegisterDependencies(const kParentResources& resources)
{
    // Needs a successful CompileFormula first; without a tree there is nothing to register.
    if (!m_formula)
        return;
    kFormulaWorkbookEnv env(resources);
    m_formula->RegisterDependencies(env.Context(), GetId());
}

void formItem::AddDependent(const kDep& dep)
{
    // Scene and item id together identify a dependent, so registering the same pair twice keeps
    // one entry.
    for (const kDep& d : m_dependents)
        if (d.sceneId == dep.sceneId && d.itemId == dep.itemId)
            return;
    m_dependents.push_back(dep);
}

void formItem::RecalcDependents(const kParentResources& resources)
{
    kFormulaWorkbookEnv env(resources);
    ::RecalcDependents(*this, env.Context());
}

void formItem::SetFormulaTarget(const kParentResources& resources, const std::wstring& value,
                                const std::wstring& target)
{
    char kind = 0;
    std::wstring name;
    // A target that cannot be parsed is ignored without a message, as are unknown property and
    // flag names below.
    if (!ParseFormulaTarget(target, kind, name))
        return;
    if (kind == 'p') {
        const ShapePropertyRow* row = FindPropertyByCodeName(name);
        // Stops when the property already holds the value, so dependents are recalculated only
        // after an actual change.
        if (!row || row->id == 0 || GetProperty(row->id) == value)
            return;
        if (row->id == ItemProp::EditTable)
            ClearValue();
        SetProperty(row->id, value);
    } else if (kind == 'f') {
        const ShapeFlagRow* row = FindFlagByName(name);
        if (!row || row->group == 0)
            return;
        // The value is read as a number, so "0" switches the flag off and any other number
        // switches it on.
        const bool on = FormulaReadInt(value) != 0;
        if ((Qry_Flag(row->group, row->mask) != 0) == on)
            return;
        Exec_FlagSet(row->group, row->mask, on);
        // Turning ReadOnly on also empties the item; turning it off leaves the value alone.
        if (on && row->group == ItemFlag::kGroup && row->mask == ItemFlag::ReadOnly)
            ClearValue();
    } else {
        return;
    }
    RecalcDependents(resources);
    InvalidateIn(&resources);
}

std::wstring formItem::GetItemFormulaValue(const kParentResources& resources, const std::wstring& modifier)
{
    kFormulaWorkbookEnv env(resources);
    return GetFormulaValue(env.Context(), modifier);
}

std::wstring formItem::ValueWithoutFormula(const kParentResources*)
{
    return GetDataText();
}

bool formItem::ApplyKindModifier(const std::wstring&, std::wstring&, const kParentResources*)
{
    return false;
}

std::wstring formItem::GetFormulaValue(const formulaContext& ctx, const std::wstring& modifier)
{
    // The context names this item's form; a reference from another form carries the
    // resources of the referring form, so they are moved to the named form.
    const auto* base = static_cast<const kParentResources*>(ctx.resources);
    std::optional<kParentResources> own;
    if (base)
        own = kFormulaWorkbookEnv::ResourcesFor(*base, ctx.formId);
    const kParentResources* res = own ? &*own : nullptr;
    std::wstring out;
    // A compiled formula takes precedence over the item's text, and its result depends on the
    // Format and TextCase properties. Kinds can override ValueWithoutFormula to supply another
    // plain value.
    if (m_formula)
        out = FormulaValueOf(*this, *m_formula, ctx, GetProperty(ItemProp::Format), GetProperty(ItemProp::TextCase));
    else
        out = ValueWithoutFormula(res);
    if (modifier.empty())
        return out;
    if (EqualsNoCase(modifier, L"astimestamp"))
        return FormulaTimestamp(out);
    const bool prop = StartsWithNoCase(modifier, L"prop("), flag = StartsWithNoCase(modifier, L"flag(");
    if (prop || flag) {
        // "prop(" and "flag(" are both five characters long, so the same cut serves both:
        // "prop(Label)" leaves "Label)" and the trim removes the bracket. A name that is not found
        // leaves the item's value as the result.
        const std::wstring name = GlobalUtil::TrimRight(modifier.substr(5), L" )");
        if (prop) {
            if (const ShapePropertyRow* row = FindPropertyByCodeName(name))
                out = GetProperty(row->id);
        } else if (const ShapeFlagRow* row = FindFlagByName(name)) {
            out = Qry_Flag(row->group, row->mask) ? L"1" : L"0";
        }
        return out;
    }
    // The return value is ignored on purpose of the fallback: a word the kind does not know leaves
    // out as it was, so the caller gets the unmodified value.
    ApplyKindModifier(modifier, out, res);
    return out;
}

bool formItem::ResolveReference(const formulaContext& ctx, const std::wstring& name, int32_t& formId,
                                int32_t& itemId)
{
    // The cast is unchecked, so a context's resources must point to a kParentResources or be null.
    // The other methods here that take a context rely on the same rule.
    const auto* base = static_cast<const kParentResources*>(ctx.resources);
    if (!base)
        return false;
    kParentResources res = kFormulaWorkbookEnv::ResourcesFor(*base, ctx.formId);
    kDrawing* form = nullptr;
    formItem* item = nullptr;
    // The ids are written only after a successful lookup; on false the caller's variables keep
    // their values.
    if (!Qry_LinkedDossekItem(name, res, form, item))
        return false;
    formId = form->GetId();
    itemId = item->GetId();
    return true;
}

bool formItem::ResolveFirstRowReference(const formulaContext& ctx, const std::wstring& name)
{
    const auto* base = static_cast<const kParentResources*>(ctx.resources);
    if (!base)
        return false;
    return ResolveFirstRowReferenceText(name, kFormulaWorkbookEnv::ResourcesFor(*base, ctx.formId));
}

bool formItem::CheckRequiredValue(std::wstring& message)
{
    // Passes no layer to the virtual overload, so overrides of that one must accept a null layer.
    return CheckRequiredValue(static_cast<kLayer*>(nullptr), message);
}

void formItem::FireChangeEvent(const formulaContext& ctx)
{
    if (const auto* base = static_cast<const kParentResources*>(ctx.resources))
        FireScriptEvent(7, kFormulaWorkbookEnv::ResourcesFor(*base, ctx.formId));
}

void formItem::Recalculate(const formulaContext& ctx)
{
    // Moves the resources to the form named by the context before calling the virtual overload,
    // which does nothing in the base class. Without resources, nothing is recalculated.
    if (const auto* base = static_cast<const kParentResources*>(ctx.resources))
        Recalculate(kFormulaWorkbookEnv::ResourcesFor(*base, ctx.formId));
}

void formItem::ApplyEnableRule(const formulaContext& ctx)
{
    if (const auto* base = static_cast<const kParentResources*>(ctx.resources))
        ApplyEnableRule(kFormulaWorkbookEnv::ResourcesFor(*base, ctx.formId));
}
