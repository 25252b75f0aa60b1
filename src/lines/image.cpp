// kImage: bytes, archive, decoding, enhancement, display cache and drawing.
#include "lines/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/appdata_path.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "drawing/layer_tools.h"
#include "figures/bitmap_shape.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "lines/image_host.h"
#include "lines/ln_term.h"
#include "platform/archive/archive.h"
#include "platform/gdi/metafile_target.h"
#include "platform/storage/compound_file.h"
#include "shapes/broadcast.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "core/fs_path.h"

// Holds a picture as its encoded file bytes and draws it inside the bounds of a rectangle figure.
// The bytes arrive from a file, a DIB, an image strip, the archive or an attachment stream. Decode
// turns them into the 24-bit m_decoded, and colour adjustments go to a copy in m_cache, which is
// what gets stretched onto the device. A change of bytes, rotation or adjustment therefore has to
// empty m_cache. When m_guid names an attachment the bytes may be dropped and fetched again, so
// code that needs pixels goes through LoadFromDocument or EnsureDecoded first.
IMPLEMENT_SERIAL(kImage, kCfWrap, 1)

namespace {

// Pictures pasted over a bitmap shape become images, one pixel a world unit.
const bool g_imageMaker = [] {
    // The hook hands back a raw pointer the receiver must own. The image is held in a unique_ptr
    // until the error text is known, so a DIB that cannot be used is freed here and null is
    // returned. The 1x1 surface with a 1:1 scale exists to give PlaceAtPoint a pixel-to-world
    // conversion.
    WrapNeighbourMakers::SetImage([](const std::vector<uint8_t>& dib, std::wstring& error) -> kShape* {
        CDC surface;
        surface.CreateImageDC(1, 1);
        DgmScale pixels(1, 1, 1.0, 1);
        SDC dc(&surface, &pixels, 1);
        dc.SetWorldWindow(RECT{0, 0, 1, 1}, SPoint());
        auto image = std::make_unique<kImage>(dib, dc, error);
        return error.empty() ? image.release() : nullptr;
    });
    // Registration runs as a side effect of initialising g_imageMaker, so both hooks are set
    // during static initialisation without any call from elsewhere.
    SetCropHook(ApplyImageCrop);
    return true;
}();

std::wstring NotInitializedText() { return LoadResString(5186); }
std::wstring UnrecognizedText() { return LoadResString(5184); }

// Reads the file at path whole. Fails with the cause when it cannot be opened or read
// (a folder counts as unopenable); a file that is not a regular one is left unread with
// no cause, as no picture.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& out, std::error_code& cause)
{
    cause.clear();
    out.clear();
    const std::filesystem::path p = FileUtil::FsPathOf(path);
    // Non-blocking, so that a pipe does not wait for a writer.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // errno is copied into cause right after the failing call, before another library call can
    // overwrite it.
    if (fd < 0) {
        cause = std::error_code(errno, std::generic_category());
        return false;
    }
    // The type is checked on the open descriptor rather than on the path, so the answer is about
    // the very file that is read below.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        cause = std::error_code(errno, std::generic_category());
    else if (S_ISDIR(st.st_mode))
        cause = std::make_error_code(std::errc::is_a_directory), ok = false;
    else if (!S_ISREG(st.st_mode))
        ok = false;
    if (ok) {
        // The size is just a reservation. The loop reads until read() returns 0, so a file that
        // grew or shrank since fstat still comes out with the bytes actually there.
        out.reserve(size_t(st.st_size));
        uint8_t chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // A signal can interrupt the read before any data arrives; that is no failure, so the
            // read is repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                cause = std::error_code(errno, std::generic_category());
                ok = false;
                break;
            }
            if (n == 0)
                break;
            out.insert(out.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    // A read that broke off halfway must not pass for a short picture, so the partial bytes are
    // discarded.
    if (!ok)
        out.clear();
    return ok;
}

// Uses the error_code overload, so a missing or unreachable path gives false instead of an
// exception.
bool IsRegularFile(const std::wstring& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(FileUtil::FsPathOf(path), ec);
}

// Replaces the first occurrence only. A text without the placeholder comes back unchanged, so a
// message lacking "%1" is still usable.
std::wstring Replace(std::wstring text, const std::wstring& what, const std::wstring& with)
{
    const size_t at = text.find(what);
    if (at != std::wstring::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Clamps before rounding, so the cast cannot wrap: 300.0 gives 255, -4.0 gives 0 and 127.5 rounds
// up to 128.
uint8_t Clamp255(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

} // namespace

// Scales p to fit a box of a by b, letting the tighter side decide. For p = 200x100 in a 100x100
// box, 100/100 is greater than 100/200, so the width is filled and the height becomes 100 * 100 /
// 200 = 50.
SIZE FitSizeKeepingAspect(SIZE p, int32_t a, int32_t b)
{
    if (p.cx <= 0 || p.cy <= 0)
        return SIZE{a, b};
    SIZE r;
    if (double(b) / p.cy > double(a) / p.cx)
        r = SIZE{a, RoundHalfAwayFromZero(double(p.cy) * a / p.cx)};
    else
        r = SIZE{RoundHalfAwayFromZero(double(p.cx) * b / p.cy), b};
    // A very flat picture can round to nothing: 1000x1 in 100x100 gives a height of 0.1, hence 0.
    // The whole box is returned then, giving up the aspect to keep the size usable.
    if (r.cx <= 0 || r.cy <= 0)
        return SIZE{a, b};
    return r;
}

// ---- construction ---------------------------------------------------------------------------

kImage::kImage() = default;

kImage::kImage(const std::wstring& path, const SPoint& point, SDC& dc, std::wstring& error)
{
    error.clear();
    // Loading comes before placing because PlaceAtPoint takes the figure's size from the decoded
    // pixels.
    if (IsRegularFile(path) && Exec_LoadMemfileFromExternalFile(path, error)) {
        PlaceAtPoint(point, dc, error);
        SetProperty(kFileProperty, path);
    }
}

kImage::kImage(const std::wstring& path, const WorldRect& rect, std::wstring& error,
               const kImageConversionSettings* options)
{
    error.clear();
    std::wstring file = path;
    // With options the picture is resampled first and the converted file is loaded. A failed
    // conversion returns before a figure is set.
    if (options) {
        std::wstring converted;
        const kResult r = ResampleImage(path, converted, *options);
        if (r.Failed()) {
            error = r.GetMessageText();
            return;
        }
        file = converted;
    }
    if (!IsRegularFile(file)) {
        error = Replace(LoadResString(6787), L"%1", file);
        return;
    }
    if (Exec_LoadMemfileFromExternalFile(file, error)) {
        SetFigure(new cfRect(rect));
        ReleaseTransient();
        // Loading has just stored the path it read, which may be the converted file; this puts the
        // caller's path back.
        SetProperty(kFileProperty, path);
    }
}

// Recognises the format without decoding, which is left to the first draw, and reports no error.
// An unreadable, empty or unrecognised file leaves FormatCode at 0 and no bytes, but the figure is
// still set to rect.
kImage::kImage(const std::wstring& path, const WorldRect& rect)
{
    std::vector<uint8_t> bytes;
    std::error_code cause;
    if (ReadWholeFile(path, bytes, cause) && !bytes.empty()) {
        ISSource src{bytes.data(), bytes.size(), path};
        const uint32_t code = CISImageEx::GuessSourceFormat(src, &path);
        if (code) {
            FormatCode = int32_t(code);
            m_bytes = std::move(bytes);
            SetProperty(kFileProperty, path);
        }
    }
    SetFigure(new cfRect(rect));
}

// The DIB is re-encoded by FillFromPixels, because the class keeps encoded bytes rather than raw
// pixels.
kImage::kImage(const std::vector<uint8_t>& packedDib, SDC& dc, std::wstring& error)
{
    error.clear();
    CISImageEx pixels;
    if (packedDib.empty() || pixels.FromDIB(packedDib.data(), packedDib.size()) != 0) {
        error = UnrecognizedText();
        return;
    }
    FillFromPixels(pixels, dc, error);
}

kImage::kImage(std::vector<uint8_t>&& png, const WorldRect& rect)
{
    // Code 3 is the one used with PNG data throughout, as in LoadFromImageList beside
    // SaveToPngBuffer. The bytes are moved in unchecked; a bad picture shows up when it is
    // decoded.
    FormatCode = 3;
    m_bytes = std::move(png);
    SetFigure(new cfRect(rect));
}

kImage::~kImage() = default;

// Writes the pixels to a temporary PNG and loads that like any other file, so format detection and
// decoding take the usual path. The temporary file is removed on success and on failure alike,
// with removal errors ignored.
bool kImage::FillFromPixels(CISImageEx& pixels, SDC& dc, std::wstring& error)
{
    std::wstring temp;
    if (!kAppdataPath::MakeTempFilePath(temp, L"png", 0, error))
        return false;
    ISDest dest(temp);
    if (pixels.IsEmpty() || pixels.WriteToDest(dest, 3) != 0 || dest.Close() != 0) {
        error = Replace(LoadResString(5181), L"%1", temp);
        std::error_code ec;
        std::filesystem::remove(FileUtil::FsPathOf(temp), ec);
        return false;
    }
    if (Exec_LoadMemfileFromExternalFile(temp, error))
        PlaceAtPoint(SPoint(0, 0), dc, error);
    std::error_code ec;
    std::filesystem::remove(FileUtil::FsPathOf(temp), ec);
    return error.empty();
}

// ---- state ----------------------------------------------------------------------------------

void kImage::EmptyCache()
{
    // State 0 means nothing is cached, 1 the whole picture at device size, 2 a cropped part. The
    // offset and size are in world units for state 2 and the size is in device pixels for state 1,
    // so they mean nothing without the state.
    m_cacheState = 0;
    m_cache.FreeImage();
    m_cachePixelRect = RECT{};
    m_cacheOffset = POINT{};
    m_cacheSize = SIZE{};
    m_cacheZoom = 0.0;
}

// Brings the image's own fields back to their defaults; the base class part is not touched.
// Visibility starts at 100, which ApplyVisibility treats as no change.
void kImage::Reset()
{
    FormatCode = 0;
    Brightness = Contrast = Midtones = 0;
    Visibility = 100;
    m_decodedRotation = 0;
    m_decodedBits = 0;
    m_decoded.FreeImage();
    m_guid.clear();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    EmptyCache();
}

void kImage::UncacheImage()
{
    m_decoded.FreeImage();
    EmptyCache();
    // The bytes go only when a GUID tells where to fetch them again. Without an attachment they
    // are the sole copy of the picture and must stay.
    if (!m_guid.empty() && !m_bytes.empty()) {
        m_bytes.clear();
        m_bytes.shrink_to_fit();
    }
}

void kImage::CopyFrom(const kImage& other)
{
    // Reset below would wipe the source if an image were copied onto itself.
    if (&other == this)
        return;
    Reset();
    kCfWrap::CopyFrom(other);
    if (!other.m_bytes.empty())
        m_bytes = other.m_bytes;
    // Neither the decoded pixels nor the cache is copied, so the copy decodes on its first draw.
    // The GUID is not copied either and stays cleared by Reset, which is why Clone takes another
    // route when there are no bytes.
    FormatCode = other.FormatCode;
    Brightness = other.Brightness;
    Contrast = other.Contrast;
    Midtones = other.Midtones;
    Visibility = other.Visibility;
}

// Only the display cache is dropped. m_decoded holds unadjusted pixels, so a new setting needs no
// new decoding.
void kImage::SetEnhancement(int16_t b, int16_t c, int16_t m)
{
    if (b == Brightness && c == Contrast && m == Midtones)
        return;
    Brightness = b;
    Contrast = c;
    Midtones = m;
    EmptyCache();
}

void kImage::GetAdjustments(int16_t& b, int16_t& c, int16_t& m) const
{
    b = Brightness;
    c = Contrast;
    m = Midtones;
}

void kImage::SetVisibility(int16_t v)
{
    if (v == Visibility)
        return;
    Visibility = v;
    EmptyCache();
}

// ---- archive --------------------------------------------------------------------------------

void kImage::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kCfWrap::Serialize(ar);
        ar << uint16_t(FormatCode);
        // A case save keeps attached bytes in the attachment stream.
        const bool withBytes = !m_bytes.empty() && (m_guid.empty() || ar.m_pDocument == nullptr);
        // A count of 0 is written when the bytes stay out, and the GUID that follows lets the
        // reader find them. With no document on the archive, as for an in-memory copy, the bytes
        // go inline even if a GUID exists.
        const uint32_t n = withBytes ? uint32_t(m_bytes.size()) : 0;
        ar << n;
        if (n)
            ar.Write(m_bytes.data(), n);
        ar << Brightness << Contrast << Midtones << Visibility;
        ar.WriteString(m_guid);
        return;
    }
    // Resetting first gives fields that older schemas lack their defaults: a schema 5 record has
    // no visibility, so it stays at 100.
    Reset();
    const uint8_t schema = SerializeByte(ar, 0);
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "kImage schema");
    kCfWrap::Serialize(ar);
    // Schemas 2 to 4 hold a string here that is no longer kept. It must still be read, or every
    // later field would be taken from the wrong position.
    if (schema >= 2 && schema <= 4)
        (void)ar.ReadString();
    FormatCode = ar.ReadValue<uint16_t>();
    const uint32_t n = ar.ReadValue<uint32_t>();
    // Checked before any memory is requested, so a damaged count cannot ask for more than the
    // archive holds.
    if (n > ar.BytesLeft())
        throw ArchiveException(ArchiveException::badCount, "kImage byte count");
    // The block is taken from the archive before it is copied, so if the copy runs out of memory
    // the read position is already past it and the remaining fields still load.
    const std::span<const uint8_t> block = ar.ReadBlock(n);
    try {
        m_bytes.assign(block.begin(), block.end());
    } catch (const std::bad_alloc&) {
        m_bytes.clear();  // skipped: the shape draws nothing
    }
    if (schema >= 4) {
        Brightness = ar.ReadValue<int16_t>();
        Contrast = ar.ReadValue<int16_t>();
        Midtones = ar.ReadValue<int16_t>();
    }
    // Visibility precedes the GUID in the stream although it came with a later schema. Keep the
    // order of these two reads in step with the writes above.
    if (schema >= 6)
        Visibility = ar.ReadValue<int16_t>();
    if (schema >= 5)
        m_guid = ar.ReadString();
}

// ---- files and decoding ---------------------------------------------------------------------

bool kImage::Exec_LoadMemfileFromExternalFile(const std::wstring& path, std::wstring& error)
{
    error.clear();
    m_bytes.clear();
    m_decoded.FreeImage();
    EmptyCache();
    m_decodedRotation = 0;
    std::vector<uint8_t> bytes;
    std::error_code cause;
    const bool read = ReadWholeFile(path, bytes, cause);
    FormatCode = 0;
    // A cause means the file could not be read, and it is logged and reported as such. Contents
    // that were read but not recognised, or a path that is no regular file, fall through to the
    // unrecognised text below.
    if (cause) {
        kResult failed = KRESULT(0);
        failed.AddMessage(5195).ReplaceArg(path, 1);
        failed.AddException(std::filesystem::filesystem_error("open", FileUtil::FsPathOf(path), cause));
        failed.Log(Log::EXC);
        error += failed.GetMessageText();
        return false;
    }
    if (read) {
        ISSource src{bytes.data(), bytes.size(), path};
        FormatCode = int32_t(CISImageEx::GuessSourceFormat(src, &path));
    }
    if (FormatCode == 0) {
        error = UnrecognizedText() + L"  (" + path + L")";
        return false;
    }
    // The bytes and the path are kept even if the decoding below fails, so false does not mean the
    // image is empty.
    m_bytes = std::move(bytes);
    SetProperty(kFileProperty, path);
    // Decoded unturned here; if the figure is rotated, EnsureDecoded sees the mismatch with
    // m_decodedRotation and decodes again.
    Decode(0, error);
    return error.empty();
}

// Rebuilds m_decoded from the bytes for a figure angle of r degrees. Needs both a format code and
// bytes; the " (2)" on the second message tells the two cases apart. On failure m_decoded is left
// empty, so the next EnsureDecoded tries again.
bool kImage::Decode(int r, std::wstring& error)
{
    error.clear();
    if (FormatCode == 0) {
        error = NotInitializedText();
        return false;
    }
    if (m_bytes.empty()) {
        error = NotInitializedText() + L" (2)";
        return false;
    }
    m_decoded.FreeImage();
    const uint32_t e = m_decoded.ReadMemory(m_bytes.data(), m_bytes.size(), uint32_t(FormatCode));
    if (e == isimage::kErrUnsupported) {
        error = LoadResString(5185) + L" (" + std::to_wstring(FormatCode) + L")";
    } else if (e) {
        error = CISImageEx::GetErrorText(e);
    } else {
        // Records the depth of the source before conversion, so a picture of 8 bits keeps 8 here
        // while its pixels become 24-bit. The adjustment passes skip any other depth.
        m_decodedBits = int32_t(m_decoded.GetBitsPerPixel());
        if (m_decodedBits != 24 && m_decoded.ConvertTo24Bit() != 0)
            error = CISImageEx::GetErrorText(isimage::kErrMisc);
    }
    if (!error.empty()) {
        m_decoded.FreeImage();
        return false;
    }
    // The figure turns counter-clockwise; the wrapper's quarter turn is clockwise.
    const int turn = r == 90 ? 270 : r == 180 ? 180 : r == 270 ? 90 : 0;
    // Just quarter turns are applied to the pixels: r = 90 becomes a clockwise turn of 270. For an
    // angle such as 45 turn is 0 and the pixels stay upright.
    if (turn && m_decoded.Rotate(turn) != 0) {
        m_decoded.FreeImage();
        error = CISImageEx::GetErrorText(isimage::kErrMemory);
        return false;
    }
    // Stores the angle asked for, even one that caused no turn. Otherwise a figure at 45 degrees
    // would be decoded anew on each draw.
    m_decodedRotation = int16_t(r);
    EmptyCache();
    return true;
}

// Converts the figure's radians to whole degrees from 0 to 359. For -1.5708 the division gives
// about -90, and adding 360 makes it 270. A missing figure or a non-finite angle counts as 0.
int kImage::FigureRotationDegrees() const
{
    const double a = GetFigure() ? GetFigure()->GetRotation() : 0.0;
    if (!std::isfinite(a))
        return 0;
    int r = RoundHalfAwayFromZero(a / 0.017453293);
    r %= 360;
    if (r < 0)
        r += 360;
    return r;
}

bool kImage::EnsureDecoded(std::wstring& error)
{
    if (m_bytes.empty()) {
        error = NotInitializedText();
        return false;
    }
    const int r = FigureRotationDegrees();
    // A width of 0 means nothing is decoded. Otherwise the pixels are reused as long as the angle
    // they were decoded for still holds.
    if (m_decoded.GetWidth() && r == m_decodedRotation)
        return true;
    EmptyCache();
    return Decode(r, error);
}

bool kImage::LoadFromDocument(CDossekDoc* document, std::wstring& error)
{
    error.clear();
    // The attachment is read only when the bytes are absent, so an image that carries its own
    // bytes needs no document.
    if (m_bytes.empty() && !m_guid.empty()) {
        std::wstring stream = GetProperty(kStreamProperty);
        // The same fallback name as in StoreToAttachmentStorage; the two must agree or a stream
        // stored under the default name would not be found.
        if (stream.empty())
            stream = L"Contents";
        std::vector<uint8_t> bytes;
        if (!ImageHost().ReadAttachmentStream(document, m_guid, stream, bytes, error))
            return false;
        m_bytes = std::move(bytes);
    }
    return EnsureDecoded(error);
}

bool kImage::StoreToAttachmentStorage(IStorage& storage, const std::wstring& guid, const std::wstring& streamName)
{
    const std::wstring name = streamName.empty() ? std::wstring(L"Contents") : streamName;
    SetProperty(kStreamProperty, name);
    if (m_bytes.empty())
        return false;
    StreamPtr stream;
    if (FAILED(storage.CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)) || !stream)
        return false;
    if (FAILED(stream->SetSize(m_bytes.size())) || FAILED(stream->WriteAll(m_bytes.data(), m_bytes.size())))
        return false;  // the bytes stay with the shape
    // Reached only after the whole write succeeded. From here on the GUID stands for the bytes,
    // and the next draw reads them back through LoadFromDocument.
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_guid = guid;
    return true;
}

bool kImage::PlaceAtPoint(const SPoint& point, SDC& dc, std::wstring& error)
{
    error.clear();
    if (!m_decoded.GetWidth() && !Decode(0, error)) {
        // Even without a picture the shape moves to the requested point, and the caller gets the
        // decoding error.
        MoveCenterTo(point);
        return false;
    }
    const int W = int(m_decoded.GetWidth()), H = int(m_decoded.GetHeight());
    // Sizes are differences of two converted points, so the origin cancels out. At 2 world units a
    // pixel, a picture 200 pixels wide becomes 400 units wide. The y terms are swapped because
    // world y grows upwards, and the abs below covers a flipped axis.
    const int32_t w = dc.DeviceToWorldX(W) - dc.DeviceToWorldX(0);
    const int32_t h = dc.DeviceToWorldY(0) - dc.DeviceToWorldY(H);
    const SPoint c((dc.DeviceToWorldX(0) + dc.DeviceToWorldX(W)) / 2, (dc.DeviceToWorldY(0) + dc.DeviceToWorldY(H)) / 2);
    SetFigure(new cfRect(c, std::abs(w), std::abs(h), 0.0));
    ReleaseTransient();
    MoveCenterTo(point);
    return error.empty();
}

bool kImage::LoadFromImageList(const kImageStrip& list, int index, SIZE size, const WorldRect& rect,
                               std::wstring& error)
{
    error.clear();
    const std::wstring failed = LoadResString(5193);
    CISImageEx strip;
    if (list.dib.empty() || list.imageWidth <= 0 || index < 0 || size.cx <= 0 || size.cy <= 0 ||
        size.cx > 4096 || size.cy > 4096 || strip.FromDIB(list.dib.data(), list.dib.size()) != 0 ||
        strip.ConvertTo24Bit() != 0) {
        error = failed;
        return false;
    }
    // Computed in 64 bits so that a large index fails the width check below instead of overflowing
    // past it.
    const int64_t left = int64_t(index) * list.imageWidth;
    if (left + list.imageWidth > int64_t(strip.GetWidth())) {
        error = failed;
        return false;
    }
    // The crop edges are inclusive: index 2 with frames 16 wide takes columns 32 to 47.
    RECT frame{LONG(left), 0, LONG(left + list.imageWidth - 1), LONG(strip.GetHeight()) - 1};
    CISImageEx one;
    CISImageEx surface;
    if (one.CopyFrom(strip) != 0 || one.Crop(frame) != 0 || surface.Allocate(uint32_t(size.cx), uint32_t(size.cy), 24)) {
        error = failed;
        return false;
    }
    // Filled with white first, so the margin around a frame smaller than the target is white.
    std::fill(surface.Pixels(), surface.Pixels() + surface.RowSize() * surface.GetHeight(), uint8_t(255));
    // Centres the frame. A frame of 16 in a target of 32 starts at 8; one of 40 starts at -4, and
    // the range checks in the loops cut off what sticks out on both sides.
    const int x = (size.cx - int(one.GetWidth())) / 2, y = (size.cy - int(one.GetHeight())) / 2;
    for (uint32_t row = 0; row < one.GetHeight(); ++row) {
        const int ty = y + int(row);
        if (ty < 0 || ty >= size.cy)
            continue;
        for (uint32_t col = 0; col < one.GetWidth(); ++col) {
            const int tx = x + int(col);
            if (tx < 0 || tx >= size.cx)
                continue;
            std::copy_n(one.Row(row) + 3 * col, 3, surface.Row(uint32_t(ty)) + 3 * tx);
        }
    }
    // Everything so far worked on local pictures, so a failure up to this point leaves the image
    // as it was.
    std::vector<uint8_t> png;
    if (surface.SaveToPngBuffer(png) != 0 || png.empty()) {
        error = failed;
        return false;
    }
    // New bytes: the decoded picture and the display cache follow them.
    m_decoded.FreeImage();
    m_decodedRotation = 0;
    EmptyCache();
    FormatCode = 3;
    m_bytes = std::move(png);
    SetFigure(new cfRect(rect));
    ReleaseTransient();
    return true;
}

// ---- processing -----------------------------------------------------------------------------

void kImage::ApplyEnhancement(CISImageEx& image) const
{
    // The table below works on plain colour bytes, so other depths are left unchanged.
    if (image.IsEmpty() || image.GetBitsPerPixel() != 24)
        return;
    std::array<uint8_t, 256> lut;
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = uint8_t(i);
    bool any = false;
    if (Brightness != 0 || Contrast != 0) {
        const double b = Brightness / 100.0, c = Contrast / 100.0;
        for (int i = 0; i < 256; ++i) {
            // Contrast stretches around the middle, then brightness shifts. With contrast 50,
            // level 200 becomes (0.784 - 0.5) * 1.5 + 0.5 = 0.926, or 236. Brightness 20 alone
            // adds 51 levels, so 128 becomes 179.
            const double v = (i / 255.0 - 0.5) * (1.0 + c) + 0.5 + b;
            lut[size_t(i)] = Clamp255(v * 255.0);
        }
        any = true;
    }
    if (Midtones != 0) {
        double gamma = Midtones / 100.0 + 1.0;
        // Midtones of -100 would give a gamma of 0 and a division by zero in the exponent.
        if (gamma < 0.01)
            gamma = 0.01;
        // Runs on the table already holding brightness and contrast, so the order of the two steps
        // matters. With midtones 100 the gamma is 2, and level 64 becomes sqrt(64 / 255) * 255,
        // about 128.
        for (int i = 0; i < 256; ++i)
            lut[size_t(i)] = Clamp255(std::pow(lut[size_t(i)] / 255.0, 1.0 / gamma) * 255.0);
        any = true;
    }
    if (!any)
        return;
    uint8_t* p = image.Pixels();
    const size_t n = image.RowSize() * image.GetHeight();
    for (size_t i = 0; i < n; ++i)
        p[i] = lut[p[i]];
}

void kImage::ApplyVisibility(CISImageEx& image) const
{
    if (image.IsEmpty() || image.GetBitsPerPixel() != 24)
        return;
    // The share of white mixed in: visibility 100 gives 0 and returns early. At 75 it is 0.25, so
    // black becomes 64 while white stays 255; at 0 everything is white.
    const double f = std::clamp((100 - Visibility) / 100.0, 0.0, 1.0);
    if (f == 0.0)
        return;
    std::array<uint8_t, 256> lut;
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = Clamp255(i * (1.0 - f) + 255.0 * f);
    uint8_t* p = image.Pixels();
    const size_t n = image.RowSize() * image.GetHeight();
    for (size_t i = 0; i < n; ++i)
        p[i] = lut[p[i]];
}

// Works on a copy, so m_decoded keeps the unadjusted pixels and adjustments never pile up from
// draw to draw.
bool kImage::MakeProcessed(CISImageEx& out) const
{
    if (m_decoded.IsEmpty() || out.CopyFrom(m_decoded) != 0)
        return false;
    ApplyEnhancement(out);
    ApplyVisibility(out);
    return true;
}

// ---- drawing --------------------------------------------------------------------------------

void kImage::DrawSelection(SDC& dc)
{
    // Calls the base class's Draw by name, bypassing the override below, so a selection does not
    // decode or paint the picture.
    kCfWrap::Draw(dc);
}

void kImage::Draw(SDC& dc)
{
    if (!GetFigure())
        return;
    const WorldRect b = GetFigure()->GetBoundRect();
    // Skipped only when both sides are empty; the subtraction is widened because the bounds can
    // span more than 32 bits.
    if (int64_t(b.right) - b.left < 1 && int64_t(b.top) - b.bottom < 1)
        return;
    std::wstring error;
    if (!m_bytes.empty()) {
        if (!EnsureDecoded(error))
            return;
    } else if (dc.m_document) {
        if (ImageHost().IsReadOnly(dc.m_document))
            dc.m_grayInactiveLayers = 0;
        if (!LoadFromDocument(dc.m_document, error))
            return;
    }
    if (m_decoded.GetWidth() == 0)
        return;
    const RECT target{b.left, b.top, b.right, b.bottom};
    // Metafile output (a recorded metafile, or a PDF page): the whole picture, no cache.
    if (dc.m_pdfTarget || IsMetafileTarget(dc)) {
        EmptyCache();
        if (MakeProcessed(m_cache))
            m_cache.StretchDraw(&dc, target);
        EmptyCache();
        return;
    }
    const int x1 = dc.WorldToDeviceX(b.left), y1 = dc.WorldToDeviceY(b.top);
    const int x2 = dc.WorldToDeviceX(b.right), y2 = dc.WorldToDeviceY(b.bottom);
    const int dw = std::abs(x2 - x1), dh = std::abs(y2 - y1);
    // A separate attribute device means the output is meant for something other than the surface
    // drawn on, so it is handled like printing.
    const bool outputDevice = dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC;
    if (!dc.IsPrinting() && !outputDevice) {
        DrawWindow(dc, b, dw, dh);
        return;
    }
    // For printed output the cache is just a work buffer: the picture is sized for this device,
    // drawn and thrown away, so it cannot be mistaken for a screen copy later.
    EmptyCache();
    if (!MakeProcessed(m_cache))
        return;
    if (dw >= 1 && dh >= 1 && m_cache.Resize(SIZE{dw, dh}) != 0) {
        EmptyCache();
        return;
    }
    m_cacheState = 1;
    m_cacheSize = SIZE{dw, dh};
    m_cacheZoom = dc.GetZoom();
    m_cache.StretchDraw(&dc, target);
    EmptyCache();
}

// Screen drawing in three steps: reuse a whole cached picture, build one if it is not much larger
// than the viewport, or else keep just a part around the visible area. This bounds the memory used
// at high zoom.
void kImage::DrawWindow(SDC& dc, const WorldRect& b, int dw, int dh)
{
    const RECT target{b.left, b.top, b.right, b.bottom};
    const double zoom = dc.GetZoom();
    // Adjustments need no comparison here because their setters empty the cache; size and zoom are
    // what can change without notice.
    if (dc.m_interactive && m_cacheState == 1 && m_cacheSize.cx == dw && m_cacheSize.cy == dh && m_cacheZoom == zoom) {
        m_cache.StretchDraw(&dc, target);
        return;
    }
    const int A = std::abs(int(dc.m_viewportExt.cx)), B = std::abs(int(dc.m_viewportExt.cy));
    const int C = std::max(A, B), m = C / 4;
    // The limit is the viewport plus a quarter of its longer side at each edge. For 1000x800, m is
    // 250, so a picture up to 1500x1300 device pixels is cached whole.
    if (int64_t(dw) <= int64_t(A) + 2 * m && int64_t(dh) <= int64_t(B) + 2 * m) {
        EmptyCache();
        if (!MakeProcessed(m_cache) || (dw > 0 && dh > 0 && m_cache.Resize(SIZE{dw, dh}) != 0)) {
            EmptyCache();
            return;
        }
        m_cacheState = 1;
        m_cacheSize = SIZE{dw, dh};
        m_cacheZoom = zoom;
        m_cache.StretchDraw(&dc, target);
        return;
    }
    if (zoom != m_cacheZoom)
        EmptyCache();
    // The visible world rectangle within the bounds.
    const int vl = dc.DeviceToWorldX(0), vr = dc.DeviceToWorldX(A);
    const int vt = dc.DeviceToWorldY(0), vb = dc.DeviceToWorldY(B);
    const WorldRect visible{std::max(std::min(vl, vr), b.left), std::min(std::max(vt, vb), b.top),
                            std::min(std::max(vl, vr), b.right), std::max(std::min(vt, vb), b.bottom)};
    if (m_cacheState == 2 && visible.left < visible.right && visible.bottom < visible.top) {
        // The offset is kept relative to the bounds, so the cached part moves along with the
        // picture. Its y is zero or negative, since the part begins at or below the top.
        const int64_t pl = int64_t(b.left) + m_cacheOffset.x, pt = int64_t(b.top) + m_cacheOffset.y;
        const int64_t pr = pl + m_cacheSize.cx, pb = pt - m_cacheSize.cy;
        // The cached part serves as long as it covers all that is visible, so short scrolls within
        // the margin redraw without cropping and resizing again.
        if (visible.left >= pl && visible.right <= pr && visible.top <= pt && visible.bottom >= pb) {
            m_cache.StretchDraw(&dc, RECT{LONG(pl), LONG(pt), LONG(pr), LONG(pb)});
            return;
        }
    }
    BuildPart(dc, b, m, C);
}

// Crops, adjusts and scales the area around the viewport, draws it and keeps it as cache state 2.
// Device positions from -m to C + m are taken on both axes, C being the longer viewport side.
bool kImage::BuildPart(SDC& dc, const WorldRect& b, int m, int C)
{
    const double bw = double(int64_t(b.right) - b.left), bh = double(int64_t(b.top) - b.bottom);
    if (bw <= 0 || bh <= 0)
        return false;
    const double L = dc.DeviceToWorldX(-m), R = dc.DeviceToWorldX(C + m);
    const double T = dc.DeviceToWorldY(-m), Bo = dc.DeviceToWorldY(C + m);
    const double visL = std::min(L, R), visR = std::max(L, R), visT = std::max(T, Bo), visB = std::min(T, Bo);
    // The four values are fractions of the picture, v and U for left and right, u and V for top
    // and bottom. With bounds from 0 to 4000 and a visible left of 1000, v is 0.25, and a picture
    // 800 pixels wide is cropped from column 200.
    const double v = visL <= b.left ? 0.0 : std::min(1.0, (visL - b.left) / bw);
    const double u = visT >= b.top ? 0.0 : std::min(1.0, (b.top - visT) / bh);
    const double U = visR >= b.right ? 1.0 : std::min(1.0, (visR - b.left) / bw);
    const double V = visB <= b.bottom ? 1.0 : std::min(1.0, (b.top - visB) / bh);
    const int W = int(m_decoded.GetWidth()), H = int(m_decoded.GetHeight());
    RECT px{v == 0.0 ? 0 : RoundHalfAwayFromZero(W * v), u == 0.0 ? 0 : RoundHalfAwayFromZero(H * u),
            U == 1.0 ? W - 1 : RoundHalfAwayFromZero(W * U), V == 1.0 ? H - 1 : RoundHalfAwayFromZero(H * V)};
    px.right = std::min<LONG>(px.right, W - 1);
    px.bottom = std::min<LONG>(px.bottom, H - 1);
    // Catches a picture wholly outside the area. If it lies to the left, v is 1 and the left edge
    // becomes W while the right edge is at most W - 1, so nothing is built.
    if (px.right < px.left || px.bottom < px.top)
        return false;
    // At fractions of exactly 0 or 1 the bounds themselves are used, so the part meets the
    // picture's edges without rounding error.
    const int32_t wl = v == 0.0 ? b.left : b.left + RoundHalfAwayFromZero(bw * v);
    const int32_t wt = u == 0.0 ? b.top : b.top - RoundHalfAwayFromZero(bh * u);
    const int32_t wr = U == 1.0 ? b.right : b.left + RoundHalfAwayFromZero(bw * U);
    const int32_t wb = V == 1.0 ? b.bottom : b.top - RoundHalfAwayFromZero(bh * V);
    const int pw = std::abs(dc.WorldToDeviceX(wr) - dc.WorldToDeviceX(wl));
    const int ph = std::abs(dc.WorldToDeviceY(wb) - dc.WorldToDeviceY(wt));
    EmptyCache();
    // Enhancement runs on the cropped part only: it is per pixel.
    RECT crop = px;
    if (m_cache.CopyFrom(m_decoded) != 0 || m_cache.Crop(crop) != 0) {
        EmptyCache();
        return false;
    }
    ApplyEnhancement(m_cache);
    ApplyVisibility(m_cache);
    if (pw > 0 && ph > 0 && m_cache.Resize(SIZE{pw, ph}) != 0) {
        EmptyCache();
        return false;
    }
    m_cacheState = 2;
    m_cachePixelRect = px;
    m_cacheOffset = POINT{wl - b.left, wt - b.top};
    m_cacheSize = SIZE{wr - wl, wt - wb};
    m_cacheZoom = dc.GetZoom();
    m_cache.StretchDraw(&dc, RECT{wl, wt, wr, wb});
    return true;
}

// ---- events and queries ---------------------------------------------------------------------

void kImage::Ntfy_WindowState(int state)
{
    if (state == 3)
        UncacheImage();
}

void kImage::Ntfy_DrawWndState(event_drawWndState& e)
{
    Ntfy_WindowState(e.state);
    // A dragged picture redraws its drag feedback around a scroll, as every shape does.
    kShape::Ntfy_DrawWndState(e);
}

std::wstring kImage::GetStatusText() const
{
    std::wstring t = GetProperty(kMemosProperty);
    // The memo text carries '~' where '=' is to be shown.
    std::replace(t.begin(), t.end(), L'~', L'=');
    return t;
}

void kImage::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    const std::wstring memos = GetStatusText();
    // While the shape is being drawn or dragged, the base class's status takes precedence over the
    // memo text.
    if (memos.empty() || GetStyle().FindDrawTracker() || GetStyle().FindDragTracker()) {
        kCfWrap::AppendStatusText(out, scale);
        return;
    }
    out += memos;
}

void kImage::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command == L"SETDIMENSION") {
        kCfWrap::Exec_Command(e, m);
        return;
    }
    // Commands without the IE_ prefix are ignored rather than passed to the base class; only
    // SETDIMENSION goes there.
    if (e.command.rfind(L"IE_", 0) != 0)
        return;
    std::wstring caption;
    // Both snapshots start equal and one value is then replaced, so the command carries the
    // complete old and new settings. Nothing on the image itself is changed here; that is left to
    // the commands added below.
    kCmdImageEffect::Values before{Brightness, Contrast, Midtones, Visibility}, after = before;
    const int16_t value = int16_t(e.number1);
    if (e.command == L"IE_BR") {
        caption = LoadResString(5175);
        after.brightness = value;
    } else if (e.command == L"IE_CONT") {
        caption = LoadResString(5176);
        after.contrast = value;
    } else if (e.command == L"IE_MT") {
        caption = LoadResString(5177);
        after.midtones = value;
    } else if (e.command == L"IE_VI") {
        caption = LoadResString(5178);
        after.visibility = value;
    } else {
        return;
    }
    const uint8_t series = uint8_t(e.number2);
    m.AddCommand(new kCmdImageEffect(m.GetOwner(), m.GetPath(), caption, series, before, after));
    m.AddCommand(new kCmdImageVisibility(m.GetOwner(), m.GetPath(), caption, series, before.visibility,
                                         after.visibility));
}

void kImage::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5188), {1025}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kImage::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == MouseKind::RightUp) {
        if (kToolContext* ctx = e.GetToolContext())
            FigureUi().ShowContextMenu(*ctx, kContextMenu, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

void kImage::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    std::wstring upper = code;
    for (wchar_t& c : upper)
        c = wchar_t(std::towupper(c));
    // This code is matched regardless of case, whereas the GUID replacement below compares the
    // code exactly as received.
    if (upper == L"FRIMGMEM") {
        UncacheImage();
        return;
    }
    if (code == BroadcastCode::GuidsAttachReplaced && !m_guid.empty()) {
        if (record.guidMap) {
            const auto it = record.guidMap->find(m_guid);
            // A GUID missing from the map is kept, so attachments that were not replaced still
            // resolve.
            if (it != record.guidMap->end())
                m_guid = it->second;
        }
        return;
    }
    kShape::Ntfy_Broadcast(code, argument, record);
}

std::wstring kImage::Qry_DimensionString() const
{
    if (!GetFigure())
        return {};
    const WorldRect b = GetFigure()->GetBoundRect();
    wchar_t buf[80];
    // Sides are given as height first: bounds 300 wide and 200 high yield
    // "_height_=200;_width_=300".
    std::swprintf(buf, 80, L"_height_=%d;_width_=%d", int(int64_t(b.top) - b.bottom), int(int64_t(b.right) - b.left));
    return buf;
}

bool kImage::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    switch (command) {
    case 33152:
    case 33155:
    case 33156:
        // These commands depend on the rotation lock alone.
        return !Qry_Flag(1, RotationLocked);
    case 33350:
        return ImageHost().IsPropertiesMode();
    case 33150:
    case 33151:
    case 33153:
    case 33154:
        return false;
    default:
        return kShape::Qry_CommandEnabled(command, text);
    }
}

void kImage::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    if (ImageHost().IsPropertiesMode()) {
        kShape::Qry_EditableProperties(category, ids, flags);
        ids.push_back(kMemosProperty);
        return;
    }
    ids.push_back(17);
    ids.push_back(18);
    flags.push_back({1, PositionLocked});
    flags.push_back({1, SizeLocked});
    flags.push_back({1, RotationLocked});
}

kShape* kImage::Clone() const
{
    // With bytes in memory a direct copy is enough, and the new shape is unlocked so that it can
    // be moved.
    if (!m_bytes.empty()) {
        auto* c = new kImage();
        c->CopyFrom(*this);
        c->Exec_FlagSet(1, PositionLocked, false);
        return c;
    }
    // Without bytes the GUID is the only link to the picture, and CopyFrom does not carry it. The
    // archive does, so the copy is made by saving and reloading. A failed reload gives null, which
    // callers have to check.
    std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*this);
    try {
        return LoadObjectFromMemory(block.get()).release();
    } catch (const ArchiveException&) {
        return nullptr;
    }
}

// ---- clipboard and icons --------------------------------------------------------------------

bool kImage::CopyToClipboard(CDossekDoc* document, const std::vector<uint8_t>& header)
{
    std::wstring error;
    LoadFromDocument(document, error);
    if (!error.empty() || !m_decoded.GetWidth() || !m_decoded.GetHeight()) {
        if (!error.empty())
            ImageHost().ShowError(error);
        return false;
    }
    // The adjustments are burnt into m_decoded itself for the clipboard picture. It must be freed
    // afterwards, or the next draw would apply them a second time.
    ApplyEnhancement(m_decoded);
    ApplyVisibility(m_decoded);
    std::vector<uint8_t> dib;
    m_decoded.CopyToClipboardData(dib);
    m_decoded.FreeImage();
    EmptyCache();
    std::vector<uint8_t> block;
    // LoadFromDocument has put the bytes in memory, so the clone carries them itself and does not
    // depend on the attachment.
    if (std::unique_ptr<kShape> clone{Clone()}) {
        CArchive ar;
        // The header always takes 24 bytes: a longer one is cut and one of 10 bytes is followed by
        // 14 zeros. The shape count and the shape come after it.
        ar.Write(header.data(), std::min<size_t>(header.size(), 24));
        for (size_t i = header.size(); i < 24; ++i)
            ar << uint8_t(0);
        ar.WriteCount(1);
        ar.WriteObject(clone.get());
        block = ar.TakeStoredBytes();
    }
    return FigureUi().SetClipboardShapes(block, dib);
}

bool kImage::Exec_CopyAlone(SDC* dc, const DgmScale& scale)
{
    // Without a document nothing is copied, since the bytes may have to come from its attachments.
    if (dc && dc->m_document)
        CopyToClipboard(dc->m_document, ShapeClipboardHeader(scale));
    return true;
}

kBM* kImage::CreateBitmapShape(CDossekDoc* document)
{
    // Remembers whether the bytes were in memory beforehand, so that making a thumbnail does not
    // leave a large picture loaded.
    const bool held = !m_bytes.empty();
    std::wstring error;
    kBM* result = nullptr;
    CISImageEx copy;
    if (LoadFromDocument(document, error) && m_decoded.GetWidth() && MakeProcessed(copy)) {
        const int W = int(copy.GetWidth()), H = int(copy.GetHeight());
        CISImageEx surface;
        bool ok = true;
        if (W > 100 || H > 100) {
            const double r = double(W) / H;
            // The longer side becomes 100: 640x480 gives 100x75. An extreme shape such as 1000x2
            // rounds to a height of 0, fails the check below and yields null.
            const SIZE t = r > 1 ? SIZE{100, RoundHalfAwayFromZero(100 / r)} : SIZE{RoundHalfAwayFromZero(100 * r), 100};
            ok = t.cx > 0 && t.cy > 0 && copy.Resize(t) == 0 && surface.CopyFrom(copy) == 0;
        } else {
            // Small pictures are not enlarged but centred on white, 100 wide with 3 rows spare
            // above and below. A 32x20 picture gets a 100x26 surface and starts at column 34.
            ok = surface.Allocate(100, uint32_t(H + 6), 24) == 0;
            if (ok) {
                std::fill(surface.Pixels(), surface.Pixels() + surface.RowSize() * surface.GetHeight(), uint8_t(255));
                const int x = (100 - W) / 2;
                for (int y = 0; y < H; ++y)
                    std::copy_n(copy.Row(uint32_t(y)), size_t(3 * W), surface.Row(uint32_t(y + 3)) + 3 * x);
            }
        }
        std::vector<uint8_t> dib;
        if (ok && surface.ToDIB(dib) == 0) {
            const LONG sw = LONG(surface.GetWidth()), sh = LONG(surface.GetHeight());
            // The new shape belongs to the caller; null is returned when any earlier step failed.
            result = new kBM(WorldRect{0, 0, sw, sh}, dib, true);
        }
    }
    // Also frees the decoded pixels; the bytes themselves go only if a GUID can bring them back.
    if (!held)
        UncacheImage();
    return result;
}
