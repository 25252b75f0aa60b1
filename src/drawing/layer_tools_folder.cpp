// An icon palette filled with the pictures of a folder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "capture/image/is_image.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/layer_tools.h"
#include "shapes/text_style.h"
#include "core/fs_path.h"

// Rebuilds the icon palette from the image files directly inside a folder. The old shapes are
// deleted, the files are listed and sorted by path, and each is read, scaled to the icon width,
// brought to 24 bits and made into a labelled icon. A file that fails a step is skipped and the
// rest go on.
void kIconLayerEx::FillFromFolder(const std::wstring& folder, SIZE iconSize, const ksText& textStyle)
{
    kDrawingUi& ui = DrawingUi();
    ui.BeginWaitCursor();
    const auto start = std::chrono::steady_clock::now();

    while (!GetShapes().Shapes().empty())
        delete RemoveShape(GetShapes().Shapes().front()->GetId());

    // Image files only, by name so that the order does not depend on the file system.
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception, and the palette stays empty.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FileUtil::FsPathOf(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec) && CISImageEx::FormatFromExtension(FileUtil::FromFsPath(it->path().filename())) != 0)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    bool progress = false;
    for (size_t i = 0; i < files.size(); ++i) {
        // Progress shows only after 1.5 seconds, counted from before the old shapes were deleted,
        // and covers the files still left: at i = 40 of 100 it gets 60 steps.
        if (!progress && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) {
            ui.BeginProgress(LoadResString(5450), int(files.size() - i));
            progress = true;
        }
        if (progress)
            ui.StepProgress();
        const std::wstring path = FileUtil::FromFsPath(files[i]);
        CISImageEx image;
        if (image.ReadFile(path) != 0 || image.GetWidth() == 0 || iconSize.cx <= 0)
            continue;
        // The height keeps the picture's proportions, rounded and at least 1: at width 32, 800 x
        // 600 gives 24, while 1000 x 10 gives 0.32 and is raised to 1.
        const double h = double(iconSize.cx) * image.GetHeight() / image.GetWidth();
        const int32_t height = std::max<int32_t>(1, int32_t(std::floor(h + 0.5)));
        if (image.Resize(SIZE{iconSize.cx, height}) != 0)
            continue;
        if (image.GetBitsPerPixel() != 24 && image.ConvertTo24Bit() != 0)
            continue;
        std::vector<uint8_t> dib;
        if (image.ToDIB(dib) != 0)
            continue;
        std::unique_ptr<kShape> picture(MakeDibShape(dib));
        if (!picture)
            continue;
        picture->SetProperty(8, path);
        kResourcePath parsed;
        if (parsed.SetPath(path))
            picture->SetProperty(18, parsed.GetTitle());
        if (kShape* icon = picture->CreateLabeledIcon(iconSize.cx, iconSize.cy, textStyle))
            AddShapeAtBack(icon, false);
    }
    if (progress)
        ui.EndProgress();
    ui.EndWaitCursor();
}
