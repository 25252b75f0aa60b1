#pragma once
// Values the form-entry windows share: message-box types and answers, the question
// before a row with values is deleted, and the document kind of a case.
#include <cstdint>

namespace ui::entry {
inline constexpr uint32_t kBoxYesNoQuestion = 0x4 | 0x20, kBoxIconError = 0x10;
inline constexpr intptr_t kAnswerYes = 6;
// The question before a row holding values is deleted.
inline constexpr uint32_t kStrRowNotEmpty = 5225;
inline constexpr int kCaseDocType = 7;
} // namespace ui::entry
