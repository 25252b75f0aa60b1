/*
 * Works out the name, pixel size and number format used when a photo is prepared, and hands the
 * files and size to the request object. CropToBox finishes with AtLeast800Wide, so a cut photo is
 * enlarged again if the cut made it narrow.
 */
#include "parvex/builder/photo_prep.h"

#include "parvex/builder/form_item_info.h"
#include "parvex/driver/vb.h"
#include "parvex/ostrim/ostrim.h"

#include <cstdio>
#include <filesystem>

#include <langinfo.h>
#include <locale.h>

#include "core/text_util.h"

namespace parvex::photo_prep {

std::wstring PreparedPath(const std::wstring& path, int16_t photo)
{
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return FormItemInfoCls::ReplaceAll(path, fileName, std::to_wstring(photo) + fileName);
}

bool OutputExists(const std::wstring& path)
{
    // The link itself is examined, not its target, so a dangling link counts as existing. So does
    // a path whose status cannot be read: its type is not not_found.
    std::error_code ec;
    return std::filesystem::symlink_status(std::filesystem::path(GlobalUtil::ToUtf8(path)), ec).type() !=
           std::filesystem::file_type::not_found;
}

void AtLeast800Wide(double& width, double& height)
{
    // A 400 x 300 photo has s = 2 and becomes 800 x 600.
    if (width <= 800) {
        const double s = 800 / width;
        width = RoundHalfEven(s * width);
        height = RoundHalfEven(s * height);
    }
}

void CropToBox(double& w, double& h, int32_t W, int32_t H, int32_t boxWidth, int32_t boxHeight)
{
    // A placeholder of no height, or a cut that leaves no width to enlarge, divides by zero.
    if (boxHeight == 0)
        Raise(vberr::kDivisionByZero);
    const double aspect = double(boxWidth) / boxHeight;
    // Only one side shrinks. A 1000 x 500 photo for a square box is wider than the box, so w drops
    // to 500, and the widening then gives 800 x 800.
    if (double(W) / H < aspect)
        h = RoundHalfEven(w / aspect);
    else
        w = RoundHalfEven(h * aspect);
    if (w == 0)
        Raise(vberr::kDivisionByZero);
    AtLeast800Wide(w, h);
}

std::wstring BandPercent(double pct)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", pct);
    std::string text = buf;
    std::string radix = ".";
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(0))) {
        if (const char* r = nl_langinfo_l(RADIXCHAR, loc); r && *r)
            radix = r;
        freelocale(loc);
    }
    // A whole number has no point to replace: 12 stays "12", while 12.5 becomes "12,5" for a comma
    // locale.
    if (const size_t dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, radix);
    return GlobalUtil::FromUtf8(text);
}

void SetFiles(Ostrim& o, const std::wstring& in, const std::wstring& out, double w, double h,
              const std::wstring& graphic)
{
    o.SetImageFilePathIn(in);
    o.SetImageFilePathOut(out);
    // The cast drops the decimals that to_wstring would print for a double.
    o.SetImageTargetHeight(std::to_wstring((long long)h));
    o.SetImageTargetWidth(std::to_wstring((long long)w));
    o.SetGraphicFilepathIn(graphic);
}

} // namespace parvex::photo_prep
