#pragma once
// Base64 (RFC 4648 alphabet, "=" padding).
// EncodeLines gives the XML layout: a CR LF first, a CR LF after every 64 characters,
// and a CR LF after a shorter last line only when it ends in padding.
// Decoding skips CR, LF, blanks and tabs and rejects any other character outside the
// alphabet, misplaced padding and a dangling single character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Base64 {

std::string Encode(const uint8_t* data, size_t size);
std::string EncodeLines(const uint8_t* data, size_t size);
std::wstring EncodeLinesW(const uint8_t* data, size_t size);

bool Decode(std::string_view text, std::vector<uint8_t>& out);
bool Decode(std::wstring_view text, std::vector<uint8_t>& out);

} // namespace Base64
