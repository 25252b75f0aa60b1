#pragma once
// Fixtures of the library's tests: legacy documents made with the model and written in
// the reading layout, and the shared object's entry points.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ombrel/merrowind_doc.h"

namespace OmbrelTest {

// A drawing with a "Symbols" layer holding one rectangle per centre.
inline std::unique_ptr<kDrawing> MakeDrawing(const std::wstring& name, int count = 1)
{
    auto drawing = std::make_unique<kDrawing>(name, DgmScale(2, 2, 20.0, 762));
    kLayer* layer = drawing->AddLayer(L"Symbols");
    for (int i = 0; i < count; ++i)
        layer->GetShapes().AddTail(new kCfWrap(new cfRect(SPoint(1000 * i, 500), 800, 400, 0.0)));
    return drawing;
}

// The bytes of a plain legacy document holding the drawings (first one first).
inline std::vector<uint8_t> DocumentBytes(std::vector<std::unique_ptr<kDrawing>> drawings,
                                          const std::filesystem::path& folder)
{
    CMerrowindDoc doc;
    for (auto& d : drawings)
        doc.GetWorkbook()->Scenes().AddTail(d.release());
    const std::filesystem::path file = folder / "made.kmw";
    std::wstring message;
    if (!SaveLegacyDocumentToFile(doc, file.wstring(), message))
        return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

// The same bytes with the header's trailing text (a template's record) set to a text of
// fewer than 255 characters: the empty text after the 92 fixed bytes is replaced.
inline std::vector<uint8_t> WithTrailingText(std::vector<uint8_t> bytes, const std::wstring& text)
{
    const size_t at = 92, emptyText = 4;  // 0xFF, 0xFFFE, length 0
    if (bytes.size() < at + emptyText || text.size() >= 255)
        return {};
    std::vector<uint8_t> encoded = {0xFF, 0xFE, 0xFF, uint8_t(text.size())};
    for (wchar_t c : text) {
        encoded.push_back(uint8_t(c & 0xFF));
        encoded.push_back(uint8_t((c >> 8) & 0xFF));
    }
    bytes.erase(bytes.begin() + at, bytes.begin() + at + emptyText);
    bytes.insert(bytes.begin() + at, encoded.begin(), encoded.end());
    return bytes;
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("ombrel_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
};

} // namespace OmbrelTest
