#pragma once
// formItem: the base of every item a form carries (text, combo, checkbox, rich text,
// diagram view, evidence image, light sequence, button, highlight region, row). An
// item is a closed-figure shape on the form's "Form Entry" layer: its rectangle is its
// area on the page, its text element its value, its settings numbered properties and
// the item flag word (flag group 6). Items compute values from formulas and links,
// answer broadcasts, write and read their value at an XML path, check themselves and
// resolve the references other items make to them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "figures/cf_wrap.h"
#include "forms/form_recalc.h"
#include "forms/formula.h"

class kLayer;
class kWrkBk;
class XmlCursor;
class feItem;
class kFormDocument;

// Item flags (group 6).
namespace ItemFlag {
inline constexpr uint32_t kGroup = 6;
inline constexpr uint32_t CBoxChecked = 0x1;
inline constexpr uint32_t TextMultiline = 0x2;
inline constexpr uint32_t ValueRequired = 0x4;
inline constexpr uint32_t MouseResponsive = 0x10;
inline constexpr uint32_t ShowSrcName = 0x40;
inline constexpr uint32_t ReadOnly = 0x80;
inline constexpr uint32_t LimitToList = 0x200;
inline constexpr uint32_t RememberMe = 0x400;
inline constexpr uint32_t SuppressXmlVal = 0x800;
inline constexpr uint32_t CaseNote = 0x1000;
inline constexpr uint32_t ShellCheck = 0x2000;
inline constexpr uint32_t Obsolete = 0x4000;
inline constexpr uint32_t DynamicUnique = 0x8000;
inline constexpr uint32_t RowTextAuto = 0x10000;
inline constexpr uint32_t RowCloneEmpty = 0x20000;
inline constexpr uint32_t PreventPaste = 0x40000;
inline constexpr uint32_t ModifiedNavLabel = 0x80000;
} // namespace ItemFlag

// Flag group 1 bits the forms model reads.
namespace ItemShapeFlag {
inline constexpr uint32_t SuppressPrint = 0x2000;
inline constexpr uint32_t HideInFrmEditor = 0x4000000;
inline constexpr uint32_t SuppressXmlOut = 0x10000000;
inline constexpr uint32_t ExcludeRowEmpty = 0x20000000;
inline constexpr uint32_t IgnoreItem = 0x40000000;
} // namespace ItemShapeFlag

// Transient marks (kShape::StateBits) of the forms model.
// Options of the implicit XML writer and reader.
namespace ImplicitXmlOption {
inline constexpr uint32_t kIdentity = 0x1;  // writer: guid and aeIgnore on item and row elements
inline constexpr uint32_t kDiagrams = 0x2;  // writer: diagram views carry their diagram
inline constexpr uint32_t kSetUpRows = 0x1; // reader: prepare the shapes of the rows it creates
} // namespace ImplicitXmlOption

namespace ItemMark {
inline constexpr uint32_t HeightFitted = 0x20;
inline constexpr uint32_t LiveEdit = 0x40;
inline constexpr uint32_t ContinuesOnNextPage = 0x80;
inline constexpr uint32_t DynamicRow = 0x400;
inline constexpr uint32_t LaidOutPart = 0x1000;  // a part of a text already laid out on an output page
inline constexpr uint32_t Localized = 0x4000;
} // namespace ItemMark

// Numbered properties of form items.
namespace ItemProp {
inline constexpr uint16_t Name = 17;
inline constexpr uint16_t Label = 18;
inline constexpr uint16_t Class = 21;
inline constexpr uint16_t Group = 52;
inline constexpr uint16_t LinkScene = 54;
inline constexpr uint16_t Format = 59;
inline constexpr uint16_t Guid = 60;
inline constexpr uint16_t LinkEvidGuid = 61;
inline constexpr uint16_t EditTable = 63;
inline constexpr uint16_t ComboEditShow = 64;
inline constexpr uint16_t ComboComplete = 65;
inline constexpr uint16_t ComboOutVisual = 66;
inline constexpr uint16_t ComboOutData = 67;
inline constexpr uint16_t ComboValueCode = 68;
inline constexpr uint16_t ComboValueText = 69;
inline constexpr uint16_t LinkItem = 84;
inline constexpr uint16_t OverflowFrmNam = 88;
inline constexpr uint16_t LinkIntermed = 93;
inline constexpr uint16_t CfWrapFlags = 96;
inline constexpr uint16_t RowKey = 508;
inline constexpr uint16_t CollapsedBy = 509;
inline constexpr uint16_t ShapeText = 510;
inline constexpr uint16_t NameInFormset = 1003;
inline constexpr uint16_t RowCount = 1017;
inline constexpr uint16_t XmlPath = 1101;
inline constexpr uint16_t ToolTip = 1102;
inline constexpr uint16_t Formula = 1103;
inline constexpr uint16_t PromptText = 1104;
inline constexpr uint16_t TextCase = 1105;
inline constexpr uint16_t TextAllowed = 1106;
inline constexpr uint16_t EnableRule = 1107;
inline constexpr uint16_t DynRowIndex = 1108;
inline constexpr uint16_t DynRowCount = 1109;
inline constexpr uint16_t DynRowLimit = 1110;
inline constexpr uint16_t RememberGroup = 1113;
inline constexpr uint16_t ValidationRule = 1114;
inline constexpr uint16_t BriefingOutput = 1115;
inline constexpr uint16_t Classification = 1116;
inline constexpr uint16_t LegacyName = 1117;
inline constexpr uint16_t BriefingRow = 1118;
inline constexpr uint16_t ClassCode = 1119;
inline constexpr uint16_t ClassTargetRow = 1120;
inline constexpr uint16_t FormItemGUID = 1121;
inline constexpr uint16_t BtnAction = 1301;
inline constexpr uint16_t BtnValue = 1306;
inline constexpr uint16_t MaxChars = 1401;
inline constexpr uint16_t CBoxGroupLabel = 1601;
inline constexpr uint16_t EditTableXref = 1801;
inline constexpr uint16_t ComboSuggestion = 1802;
inline constexpr uint16_t FormRowType = 1901;
inline constexpr uint16_t RowIndex = 1906;
inline constexpr uint16_t RowCount1907 = 1907;
inline constexpr uint16_t FormsetOffset = 34464;
inline constexpr uint16_t FormsetName = 34481;
} // namespace ItemProp

// Display strings of the forms model.
namespace FormText {
inline std::wstring SetText() { return LoadResString(5532); }
inline std::wstring Required() { return LoadResString(8300); }
inline std::wstring MustSelect() { return LoadResString(8301); }
} // namespace FormText

// One entry of a menu description: command id (0 separator), text, greyed.
struct kFormMenuEntry {
    int32_t command = 0;
    std::wstring text;
    bool grayed = false;
};
// A context menu as a description the user interface turns into a menu.
struct kFormMenu {
    int32_t menuId = 0;
    std::vector<kFormMenuEntry> entries;
    const kFormMenuEntry* Find(int32_t command) const;
};

// Where numbering of a repeated output element starts, per form group.
class kXmlInstance : public CObject {
    DECLARE_DYNAMIC(kXmlInstance)
public:
    std::wstring path;      // the path up to the element name, lower case
    int32_t groupKey = 0;   // Form Group ID of the form being written
    int32_t base = 0;       // elements that existed when the record was made, plus 1
    int32_t highest = 0;    // highest element number selected so far
};
using kXmlInstanceList = std::vector<std::unique_ptr<kXmlInstance>>;
// Errors of an output run: form display name "::" item Name -> message.
using kXmlErrorMap = std::map<std::wstring, std::wstring>;

// One "Rule" of an enablement ruleset, and the element that carries the action.
struct kFormRule {
    std::wstring dep, value, mod, ewp, prop;
};
struct kFormRuleset {
    std::wstring action, defaultValue;
    std::vector<kFormRule> rules;
    // Reads the element the cursor is on and its "Rule" children.
    static kFormRuleset Read(XmlCursor& xml);
    // The rulesets of a rule element: itself when it carries an "Action", else each
    // of its "Ruleset" children.
    static std::vector<kFormRuleset> ReadRule(XmlCursor& xml);
};

// One entry of the case navigator.
struct NavigatorEntry {
    std::wstring label;
    uint8_t primary = 0;
    uint8_t mark = 0;
    int32_t level = 0;
    int32_t menu = 0;
    int32_t clientKind = 0;
    int32_t id = 0;
    std::wstring name;
    int32_t hostId = 0;
    std::wstring hostName;
    int32_t viewKey = 0;
};

class formItem : public kCfWrap, public formRecalcItem {
    DECLARE_SERIAL(formItem)
public:
    static constexpr uint8_t kSchema = 5;

    formItem();
    formItem(const WorldRect& rect, const std::wstring& name);
    explicit formItem(const kCfWrap& source);
    ~formItem() override;

    // The item flag word (group 6).
    uint32_t ItemFlags = 0;
    // The id LinkItem resolved to at the last refresh, and the linked scene's change
    // stamp then.
    int32_t LinkedItemId = 0;
    int32_t LinkedSceneStamp = -1;

    void CopyFrom(const kCfWrap& source);
    bool HasItemFlag(uint32_t mask) const { return (ItemFlags & mask) != 0; }
    int32_t GetPropertyInt(uint16_t id) const;
    std::wstring GetName() const { return GetProperty(ItemProp::Name); }

    // ---- archive
    void Serialize(CArchive& ar) override;
    // Model XML: the closed shape's parts, then "formItemCore".
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    // The kind's own part after it: a wrapper that holds only the kind's version.
    static void XmlExchangeKindCore(XmlCursor& xml, const wchar_t* wrapper, uint8_t version, bool storing);

    // ---- shape operations
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void DrawPass2(SDC& dc) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void SaveFormsetValues() override;
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    uint32_t Qry_Flag(uint32_t group, uint32_t mask) const override;
    void Exec_FlagSet(uint32_t group, uint32_t mask, bool on) override;
    void CopyAttributesFrom(const kShape& other) override;
    bool Qry_InteriorHittable() const override { return true; }
    kShape* Clone() const override;
    kShape* CloneTransformed(const kStyle& parentStyle, const Matrix& m) const override;
    // Text of a custom-text kind: 0 Name, 1 Label, 2 XmlPath.
    std::wstring GetCustomText(int kind) const override;

    // ---- own operations
    virtual void StoreToXmlOutput(XmlCursor& xml, kFormDocument* document, kDrawing* drawing,
                                  const std::wstring& prefix, kXmlInstanceList& instances, int32_t groupKey,
                                  const kParentResources* context, kXmlErrorMap* errors);
    virtual void LoadFromXmlInput(XmlCursor& xml, const kParentResources* resources, const std::wstring& prefix);
    virtual void WriteXmlValue(XmlCursor& xml, kFormDocument* document, kDrawing* drawing,
                               const kParentResources* context, kXmlErrorMap* errors);
    virtual void ReadXmlValue(XmlCursor& xml, const kParentResources* resources);
    // The implicit XML: the store adds the item's element after the writer's current
    // element (nothing when its name is empty); the load reads the main element and
    // steps in and out of it itself. The base writes and reads nothing.
    virtual void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options)
    {
        (void)xml, (void)context, (void)options;
    }
    virtual void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) { (void)xml, (void)context; }
    virtual void WriteSchemaElement(XmlCursor& xml) { (void)xml; }
    virtual bool Qry_NotCollapsed() const { return GetProperty(ItemProp::CollapsedBy).empty(); }
    virtual std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId);
    virtual bool ValidateValue(const kParentResources* resources, std::wstring& message);
    virtual bool CheckRequiredValue(kLayer* layer, std::wstring& message);
    virtual std::wstring GetRequiredMessage() const;
    virtual std::wstring GetDisplayText(kLayer* layer = nullptr) const;
    virtual std::wstring GetDataText() const;
    virtual std::wstring GetValueByModifier(const std::wstring& modifier) const;
    virtual bool IsOutputEnabled() const { return !(FlagWord & ItemShapeFlag::SuppressXmlOut); }
    virtual bool Qry_RenderedRect(RECT& r) const { (void)r; return false; }
    virtual std::wstring GetToolTip() const { return GetProperty(ItemProp::ToolTip); }
    virtual std::unique_ptr<kFormMenu> CreateRowContextMenu() const;
    virtual std::wstring GetNamePath() const;
    virtual bool IsValueEmpty() const;
    virtual kShape* GetRowKeyShape(kLayer& layer) const;
    // Appends the item's entries of the case navigator; the diagrams it lists leave
    // sceneIds. The base adds none.
    virtual void CollectNavigationEntries(const kParentResources& resources, std::vector<int32_t>& sceneIds,
                                          std::vector<NavigatorEntry>& entries)
    {
        (void)resources, (void)sceneIds, (void)entries;
    }
    virtual void ClearValue();
    virtual void UpdateFromLinkedItem(SDC& dc, const kParentResources& resources) { (void)dc, (void)resources; }
    virtual bool InsertText(formItem& source, const std::wstring& position, kToolContext* window,
                            std::wstring& message)
    {
        (void)source, (void)position, (void)window, (void)message;
        return false;
    }
    virtual void PaintValidationBackground(SDC& dc);
    // The colour PaintValidationBackground fills the item with; -1 for none.
    virtual int32_t ValidationBackgroundColor(SDC& dc);
    virtual void ValidateProperties(kBroadcastResources& record);
    virtual void Recalculate(const kParentResources& resources) { (void)resources; }
    virtual void SetFormulaTarget(const kParentResources& resources, const std::wstring& value,
                                  const std::wstring& target);
    virtual void RegisterDependencies(const kParentResources& resources);
    virtual void ApplyEnableRule(const kParentResources& resources);
    virtual void FillSampleValue(const std::wstring& prefix, const kParentResources* resources)
    {
        (void)prefix, (void)resources;
    }
    virtual void QualifyForRow(formItem& row, const std::wstring& index);
    virtual void QualifyProperty(uint16_t id, formItem& row);
    virtual void QualifyXmlPath(formItem& row);
    virtual void SetClassification(const kParentResources* resources, const std::wstring& code,
                                   const std::wstring& text, int32_t colour);
    virtual void RecalcDependents(const kParentResources& resources);
    virtual void RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                               const kParentResources* context)
    {
        (void)kind, (void)section, (void)key, (void)context;
    }

    // ---- implicit XML (form_implicit_xml.cpp)
    // The element name: the Name in a dynamic row, else the local name (the Name when
    // that is empty), made an element name.
    std::wstring GetImplicitXmlName() const;
    // guid and aeIgnore on the element just added, with the identity option.
    void StoreImplicitXmlIdentity(XmlCursor& xml, uint32_t options) const;
    // Adds the element of this row after the writer's current element: its child
    // rows', or, without children, its items' elements. siblings are the rows its name
    // must be unique among.
    void StoreRowToImplicitXml(XmlCursor& xml, const kParentResources* context, const std::vector<kShape*>& rows,
                               const std::vector<kShape*>& siblings, const std::vector<kShape*>& items,
                               uint32_t options);
    // Fills this row from the elements at the reader's level, creating occurrences of
    // repeating rows from the template form as the XML holds them. rows and items are
    // the form's, collected again whenever rows are created.
    void LoadRowFromImplicitXml(XmlCursor& xml, kDrawing* templateForm, const kParentResources& context,
                                std::vector<kShape*>& rows, std::vector<kShape*>& items, uint32_t options);

    // ---- formulas and dependents
    bool CompileFormula(const kParentResources& resources, std::wstring& message);
    ftFormula* GetFormula() const { return m_formula.get(); }
    void ClearDependents() { m_dependents.clear(); }
    void RegisterRuleDependencies(const kParentResources& resources, const kFormRuleset& ruleset);
    // The same for every ruleset of the item's EnableRule.
    void RegisterEnableRuleDependencies(const kParentResources& resources);
    // The item's value as formulas, print fields and the XML writer read it.
    std::wstring GetItemFormulaValue(const kParentResources& resources, const std::wstring& modifier);
    void ApplyRuleset(const kParentResources& resources, const kFormRuleset& ruleset);
    void ApplyProtectRules(const kParentResources& resources, const kFormRuleset& ruleset, bool protect);
    void ApplySetPropRules(const kParentResources& resources, const kFormRuleset& ruleset, uint16_t property);

    // ---- references, names and rows
    bool Qry_LinkedDossekItem(const std::wstring& reference, const kParentResources& resources, kDrawing*& form,
                              formItem*& item) const;
    formItem* FindLinkedItem(const std::wstring& reference, const kParentResources& resources) const;
    bool ResolveFirstRowReferenceText(const std::wstring& reference, const kParentResources& resources) const;
    static bool NameMatchesRowPattern(const kShape& item, const std::wstring& pattern);
    formItem* FindLinkIntermediary(kDrawing& form) const;
    bool ResolveThroughIntermediary(kDrawing& form, const kParentResources& resources, kLayer*& layer,
                                    formItem*& item) const;
    std::wstring GetIntermediaryValue(kDrawing& form, const kParentResources& resources) const;
    std::wstring GetDisplayLabel() const;
    kShape* FindEnclosingRowByTag(kLayer& layer, const std::wstring& tag) const;
    static std::wstring FormatRowNumber(const kShape& shape, kLayer& layer);
    void SetPptNameIndex(const std::wstring& index);
    void ClassifyRow(const kParentResources& resources, const std::wstring& table, const std::wstring& code,
                     const std::wstring& text);
    void RefreshLink(SDC& dc);
    std::wstring ResolveRelativeName(const std::wstring& name) const;
    // The modifier value enablement rules compare "Mod" with (combo: the code's
    // modifier column entry; others empty).
    virtual std::wstring RuleModifierValue(const kParentResources& resources) const
    {
        (void)resources;
        return {};
    }
    // The designer's annotation text of the item.
    std::wstring DesignerAnnotation() const;

    // ---- validation issues
    void AddPropertyIssue(XmlCursor& xml, const std::wstring& severity, uint16_t property,
                          const std::wstring& value, const std::wstring& message) const;
    void AddFlagIssue(XmlCursor& xml, const std::wstring& severity, uint32_t group, uint32_t mask,
                      const std::wstring& message) const;

    // ---- formulaItem / formRecalcItem
    std::wstring GetFormulaItemName() const override { return GetName(); }
    std::wstring GetFormulaNamePath() const override { return GetNamePath(); }
    int32_t GetFormulaItemId() const override { return GetId(); }
    bool ResolveReference(const formulaContext& ctx, const std::wstring& name, int32_t& formId,
                          int32_t& itemId) override;
    bool ResolveFirstRowReference(const formulaContext& ctx, const std::wstring& name) override;
    std::wstring GetFormulaValue(const formulaContext& ctx, const std::wstring& modifier) override;
    void AddDependent(const kDep& dep) override;
    const std::vector<kDep>& GetDependents() const override { return m_dependents; }
    ftFormula* GetCompiledFormula() override { return m_formula.get(); }
    bool CheckRequiredValue(std::wstring& message) override;
    void FireChangeEvent(const formulaContext& ctx) override;
    void Recalculate(const formulaContext& ctx) override;
    void ApplyEnableRule(const formulaContext& ctx) override;

protected:
    // The value formulas read of an item without a compiled formula.
    virtual std::wstring ValueWithoutFormula(const kParentResources* resources);
    // Modifier words of the kind (combo: code, text, modifier); false when not the
    // kind's word.
    virtual bool ApplyKindModifier(const std::wstring& modifier, std::wstring& out, const kParentResources* resources);
    // Invalidates the item in the resources' window when it shows the resources' form.
    void InvalidateIn(const kParentResources* resources);
    // Records a whole-item snapshot step with the description on the machine.
    void RecordMorph(kCmdMachine& machine, std::unique_ptr<ShapeMemBlock> before, const std::wstring& text);
    void QueueRowRecalc(kCmdMachine& machine, int32_t mode);
    bool IsInDynamicRowOrRow() const;
    // Sets the text element's text when it differs (made from the item's path style
    // when missing and `create`); true when the text changed.
    bool SetItemText(const std::wstring& text, bool create = true);

    std::unique_ptr<ftFormula> m_formula;
    std::vector<kDep> m_dependents;

private:
    void RepairAfterLoad(uint8_t schema);
    // The program's rewrite of a loaded item's XML path, edit table and formula.
    void RepairReferencesAfterLoad();
    void AppendCaseNote(kBroadcastResources& record);
    void AppendBriefingEntry(const std::wstring& code, kBroadcastResources& record);
    void Localize();
    void DrawAnnotated(SDC& dc);
};

// Helpers shared by the kinds.
namespace FormItemUtil {
// The "Form Entry" layer of a drawing; null when none.
kLayer* EntryLayer(kDrawing* drawing);
// The drawing, workbook and document of resources.
kDrawing* FormOf(const kParentResources* resources);
kWrkBk* WorkbookOf(const kParentResources* resources);
// The first form item of the form's "Form Entry" layer named so (ignoring case),
// then by formset name when asked; continuation pages before the form that share
// its Name in Formset are searched next.
formItem* FindFormItemAcrossPages(kDrawing* form, const std::wstring& name, const kParentResources& resources,
                                  bool alsoFormsetName);
// The enclosing repeating row (FormRowType 10) of a shape's Row Key.
kShape* FindEnclosingRepeatingRow(const kShape& shape, kLayer& layer);
// Resources for another form of the same workbook.
kParentResources ResourcesForForm(const kParentResources& resources, kDrawing* form);
// text without trailing blanks, CR, LF and tabs.
std::wstring TrimTrailingSpace(const std::wstring& text);
bool IsPrintField(const std::wstring& link);
// FindFormByName of 12.106 from the resources' form.
kDrawing* FindFormByName(const std::wstring& name, const kParentResources& resources);
// The formula context of a parent resources record.
formulaContext MakeFormulaContext(const kParentResources& resources);
} // namespace FormItemUtil
