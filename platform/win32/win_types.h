/*
 * Supplies the Windows names, records and result codes that other code builds on, without the
 * Windows headers. Most records have a size assertion next to them, so a changed field type or
 * added member stops the build instead of altering stored bytes. Members start from defaults, and
 * the helpers are small inline functions for packing and unpacking values.
 */
#pragma once
// Win32-style value types. Records that files store as raw bytes keep their Windows
// layout: fixed-width integers and char16_t, never long, wchar_t or bool.
#include <cstdint>
#include <cstring>
#include <string>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using COLORREF = uint32_t;
using HRESULT = int32_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr COLORREF RGB(int r, int g, int b)
{
    // Red sits in the lowest byte: RGB(255, 128, 0) is 0x0080FF. Each part is cut to eight bits,
    // so 256 becomes 0.
    return COLORREF(uint8_t(r)) | (COLORREF(uint8_t(g)) << 8) | (COLORREF(uint8_t(b)) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t((c >> 16) & 0xFF); }

constexpr WORD LOWORD(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return WORD(v >> 16); }
// The first argument is the low half: MAKELONG(0x1234, 0x5678) is 0x56781234.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return DWORD(lo) | (DWORD(hi) << 16); }

struct POINT {
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};
static_assert(sizeof(POINT) == 8);

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};
static_assert(sizeof(SIZE) == 8);

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};
static_assert(sizeof(RECT) == 16);

// Counts the closing zero, which leaves 31 units for the name.
constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char16_t lfFaceName[LF_FACESIZE] = {};

    // The face name as model text, and set from it (at most 31 characters).
    std::wstring FaceName() const
    {
        std::wstring s;
        // Stops at the array's end too, so a stored name without a closing zero is not read past
        // its bounds.
        for (int i = 0; i < LF_FACESIZE && lfFaceName[i]; ++i)
            s.push_back(wchar_t(lfFaceName[i]));
        return s;
    }
    void SetFaceName(const std::wstring& name)
    {
        // Clears the whole array first, which supplies the closing zero and leaves no remains of a
        // longer old name in the raw bytes.
        std::memset(lfFaceName, 0, sizeof lfFaceName);
        for (size_t i = 0; i < name.size() && i < LF_FACESIZE - 1; ++i)
            lfFaceName[i] = char16_t(name[i]);
    }
};
// Five LONGs, eight BYTEs and 32 two-byte units: 20 + 8 + 64.
static_assert(sizeof(LOGFONTW) == 92);

struct LOGPEN {
    UINT lopnStyle = 0;
    // A POINT and not a single number, so the record takes 4 + 8 + 4 bytes.
    POINT lopnWidth;
    COLORREF lopnColor = 0;
};
static_assert(sizeof(LOGPEN) == 16);

struct LOGBRUSH {
    UINT lbStyle = 0;
    COLORREF lbColor = 0;
    uint64_t lbHatch = 0;
};

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
    // The record states its own size, so this default must agree with the assertion below.
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    // Blue comes first, the reverse of COLORREF, so the two cannot be copied onto each other as
    // raw bytes.
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    // Comparing raw bytes works because the fields fill all 16 bytes, 4 + 2 + 2 + 8, with no
    // padding between them.
    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};
static_assert(sizeof(GUID) == 16);
using CLSID = GUID;
using IID = GUID;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
    // Combines the halves for arithmetic and comparison by order; From splits such a value again,
    // and the two are exact inverses.
    uint64_t Value() const { return uint64_t(dwLowDateTime) | (uint64_t(dwHighDateTime) << 32); }
    static FILETIME From(uint64_t v) { return FILETIME{DWORD(v), DWORD(v >> 32)}; }
    friend bool operator==(const FILETIME&, const FILETIME&) = default;
};
static_assert(sizeof(FILETIME) == 8);

// HRESULT helpers and the storage and system codes that callers test.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// HRESULT is signed, so codes with the top bit set, such as 0x80004005, are negative and count as
// failures.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT S_OK = 0;
// Also passes SUCCEEDED, so a caller that must tell it from S_OK has to compare the value itself.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
