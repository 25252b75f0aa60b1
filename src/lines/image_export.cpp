// kImage: export of the bytes or of the annotated picture, the save dialog's check and
// the crop tool's three actions.
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/resource_path.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "lines/image.h"
#include "lines/ln_term.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "core/fs_path.h"

namespace {

std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = wchar_t(std::towupper(c));
    return s;
}

std::wstring ImageExportLower(std::wstring s)
{
    for (wchar_t& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

bool AllAlnum(const std::wstring& s)
{
    // Plain ASCII ranges, independent of the locale. An empty text is refused too, so callers move
    // on to their next choice of extension.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    });
}

// a * b / c rounded half away from zero; 0 for c = 0.
int32_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return 0;
    // The product is formed in double and cannot overflow an integer. 800 * 1500 / 1000 gives
    // 1200.
    return RoundHalfAwayFromZero(double(a) * double(b) / double(c));
}

std::wstring Replace1(std::wstring text, const std::wstring& with)
{
    // Replaces the first %1 only, and does not search the inserted text again; a text without %1
    // comes back unchanged.
    const size_t at = text.find(L"%1");
    if (at != std::wstring::npos)
        text.replace(at, 2, with);
    return text;
}

void RemoveFile(const std::wstring& path)
{
    // The error code overload does not throw for a file that is missing or locked; the outcome is
    // ignored.
    std::error_code ec;
    std::filesystem::remove(FileUtil::FsPathOf(path), ec);
}

} // namespace

std::wstring kImage::ExtensionOfFormat(int32_t code)
{
    for (const ImageFormatRow& row : ImageFormatTable)
        if (int32_t(row.code) == code) {
            std::wstring e;
            for (const char* p = row.extension; *p; ++p)
                e.push_back(wchar_t(*p));
            return e;
        }
    return {};
}

bool kImage::GetExportFileName(std::wstring& name, std::wstring& extension) const
{
    name = GetProperty(kFileProperty);
    extension.clear();
    // A stored location: "\" separates as "/" does.
    kResourcePath location;
    if (location.SetPath(name)) {
        name = location.GetFileName();
        extension = location.GetExtension();
    } else if (const size_t dot = name.find(L'.'); dot != std::wstring::npos) {
        extension = name.substr(dot + 1);
    }
    // The format code fills in for a name without an extension. Both outputs stay filled as far as
    // they are known even when the result is false.
    if (extension.empty())
        extension = ExtensionOfFormat(FormatCode);
    return !name.empty() && !extension.empty();
}

std::vector<ImageExportFilter> ShownExportFilters(const std::vector<ImageExportFilter>& all)
{
    std::vector<ImageExportFilter> shown;
    for (const ImageExportFilter& f : all)
        if (f.stringId != 6676 && f.stringId != 6677)
            shown.push_back(f);
    return shown;
}

bool ImageExportFileNameOK(const CISImageEx& image, const std::vector<ImageExportFilter>& shown,
                           const std::wstring& chosen, int filterIndex, std::wstring* written)
{
    std::wstring path = chosen;
    std::wstring filterExt;
    // Positions count the entries shown, so GIF stays GIF whatever the full list holds.
    if (filterIndex >= 1 && size_t(filterIndex) <= shown.size())
        filterExt = shown[size_t(filterIndex - 1)].Extension();
    const std::filesystem::path p = FileUtil::FsPathOf(path);
    if (!filterExt.empty() && p.has_filename()) {
        const std::wstring e = FileUtil::FromFsPath(p.extension());
        // Compared without case, so "plan.PNG" stays as it is under a PNG filter. Another
        // extension is kept and the filter's is added: "plan.jpg" becomes "plan.jpg.png". A bare
        // trailing dot counts as no extension and is stripped: "plan." becomes "plan.png".
        if (Upper(e.size() > 1 ? e.substr(1) : std::wstring()) != Upper(filterExt)) {
            while (!path.empty() && (path.back() == L' ' || path.back() == L'.'))
                path.pop_back();
            path += L"." + filterExt;
        }
    }
    std::wstring error;
    const uint32_t format = CISImageEx::FormatFromExtension(path);
    // A format of 0 means that the extension names no known encoder; nothing is written then.
    if (format == 0) {
        error = LoadResString(6793);
    } else {
        ImageHost().BeginWaitCursor();
        const uint32_t e = image.WriteFile(path, format);
        ImageHost().EndWaitCursor();
        // A message about the file itself is preferred; the image library's text is used only when
        // there is none.
        if (e && !GetFileWriteErrorMessage(path, error))
            error = CISImageEx::GetErrorText(e);
    }
    if (written)
        *written = path;
    if (!error.empty()) {
        ImageHost().ShowError(error);
        return true;
    }
    return false;
}

// The annotated route renders first and writes the file inside the dialog's name check, so it
// returns false in every case. True comes only from the plain route, after the stored bytes were
// written.
bool kImage::Exec_Export(bool annotated, CDossekDoc* document, kDrawing* drawing)
{
    std::wstring name, ext;
    GetExportFileName(name, ext);
    if (name.empty() && !ext.empty())
        name = L"image." + ext;
    kImageHost& host = ImageHost();
    ImageSaveRequest req;
    req.fileName = name;
    req.initialFolder = host.DefaultExportFolder();
    std::wstring chosen;
    if (annotated) {
        kISImageExtended picture;
        std::wstring error;
        host.BeginWaitCursor();
        bool ok = Exec_CreateAnnotatedImage(document, drawing, picture, SIZE{0, 0}, error);
        // Read after the first attempt, because that call is what loads and decodes the picture.
        const int W = int(m_decoded.GetWidth()), H = int(m_decoded.GetHeight());
        // Retries with limits of 4/5 down to 1/5 of the decoded size until one succeeds: 6000 x
        // 4000 is tried at 4800 x 3200, 3600 x 2400, 2400 x 1600 and 1200 x 800. The error shown
        // is that of the last attempt.
        for (int n = 4; !ok && n >= 1; --n)
            ok = Exec_CreateAnnotatedImage(document, drawing, picture,
                                           SIZE{RoundHalfAwayFromZero(W * n / 5.0), RoundHalfAwayFromZero(H * n / 5.0)},
                                           error);
        host.EndWaitCursor();
        if (!ok) {
            host.ShowError(Replace1(LoadResString(5181), error));
            return false;
        }
        const std::vector<ImageExportFilter> shown = ShownExportFilters(host.ExportFilters());
        for (size_t i = 0; i < shown.size(); ++i) {
            req.filter += shown[i].description + L"|" + shown[i].pattern + L"|";
            // Filter positions start at 1. The position is counted among the entries shown, as in
            // the check that receives it.
            if (!ext.empty() && Upper(shown[i].Extension()) == Upper(ext))
                req.filterIndex = int(i) + 1;
        }
        req.filter += L"|";
        req.defaultExtension = ext;
        // The picture is captured by reference, so the callback may run only while the dialog call
        // below is active. The filter list is copied.
        req.onFileNameOK = [&picture, shown](const std::wstring& path, int index) {
            return ImageExportFileNameOK(picture, shown, path, index);
        };
        host.RunSaveDialog(req, chosen);
        return false;
    }
    // A single filter of the picture's own format: this route copies bytes and converts nothing.
    if (!ext.empty())
        req.filter = Upper(ext) + L" " + LoadResString(8501) + L"|*." + ImageExportLower(ext) + L"||";
    req.defaultExtension = ImageExportLower(ext);
    if (!host.RunSaveDialog(req, chosen))
        return false;
    // Bytes released to the case document are read back for the copy.
    if (m_bytes.empty() && !m_guid.empty()) {
        std::wstring ignored;
        LoadFromDocument(document, ignored);
    }
    std::ofstream out(FileUtil::FsPathOf(chosen), std::ios::binary | std::ios::trunc);
    if (!out) {
        host.ShowError(Replace1(LoadResString(6791), chosen));
        return false;
    }
    out.write(reinterpret_cast<const char*>(m_bytes.data()), std::streamsize(m_bytes.size()));
    // Flushed before the stream is tested, so that a full disk shows in the result rather than
    // being lost at closing.
    out.flush();
    return bool(out);
}

bool kImage::Exec_CreateAnnotatedImage(CDossekDoc* document, kDrawing* drawing, CISImageEx& result, SIZE limit,
                                       std::wstring& error)
{
    error.clear();
    const auto failure = [&error](const std::wstring& what) {
        error = Replace1(LoadResString(5182), what);
        return false;
    };
    std::wstring ignored;
    // The error text is dropped because the test below decides: without decoded pixels or a figure
    // there is nothing to render.
    LoadFromDocument(document, ignored);
    if (!m_decoded.GetWidth() || !GetFigure())
        return failure(L"16MB");
    size_t count = 0;
    if (drawing)
        for (kLayer* layer : drawing->GetLayers())
            count += layer->GetShapes().GetCount();
    // One shape at most is taken to be the picture itself, without annotations, so its processed
    // pixels are the result. A null drawing counts 0 and also leaves here, which is why the code
    // below may use the drawing unchecked.
    if (count <= 1) {
        result.FreeImage();
        if (!MakeProcessed(result))
            return failure(L"16MB");
        if (limit.cx >= 1 && limit.cy >= 1 && result.ResizeToFit(uint32_t(limit.cx), uint32_t(limit.cy)) != 0)
            return failure(L"16MB");
        return true;
    }
    const int W = int(m_decoded.GetWidth()), H = int(m_decoded.GetHeight());
    const WorldRect f = GetFigure()->GetBoundRect();
    const int64_t fW = int64_t(f.right) - f.left, fH = int64_t(f.top) - f.bottom;
    // The figure's proportions fitted into the decoded pixels: a figure of 2000 x 1000 over 800 x
    // 600 pixels gives 800 x 400.
    SIZE fs = FitSizeKeepingAspect(SIZE{LONG(fW), LONG(fH)}, W, H);
    const WorldRect d = drawing->GetBounds();
    const int64_t dW = int64_t(d.right) - d.left, dH = int64_t(d.top) - d.bottom;
    if (fW <= 0 || fH <= 0 || dW <= 0 || dH <= 0)
        return failure(L"16MB");
    {
        // One throw-away render over the drawing's bounds lays out what the drawing
        // measures (texts, symbol extents) before the picture is drawn.
        const DgmScale& scale = drawing->GetScale();
        const auto hundredths = [&scale](int64_t lu) {
            const int twips = scale.LuToTwips(int32_t(std::min<int64_t>(lu, INT32_MAX)));
            // 1440 twips and 2540 hundredths of a millimetre make an inch, so 720 twips give 1270.
            // The 64-bit product keeps large drawings from overflowing.
            return int32_t(int64_t(twips) * 2540 / 1440);
        };
        drawing->RenderToBitmap(24, 100, hundredths(dW), hundredths(dH), 0, 0, nullptr, 0, nullptr);
    }
    int64_t outW, outH, xOff = 0, yOff = 0, spanX0 = 0, spanX1, spanY0 = 0, spanY1;
    if (fW == dW) {
        outW = fs.cx;
        spanX1 = fs.cx;
    } else {
        // The drawing reaches beyond the picture, so the output grows in proportion, with two
        // pixels of margin on both sides. With 800 pixels for a figure 1000 wide, in a drawing
        // 1500 wide that starts 250 further left: t is 1200, the output 1204, the offset 201 and
        // the span 2 to 1202.
        const int64_t t = MulDiv(fs.cx, dW, fW);
        outW = t + 4;
        xOff = MulDiv(int64_t(f.left) - d.left, outW, dW);
        spanX0 = 2;
        spanX1 = t + 2;
    }
    if (fH == dH) {
        outH = fs.cy;
        spanY1 = fs.cy;
    } else {
        const int64_t D = MulDiv(fs.cy, dH, fH);
        outH = D + 4;
        // World y grows upward and pixel rows downward, so the offset is measured from the top
        // edges.
        yOff = MulDiv(int64_t(d.top) - f.top, outH, dH);
        spanY0 = 2;
        spanY1 = D + 2;
    }
    if (outW <= 0 || outH <= 0)
        return failure(L"16MB");
    int64_t F = outW, G = outH;
    const bool limited = limit.cx >= 1;
    if (limited) {
        const SIZE fg = FitSizeKeepingAspect(SIZE{LONG(outW), LONG(outH)}, limit.cx, limit.cy);
        F = fg.cx;
        G = fg.cy;
        // One factor serves both axes. An output of 1204 x 804 under a limit of 602 x 402 gives
        // 0.5; an offset of 201 then becomes 101 and a span end of 1202 becomes 601.
        const double L = double(F) / double(outW);
        xOff = RoundHalfAwayFromZero(xOff * L);
        yOff = RoundHalfAwayFromZero(yOff * L);
        spanX1 = RoundHalfAwayFromZero(spanX1 * L);
        spanY1 = RoundHalfAwayFromZero(spanY1 * L);
        fs = SIZE{RoundHalfAwayFromZero(fs.cx * L), RoundHalfAwayFromZero(fs.cy * L)};
    }
    // The picture is prepared in the display cache itself, so whatever was cached for the screen
    // is gone after this call, and the fields below must describe the new content.
    EmptyCache();
    if (!MakeProcessed(m_cache) || (limited && (fs.cx < 1 || fs.cy < 1 || m_cache.Resize(fs) != 0))) {
        EmptyCache();
        return failure(L"16MB");
    }
    m_cacheState = 1;
    m_cacheZoom = 1.0;
    m_cacheSize = SIZE{LONG(fW), LONG(fH)};
    // Refuses an output that is both more than twice the decoded size in one direction and above
    // 16,000,000 bytes. A 24-bit picture of 1000 x 1000 with an output of 2500 x 2400 needs
    // 18,000,000 and fails; the export then retries with a smaller limit.
    if ((F > 2 * int64_t(W) || G > 2 * int64_t(H)) && (m_cache.GetBitsPerPixel() / 8) * F * G > 16'000'000)
        return failure(L"16MB");
    if (F > 30000 || G > 30000 || F * G > int64_t(isimage::kMaxPixels))
        return failure(L"5");
    CDC surface;
    if (!surface.CreateImageDC(int(F), int(G)))
        return failure(L"5");
    if (m_cache.Draw(&surface, POINT{LONG(xOff), LONG(yOff)}) != 0) {
        // Again in a displayable form; the second error is the one reported.
        CISImageEx shown;
        uint32_t code = shown.CopyFrom(m_cache);
        if (code == 0)
            code = shown.ConvertTo24Bit();
        if (code == 0)
            code = shown.Draw(&surface, POINT{LONG(xOff), LONG(yOff)});
        if (code != 0)
            return failure(std::to_wstring(code));
    }
    // The picture's pixels are already on the surface when the layers are drawn, so its flag is
    // raised for that time and then put back to its former value. A return added in between would
    // leave the flag set.
    const bool suppressed = Qry_Flag(1, SuppressPrint) != 0;
    Exec_FlagSet(1, SuppressPrint, true);
    {
        // The block ends the drawing context before the surface is captured. The drawing's whole
        // bounds are mapped onto the span computed above, so the other shapes land in proportion
        // to the picture.
        SDC sdc(&surface, &drawing->GetScale(), 1);
        sdc.FitWorldToDevice(RECT{LONG(spanX0), LONG(spanY0), LONG(spanX1), LONG(spanY1)}, d, 0);
        drawing->DrawLayers(sdc, 2);
    }
    Exec_FlagSet(1, SuppressPrint, suppressed);
    if (result.CaptureDC(&surface, RECT{0, 0, LONG(F), LONG(G)}) != 0)
        return failure(L"3");
    if (limited && limit.cy >= 1 && result.ResizeToFit(uint32_t(limit.cx), uint32_t(limit.cy)) != 0)
        return failure(L"3");
    // The capture knows no source; the result keeps the format the picture was decoded from.
    result.m_formatCode = m_decoded.m_formatCode;
    return true;
}

bool kImage::Exec_CropRegion(CDossekDoc* document, kToolContext* context, kCmdMachine& machine,
                             const WorldRect& rect, int kind)
{
    if (!GetFigure() || kind < 0 || kind > 2)
        return false;
    const WorldRect b = GetFigure()->GetBoundRect();
    // The selection is cut to the figure. The top is the larger value in world units, hence the
    // smaller of the two tops and the larger of the two bottoms.
    const WorldRect r{std::max(b.left, rect.left), std::min(b.top, rect.top), std::min(b.right, rect.right),
                      std::max(b.bottom, rect.bottom)};
    if (r.left >= r.right || r.bottom >= r.top)
        return false;
    std::wstring error;
    kISImageExtended copy;
    if (!LoadFromDocument(document, error) || !MakeProcessed(copy))
        return false;
    const double bw = double(int64_t(b.right) - b.left), bh = double(int64_t(b.top) - b.bottom);
    const double W = copy.GetWidth(), H = copy.GetHeight();
    // World distances become fractions of the figure and then pixels, rows counted from the top.
    // In a figure 1000 wide with 200 pixels, a selection from 250 to 750 gives columns 50 to 150.
    RECT px{std::max<LONG>(0, LONG((r.left - b.left) / bw * W)), std::max<LONG>(0, LONG((b.top - r.top) / bh * H)),
            std::min<LONG>(LONG(W) - 1, LONG((r.right - b.left) / bw * W)),
            std::min<LONG>(LONG(H) - 1, LONG((b.top - r.bottom) / bh * H))};
    if (px.right - px.left < 1 || px.bottom - px.top < 1)
        return false;
    if (copy.Crop(px) != 0)
        return false;
    if (kind == 1) {
        std::vector<uint8_t> dib;
        // True is returned whether or not the clipboard took the picture; the message appears only
        // when it did.
        if (copy.CopyToClipboardData(dib) != 0 || !FigureUi().SetClipboardShapes({}, dib))
            return true;
        ImageHost().ShowInformation(LoadResString(5189));
        return true;
    }
    std::wstring name, ext;
    GetExportFileName(name, ext);
    // The suffix comes from a stored name: letters and digits only.
    if (!AllAlnum(ext))
        ext = ExtensionOfFormat(FormatCode);
    // An unknown format code gives an empty extension, which fails this check as well and ends in
    // png.
    if (!AllAlnum(ext))
        ext = L"png";
    std::wstring temp;
    if (!kAppdataPath::MakeTempFilePath(temp, ImageExportLower(ext), 0, error))
        return false;
    uint32_t format = uint32_t(FormatCode);
    // The picture's own format code goes first; the temporary file's extension decides only when
    // there is none.
    if (format == 0)
        format = CISImageEx::FormatFromExtension(temp);
    if (format == 0)
        return false;
    bool done = false;
    ISDest dest(temp);
    std::error_code ec;
    // The order matters: the file must be written and closed before it is looked for and read back
    // by either action.
    if (copy.WriteToDest(dest, format) == 0 && dest.Close() == 0 &&
        std::filesystem::is_regular_file(FileUtil::FsPathOf(temp), ec)) {
        if (kind == 2) {
            kImage cropped(temp, r, error, nullptr);
            // If the cropped file cannot be loaded, neither the shape nor the undo list has been
            // touched.
            if (error.empty()) {
                if (context)
                    InvalidateShapeRect(*context, GetBounds());
                // The state for undo is saved while this shape still holds the uncropped picture,
                // so it has to come before CopyFrom.
                machine.AddCommand(new kCmdMorphShape(machine.GetOwner(), machine.GetPath(), SaveStateToMemory(),
                                                      LoadResString(5190)));
                // The attributes are taken over before CopyFrom overwrites this shape, or they
                // would be lost. The shape object itself stays the same, so pointers to it remain
                // valid.
                cropped.CopyAttributesFrom(*this);
                CopyFrom(cropped);
                if (context)
                    InvalidateShapeRect(*context, GetBounds());
                done = true;
            }
        } else {
            // Sent, not posted: the frame has taken the file before it is deleted below.
            ImageHost().SendMainMessage(ImageFrameMsg::AddAttachment, 0, temp);
            done = true;
        }
    }
    // Runs after failures in the block above too. The cropped shape was built from the file before
    // this point.
    RemoveFile(temp);
    return done;
}

void ApplyImageCrop(kShape& shape, const WorldRect& rect, int action, kToolContext& context, kCmdMachine& machine)
{
    if (auto* image = dynamic_cast<kImage*>(&shape))
        image->Exec_CropRegion(context.dc ? context.dc->m_document : nullptr, &context, machine, rect, action);
}
