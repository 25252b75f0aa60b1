#pragma once
// Bridge between the image buffer and GraphicsMagick images.
#include "capture/image/is_image.h"

#include <magick/api.h>

struct ISCodec {
    // A GraphicsMagick image of the buffer: 24 bits as RGB, 32 as RGBA, 8 and 1 bits as a
    // palette image. Null with *err set on failure.
    // minColors pads the colour map of an indexed image: the encoders pick the depth of
    // a palette file from the number of colours.
    static Image* ToGm(const CISImageEx& img, uint32_t* err, uint32_t minColors = 0);
    // The GraphicsMagick image as 24-bit RGB or 32-bit RGBA pixels.
    static uint32_t FromGmRgb(Image* gm, CISImageEx& img, bool alpha);
    // As 8-bit indices with the image's colour map (quantised when it has none or more
    // than 256 colours).
    static uint32_t FromGmIndexed(Image* gm, CISImageEx& img);
    // As 1-bit: index 1 where the pixel is light, with a black and a white entry, or
    // the file's own two colours when it has a two-entry map.
    static uint32_t FromGmBilevel(Image* gm, CISImageEx& img, bool whiteIsZero);
    // The code for a GraphicsMagick failure while handling format code `format`.
    static uint32_t ErrorCode(const ExceptionInfo& ex, uint32_t format);
    static void SetPixels(CISImageEx& img, std::vector<uint8_t>&& pixels, uint32_t w, uint32_t h, uint32_t bits)
    {
        img.m_pixels = std::move(pixels);
        img.m_width = w;
        img.m_height = h;
        img.m_bits = bits;
    }
};

// Owner of a GraphicsMagick image.
struct GmImage {
    Image* p = nullptr;
    GmImage() = default;
    explicit GmImage(Image* i) : p(i) {}
    GmImage(const GmImage&) = delete;
    GmImage& operator=(const GmImage&) = delete;
    ~GmImage() { reset(); }
    void reset(Image* i = nullptr)
    {
        if (p)
            DestroyImageList(p);
        p = i;
    }
    Image* release()
    {
        auto* r = p;
        p = nullptr;
        return r;
    }
};

struct GmException {
    ExceptionInfo ex;
    GmException() { GetExceptionInfo(&ex); }
    ~GmException() { DestroyExceptionInfo(&ex); }
    GmException(const GmException&) = delete;
    GmException& operator=(const GmException&) = delete;
};
