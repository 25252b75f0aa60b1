/*
 * Keeps one shaped Pango layout together with the values it was shaped from, and draws or measures
 * through it. TextOut and GetTextExtentPoint32W both go to LayoutFor, which hands back the kept
 * layout while text, font, size and Pango context still match and shapes a new one otherwise.
 * Cases the run does not cover go to the plain CDC call. The run owns a reference to the layout
 * and one to its context, and Clear gives both back.
 */
#include "platform/gdi/text_run.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Not meant to be created: naming Out and Attr through a derived class gives member pointers that
// can be applied to any CDC.
struct DeviceOf : CDC {
    static Device* OutOf(const CDC& dc) { return (dc.*&DeviceOf::Out)(); }
    static Device* AttrOf(const CDC& dc) { return (dc.*&DeviceOf::Attr)(); }
};

} // namespace

TextRun::~TextRun()
{
    Clear();
}

TextRun& TextRun::operator=(const TextRun& o)
{
    if (this != &o)
        Clear();
    return *this;
}

// Leaves the source without pointers, so its destructor releases nothing and its next use shapes
// anew.
TextRun::TextRun(TextRun&& o) noexcept
    : m_layout(std::exchange(o.m_layout, nullptr)), m_context(std::exchange(o.m_context, nullptr)), m_font(o.m_font),
      m_em(o.m_em), m_contextSerial(o.m_contextSerial), m_text(std::move(o.m_text)), m_width(o.m_width),
      m_baseline(o.m_baseline)
{
    std::copy(std::begin(o.m_ink), std::end(o.m_ink), m_ink);
}

TextRun& TextRun::operator=(TextRun&& o) noexcept
{
    if (this != &o) {
        Clear();
        m_layout = std::exchange(o.m_layout, nullptr);
        m_context = std::exchange(o.m_context, nullptr);
        m_font = o.m_font;
        m_em = o.m_em;
        m_contextSerial = o.m_contextSerial;
        m_text = std::move(o.m_text);
        m_width = o.m_width;
        m_baseline = o.m_baseline;
        std::copy(std::begin(o.m_ink), std::end(o.m_ink), m_ink);
    }
    return *this;
}

void TextRun::Clear()
{
    if (m_layout)
        g_object_unref(m_layout);
    if (m_context)
        g_object_unref(m_context);
    m_layout = nullptr;
    m_context = nullptr;
    m_font = 0;
    m_em = -1;
    m_contextSerial = 0;
    m_text.clear();
    m_width = m_baseline = 0;
    std::fill(std::begin(m_ink), std::end(m_ink), 0);
}

PangoLayout* TextRun::LayoutFor(Device* d, std::wstring_view text)
{
    // Comes first, because the comparison below reads the realised font and size from the device.
    d->RealiseFont();
    const FontData& f = *d->realisedFont;
    // The context pointer can be compared because the run holds a reference, so the address cannot
    // pass to a new context. The serial catches changes made to that same context.
    if (m_layout && m_context == d->pctx && m_font == f.serial && m_em == d->realisedEm && m_text == text &&
        m_contextSerial == pango_context_get_serial(m_context))
        return m_layout;
    Clear();
    // Set up as Device::ApplyLayoutFont and Device::SetLayoutText set the device's own.
    m_context = d->pctx;
    g_object_ref(m_context);
    m_layout = pango_layout_new(m_context);
    pango_layout_set_single_paragraph_mode(m_layout, TRUE);
    pango_layout_set_auto_dir(m_layout, FALSE);
    SetLayoutFont(m_layout, f, d->realisedEm);
    std::string u = ToUtf8(text);
    // A tab byte cannot occur inside a multi-byte UTF-8 sequence, so replacing byte by byte is
    // enough.
    std::replace(u.begin(), u.end(), '\t', ' ');
    pango_layout_set_text(m_layout, u.data(), int(u.size()));
    m_font = f.serial;
    m_em = d->realisedEm;
    m_text.assign(text);
    PangoRectangle ink, logical;
    pango_layout_get_extents(m_layout, &ink, &logical);
    m_width = logical.width;
    m_ink[0] = ink.x;
    m_ink[1] = ink.y;
    m_ink[2] = ink.width;
    m_ink[3] = ink.height;
    m_baseline = pango_layout_get_baseline(m_layout);
    m_contextSerial = pango_context_get_serial(m_context);
    return m_layout;
}

bool TextRun::TextOut(CDC& dc, int x, int y, std::wstring_view text)
{
    Device* d = DeviceOf::OutOf(dc);
    // Text that moves the current position is left to the context.
    if (!d || text.empty() || (d->st.align & TA_UPDATECP))
        return dc.CDC::TextOut(x, y, text);
    d->RealiseFont();
    d->Prepare();
    PangoLayout* layout = LayoutFor(d, text);
    // As CDC::ExtTextOut draws without a rectangle.
    const double k = LayoutScale(d->metrics.em);
    // From Pango units to pixels: with PANGO_SCALE at 1024, a width of 20480 is 20, times k.
    const double width = m_width / double(PANGO_SCALE) * k;
    const double baseline = m_baseline / double(PANGO_SCALE) * k;
    const PangoRectangle ink{m_ink[0], m_ink[1], m_ink[2], m_ink[3]};
    ShowLayoutLine(d, layout, x, y, width, baseline, k, &ink);
    return true;
}

bool TextRun::GetTextExtentPoint32W(const CDC& dc, std::wstring_view text, SIZE* size)
{
    Device* d = DeviceOf::AttrOf(dc);
    if (!d || !size || text.empty() || d != DeviceOf::OutOf(dc))
        return dc.CDC::GetTextExtentPoint32W(text, size);
    d->RealiseFont();
    LayoutFor(d, text);
    const double widthPx = m_width / double(PANGO_SCALE) * LayoutScale(d->metrics.em);
    const double sy = std::fabs(d->ScaleY());
    // The absolute scale keeps the size positive under a mirrored mapping.
    size->cx = RoundMap(widthPx / std::fabs(d->ScaleX()));
    size->cy = RoundMap(d->metrics.ascent / sy + d->metrics.descent / sy);
    return true;
}

} // namespace gdi
