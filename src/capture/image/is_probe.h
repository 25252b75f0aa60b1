#pragma once
// Header probes of image files: the file type by its signature, and what the header
// says about size, bits per pixel, PNG colour type and resolution. The decoders
// normalise these away, so the format codes are decided from the probes.
#include <cstddef>
#include <cstdint>

namespace isprobe {

enum class FileType { Unknown, Bmp, Gif, Jpeg, Png, Pcx, Tiff, Wmf, Emf, Psd, Wbmp, Tga, Pcd };

struct Info {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    int colorType = -1;  // PNG only
    bool hasResolution = false;
    double resX = 0;
    double resY = 0;
    int resUnit = -1;    // the file's own unit field (JFIF, pHYs, TIFF)
};

FileType GuessFileType(const uint8_t* data, size_t size);
// False when the header is not there or does not make sense.
bool GetDims(FileType type, const uint8_t* data, size_t size, Info& info);

} // namespace isprobe
