// The form index: criteria that select, criteria that filter, and their messages.
#include <gtest/gtest.h>

#include <regex>

#include "capture/image/is_image.h"
#include "forms/fi_cbox.h"
#include "forms/form_index.h"
#include "forms/form_test_world.h"

namespace {

struct IndexWorld : form_test::World {
    kDrawing* form = AddForm(L"Page 1", L"Report");
    std::shared_ptr<kFormIndex> index = kFormIndex::Of(*form);

    std::wstring Names(const kItemFilter& filter, formItem* current, std::wstring& error)
    {
        std::vector<kShape*> items;
        index->SelectItems(filter, current, items, error);
        std::wstring names;
        for (kShape* s : items)
            names += (names.empty() ? L"" : L",") + s->GetProperty(17) + L"#" + std::to_wstring(s->GetId());
        return names;
    }
};

kItemFilter Filter(std::function<void(kItemFilter&)> set)
{
    kItemFilter f;
    set(f);
    return f;
}

}  // namespace

TEST(FormIndex, CriteriaSelectThenFilterInOrder)
{
    IndexWorld w;
    ASSERT_NE(w.index, nullptr);
    EXPECT_EQ(kFormIndex::Of(*w.form), w.index);  // one index per form
    auto* speed = w.Add<fiText>(w.form, L"speed");                // 1
    auto* belt = w.Add<fiCBox>(w.form, L"belt");                  // 2
    auto* row1 = w.Add<fiText>(w.form, L"vehicle[1]:plate");      // 3
    auto* row2 = w.Add<fiText>(w.form, L"vehicle[2]:plate");      // 4
    auto* dup = w.Add<fiText>(w.form, L"speed");                  // 5: the later "speed"
    speed->SetProperty(1105, L"3");
    row1->SetProperty(1105, L"3");
    belt->SetProperty(34481, L"seatbelt");
    // A shape of the layer that is no form item: the id selector does not hand it out.
    auto* picture = new kImage(WorldRect{0, 3000, 4000, 0});
    w.form->FindLayer(L"Form Entry")->AddShape(picture, false);  // 6
    (void)row2, (void)dup;
    struct Row {
        kItemFilter filter;
        const wchar_t* names;
        const wchar_t* error;
    };
    const Row rows[] = {
        {Filter([](kItemFilter& f) { f.name = L"speed"; }), L"speed#5", L""},
        {Filter([](kItemFilter& f) { f.name = L"speed"; f.type = L"checkbox"; }), L"",
         L"type selector to filter (checkbox) found no matches"},
        {Filter([](kItemFilter& f) { f.name = L"belt"; f.type = L"CheckBox"; }), L"belt#2", L""},
        {Filter([](kItemFilter& f) { f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"_1105"; f.propertyValue = L"3"; }),
         L"speed#1,vehicle[1]:plate#3", L""},
        {Filter([](kItemFilter& f) { f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"_1105"; f.propertyValue = L"9"; }),
         L"", L"property selector (TextCase == 9) found no matches"},
        {Filter([](kItemFilter& f) { f.hasProperty = true; }), L"", L""},
        // a number beyond the property range names no property, not its low 16 bits
        {Filter([](kItemFilter& f) { f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"_66641"; f.propertyValue = L"3"; }),
         L"", L"property selector ( == 3) found no matches"},
        {Filter([](kItemFilter& f) { f.name = L"vehicle[1]:plate"; f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"66641"; f.propertyValue = L"3"; }),
         L"", L"property selector to filter ( == 3) found no matches"},
        // a tag without a number selects nothing, but as a filter its value still counts
        {Filter([](kItemFilter& f) { f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"x"; f.propertyValue = L"3"; }),
         L"", L""},
        {Filter([](kItemFilter& f) { f.name = L"belt"; f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"x"; f.propertyValue = L"3"; }),
         L"", L"property selector to filter ( == 3) found no matches"},
        {Filter([](kItemFilter& f) { f.name = L"belt"; f.hasProperty = f.hasPropertyChild = true; f.propertyTag = L"_"; }),
         L"belt#2", L""},
        {Filter([](kItemFilter& f) { f.id = L"2"; f.type = L"text"; }), L"belt#2", L""},
        {Filter([](kItemFilter& f) { f.id = L"77"; }), L"", L"ID selector (77) found no matches"},
        {Filter([](kItemFilter& f) { f.id = L"6"; }), L"", L"ID selector (6) found no matches"},
        {Filter([](kItemFilter& f) { f.type = L"gadget"; }), L"", L"type selector (gadget) found no matches"},
        {Filter([](kItemFilter& f) { f.alias = L"seatbelt"; }), L"belt#2", L""},
        {Filter([](kItemFilter& f) { f.alias = L"none"; }), L"", L"alias selector (none) found no matches"},
        {Filter([](kItemFilter& f) { f.type = L"text"; f.alias = L"seatbelt"; }), L"",
         L"type selector to filter (text) found no matches"},
        {Filter([](kItemFilter& f) { f.type = L"checkbox"; f.nameSearch = L"plate$"; }), L"",
         L"type selector to filter (checkbox) found no matches"},
        {Filter([](kItemFilter& f) { f.nameMatch = L"spe"; }), L"", L"name match selector (spe) found no matches"},
        {Filter([](kItemFilter&) {}), L"", L""},
    };
    for (const Row& row : rows) {
        std::wstring error;
        const std::wstring names = w.Names(row.filter, nullptr, error);
        SCOPED_TRACE(std::string(names.begin(), names.end()));
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(error, row.error);
    }
    // "[]" stands for any row index; the index's own order is not the form's.
    std::wstring error;
    std::wstring rows12 = w.Names(Filter([](kItemFilter& f) { f.nameMatch = L"vehicle[]:plate"; }), nullptr, error);
    EXPECT_TRUE(rows12 == L"vehicle[1]:plate#3,vehicle[2]:plate#4" || rows12 == L"vehicle[2]:plate#4,vehicle[1]:plate#3")
        << std::string(rows12.begin(), rows12.end());
    EXPECT_THROW(w.Names(Filter([](kItemFilter& f) { f.nameSearch = L"("; }), nullptr, error), std::regex_error);
    // Numbers too long for the compiler to read are refused as errors too.
    for (const wchar_t* number : {L"(p)\\66666666666666666666", L"p{66666666666666666666}", L"p{1,66666666666666666666}"}) {
        SCOPED_TRACE(std::string(number, number + std::wcslen(number)));
        EXPECT_THROW(w.Names(Filter([&](kItemFilter& f) { f.nameSearch = number; }), nullptr, error), std::regex_error);
    }
    // A repeat of a repeat is refused before the matcher can backtrack without end; a lazy
    // repeat, a quantifier in a class and an escaped star are expressions.
    for (const wchar_t* stacked : {L"ve**", L"v+*e", L"ve{2}*", L"ve*??", L"ve+{3}"}) {
        SCOPED_TRACE(std::string(stacked, stacked + std::wcslen(stacked)));
        EXPECT_THROW(w.Names(Filter([&](kItemFilter& f) { f.nameSearch = stacked; }), nullptr, error), std::regex_error);
    }
    for (const wchar_t* fine : {L"ve*?h", L"v[*+]*e", L"v\\**e", L"ve{1,2}?h", L"(ve)*h"}) {
        SCOPED_TRACE(std::string(fine, fine + std::wcslen(fine)));
        EXPECT_NO_THROW(w.Names(Filter([&](kItemFilter& f) { f.nameSearch = fine; }), nullptr, error));
    }
    EXPECT_NO_THROW(w.Names(Filter([](kItemFilter& f) { f.nameSearch = L"(p)l\\1{0,3}a"; }), nullptr, error));
}

TEST(FormIndex, NamesResolveAgainstTheCurrentRow)
{
    IndexWorld w;
    auto* row1 = w.Add<fiText>(w.form, L"vehicle[1]:plate");
    auto* row3 = w.Add<fiText>(w.form, L"vehicle[3]:plate");
    auto* current = w.Add<fiText>(w.form, L"vehicle[3]:make");
    current->SetProperty(1108, L"3");
    w.Add<fiText>(w.form, L"log[3]");    // 4
    w.Add<fiText>(w.form, L"log[x[3]");  // 5
    (void)row1, (void)row3;
    std::wstring error;
    EXPECT_EQ(w.Names(Filter([](kItemFilter& f) { f.name = L"vehicle[1]:plate"; }), current, error),
              L"vehicle[3]:plate#2");
    EXPECT_EQ(w.Names(Filter([](kItemFilter& f) { f.name = L"vehicle[1]:plate"; }), nullptr, error),
              L"vehicle[1]:plate#1");
    // The row index goes between the first "[" and the first "]".
    EXPECT_EQ(w.Names(Filter([](kItemFilter& f) { f.name = L"log[x[1]"; }), current, error), L"log[3]#4");
    // The index is built once: an item added later is not found by name until it is reset.
    w.Add<fiText>(w.form, L"late");
    EXPECT_EQ(w.Names(Filter([](kItemFilter& f) { f.name = L"late"; }), nullptr, error), L"");
    EXPECT_EQ(error, L"name selector (late) found no matches");
    w.form->ResetFormIndex();
    w.index = kFormIndex::Of(*w.form);
    EXPECT_EQ(w.Names(Filter([](kItemFilter& f) { f.name = L"late"; }), nullptr, error), L"late#6");
}
