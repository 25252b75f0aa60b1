// The rich-text control's model: loading rich or plain text, files, selection edits and
// formats, messages to the parent.
#include "forms/rich_edit_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/richtext/rtf.h"
#include "tests/support/temp_dir.h"

TEST(RichEditModel, LoadsRichOrPlainText)
{
    kRichEditModel m;
    // Control words and braces do not count: "upper " and "bold" make 10 characters.
    EXPECT_EQ(m.SetText(L"{\\RTF1 upper {\\b bold}}"), 10u);
    EXPECT_EQ(m.GetPlainText(), L"upper bold");
    // A blank before the brace makes it plain text, kept exactly.
    EXPECT_EQ(m.SetText(L" {\\rtf1 x}"), 10u);
    EXPECT_EQ(m.GetPlainText(), L" {\\rtf1 x}");
    EXPECT_EQ(m.SetText(L""), 0u);
    // A long text arrives whole.
    std::wstring big = L"{\\rtf1 ";
    for (int i = 0; i < 5000; ++i)
        big += L"line " + std::to_wstring(i) + L"\\par ";
    m.SetText(big + L"}");
    // Writing the content as RTF and reading it back must give the same plain text.
    EXPECT_EQ(richtext::PlainTextOf(m.GetRtf()), m.GetPlainText());
    EXPECT_NE(m.GetPlainText().find(L"line 4999"), std::wstring::npos);
}

TEST(RichEditModel, ReadsFilesAndEditsTheSelection)
{
    TempDir dir;
    kRichEditModel m;
    // Content that the failed load below must leave in place.
    m.SetText(L"keep");
    EXPECT_EQ(m.ReadRtfTextFromFile(dir.File("missing.rtf")), 0u);
    EXPECT_EQ(m.GetPlainText(), L"keep");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. The hex escape yields one character, which makes 4 + 1 + 5 = 10.
    std::ofstream(dir / "in.rtf") << "{\\rtf1\\ansi Caf\\'e9 table}";
    EXPECT_EQ(m.ReadRtfTextFromFile(dir.File("in.rtf")), 10u);
    EXPECT_EQ(m.GetPlainText(), L"Caf\u00E9 table");

    m.SetSel(5, 10);
    // Longer than kFaceChars, so that the cut to 31 shows.
    m.SetSelectionFontName(std::wstring(40, L'F'));
    m.SetSelectionFontSize(9);
    m.SetSelectionColor(0x0000FF);
    const richtext::Document& d = m.Document();
    // Formatting positions 5 to 10 splits the text there, and the formatted part is the last run.
    const richtext::Run& run = d.paragraphs[0].runs.back();
    EXPECT_EQ(run.text, L"table");
    EXPECT_EQ(d.FaceOf(run.format), std::wstring(31, L'F'));
    EXPECT_EQ(run.format.halfPoints, 18);  // 180 twips
    EXPECT_EQ(d.colors[size_t(run.format.color)], (richtext::Color{255, 0, 0, false}));
    // Selects the blank between the words; after the replacement the selection is empty and sits
    // behind the line break, at 5.
    m.SetSel(4, 5);
    m.ReplaceSel(L"\n");
    EXPECT_EQ(m.GetPlainText(), L"Caf\u00E9\ntable");
    EXPECT_EQ(m.SelStart(), 5u);
}

TEST(RichEditModel, TellsTheParent)
{
    kRichEditModel m;
    std::vector<std::pair<uint32_t, uintptr_t>> sent;
    int32_t clickX = 0;
    m.notifyParent = [&](uint32_t msg, uintptr_t w, intptr_t l) {
        sent.emplace_back(msg, w);
        // Only this message carries a pointer, and it points into the sender's stack frame, so it
        // is read inside the call. x is the first member.
        if (msg == kRichEditModel::kMsgContextMenu)
            clickX = *reinterpret_cast<const int32_t*>(l);
    };
    m.OnKeyDown(65);
    m.OnLButtonUp();
    m.OnRButtonUp(8, 12, 34);
    EXPECT_EQ(m.LastKey(), 65u);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::pair<uint32_t, uintptr_t>{1782, 65}));
    EXPECT_EQ(sent[1], (std::pair<uint32_t, uintptr_t>{1782, 0}));
    EXPECT_EQ(sent[2], (std::pair<uint32_t, uintptr_t>{1783, 8}));
    EXPECT_EQ(clickX, 12);
    std::wstring out;
    // 0xE9 lies above 0x7F and shows that bytes are widened without a sign.
    const uint8_t bytes[] = {'{', 0xE9, '}'};
    int32_t done = 0;
    EXPECT_EQ(RichEditUtil::AppendStreamBytes(out, bytes, 3, &done), 0);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(out, L"{\u00E9}");
}
