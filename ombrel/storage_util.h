#pragma once
// Recognises what a caller hands the library (a compound file, an SVG file, a text
// file, a legacy archive; a data URL, Base64 of a compound file or of an archive, or
// the letter-pair text) and loads it into a legacy document.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ombrel/result.h"

class CMerrowindDoc;
class IStorage;

namespace StorageUtil {

using ombrel::kResult;

kResult LoadDocumentFromFile(CMerrowindDoc& doc, const std::wstring& path);
// An 8-bit text (the caller's UTF-16 converted to UTF-8).
kResult LoadDocumentFromText(CMerrowindDoc& doc, std::string_view text);

kResult LoadCompoundFile(CMerrowindDoc& doc, const std::wstring& path);
kResult LoadSvgFile(CMerrowindDoc& doc, const std::wstring& path);
kResult LoadTextFile(CMerrowindDoc& doc, const std::wstring& path);
kResult LoadArchiveFile(CMerrowindDoc& doc, const std::wstring& path);
kResult LoadCompoundBase64(CMerrowindDoc& doc, std::string_view text);
kResult LoadArchiveBase64(CMerrowindDoc& doc, std::string_view text);
kResult LoadLetterPairText(CMerrowindDoc& doc, std::string_view text);
kResult LoadFromStorage(CMerrowindDoc& doc, IStorage& storage);

// Bytes of the letter-pair form: two letters "A".."P" a byte, low nibble first; an odd
// last character is ignored.
std::vector<uint8_t> DecodeLetterPairs(std::string_view text);
// The text of the calling thread's last system error (errno): the system's message, or
// with a location string 7913 naming the location and the error number, ". " and the
// message. Empty when the system has no message for the error.
std::wstring LastErrorText(const std::wstring& location);
// Standard Base64 without line breaks; with a MIME type, as a data URL.
std::string EncodeDataUrl(const uint8_t* data, size_t size, std::string_view mime);

} // namespace StorageUtil
