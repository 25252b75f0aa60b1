#include "ui/formentry/core/row_step.h"

#include <gtest/gtest.h>

TEST(RowStep, ReplacesTheLastBracketedNumber)
{
    struct Case {
        const wchar_t* name;
        int step;
        bool found;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"Vehicle[3]", 1, true, L"Vehicle[4]"},
        {L"Vehicle[3]", -1, true, L"Vehicle[2]"},
        {L"Vehicle[0]", -1, true, L"Vehicle[-1]"},
        {L"Vehicle[9]", 1, true, L"Vehicle[10]"},
        // Only the last bracket counts; what follows the "]" stays.
        {L"Unit[1].Seat[2]x", 1, true, L"Unit[1].Seat[3]x"},
        {L"Name", 1, false, L""},
        {L"Name]2[", 1, false, L""},
        {L"Row[5", 1, false, L""},
        // A number too long to read has no row past it.
        {L"Row[99999999999999999999999]", 1, false, L""},
        {L"Row[-99999999999999999999999]", -1, false, L""},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_EQ(RowStep::NeighbourName(c.name, c.step, out), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(out, c.out) << c.name;
        }
    }
}
