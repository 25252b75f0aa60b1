#pragma once
// fiCombo: the choice field of a form. Its value is a code and a text from a named
// code table (or free text unless limited to the list); it shows the code, the text
// or both, can take its table from another combo, its entries from form rows, and
// passes its choice to a row as a classification.
#include <string>

#include "core/res_string.h"
#include "forms/form_item.h"

class kEditTable;

class fiCombo : public formItem {
    DECLARE_SERIAL(fiCombo)
public:
    static constexpr uint8_t kSchema = 3;

    fiCombo() = default;
    fiCombo(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiCombo(const kCfWrap& source) : formItem(source) {}

    std::wstring GetCode() const { return GetProperty(ItemProp::ComboValueCode); }
    std::wstring GetValueText() const { return GetProperty(ItemProp::ComboValueText); }
    // The value at the start of a live edit.
    const std::wstring& SavedCode() const { return m_savedCode; }
    const std::wstring& SavedText() const { return m_savedText; }

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void SaveFormsetValues() override;
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    kShape* Clone() const override;
    std::wstring GetProperty(uint16_t id) const override;
    int GetTypeNameId() const override { return 5102; }
    std::wstring GetTypeName() const override { return LoadResString(5102); }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2572; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    void ReadXmlValue(XmlCursor& xml, const kParentResources* resources) override;
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    bool CheckRequiredValue(kLayer* layer, std::wstring& message) override;
    using formItem::CheckRequiredValue;
    std::wstring GetRequiredMessage() const override;
    std::wstring GetDisplayText(kLayer* layer = nullptr) const override;
    std::wstring GetDataText() const override;
    std::wstring GetValueByModifier(const std::wstring& modifier) const override;
    std::wstring GetToolTip() const override;
    void ClearValue() override;
    int32_t ValidationBackgroundColor(SDC& dc) override;
    void Recalculate(const kParentResources& resources) override;
    using formItem::Recalculate;
    void RegisterDependencies(const kParentResources& resources) override;
    void FillSampleValue(const std::wstring& prefix, const kParentResources* resources) override;
    void QualifyForRow(formItem& row, const std::wstring& index) override;
    void RecalcDependents(const kParentResources& resources) override;
    void RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                       const kParentResources* context) override;
    std::wstring RuleModifierValue(const kParentResources& resources) const override;

    // ---- own operations
    std::wstring FormatDisplayText() const;
    std::wstring GetModifierText(const kParentResources* resources) const;
    void SetValueCode(const std::wstring& code, const kParentResources& resources);
    void ApplyClassificationTarget(const std::wstring& tag, const kParentResources& resources);
    fiCombo* FindXrefSource(const std::wstring& spec, const kParentResources& resources) const;
    static bool ParseXrefSpec(const std::wstring& spec, std::wstring& table, std::wstring& form, std::wstring& item);

protected:
    bool ApplyKindModifier(const std::wstring& modifier, std::wstring& out, const kParentResources* resources) override;

private:
    void SetValue(const std::wstring& code, const std::wstring& text);
    void ShowDisplayText(bool create);
    // The item a dynamic-table code names (first six digits form, next six item).
    formItem* DynamicCodeItem(const kParentResources& resources) const;

    std::wstring m_savedCode, m_savedText;
};
