#pragma once
// Formats GraphicsMagick cannot read or write here: PSD (merged image, raw and PackBits)
// and enhanced metafiles.
#include "capture/image/is_image.h"

namespace isformats {
// Reads the merged image of a PSD file: 24 bits (asIndexed false) or 8 bits with a
// palette. 0, or an error code (9999 for colour modes and depths not read).
uint32_t ReadPsd(const uint8_t* data, size_t size, bool asIndexed, CISImageEx& img);
// Raw RGB of a 24-bit image, or indexed colour of an 8-bit one.
uint32_t WritePsd(const CISImageEx& img, std::vector<uint8_t>& out);

// A placeable WMF or an EMF of one stretch-DIB record drawing the 24-bit image.
uint32_t WriteWmf(const CISImageEx& img, std::vector<uint8_t>& out);
uint32_t WriteEmf(const CISImageEx& img, std::vector<uint8_t>& out);
// Renders an EMF onto white: its bitmaps placed as they are, or, when it draws more,
// every record played at the resolution of its bounds.
uint32_t ReadEmf(const uint8_t* data, size_t size, CISImageEx& img);
uint32_t PlayEmf(const uint8_t* data, size_t size, CISImageEx& img);
// The same for a WMF made of bitmap records; 9999 when it holds more.
uint32_t ReadWmfBitmaps(const uint8_t* data, size_t size, CISImageEx& img);
} // namespace isformats
