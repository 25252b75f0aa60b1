#pragma once
// Small helpers the slide builders share.
#include "parvex/builder/form_item_info.h"
#include "parvex/driver/main_sequence.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace ooxml::pptx {
class Slide;
class Shape;
} // namespace ooxml::pptx

namespace parvex {

using PSlide = ooxml::pptx::Slide;
using PShape = ooxml::pptx::Shape;
using PSlideRef = const ooxml::pptx::Slide&;

struct SlideText {
    static std::wstring W(const std::string& s);
    static std::string U8(const std::wstring& s);
    static bool Eq(std::wstring_view a, std::wstring_view b);
    // "r,g,b" as the RGB colour, each part limited to 0..255; fewer than three parts
    // raise subscript (9).
    static uint32_t Rgb(const std::wstring& text);
    // "r,g,b" as the number r + 256 g + 65536 b; fewer than three parts raise subscript
    // (9), a number outside 0..0xFFFFFF invalid call (5).
    static uint32_t ColourNumber(const std::wstring& text);
    static const std::wstring& At(const Record& r, size_t i);
    static int32_t Round32(double v);
    static void Log(ErrorClass& log, const std::string& prefix, const std::exception& e);
    // A shape whose top edge lies strictly below the lowest top kept so far (a rounded
    // value) gives both values, rounded half to even.
    static void NoteLowest(double top, double height, int16_t& lowestTop, int16_t& lowestHeight);
    static std::wstring Bare(std::wstring_view name) { return BareName(name); }
    static std::wstring FindAnyCase(const std::wstring& folder, const std::wstring& name)
    {
        return FindFileAnyCase(folder, name);
    }
};

} // namespace parvex
