/*
 * Keeps a picture as the bytes of a BMP file and shows it inside a wrapped rectangle. A packed DIB
 * gets a 14-byte file header put in front, while file content is stored as it comes. The bitmap
 * object is built from the bytes on first use and cached, failure included, so code that replaces
 * m_bytes must also reset m_bitmap and m_bitmapTried. Once m_path is set, serialization leaves the
 * bytes out and stores the path. Replacing the picture from the clipboard goes through the command
 * machine as a delete and an add.
 */
#include "figures/bitmap_shape.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/res_string.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"

IMPLEMENT_SERIAL(kBM, kCfWrap, 1)

namespace {

// Copies instead of casting because header fields can sit at unaligned addresses, such as offset
// 10 of the file. The caller makes sure that 4 bytes are there.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The pixel bits start at the file header's offset. When that is not right after the
// info header and its colour table (a colour table on a true-colour picture, a gap
// before the bits), the DIB is packed again with the bits from there; empty when the
// bytes are already packed that way or the offset falls inside the headers.
std::vector<uint8_t> PackedDibAtOffset(const std::vector<uint8_t>& file)
{
    // The fixed header fields read below need all 54 bytes.
    if (file.size() < 14 + 40)
        return {};
    const uint64_t offset = U32(&file[10]);
    const uint8_t* info = file.data() + 14;
    const uint64_t infoSize = U32(info), used = U32(info + 32);
    const uint16_t bits = U16(info + 14);
    // A used count of 0 means the full table: 4 bits give 16 colours.
    const uint64_t colours = bits <= 8 ? (used ? used : uint64_t(1) << bits) : 0;
    // Colour masks after a plain info header belong to the headers.
    const uint64_t masks = U32(info + 16) == 3 && infoSize < 52 ? 12 : 0;
    // Example: 24 bits, a 40-byte info header and 16 used colours give packedBits 40 and tableEnd
    // 104. Bits at file offset 118 start at 104 after the file header, so the table is dropped and
    // the bits are joined straight to the header.
    const uint64_t packedBits = infoSize + masks + 4 * colours;
    const uint64_t tableEnd = infoSize + masks + 4 * (bits <= 8 ? colours : used);
    // The test for less than 14 comes first because the values are unsigned and offset - 14 would
    // wrap. The last test keeps the header copy below inside the file.
    if (offset < 14 || offset - 14 == packedBits || offset - 14 < tableEnd || offset > file.size() ||
        packedBits > file.size() - 14)
        return {};
    std::vector<uint8_t> packed(info, info + packedBits);
    packed.insert(packed.end(), file.begin() + std::ptrdiff_t(offset), file.end());
    return packed;
}

} // namespace

kBM::kBM() = default;

kBM::kBM(const WorldRect& rect, std::span<const uint8_t> fileBytes)
    : kCfWrap(new cfRect(rect)), m_bytes(fileBytes.begin(), fileBytes.end())
{
}

kBM::kBM(const WorldRect& rect, std::span<const uint8_t> dib, bool packed) : kCfWrap(new cfRect(rect))
{
    if (packed && !dib.empty())
        SetFromPackedDib(dib);
}

// The 10 x 10 rectangle remains when the DIB is refused; otherwise the new one is centred on the
// origin like it.
kBM::kBM(std::span<const uint8_t> dib) : kCfWrap(new cfRect(SPoint(0, 0), 10, 10, 0.0))
{
    if (!dib.empty())
        SetFromPackedDib(dib);
}

// Neither the path nor the cached bitmap is carried over; the copy builds its own bitmap on first
// use.
kBM::kBM(const kBM& other) : kCfWrap(other), m_bytes(other.m_bytes) {}

void kBM::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kCfWrap::Serialize(ar);
        // With a path set the bytes live in a storage stream, so a count of 0 is written and no
        // block follows.
        const uint32_t n = m_bytes.size() > 0 && m_path.empty() ? uint32_t(m_bytes.size()) : 0;
        ar << n;
        if (n)
            ar.Write(m_bytes.data(), n);
        ar.WriteString(m_path);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    kCfWrap::Serialize(ar);
    if (!dynamic_cast<const cfRect*>(GetFigure()))
        throw ArchiveException(ArchiveException::badClass, "kBM without a rectangle");
    const uint32_t n = ar.ReadValue<uint32_t>();
    // Checked before the block is read, so a damaged count cannot ask for more than the archive
    // holds.
    if (n > ar.BytesLeft())
        throw ArchiveException(ArchiveException::badCount, "kBM byte count");
    const std::span<const uint8_t> block = ar.ReadBlock(n);
    m_bytes.assign(block.begin(), block.end());
    m_path.clear();
    // Schemas below 2 have no path string; reading one would consume whatever comes next.
    if (schema >= 2)
        m_path = ar.ReadString();
    m_bitmap.reset();
    m_bitmapTried = false;
}

bool kBM::SetFromPackedDib(std::span<const uint8_t> dib)
{
    // The upper limit lets the size plus 14 fit the header's 32-bit file size field.
    if (dib.size() < 40 || dib.size() > 0xFFFFFFFFu - 14)
        return false;
    const int32_t width = I32(&dib[4]), height = I32(&dib[8]);
    const uint16_t bits = U16(&dib[14]);
    const uint32_t used = U32(&dib[32]);
    // A negative height (rows stored top-down) is accepted, but INT32_MIN is not, since it cannot
    // be negated below.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    uint64_t entries = used;
    if (!entries)
        entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    // 54 is the file header plus a 40-byte info header. With 8 bits and no used count, 256 entries
    // of 4 bytes give 1078.
    const uint64_t offset = 54 + 4 * entries;
    // Must be read before SetFigure replaces the rectangle, as the new one is centred here.
    const WorldRect before = GetBounds();
    std::vector<uint8_t> bytes;
    bytes.reserve(dib.size() + 14);
    bytes.push_back('B');
    bytes.push_back('M');
    Put32(bytes, uint32_t(dib.size() + 14));
    Put32(bytes, 0);
    Put32(bytes, uint32_t(std::min<uint64_t>(offset, 0xFFFFFFFFu)));
    bytes.insert(bytes.end(), dib.begin(), dib.end());
    // The shape is first changed here, so the refusals above leave it as it was.
    m_bytes = std::move(bytes);
    m_bitmap.reset();
    m_bitmapTried = false;
    SetFigure(new cfRect(SPoint(width / 2, height - height / 2), width, -height, 0.0));
    MoveCenterTo(RectCenter(before));
    return true;
}

const CBitmap* kBM::GetBitmap() const
{
    if (!m_bitmapTried) {
        // Set before the attempt, so bytes that yield no bitmap are not decoded again at every
        // draw.
        m_bitmapTried = true;
        if (m_bytes.size() > 14) {
            auto bmp = std::make_unique<CBitmap>();
            const std::vector<uint8_t> packed = PackedDibAtOffset(m_bytes);
            const bool made = packed.empty() ? bmp->CreateFromDib(m_bytes.data() + 14, m_bytes.size() - 14)
                                             : bmp->CreateFromDib(packed.data(), packed.size());
            if (made)
                m_bitmap = std::move(bmp);
        }
    }
    return m_bitmap.get();
}

void kBM::Draw(SDC& dc)
{
    if (!GetFigure())
        return;
    const WorldRect b = GetFigure()->GetBoundRect();
    // The top row of the image goes to the top of the rectangle, whichever way the
    // rows are stored.
    if (const CBitmap* bmp = GetBitmap())
        dc.DrawBitmap(*bmp, RECT{b.left, b.top, b.right, b.bottom});
    if (Qry_Flag(1, IconBorderDraw))
        DrawIconBorder(dc);
}

void kBM::DrawIconBorder(SDC& dc) const
{
    const WorldRect b = GetFigure()->GetBoundRect();
    dc.DrawInsetFrame(RECT{b.left, b.top, b.right, b.bottom});
}

void kBM::DrawSelection(SDC& dc)
{
    kCfWrap::Draw(dc);
}

std::wstring kBM::Qry_DimensionString() const
{
    if (!GetFigure())
        return {};
    const WorldRect b = GetFigure()->GetBoundRect();
    wchar_t buf[80];
    // The subtraction is done in 64 bits so that far-apart coordinates do not overflow. A 100 by
    // 40 rectangle gives "_height_=40;_width_=100".
    std::swprintf(buf, 80, L"_height_=%d;_width_=%d", int(int64_t(b.top) - b.bottom), int(int64_t(b.right) - b.left));
    return buf;
}

std::wstring kBM::Qry_AttributeText(const DgmScale& scale) const
{
    std::wstring out;
    if (const CBitmap* bitmap = GetBitmap()) {
        const SIZE size = bitmap->GetSize();
        out += LoadResString(8481) + L"=" + std::to_wstring(size.cx) + L" x " + std::to_wstring(size.cy) + L" " +
               LoadResString(6658) + L"|";
    }
    if (GetFigure()) {
        const WorldRect b = GetFigure()->GetBoundRect();
        // Takes the magnitude and caps it at INT32_MAX, since the span of two 32-bit coordinates
        // can exceed that.
        const auto extent = [](int64_t d) { return int32_t(std::min<int64_t>(d < 0 ? -d : d, INT32_MAX)); };
        out += LoadResString(4089) + L"=" + scale.FormatLu(extent(int64_t(b.right) - b.left)) + L"|";
        out += LoadResString(4090) + L"=" + scale.FormatLu(extent(int64_t(b.top) - b.bottom)) + L"|";
    }
    if (!m_path.empty())
        out += LoadResString(5723) + L"=" + m_path + L"|";
    return out;
}

bool kBM::HitTest(const SPoint& p, int) const
{
    return GetFigure() && GetFigure()->Contains(p);
}

kShape* kBM::Clone() const
{
    auto* c = new kBM(*this);
    // Without a path the copy serializes its bytes inline, even when the source keeps them in a
    // stream.
    c->m_path.clear();
    return c;
}

// Goes to kShape directly, passing over the version in kCfWrap.
kShape* kBM::CloneTransformed(const kStyle& parentStyle, const Matrix& m) const
{
    return kShape::CloneTransformed(parentStyle, m);
}

void kBM::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                 std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    flags.push_back({1, IconBorderDraw});
}

bool kBM::CopyToClipboard(const DgmScale& scale) const
{
    const std::vector<uint8_t> block = MakeShapeClipboardBlock(scale, {this});
    std::vector<uint8_t> dib;
    // Drops the file header, as the clipboard takes the bare DIB. Without one, the shape block is
    // still offered with an empty DIB.
    if (m_bytes.size() > 14)
        dib.assign(m_bytes.begin() + 14, m_bytes.end());
    return FigureUi().SetClipboardShapes(block, dib);
}

bool kBM::SaveToStorage(IStorage& storage, const std::wstring& path, const std::wstring& streamName)
{
    const std::wstring name = streamName.empty() ? L"Thumbnail" : streamName;
    if (m_bytes.empty())
        return false;
    StreamPtr stream;
    if (FAILED(storage.CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)) || !stream)
        return false;
    if (FAILED(stream->SetSize(m_bytes.size())) || FAILED(stream->WriteAll(m_bytes.data(), m_bytes.size())))
        return false;
    // Set only after the whole write succeeded: a path makes Serialize omit the bytes, so a failed
    // save must leave it alone.
    m_path = path;
    SetProperty(11201, name);
    return true;
}

void kBM::SetFileBytes(std::vector<uint8_t> bytes)
{
    m_bytes = std::move(bytes);
    // Pointers handed out earlier by GetBitmap end here.
    m_bitmap.reset();
    m_bitmapTried = false;
}

bool kBM::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    if (command == 33139)
        return WrapNeighbourMakers::Image() != nullptr;
    return kCfWrap::Qry_CommandEnabled(command, text);
}

void kBM::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    // A right-button release stops here even without a tool context; other mouse events go to
    // kShape, not kCfWrap.
    if (e.kind == MouseKind::RightUp) {
        if (kToolContext* ctx = e.GetToolContext())
            FigureUi().ShowContextMenu(*ctx, 2516, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

void kBM::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5816), {1025}));
        return;
    }
    if (e.command != 33139) {
        kCfWrap::Ntfy_event(e, m);
        return;
    }
    const auto& make = WrapNeighbourMakers::Image();
    std::vector<uint8_t> dib;
    if (!make || !FigureUi().GetClipboardDib(dib) || dib.empty())
        return;
    std::wstring error;
    std::unique_ptr<kShape> image(make(dib, error));
    if (!error.empty()) {
        FigureUi().ShowError(error);
        return;
    }
    auto* wrap = image ? image->Qry_AsFigureWrap() : nullptr;
    if (!wrap)
        return;
    // The new image takes over this shape's bounds instead of its own pixel size.
    wrap->SetFigure(new cfRect(GetBounds()));
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(7100)));
    // Swaps the last index for 0 to address the same parent: {2, 5} becomes {2, 0}, and an empty
    // path becomes {0}.
    std::vector<uint32_t> layerPath(m.GetPath().begin(), m.GetPath().end() - (m.GetPath().empty() ? 0 : 1));
    layerPath.push_back(0);
    m.AddCommand(new kCmdAddShape(d, layerPath, image.release(), true, true));
}
