#pragma once
// fiRichText: a form item whose value is a formatted text (RTF). The item only renders
// its text and answers the form machinery; the text is edited elsewhere and arrives
// with SETTEXT. A rendering is laid out once per text and text rectangle on the fixed
// reference device of the rich-text library and kept as a metafile, so the screen,
// print and PDF show the same line breaks; a text longer than the item stops at the
// first character that does not fit and shows the continued-note (string 8423).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "forms/form_item.h"
#include "platform/richtext/rich_layout.h"

class DgmScale;

// Transient marks of rich-text pieces that the print book sets (kShape::StateBits).
namespace RichMark {
inline constexpr uint32_t EndsText = 0x800;   // the text area reaches the figure's bottom edge
inline constexpr uint32_t Rendered = 0x1000;  // the print book has rendered the piece
} // namespace RichMark

namespace RichProp {
inline constexpr uint16_t ContinueFrom = 1201;  // first character of a continuation piece
inline constexpr uint16_t PlainLength = 1203;   // plain-text characters at the last SETTEXT
inline constexpr uint16_t MarginPts = 1204;     // RichMarginPts
inline constexpr uint16_t FormatXml = 1205;     // RichFormatXml
} // namespace RichProp

class fiRichText : public formItem {
    DECLARE_SERIAL(fiRichText)
public:
    static constexpr uint8_t kSchema = 1;

    fiRichText() = default;
    fiRichText(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiRichText(const kCfWrap& source);
    ~fiRichText() override;

    // Tells whether the document a context draws is read-only; installed by the
    // document layer (none: never read-only).
    static std::function<bool(const SDC&)> DocumentReadOnly;

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    // No status text (sizes) for a rich-text item.
    void AppendStatusText(std::wstring&, const DgmScale&) const override {}
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5101; }
    std::wstring GetTypeName() const override { return LoadResString(5101); }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2591; }
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    bool CheckRequiredValue(kLayer* layer, std::wstring& message) override;
    using formItem::CheckRequiredValue;
    std::wstring GetDataText() const override;
    bool Qry_RenderedRect(RECT& r) const override;
    void CollectNavigationEntries(const kParentResources& resources, std::vector<int32_t>& sceneIds,
                                  std::vector<NavigatorEntry>& entries) override;
    void UpdateFromLinkedItem(SDC& dc, const kParentResources& resources) override;
    bool InsertText(formItem& source, const std::wstring& position, kToolContext* window,
                    std::wstring& message) override;

    // Renders the text from `start` into the cache for the text rectangle of the scale;
    // returns the next character (-1 when everything fitted or the text is empty).
    // Without `force` an unchanged text and rectangle answer from the cache.
    int32_t RenderToMetafile(const DgmScale& scale, std::wstring& text, int32_t start, bool force);
    void GetTextRect(const DgmScale& scale, WorldRect& text, WorldRect& strip) const;
    void GetFrameRect(WorldRect& rect, const DgmScale& scale) const;
    bool Qry_NotEditable() const;
    std::wstring GetPlainText() const;
    void PaintContinuedNote(SDC& dc, const WorldRect& strip);

    // The rendering cache.
    const richtext::Metafile* CachedMetafile() const { return m_cache.Valid() ? &m_cache : nullptr; }
    int32_t StartChar() const { return m_startChar; }
    int32_t NextChar() const { return m_nextChar; }
    void DropCache();

private:
    int32_t MarginTwips() const;
    int32_t HalfLineWeight() const;
    void PlayCache(SDC& dc, const WorldRect& rect) const;
    void DrawPlaceholder(SDC& dc, bool readOnlyDocument);

    richtext::Metafile m_cache;
    int32_t m_startChar = -1;
    int32_t m_nextChar = -1;
    std::wstring m_cachedText;
    RECT m_cachedRect{0, 0, 0, 0};
    RECT m_focusRect{0, 0, 0, 0};
};
