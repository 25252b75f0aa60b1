// EXIF blocks and JPEG files with EXIF: tags, GPS texts and the embedded thumbnail.
#include "capture/image/is_extended.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring lat, lon, alt, time, dir;
    kISImageExtended::ReadExifLocation(data, size, lat, lon, alt, time, dir);
    ExifReader exif;
    if (exif.Load(data, size)) {
        exif.GetString(40962, ExifReader::kAnyDirectory);
        exif.GetString(17, ExifReader::kGpsDirectory);
        const auto thumb = exif.Thumbnail();
        if (!thumb.empty() && thumb.size() < 65536) {
            CISImageEx img;
            img.m_jpegSizeHint = SIZE{100, 100};
            img.ReadMemory(thumb.data(), thumb.size(), 0);
        }
    }
    return 0;
}
