#pragma once
// RTF reading and writing for the rich-text fields. The reader takes what rich-edit
// controls and word processors write for formatted paragraphs; control words it does
// not know are ignored and destinations it does not know are skipped. The writer puts
// every character beyond ASCII as \uN?, so no text depends on a code page.
#include <string>
#include <string_view>

#include "platform/richtext/rich_document.h"

namespace richtext {

// Limits that keep a damaged or hostile text from costing more than its size.
constexpr int kMaxGroupDepth = 200;
constexpr int32_t kMaxHalfPoints = 3276;  // 1638 points
constexpr int32_t kMaxTwips = 31680;      // 22 inches

// True when the text begins with "{\rtf" (without regard to case).
bool IsRtf(std::wstring_view text);
bool IsRtf(std::string_view text);

// Reads RTF (one character a byte; wider characters are taken as they stand). Never
// fails: whatever can be read is kept.
Document ReadRtf(std::wstring_view rtf);
Document ReadRtf(std::string_view rtf);
// RTF when the text begins with "{\rtf", else plain text (Document::FromPlainText).
Document ReadText(std::wstring_view text);

std::wstring WriteRtf(const Document& doc);

// Plain text of a text that may be RTF.
std::wstring PlainTextOf(std::wstring_view text);

}  // namespace richtext
