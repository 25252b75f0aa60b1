/*
 * Holds a rich-text document with a selection and turns editing calls into operations on that
 * document. Loading swaps the whole document and puts the selection back to 0, because old
 * positions could lie beyond the new text. ReplaceSel and the formatting calls work on the current
 * selection, so SetSel comes first. The key and mouse handlers leave the document alone and pass
 * messages to notifyParent when one is set.
 */
#include "forms/rich_edit_model.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/log.h"
#include "platform/richtext/rtf.h"
#include "platform/win32/unicode.h"

size_t kRichEditModel::SetText(const std::wstring& text)
{
    m_doc = richtext::ReadText(text);
    m_selStart = m_selEnd = 0;
    const size_t read = richtext::IsRtf(text) ? m_doc.Length() : text.size();
    if (read == 0)
        LOG_SCOPE(Log::ERR, "CFormRichEditCtrl::SetText", L"Error putting text into CFormRichEditCtrl");
    return read;
}

size_t kRichEditModel::ReadRtfTextFromFile(const std::wstring& path)
{
    const std::filesystem::path file(Unicode::ToUtf8(path));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        LOG_SCOPE(Log::ERR, "CFormRichEditCtrl::ReadRtfTextFromFile", L"Error: File specified does not exist: " + path);
        return 0;
    }
    // Binary mode keeps the bytes as they stand, without newline translation.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_doc = richtext::ReadRtf(std::string_view(bytes));
    m_selStart = m_selEnd = 0;
    const size_t read = bytes.empty() ? 0 : m_doc.Length();
    if (read == 0)
        LOG_SCOPE(Log::INF, "CFormRichEditCtrl::ReadRtfTextFromFile", L"Read 0 bytes from: " + path);
    return read;
}

std::wstring kRichEditModel::GetRtf() const
{
    return richtext::WriteRtf(m_doc);
}

void kRichEditModel::Clear()
{
    m_doc = richtext::Document();
    m_selStart = m_selEnd = 0;
}

void kRichEditModel::SetSel(size_t start, size_t end)
{
    const size_t n = m_doc.Length();
    // Start is limited first so that the bounds of the second clamp are in order. With 10
    // characters, SetSel(12, 3) gives 10 and 10.
    m_selStart = std::min(start, n);
    m_selEnd = std::clamp(end, m_selStart, n);
}

void kRichEditModel::ReplaceSel(const std::wstring& text)
{
    const size_t end = m_doc.Replace(m_selStart, m_selEnd, text);
    m_selStart = m_selEnd = end;
}

void kRichEditModel::SetSelectionFontName(const std::wstring& face)
{
    const int32_t index = m_doc.FontIndex(face.substr(0, kFaceChars));
    m_doc.FormatRange(m_selStart, m_selEnd, [&](richtext::CharFormat& f) { f.font = index; });
}

// 9 points become 180 twips and then 18 half points; 0 or less ends as 1 half point.
void kRichEditModel::SetSelectionFontSize(int points)
{
    // points x 20 twips, kept in half points.
    const int32_t half = std::clamp(points * 20 / 10, 1, richtext::kMaxHalfPoints);
    m_doc.FormatRange(m_selStart, m_selEnd, [&](richtext::CharFormat& f) { f.halfPoints = half; });
}

void kRichEditModel::SetSelectionColor(uint32_t colorref)
{
    // A COLORREF keeps red in its low byte, so 0x0000FF is pure red.
    const int32_t index =
        m_doc.ColorIndex(uint8_t(colorref & 0xFF), uint8_t((colorref >> 8) & 0xFF), uint8_t((colorref >> 16) & 0xFF));
    m_doc.FormatRange(m_selStart, m_selEnd, [&](richtext::CharFormat& f) { f.color = index; });
}

void kRichEditModel::OnKeyDown(uint32_t key)
{
    // Stored before the callback runs, so the parent can already ask LastKey().
    m_lastKey = key;
    if (notifyParent)
        notifyParent(kMsgChanged, key, 0);
}

void kRichEditModel::OnLButtonUp()
{
    if (notifyParent)
        notifyParent(kMsgChanged, 0, 0);
}

void kRichEditModel::OnRButtonUp(uint32_t keyFlags, int32_t x, int32_t y)
{
    if (!notifyParent)
        return;
    // The point lives in this stack frame, so the receiver must read it before it returns.
    struct { int32_t x, y; } point{x, y};
    notifyParent(kMsgContextMenu, keyFlags, intptr_t(&point));
}

namespace RichEditUtil {

int AppendStreamBytes(std::wstring& cookie, const uint8_t* buffer, int32_t count, int32_t* done)
{
    for (int32_t i = 0; i < count; ++i)
        cookie.push_back(wchar_t(buffer[i]));
    if (done)
        *done = count;
    return 0;
}

} // namespace RichEditUtil
