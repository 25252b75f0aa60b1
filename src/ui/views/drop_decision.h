#pragma once
// What a drag block offered to the diagram window becomes, decided without the toolkit:
// the registered format name and the block's bytes give a document to read, a dimension
// line, an evidence link or a command word with its texts, or a refusal. Blocks come from
// any program: a command block that is not exactly one record and a document block over
// the size limit are refused before a byte is read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dnd {

enum class DropFormat { kNone, kDocument, kCommand };
// The kind of a registered format name: ending "_Doc" or "_Cmd".
DropFormat ClassifyDropFormat(std::wstring_view formatName);

// Largest document block read at a drop (as other case files read by the program).
inline constexpr size_t kMaxDroppedDocument = size_t(64) << 20;

enum class DropKind { kRefused, kDocument, kDimensionLine, kCommand, kEvidenceLink };

struct DropDecision {
    DropKind kind = DropKind::kRefused;
    // Command blocks: the command word, sub-command and cursor name in upper case, the
    // other texts as given.
    std::wstring cmd, subCmd, dragCursor, s1, s2, path, further;
};

// The decision for a block; a read-only document refuses everything.
DropDecision DecideDrop(std::wstring_view formatName, std::span<const uint8_t> bytes, bool readOnly);

} // namespace dnd
