#pragma once
// fiHighlightRgn: a filled figure that colours an area of a form beneath everything
// else (it draws in the form's overlay pass, before the layers). A formula can set its
// fill (a colour number) and a linked region lends it its whole style. It has no value
// of its own in the output XML.
#include <string>
#include <vector>

#include "core/res_string.h"
#include "forms/form_item.h"

class fiHighlightRgn : public formItem {
    DECLARE_SERIAL(fiHighlightRgn)
public:
    static constexpr uint8_t kSchema = 1;

    fiHighlightRgn() = default;
    fiHighlightRgn(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiHighlightRgn(const kCfWrap& source) : formItem(source) {}

    void Serialize(CArchive& ar) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void DrawOverlay(SDC& dc) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2641; }
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5110; }
    std::wstring GetTypeName() const override { return LoadResString(5110); }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    std::wstring GetDisplayText(kLayer* layer = nullptr) const override;
    bool IsOutputEnabled() const override { return false; }
    void UpdateFromLinkedItem(SDC& dc, const kParentResources& resources) override;
    void Recalculate(const kParentResources& resources) override;
    using formItem::Recalculate;
};
