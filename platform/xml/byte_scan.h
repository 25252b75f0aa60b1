#pragma once
// The one pass a load for reading makes over a byte-wide text before parsing it.
#include <cstddef>
#include <string_view>

namespace xml_scan {

// A NUL byte, "<!" or "<?" with the '<' past `from`, and the first reference to U+0000
// (the pass stops there: the text does not parse).
struct ByteScan {
    bool nul = false;
    bool otherMarkup = false;
    size_t nulReference = std::string_view::npos;
};

// How the bytes are looked at: the widest blocks the processor offers, 16-byte blocks, or
// one byte at a time. Every kind finds the same.
enum class ScanKind { Best, Blocks16, Bytes };

ByteScan ScanBytes(const char* data, size_t size, size_t from, ScanKind kind = ScanKind::Best);

} // namespace xml_scan
