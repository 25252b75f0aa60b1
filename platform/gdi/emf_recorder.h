#pragma once
// EmfRecorder: a device context whose drawing ends up in an enhanced metafile. The
// drawing is done on an image surface at the recorder's resolution; End writes the
// metafile: its header (bounds, frame in 0.01 mm, reference device, description), one
// stretched device-independent bitmap record holding the picture, and the end record.
// EmfVectorRecorder writes the same header and end record around vector records.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"

class EmfRecorder : public CDC {
public:
    // width x height pixels at dpi; the frame is frameWidth x frameHeight in 0.01 mm.
    // The description uses "~" for each NUL of the stored text.
    bool Begin(int width, int height, int dpi, int32_t frameWidth, int32_t frameHeight,
               const std::wstring& description);
    // The metafile bytes; false when nothing was begun.
    bool End(std::vector<uint8_t>& out);

private:
    int m_width = 0, m_height = 0, m_dpi = 96;
    int32_t m_frameW = 0, m_frameH = 0;
    std::u16string m_description;
};

// The same metafile with the drawing as vector records: drawn into cairo's SVG, whose
// paths, pens, brushes and pictures become the metafile's records (one logical unit a
// pixel at dpi).
class EmfVectorRecorder : public CDC {
public:
    ~EmfVectorRecorder() override;
    bool Begin(int width, int height, int dpi, int32_t frameWidth, int32_t frameHeight,
               const std::wstring& description);
    bool End(std::vector<uint8_t>& out);

private:
    int m_width = 0, m_height = 0;
    int32_t m_frameW = 0, m_frameH = 0;
    std::u16string m_description;
    std::string m_svgPath;
};

// A packed device-independent bitmap of an image: BITMAPINFOHEADER, colour table
// (two entries for 1 bit), bottom-up rows padded to 4 bytes; no resolution (both fields
// 0). bitCount 1 or 24.
std::vector<uint8_t> PackDib(const CBitmap& bitmap, int bitCount);
