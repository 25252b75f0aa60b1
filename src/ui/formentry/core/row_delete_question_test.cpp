/*
 * Pins the exact line breaks and indent of the full text, and the bare question when nothing else
 * is given.
 */
#include "ui/formentry/core/row_delete_question.h"

#include <gtest/gtest.h>

namespace {

TEST(RowDeleteQuestion, NamesTheRowAndEveryDiagram)
{
    EXPECT_EQ(RowDeleteQuestion::Text(L"Delete?", L"Vehicle [2]", {L"Sketch 1", L"Damage"}),
              L"Delete?\n\nVehicle [2]\n\n    Sketch 1\n    Damage");
    EXPECT_EQ(RowDeleteQuestion::Text(L"Delete?", L"", {}), L"Delete?");
}

} // namespace
