// Command texts handed to the diagram window.
#include <gtest/gtest.h>

#include "platform/win32/unicode.h"
#include "ui/views/context_command.h"

namespace {

// Runs a table of texts through the parser and checks both the id and the argument. The rows cover
// optional blanks, mixed case, a missing, zero or oversized id, a paint prefix with no symbol, and
// texts that belong to no prefix.
TEST(ContextCommand, TextsAndTheCommandsTheyRun)
{
    const struct {
        const wchar_t* text;
        int id;
        const wchar_t* argument;
    } cases[] = {
        {L"CMDID: 33365", 33365, L""},
        {L"CMDID:33359", 33359, L""},
        {L"cmdid: 33360", 33360, L""},
        {L"CMDID: ", 0, L""},
        {L"CMDID: 0", 0, L""},
        {L"CMDID: 99999999999999", 0, L""},
        {L"CMDID", 0, L""},
        {L"LPaint:Signs\\Stop", 33137, L"Signs\\Stop"},
        {L"spaint:Signs\\Stop", 33829, L"Signs\\Stop"},
        {L"PPaint:Fills\\Brick", 40002, L"Fills\\Brick"},
        {L"SPaint:", 0, L""},
        {L"Paint:Signs\\Stop", 0, L""},
        {L"import:/cases/photo.jpg", 0, L""},
        {L"", 0, L""},
    };
    for (const auto& c : cases) {
        // Adds the row's text to a failure message, since the rows share the same two checks.
        SCOPED_TRACE(Unicode::ToUtf8(c.text));
        const ctxcmd::ContextCommand got = ctxcmd::ParseContextCommand(c.text);
        EXPECT_EQ(got.id, c.id);
        EXPECT_EQ(got.argument, c.argument);
    }
}

} // namespace
