#pragma once
// fiText: the text field of a form. Its value is the text of its text element; a
// formula or a link can compute it, link words make it a print field, and its value
// can be remembered between cases.
#include <algorithm>
#include <string>
#include <vector>

#include "forms/form_item.h"

class fiText : public formItem {
    DECLARE_SERIAL(fiText)
public:
    static constexpr uint8_t kSchema = 2;

    fiText() = default;
    fiText(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiText(const kCfWrap& source) : formItem(source) {}

    // The lines of the text that row paging fitted onto the current output page.
    std::vector<std::wstring> PageLines;

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5100; }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2569; }
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    void ReadXmlValue(XmlCursor& xml, const kParentResources* resources) override;
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    bool CheckRequiredValue(kLayer* layer, std::wstring& message) override;
    using formItem::CheckRequiredValue;
    void UpdateFromLinkedItem(SDC& dc, const kParentResources& resources) override;
    bool InsertText(formItem& source, const std::wstring& position, kToolContext* window,
                    std::wstring& message) override;
    void ValidateProperties(kBroadcastResources& record) override;
    void Recalculate(const kParentResources& resources) override;
    using formItem::Recalculate;
    void FillSampleValue(const std::wstring& prefix, const kParentResources* resources) override;
    void SetClassification(const kParentResources* resources, const std::wstring& code, const std::wstring& text,
                           int32_t colour) override;
    void RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                       const kParentResources* context) override;

    // The text a link word or linked item shows now (documents and forms of the
    // resources); false when the link leaves the text as it is.
    bool LinkedText(const kParentResources& resources, bool formEntry, std::wstring& text);
    // Fits the text to a height for row paging: the lines that fit go to PageLines;
    // true with the rest in `overflow` when the text does not fit.
    bool SplitToHeight(SDC& dc, int32_t height, std::wstring& overflow);
    // The line height the first drawing fits a single-line item to (world units).
    static int32_t LineHeightFor(int32_t fontHeightLu)
    {
        const int64_t h = int64_t(fontHeightLu) + fontHeightLu / 5;
        return int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    }
};

// kWrkBk's page number of a form: forms without SuppressPrint counted in scene order,
// a form with RestartPageNbr starting a new section; each "#" of the pattern takes
// offset + the form's number, then the section's count (further "#" stay).
std::wstring FormatFormPageNumber(const kWrkBk& workbook, int32_t formId, const std::wstring& pattern, int32_t offset);
