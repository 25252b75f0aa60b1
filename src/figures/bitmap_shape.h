#pragma once
// kBM: a wrapped rectangle that shows a device-independent bitmap. The bytes (a BMP
// file: file header, then the packed DIB) live in the shape, or in a storage stream
// whose name the shape keeps instead.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "figures/cf_wrap.h"
#include "platform/gdi/gdi_objects.h"

class IStorage;
class DgmScale;

class kBM : public kCfWrap {
    DECLARE_SERIAL(kBM)
public:
    static constexpr uint8_t kSchema = 2;
    static constexpr uint32_t IconBorderDraw = 0x1000;  // flag group 1

    kBM();
    // The rectangle and the whole content of a bitmap file.
    kBM(const WorldRect& rect, std::span<const uint8_t> fileBytes);
    // The rectangle, then the packed DIB when there is one.
    kBM(const WorldRect& rect, std::span<const uint8_t> dib, bool packed);
    // A 10 x 10 rectangle at the origin, then the packed DIB.
    explicit kBM(std::span<const uint8_t> dib);
    kBM(const kBM& other);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    const std::wstring& Path() const { return m_path; }

    void Serialize(CArchive& ar) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override { (void)event, (void)machine; return 2516; }
    std::wstring Qry_DimensionString() const override;
    // "Size=w x h pixels|", the width and height on the sheet, and the file name when
    // the picture came from a file.
    std::wstring Qry_AttributeText(const DgmScale& scale) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    kShape* Clone() const override;
    // A bitmap's transformed copy is a bitmap too (a symbol's display copy shows it).
    kShape* CloneTransformed(const kStyle& parentStyle, const Matrix& m) const override;
    int GetTypeNameId() const override { return 5018; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    void Rotate(double) override {}
    void RotateAbout(double, const SPoint&) override {}
    bool Qry_CanRotate() const override { return false; }

    // Takes a packed DIB: the bytes become a BMP file and the rectangle the bitmap's
    // size (one world unit a pixel), centred where the shape was. False (nothing
    // changed) for a block shorter than its header or with a size that cannot be.
    bool SetFromPackedDib(std::span<const uint8_t> dib);
    // Puts the shape (program format) and the packed DIB on the clipboard.
    bool CopyToClipboard(const DgmScale& scale) const;
    bool Exec_CopyAlone(SDC* dc, const DgmScale& scale) override
    {
        (void)dc;
        CopyToClipboard(scale);
        return true;
    }
    // Writes the bytes into a stream of the storage ("Thumbnail" when the name is
    // empty); on success the shape keeps `path` and property 11201 the stream name.
    bool SaveToStorage(IStorage& storage, const std::wstring& path, const std::wstring& streamName);
    // Replaces the bytes (read back from the stream they were saved to); the rectangle,
    // `path` and property 11201 stay.
    void SetFileBytes(std::vector<uint8_t> bytes);

    // The bitmap the bytes hold; null when the header, colour table or bits do not
    // fit the bytes.
    const CBitmap* GetBitmap() const;

private:
    void DrawIconBorder(SDC& dc) const;
    std::vector<uint8_t> m_bytes;
    std::wstring m_path;
    mutable std::unique_ptr<CBitmap> m_bitmap;
    mutable bool m_bitmapTried = false;
};
