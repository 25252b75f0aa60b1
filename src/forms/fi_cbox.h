#pragma once
// fiCBox: a checkbox of a form. Its value is one bit (CBoxChecked); checkboxes sharing
// a Group form an option group whose first member speaks for the group in the output
// XML and the required-value check, and whose value is the checked member's data value.
#include <string>
#include <vector>

#include "forms/form_item.h"

namespace CBoxProp {
inline constexpr uint16_t SelValue = 109;  // CboxSelValue
inline constexpr uint16_t Behavior = 62;   // CboxBehavior: 1 circle, 2 ellipse, else a box with an X
} // namespace CBoxProp

class fiCBox : public formItem {
    DECLARE_SERIAL(fiCBox)
public:
    static constexpr uint8_t kSchema = 2;

    fiCBox() = default;
    fiCBox(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiCBox(const kCfWrap& source) : formItem(source) {}

    bool IsChecked() const { return HasItemFlag(ItemFlag::CBoxChecked); }
    void SetChecked(bool on);
    std::wstring GetGroup() const { return GetProperty(ItemProp::Group); }

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void SaveFormsetValues() override;
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    // Behaviour 1 makes the figure a square and 2 a rectangle before the handles.
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5103; }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2570; }
    std::wstring GetText() const override { return IsChecked() ? L"1" : L"0"; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    void StoreToXmlOutput(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const std::wstring& prefix,
                          kXmlInstanceList& instances, int32_t groupKey, const kParentResources* context,
                          kXmlErrorMap* errors) override;
    void WriteXmlValue(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const kParentResources* context,
                       kXmlErrorMap* errors) override;
    void ReadXmlValue(XmlCursor& xml, const kParentResources* resources) override;
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    bool CheckRequiredValue(kLayer* layer, std::wstring& message) override;
    using formItem::CheckRequiredValue;
    std::wstring GetDisplayText(kLayer* layer = nullptr) const override;
    std::wstring GetDataText() const override;
    void ClearValue() override;
    void UpdateFromLinkedItem(SDC& dc, const kParentResources& resources) override;
    void Recalculate(const kParentResources& resources) override;
    using formItem::Recalculate;
    void RegisterDependencies(const kParentResources& resources) override;
    void FillSampleValue(const std::wstring& prefix, const kParentResources* resources) override;
    void QualifyForRow(formItem& row, const std::wstring& index) override;

protected:
    // A member of a group reads as the group: the checked member's data value on the
    // form's entry layer, empty when none is checked.
    std::wstring ValueWithoutFormula(const kParentResources* resources) override;

public:
    // Group members of a layer in list order (back to front); none for an empty group.
    static std::vector<kShape*> GroupMembers(const std::wstring& group, kLayer& layer);
    static fiCBox* FindGroupLeader(const std::wstring& group, kLayer* layer);
    static fiCBox* FindCheckedInGroup(const std::wstring& group, kLayer* layer);
    // The value of a lone box for the implicit XML: its data value (or "AutoChecked")
    // when checked, "False" when not; "" when its Group matches two or more shapes.
    std::wstring GetSingleBoxValue(kLayer& layer) const;

    void PaintMark(SDC& dc);
    void PaintInPlace(SDC& dc);

private:
    void PaintMarkWith(SDC& dc, int32_t fill);
};
