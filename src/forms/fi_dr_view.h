#pragma once
// fiDrView: a form item that shows a diagram of the case (an SVG scene of the
// workbook, optionally one of its named views). The diagram is drawn by the rasterizer
// service: the form-entry window sends an asynchronous request and polls for it,
// printing and PDF pages wait for the answer. The last image is cached per scene
// revision (scene property 118).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "forms/form_item.h"

class CBitmap;

// Scene and item properties of diagram views.
namespace DrViewProp {
inline constexpr uint16_t SvgRevision = 118;
inline constexpr uint16_t Views = 1026;
inline constexpr uint16_t DrawingBBox = 2001;
inline constexpr uint16_t ViewKey = 2002;
inline constexpr uint16_t ViewZoomTo = 2003;
inline constexpr uint16_t FormNavLabel = 1015;
inline constexpr uint16_t FormRowSpecialUse = 1915;
inline constexpr uint16_t RowOccursMax = 1902;
} // namespace DrViewProp

class fiDrView : public formItem {
    DECLARE_SERIAL(fiDrView)
public:
    static constexpr uint8_t kSchema = 3;
    static constexpr uint32_t kFirstPollDelay = 500;
    static constexpr uint32_t kRenderTimeout = 30000;
    static constexpr int kSpinnerFrames = 19;

    // The asynchronous request in flight.
    struct PendingRequest {
        std::string id;
        std::wstring revision;
        int32_t width = 0, height = 0;
        uint32_t firstPoll = 0;
        uint32_t deadline = 0;
        int32_t count = 0;
    };
    // The last rendering: the image bytes (PNG) with their pixel size, or the failure
    // symbol; `revision` is the scene revision it shows (empty for a timed-out symbol).
    struct CachedImage {
        std::vector<uint8_t> bytes;
        int32_t width = 0, height = 0;
        bool failure = false;
        std::wstring revision;
        // The decoded bytes, made at the first drawing.
        std::shared_ptr<CBitmap> bitmap;
    };

    fiDrView() = default;
    fiDrView(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiDrView(const kCfWrap& source) : formItem(source) {}
    ~fiDrView() override;

    RECT FocusRect{0, 0, 0, 0};

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    // Links a diagram read from the implicit XML: named after its form and item, added
    // to the workbook (renamed when the name is taken) and shown by this view.
    void LinkLoadedDiagram(std::unique_ptr<kDrawing> diagram, const kParentResources* context);
    void Draw(SDC& dc) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2573; }
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5107; }
    std::wstring GetTypeName() const override { return LoadResString(5107); }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    void WriteXmlValue(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const kParentResources* context,
                       kXmlErrorMap* errors) override;
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    bool Qry_RenderedRect(RECT& r) const override;
    bool IsValueEmpty() const override;
    void ClearValue() override;
    void Recalculate(const kParentResources& resources) override;
    using formItem::Recalculate;
    void RegisterDependencies(const kParentResources& resources) override;

    // ---- the linked diagram
    kDrawing* Qry_LinkedScene(const kParentResources& resources, bool direct) const;
    bool Qry_InViewBodyRow(const kParentResources& resources) const;
    std::wstring GetDiagramLabel(const kParentResources& resources) const;
    void CollectNavigationEntries(const kParentResources& resources, std::vector<int32_t>& sceneIds,
                                  std::vector<NavigatorEntry>& entries) override;
    // fiFormRow::IsViewBodyRow of a row shape.
    static bool IsViewBodyRow(const kShape& row);
    // The words over an empty view in form entry: read only, or an invitation to edit.
    static std::wstring FormEntryOverlayText(bool readOnly);

    // ---- rendering
    void PaintToFormEditor(SDC& dc, kDrawing& scene);
    void PaintToPrinter(SDC& dc, kDrawing& scene);
    void PaintToPdf(SDC& dc, kDrawing& scene);
    // Polls the pending request; true when nothing is pending any more.
    bool AsyncRenderStatus();
    void PaintSpinner(SDC& dc);
    // Frame `count` (modulo the frames) of the spinner strip, bitmap 248 of the current
    // resources, drawn into a white 32 x 32 bitmap; false without the strip.
    static bool MakeSpinnerFrame(int count, CBitmap& bitmap);
    bool RequestRender(SDC& dc, kDrawing& scene, const std::string& request);
    void SetFailureImage();
    void DrawCachedImage(SDC& dc, kDrawing& scene, const RECT& device);
    void PaintFormEntryOverlay(SDC& dc);
    RECT GetItemDeviceRect(SDC& dc) const;
    bool Qry_CachedImageFits(kDrawing& scene) const;
    std::string BuildThumbnailRequest(SDC& dc) const;
    std::string BuildInchRequest(SDC& dc, const std::string& context, int resolution) const;
    // One attachment marker of the reply: a link when its fields allow one.
    void HandleAttachmentPosition(SDC& dc, const struct JsonAttachment& marker, double scale);

    const PendingRequest* GetPending() const { return m_pending.get(); }
    const CachedImage* GetCachedImage() const { return m_cached.get(); }
    void DropRendering();
    // Forgets the request in flight; the cached image stays and is shown fitted.
    void DropPending() { m_pending.reset(); }

private:
    // Item size in inches of paper.
    double WidthInches(SDC& dc) const;
    double HeightInches(SDC& dc) const;
    bool MakeImageFromBytes(std::vector<uint8_t> bytes, int32_t width, int32_t height, const std::wstring& revision);

    std::unique_ptr<PendingRequest> m_pending;
    std::unique_ptr<CachedImage> m_cached;
    uint32_t m_timeoutLogged = 0;
};

// A marker of the reply's "attachmentPositions".
struct JsonAttachment {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    std::wstring id, label;
};
// The markers of a reply text that are JSON objects, in order.
std::vector<JsonAttachment> ParseAttachmentPositions(const std::string& reply);
