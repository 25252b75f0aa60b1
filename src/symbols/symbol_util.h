#pragma once
// Small helpers of the symbol library: text order, upper-casing for search, XML element
// lookups, the XML declaration of written files and look-ups of shipped files.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml_cursor.h"

namespace SymbolUtil {

// Ordinal order of the UTF-16 code units of two texts (supplementary characters sort
// before U+E000..U+FFFF, as their surrogates do).
bool Utf16Less(std::wstring_view a, std::wstring_view b);
struct Utf16Order {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return Utf16Less(a, b); }
};
using TextSet = std::set<std::wstring, Utf16Order>;
template <class T>
using TextMap = std::map<std::wstring, T, Utf16Order>;

// The order of texts under Utf16Less as their indices; equal texts keep their order.
std::vector<uint32_t> Utf16SortedOrder(const std::wstring_view* texts, size_t count);

// The same for texts whose characters are all below U+0100, given a byte a character
// one after another (text i has sizes[i] bytes).
std::vector<uint32_t> Latin1SortedOrder(const char8_t* bytes, const uint32_t* sizes, size_t count);
// Writes text a byte a character to out (text.size() bytes); false when a character is
// not below U+0100 (out then holds rubbish).
bool NarrowLatin1(std::wstring_view text, char8_t* out);

// A hash of a text for the look-up tables of a load (paths and sort keys); only kept in
// memory.
uint64_t HashText(std::wstring_view text);
// HashText of the text of n characters below U+0100 given a byte a character (the
// faster form: such a text is hashed as its bytes).
uint64_t HashLatin1(const char8_t* bytes, size_t n);
// Writes n bytes to out a character each (the inverse of NarrowLatin1).
void WidenLatin1(const char8_t* bytes, size_t n, wchar_t* out);

// Upper case of each character under a fixed locale (never the process locale).
std::wstring ToUpperFixed(std::wstring_view text);
void ToUpperFixed(std::wstring_view text, std::wstring& out);

// The word comparison of the core (GlobalUtil::CompareWords) without allocating: 0
// equal texts, 1..8 by word position and kind, GlobalUtil::kNoMatch for none.
int CompareWordsFast(std::wstring_view candidate, std::wstring_view search);

// Decimal value as the C library's wide-text conversion reads it: leading blanks, a
// sign, then digits; reading stops at the first other character; no digits give 0.
// Values beyond 32 bits are clamped.
int WToI(std::wstring_view text);

// A document that holds only the XML declaration of version 1.0 in UTF-8 and CR LF.
void StartXmlDocument(XmlCursor& doc);
std::shared_ptr<XmlCursor> CreateSymbolXmlDocument();

// Path of a shipped file: path itself when it exists, else the first entry whose
// components match the missing ones without regard to case, else path unchanged.
std::wstring ResolveShippedPath(const std::wstring& path);

// Joins folder and name with one separator.
std::wstring Join(std::wstring_view folder, std::wstring_view name);

// A settings file the library reads: a regular file (links followed) of at most 64 MB;
// false with the reason otherwise.
bool IsReadableSettingsFile(const std::wstring& path, std::wstring& reason);

} // namespace SymbolUtil
