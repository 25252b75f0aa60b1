/*
 * Checks, without a window, how dnd::DecideDrop turns a format name, a block of bytes and a
 * read-only flag into the kind of drop and its texts. A helper lets kCommandRecord write the
 * command blocks, so the decision is tested on real record bytes. The cases then vary one thing at
 * a time: the block's size, the command word, the format name or the read-only flag.
 */
#include "ui/views/drop_decision.h"

#include <gtest/gtest.h>

#include <vector>

#include "drawing/icon_layer.h"

namespace {

// The last three texts are fixed, so a test can tell by its content which field of the record a
// text came from.
std::vector<uint8_t> CommandBlock(const std::wstring& cmd, const std::wstring& sub = L"", const std::wstring& cursor = L"",
                                  const std::wstring& s1 = L"")
{
    kCommandRecord r;
    r.cmd = cmd;
    r.subCmd = sub;
    r.dragCursor = cursor;
    r.s1 = s1;
    r.s2 = L"second";
    r.symbolSetPath = L"Structures\\Doors";
    r.drawingName = L"Door";
    return r.Write();
}

TEST(DropDecision, FormatAndBytesGiveWhatIsInserted)
{
    const std::vector<uint8_t> door = CommandBlock(L"doorStdAdd", L"36 in", L"door");
    // One byte more and one byte less than a record: both must be refused, as a command block
    // counts only at its exact size.
    std::vector<uint8_t> longer = door;
    longer.push_back(0);
    std::vector<uint8_t> shorter(door.begin(), door.end() - 1);
    // These four bytes already give kDocument, so the decision does not prove that a document can
    // be loaded; EnterDocument finds that out later.
    const std::vector<uint8_t> doc{0xD0, 0xCF, 0x11, 0xE0};
    struct Case {
        const wchar_t* format;
        std::vector<uint8_t> bytes;
        bool readOnly;
        dnd::DropKind kind;
        const wchar_t* cmd;
    } cases[] = {
        {L"Vistrel163_Cmd", door, false, dnd::DropKind::kCommand, L"DOORSTDADD"},
        {L"Vistrel163_Cmd", door, true, dnd::DropKind::kRefused, L""},
        {L"Vistrel163_Cmd", longer, false, dnd::DropKind::kRefused, L""},   // over the record: not read
        {L"Vistrel163_Cmd", shorter, false, dnd::DropKind::kRefused, L""},
        {L"Vistrel163_Cmd", CommandBlock(L"*DimLine"), false, dnd::DropKind::kDimensionLine, L""},
        {L"Vistrel163_Cmd", CommandBlock(L"linkev", L"", L"camera", L"{key}"), false, dnd::DropKind::kEvidenceLink, L"LINKEV"},
        {L"Vistrel163_Cmd", CommandBlock(L""), false, dnd::DropKind::kRefused, L""},
        {L"Vistrel163_Doc", doc, false, dnd::DropKind::kDocument, L""},
        {L"Vistrel163_Doc", {}, false, dnd::DropKind::kRefused, L""},
        {L"Vistrel163_Doc", doc, true, dnd::DropKind::kRefused, L""},
        {L"Vistrel163_Shape", door, false, dnd::DropKind::kRefused, L""},
        {L"_Doc", doc, false, dnd::DropKind::kRefused, L""},  // a suffix alone names no format
    };
    // EXPECT keeps the loop going after a mismatch, and the format with the block size tells which
    // row failed.
    for (const Case& c : cases) {
        const dnd::DropDecision d = dnd::DecideDrop(c.format, c.bytes, c.readOnly);
        EXPECT_EQ(d.kind, c.kind) << c.format << " " << c.bytes.size();
        EXPECT_EQ(d.cmd, c.cmd) << c.format << " " << c.bytes.size();
    }
}

TEST(DropDecision, CommandTextsCarryOverWithWordsInUpperCase)
{
    // The prefix differs from the table's format names, yet the block is still taken as a command.
    const dnd::DropDecision d = dnd::DecideDrop(L"X163_Cmd", CommandBlock(L"linkEv", L"sub", L"Camera", L"{a-b}"), false);
    ASSERT_EQ(d.kind, dnd::DropKind::kEvidenceLink);
    EXPECT_EQ(d.subCmd, L"SUB");
    EXPECT_EQ(d.dragCursor, L"CAMERA");
    EXPECT_EQ(d.s1, L"{a-b}");  // values keep their case
    EXPECT_EQ(d.s2, L"second");
    EXPECT_EQ(d.path, L"Structures\\Doors");
    EXPECT_EQ(d.further, L"Door");

    // A field filled to its length has no terminator; the next field starts right after.
    const std::vector<uint8_t> full = CommandBlock(std::wstring(292, L'a'), std::wstring(40, L'b'));
    // The 292 characters of the command come back whole, while the 40 given for the sub-command
    // come back as 32: the surplus 8 are cut.
    const dnd::DropDecision f = dnd::DecideDrop(L"X163_Cmd", full, false);
    EXPECT_EQ(f.cmd, std::wstring(292, L'A'));
    EXPECT_EQ(f.subCmd, std::wstring(32, L'B'));
}

TEST(DropDecision, DocumentBlocksOverTheLimitAreRefusedUnread)
{
    // A view of a block larger than the limit whose bytes are never touched.
    const uint8_t one = 0;
    // Only one byte stands behind the span, so the size must be compared before a read past the
    // first byte. The length is the smallest one over the limit.
    const std::span<const uint8_t> huge(&one, dnd::kMaxDroppedDocument + 1);
    EXPECT_EQ(dnd::DecideDrop(L"X163_Doc", huge, false).kind, dnd::DropKind::kRefused);
    const std::span<const uint8_t> hugeCmd(&one, kCommandRecord::kSize * 2);
    EXPECT_EQ(dnd::DecideDrop(L"X163_Cmd", hugeCmd, false).kind, dnd::DropKind::kRefused);
}

} // namespace
