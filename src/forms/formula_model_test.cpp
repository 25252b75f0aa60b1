// Random formulas against an independent model of their evaluation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "forms/formula_test_fake.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

using formula_fake::Form;
using formula_fake::Item;

namespace {

// Has a Python script write formulas with the values its model expects, then compiles and
// evaluates each one against a single form and compares the results as text.
TEST(FormulaModel, RandomFormulasMatchTheModel)
{
    TempDir dir("formula_model");
    const std::string script = std::string(VISTREL_TEST_DATA_DIR) + "/../../src/forms/formula_model.py";
    const std::string out = (dir / "cases.txt").string();
    const std::string cmd = "/usr/bin/python3 " + script + " 20261214 3000 " + out + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    formula_fake::World w;
    Form& form = w.AddForm(L"Main");
    Item& holder = w.AddItem(form, L"Holder");
    // The command line does not carry these values, so the expected results hold only while the
    // script's model uses the same ones. They include both int32_t limits, an empty string and
    // numbers with a leading space or trailing letters.
    const std::pair<const wchar_t*, const wchar_t*> items[] = {
        {L"A", L"12abc"}, {L"B", L" 7"}, {L"C", L"-3"},  {L"D", L"2147483647"}, {L"E", L"1.25"},
        {L"F", L"x y"},   {L"G", L"-2147483648"}, {L"H", L""}, {L"K", L"0.5e1"},
    };
    for (auto& [name, value] : items)
        w.AddItem(form, name, value);

    std::ifstream in(out);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // Only the first tab separates, so a formula cannot contain one, while the expected value
        // may be empty or hold further tabs.
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::wstring text = Unicode::FromUtf8(line.substr(0, tab));
        std::wstring expect = Unicode::FromUtf8(line.substr(tab + 1));
        std::wstring error, value;
        auto tree = CompileFormulaText(text, w.Ctx(form), &holder, error);
        ASSERT_TRUE(tree) << Unicode::ToUtf8(text) << ": " << Unicode::ToUtf8(error);
        ASSERT_TRUE(tree->Evaluate(w.Ctx(form), value)) << Unicode::ToUtf8(text);
        // A wrong value lets the loop go on, whereas a formula that fails to compile or evaluate
        // ends the test.
        EXPECT_EQ(value, expect) << Unicode::ToUtf8(text);
        ++checked;
    }
    // Catches a missing or short case file, which would otherwise pass with few or no comparisons;
    // must equal the count given to the script.
    EXPECT_EQ(checked, 3000);
}

} // namespace
