#pragma once
// kImage: a picture placed in a diagram. A wrapped rectangle that holds the encoded
// bytes of an image file (or reads them from its attachment stream in the case
// document on first use), decodes them at the figure's quarter turn, applies
// brightness, contrast, midtones and visibility, and keeps a display cache at device
// resolution (the whole picture, or the visible part when zoomed in).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/image/is_extended.h"
#include "figures/cf_wrap.h"
#include "lines/image_host.h"
#include "shapes/cmd.h"

class IStorage;
class CDossekDoc;
class kBM;
class kDrawing;

// A strip of equally wide images in one resource bitmap (the image lists of forms).
struct kImageStrip {
    std::vector<uint8_t> dib;  // packed DIB of the whole strip
    int32_t imageWidth = 0;    // width of one image; the strip's height is the image height
};

// The largest size with the proportions w : h that fits into a x b.
SIZE FitSizeKeepingAspect(SIZE proportions, int32_t a, int32_t b);

class kImage : public kCfWrap, public kImageAdjust {
    DECLARE_SERIAL(kImage)
public:
    static constexpr uint8_t kSchema = 6;
    static constexpr uint16_t kFileProperty = 8;
    static constexpr uint16_t kMemosProperty = 53;
    static constexpr uint16_t kStreamProperty = 2301;
    static constexpr uint32_t PositionLocked = 0x4000;
    static constexpr uint32_t SizeLocked = 0x8000;
    static constexpr uint32_t RotationLocked = 0x8000000;
    static constexpr uint32_t SuppressPrint = 0x2000;
    static constexpr int kContextMenu = 2531;

    kImage();
    // From a file, centred on a point at one pixel a device pixel of the context.
    kImage(const std::wstring& path, const SPoint& point, SDC& dc, std::wstring& error);
    // From a file in a rectangle; with conversion options the file is converted first.
    kImage(const std::wstring& path, const WorldRect& rect, std::wstring& error,
           const kImageConversionSettings* options);
    // From a file in a rectangle, without decoding or error text.
    kImage(const std::wstring& path, const WorldRect& rect);
    // From a packed DIB, placed at the origin.
    kImage(const std::vector<uint8_t>& packedDib, SDC& dc, std::wstring& error);
    // From encoded PNG bytes (taken over) in a rectangle; the bytes are not checked.
    kImage(std::vector<uint8_t>&& png, const WorldRect& rect);
    ~kImage() override;

    // ---- the editor's SVG form
    // The picture as a data URI (the stored bytes, or decoded, turned, adjusted and
    // encoded again) in a nested svg element; nothing when there is no picture.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    int GetSvgVersion() const override { return 2; }
    // Pixel (0, 0) on the bounds' top-left corner, a pixel 63.5 world units a side at 1.
    static Matrix ComputeImageMatrix(const WorldRect& bounds, int32_t width, int32_t height);
    // The brightness, contrast, midtones and visibility of the shape applied in place.
    void ApplyEffects(CISImageEx& picture) const;

    // ---- members
    int32_t FormatCode = 0;
    int16_t Brightness = 0;
    int16_t Contrast = 0;
    int16_t Midtones = 0;
    int16_t Visibility = 100;

    const std::vector<uint8_t>& ImageBytes() const { return m_bytes; }
    const std::wstring& GetAttachmentGuid() const { return m_guid; }
    const kISImageExtended& DecodedImage() const { return m_decoded; }
    int32_t DecodedBits() const { return m_decodedBits; }
    int16_t DecodedRotation() const { return m_decodedRotation; }
    int32_t CacheState() const { return m_cacheState; }
    const kISImageExtended& CacheImage() const { return m_cache; }
    const RECT& CachePixelRect() const { return m_cachePixelRect; }
    POINT CacheOffset() const { return m_cacheOffset; }
    SIZE CacheSize() const { return m_cacheSize; }
    double CacheZoom() const { return m_cacheZoom; }

    // ---- loading and decoding
    void Reset();
    bool Exec_LoadMemfileFromExternalFile(const std::wstring& path, std::wstring& error);
    bool PlaceAtPoint(const SPoint& point, SDC& dc, std::wstring& error);
    bool LoadFromImageList(const kImageStrip& list, int index, SIZE size, const WorldRect& rect,
                           std::wstring& error);
    // Moves the bytes into a stream of the attachment storage ("Contents" when the
    // name is empty); the bytes are dropped only after the whole stream was written.
    bool StoreToAttachmentStorage(IStorage& storage, const std::wstring& guid, const std::wstring& streamName);
    bool LoadFromDocument(CDossekDoc* document, std::wstring& error);
    bool EnsureDecoded(std::wstring& error);
    bool Decode(int rotation, std::wstring& error);
    // Whole degrees of the figure's rotation, 0 .. 359.
    int FigureRotationDegrees() const;

    // ---- enhancement (kImageAdjust, used by the undo steps)
    void SetEnhancement(int16_t brightness, int16_t contrast, int16_t midtones);
    void GetAdjustments(int16_t& brightness, int16_t& contrast, int16_t& midtones) const override;
    void SetAdjustments(int16_t brightness, int16_t contrast, int16_t midtones) override
    {
        SetEnhancement(brightness, contrast, midtones);
    }
    int16_t GetVisibility() const override { return Visibility; }
    void SetVisibility(int16_t visibility) override;
    void ApplyEnhancement(CISImageEx& image) const;
    void ApplyVisibility(CISImageEx& image) const;
    // A copy of the decoded image with the enhancement and the visibility applied.
    bool MakeProcessed(CISImageEx& out) const;

    void UncacheImage();
    void EmptyCache();
    void CopyFrom(const kImage& other);
    // Puts the processed picture (as a DIB) and the shape block on the clipboard.
    // `header` is the 24-byte head of the program's clipboard block (the scale).
    bool CopyToClipboard(CDossekDoc* document, const std::vector<uint8_t>& header);
    kBM* CreateBitmapShape(CDossekDoc* document);
    // Copied alone: the picture's own copy when the context names a document, else none.
    bool Exec_CopyAlone(SDC* dc, const DgmScale& scale) override;
    // State 3: the drawing window releases the drawing.
    void Ntfy_WindowState(int state);
    // The drawing window's state notification: the window releasing the drawing (3)
    // drops the display cache.
    void Ntfy_DrawWndState(event_drawWndState& event) override;
    std::wstring GetStatusText() const;
    // The status bar's text: the memo text at rest; the size while the picture is drawn
    // or a handle is dragged, and when it has no memo.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;

    // ---- export, annotated image and crop tool
    bool GetExportFileName(std::wstring& name, std::wstring& extension) const;
    bool Exec_Export(bool annotated, CDossekDoc* document, kDrawing* drawing);
    bool Exec_CreateAnnotatedImage(CDossekDoc* document, kDrawing* drawing, CISImageEx& result, SIZE limit,
                                   std::wstring& error);
    // kind 0 extract as a new attachment, 1 copy, 2 crop in place.
    bool Exec_CropRegion(CDossekDoc* document, kToolContext* context, kCmdMachine& machine,
                         const WorldRect& rect, int kind);
    // The extension a format code proposes; empty for unknown codes.
    static std::wstring ExtensionOfFormat(int32_t code);

    // ---- shape slots
    void Serialize(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    std::wstring Qry_DimensionString() const override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5183; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    bool Qry_AddsRotateHandle() const override { return false; }

private:
    bool FillFromPixels(CISImageEx& pixels, SDC& dc, std::wstring& error);
    void DrawWindow(SDC& dc, const WorldRect& b, int dw, int dh);
    bool BuildPart(SDC& dc, const WorldRect& b, int m, int C);

    std::vector<uint8_t> m_bytes;
    std::wstring m_guid;
    kISImageExtended m_decoded;
    int32_t m_decodedBits = 0;
    int16_t m_decodedRotation = 0;
    int32_t m_cacheState = 0;
    kISImageExtended m_cache;
    RECT m_cachePixelRect{};
    POINT m_cacheOffset{};
    SIZE m_cacheSize{};
    double m_cacheZoom = 0.0;
};

// The crop tool's action on the first image of the "Image" layer (the hook the layer's
// crop tool calls): the case document is the context's.
void ApplyImageCrop(kShape& image, const WorldRect& rect, int action, kToolContext& context, kCmdMachine& machine);

// The save dialog's check of a chosen name: the path gets the extension of the filter
// shown at position `filterIndex` (1-based among the entries shown, metafiles left out)
// when it has another one, and the image is written there. True keeps the dialog open
// (error shown), false closes it. `written` receives the final path.
bool ImageExportFileNameOK(const CISImageEx& image, const std::vector<ImageExportFilter>& shown,
                           const std::wstring& path, int filterIndex, std::wstring* written = nullptr);
// The export list without the two metafile entries (6676, 6677).
std::vector<ImageExportFilter> ShownExportFilters(const std::vector<ImageExportFilter>& all);
