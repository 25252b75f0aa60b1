/*
 * Converts saved drawings to SVG, either from the streams of a compound file or from the files of
 * a folder. Both ways load each item into its own CDossekDoc, take the first scene and pass it to
 * SaveDiagramSvg. For an archive, the scene is first turned into one symbol shape, its layers are
 * replaced by a single "Symbol" layer holding that shape, and a PNG of its icon is written. An
 * item that does not load does not stop the others.
 */
#include "interchange/diagram_svg_folders.h"

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "capture/image/is_image.h"
#include "core/file_util.h"
#include "document/dossek_doc.h"
#include "drawing/diagram_svg.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/bitmap_shape.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/events.h"

namespace {

namespace fs = std::filesystem;

// A symbol whose GetTypeNameId gives this value is dropped after it is built, so its item ends
// with the placeholder SVG.
constexpr int kStationLineKind = 5591;
constexpr size_t kMostArchiveElements = 4999;

fs::path FolderFile(const std::wstring& folder, const std::wstring& name, const wchar_t* extension)
{
    return fs::path(Unicode::ToUtf8(folder)) / Unicode::ToUtf8(name + extension);
}

// Writes the drawing's SVG document to the file; false when it cannot be saved. The
// drawing is rendered once first as a PNG text (dropped): drawing leaves each text its
// layout, which the text elements are written from. The writers get the case, its
// workbook and the drawing as their context.
bool SaveDiagramSvg(CDossekDoc& doc, kWrkBk& workbook, kDrawing& drawing, const fs::path& file)
{
    std::wstring picture, error;
    drawing.Dgm_ExportToString(picture, L"png", L"", error, nullptr);
    XmlCursor svg;
    kParentResources resources(&doc, &workbook, &drawing, nullptr, nullptr);
    DrawingSvg::WriteSvg(drawing, svg, &resources, 1);
    return svg.Save(Unicode::FromUtf8(file.string()));
}

// A stream name is one file name of the output folders: no separators, no dot names.
bool IsBareItemName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

// The icon's bytes go into a temporary ".bmp", which is read back and written as PNG. Without a
// scene or a bitmap icon the temporary file stays empty, no image is read from it and no PNG is
// written. The ".bmp" is removed in either case.
void WriteSymbolThumbnail(kDrawing* scene, const std::wstring& folder, const std::wstring& name)
{
    const fs::path bmp = FolderFile(folder, name, L".bmp");
    {
        // The inner block closes the stream, so the bytes are on disk before the image is read.
        std::ofstream out(bmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        if (auto* icon = scene ? dynamic_cast<kBM*>(scene->GetIconShape()) : nullptr; icon && !icon->Bytes().empty())
            out.write(reinterpret_cast<const char*>(icon->Bytes().data()), std::streamsize(icon->Bytes().size()));
    }
    CISImageEx image;
    if (image.ReadFile(Unicode::FromUtf8(bmp.string())) == 0 && !image.IsEmpty())
        image.WriteFile(Unicode::FromUtf8(FolderFile(folder, name, L".png").string()),
                        CISImageEx::FormatFromExtension(L"x.png"));
    std::error_code ec;
    fs::remove(bmp, ec);
}

} // namespace

void ConvertSymbolArchiveToSvg(const std::wstring& archivePath, const std::wstring& thumbnailFolder,
                               const std::wstring& svgFolder)
{
    StoragePtr root;
    if (FAILED(StgOpenStorage(fs::path(Unicode::ToUtf8(archivePath)), STGM_READ | STGM_SHARE_EXCLUSIVE, root)) ||
        !root)
        return;
    std::vector<STATSTG> elements;
    if (FAILED(root->EnumElements(elements)))
        return;
    // Elements after the first 4999 are left out.
    if (elements.size() > kMostArchiveElements)
        elements.resize(kMostArchiveElements);
    for (const STATSTG& element : elements) {
        const std::wstring name = element.pwcsName;
        if (!IsBareItemName(name))
            continue;
        auto doc = std::make_shared<CDossekDoc>();
        kWrkBk* workbook = nullptr;
        kDrawing* scene = nullptr;
        std::unique_ptr<kShape> symbol;
        StreamPtr stream;
        if (element.type == STGTY_STREAM && SUCCEEDED(root->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)) &&
            stream) {
            // The buffer is limited to 512 MiB whatever size the element states, and is cut below
            // to the bytes actually read.
            std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(element.cbSize, 512u << 20)));
            uint32_t read = 0;
            std::wstring error;
            if (SUCCEEDED(stream->Read(bytes.data(), uint32_t(bytes.size()), &read))) {
                bytes.resize(read);
                if (doc->LoadFromFile(bytes, name, error))
                    if ((workbook = doc->GetWorkbook()) != nullptr)
                        scene = workbook->GetSceneAt(0);
            }
            // Built while the scene still has its own layers, since these are deleted further
            // down.
            if (scene)
                symbol.reset(scene->CreateSymbolShape(scene->GetScale()));
            // Only the symbol is dropped. The scene stays, so the icon's thumbnail is still
            // written.
            if (symbol && symbol->GetTypeNameId() == kStationLineKind)
                symbol.reset();
        }
        WriteSymbolThumbnail(scene, thumbnailFolder, name);
        const fs::path svg = FolderFile(svgFolder, name, L".svg");
        std::error_code ec;
        if (!scene || !symbol) {
            // An SVG that already exists is kept, so a repeated run does not overwrite it with the
            // placeholder. A failed copy only sets ec.
            if (!fs::exists(svg, ec))
                fs::copy_file(fs::path(Unicode::ToUtf8(svgFolder)) / "_placeholder.svg", svg, ec);
            continue;
        }
        scene->UnpackLayers();
        // The number of passes is fixed by the first count, so a layer that is not removed cannot
        // keep the loop running. The list is fetched again each time, because the last deletion
        // changed it.
        for (size_t left = scene->GetLayers().size(); left > 0; --left) {
            const std::vector<kLayer*> layers = scene->GetLayers();
            if (layers.empty() || !layers.front())
                break;
            scene->DeleteLayer(layers.front()->GetName());
        }
        scene->AddLayer(L"Symbol");
        scene->UnpackLayers();
        kLayer* layer = scene->FindLayer(L"Symbol");
        if (!layer)
            continue;
        // The unique_ptr gives the shape up here; otherwise it would delete it at the end of the
        // pass while the layer still holds it.
        kShape* placed = symbol.release();
        layer->AddShape(placed, false);
        placed->Exec_FlagSet(1, 0x2000, false);
        SaveDiagramSvg(*doc, *workbook, *scene, svg);
    }
}

void ConvertTemplateFolderToSvg(const std::wstring& sourceFolder, const std::wstring& svgFolder)
{
    std::error_code ec;
    std::vector<fs::path> files;
    // With ec, a source folder that cannot be opened gives no entries instead of an exception. The
    // paths are collected before any conversion, so files written meanwhile do not affect the
    // walk.
    for (const auto& entry : fs::directory_iterator(fs::path(Unicode::ToUtf8(sourceFolder)), ec)) {
        std::wstring ext = Unicode::FromUtf8(entry.path().extension().string());
        for (wchar_t& c : ext)
            c = wchar_t(std::towlower(wint_t(c)));
        // The extension was put in lower case above, so "Plan.KMW" is taken as well.
        if (ext == L".kmw" || ext == L".vqs")
            files.push_back(entry.path());
    }
    for (const fs::path& file : files) {
        CDossekDoc doc;
        std::wstring error;
        if (!doc.LoadFromFile(Unicode::FromUtf8(file.string()), error))
            continue;
        kWrkBk* workbook = doc.GetWorkbook();
        kDrawing* scene = workbook ? workbook->GetSceneAt(0) : nullptr;
        if (!scene)
            continue;
        SaveDiagramSvg(doc, *workbook, *scene, FolderFile(svgFolder, Unicode::FromUtf8(file.stem().string()), L".svg"));
    }
}
