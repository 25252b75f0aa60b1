#pragma once
// One form item whose value fails its validation: the form scene's id (0 for an item of
// an attachment's metadata form), the way down to the item ("Form Entry" layer id, item
// id; empty for a metadata form) and the validation's message (never empty).
#include <cstdint>
#include <string>
#include <vector>

struct kValidationItem {
    int32_t formId = 0;
    std::vector<uint32_t> path;
    std::wstring message;
};

// The filter that selects only essential items (ValidationRule 64 or more); any other
// filter selects every item.
inline constexpr int kValidateEssential = 64;
