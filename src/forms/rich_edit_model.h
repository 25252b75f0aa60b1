#pragma once
// The content of a rich-text form control without its window: what the rich-text form
// view edits and what the hidden conversion control of the globals holds. The window
// layer draws it and sends it keys; the model keeps the text (a rich-text document),
// the selection and the last key, and tells the parent window through a callback.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/richtext/rich_document.h"

class kRichEditModel {
public:
    static constexpr uint32_t kMsgChanged = 1782;      // posted: key code (or 0), 0
    static constexpr uint32_t kMsgContextMenu = 1783;  // sent: key flags, click point
    static constexpr size_t kFaceChars = 31;

    // Messages to the parent window (message, wParam, lParam); none: nobody listens.
    std::function<void(uint32_t, uintptr_t, intptr_t)> notifyParent;
    // Kept for the control's users; the model does not use it.
    std::vector<std::wstring> strings;

    // Replaces the whole content: RTF when the text begins with "{\rtf" (case
    // ignored), else the text as it stands. Returns the characters read (logs when 0).
    size_t SetText(const std::wstring& text);
    // Replaces the content with the RTF of a file; 0 when the file is missing or empty
    // (a missing file leaves the content as it was).
    size_t ReadRtfTextFromFile(const std::wstring& path);

    std::wstring GetRtf() const;
    std::wstring GetPlainText() const { return m_doc.PlainText(); }
    size_t GetTextLength() const { return m_doc.Length(); }
    const richtext::Document& Document() const { return m_doc; }
    void Clear();

    // Selection in plain-text positions (clamped); ReplaceSel puts text over it.
    void SetSel(size_t start, size_t end);
    size_t SelStart() const { return m_selStart; }
    size_t SelEnd() const { return m_selEnd; }
    void ReplaceSel(const std::wstring& text);

    // Character formats of the selection.
    void SetSelectionFontName(const std::wstring& face);
    void SetSelectionFontSize(int points);
    void SetSelectionColor(uint32_t colorref);

    // Window messages.
    void OnKeyDown(uint32_t key);
    void OnLButtonUp();
    void OnRButtonUp(uint32_t keyFlags, int32_t x, int32_t y);
    uint32_t LastKey() const { return m_lastKey; }

private:
    richtext::Document m_doc;
    size_t m_selStart = 0, m_selEnd = 0;
    uint32_t m_lastKey = 0;
};

namespace RichEditUtil {
// Stream-out callback: every byte becomes one character of the text; always the whole
// count, always go on.
int AppendStreamBytes(std::wstring& cookie, const uint8_t* buffer, int32_t count, int32_t* done);
} // namespace RichEditUtil
