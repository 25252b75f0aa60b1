#pragma once
// Reading the item sections of the presentation control file into the builder's tables.
#include <cstdint>
#include <string>
#include <vector>

#include "parvex/driver/vb.h"

class PrivateProfileSnapshot;

namespace parvex {

class FormItemInfoCls;
class IProgressWindow;

struct ControlCounts {
    int16_t formItems = 0;
    int16_t diagrams = 0;
    int16_t photos = 0;
    int16_t videos = 0;
    int16_t customImages = 0;
};

struct ControlReader {
    const PrivateProfileSnapshot& file;
    FormItemInfoCls& builder;
    IProgressWindow& progress;
    ControlCounts counts;
    int16_t progressTotal = 0;

    // Template list: entry 0 unused, positions 1..n.
    std::vector<std::wstring> templates{std::wstring()};
    Int16 nextTemplate{1};
    Int16 tableMarker{0};
    Int16 progressPosition{0};

    // Step 14: form items, table cells, highlights and the template list. Throws on a
    // failing step.
    void ReadFormItems();
    // Step 16: photos, videos, diagrams, custom images, logo.
    void ReadMedia();
    // A table item was read and no template named.
    bool TableItemIndicator() const { return tableMarker.value() != 0; }

private:
    std::wstring Get(const std::wstring& section, const std::wstring& key, const wchar_t* def = L"") const;
    void Step();
    void ReadMeta(const std::wstring& section, bool video);
};

} // namespace parvex
