// The case notes of a saved case file, read from its workbook alone.
#include <gtest/gtest.h>

#include "caseservice/case_notes.h"
#include "caseservice/case_search_test_util.h"
#include "core/res_string.h"
#include "forms/form_item.h"

namespace {

struct NoteItem {
    const wchar_t* label;
    const wchar_t* text;
    bool caseNote;
};

// A case with one form whose items are the given notes; empty on success.
std::string WriteNotesCase(const std::filesystem::path& path, const std::vector<NoteItem>& items)
{
    std::filesystem::create_directories(path.parent_path());
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Search.zkvt");
    auto* form = new kDrawing(L"Form", DgmScale());
    form->SetPropertyInt(82, SceneType_Form);
    kLayer* entry = form->AddLayer(L"Form Entry");
    for (size_t i = 0; i < items.size(); ++i) {
        auto* t = new fiText(WorldRect{0, -1000 * int(i), 4000, -1000 * int(i) - 800}, L"Note" + std::to_wstring(i));
        t->SetText(nullptr, {}, items[i].text);
        t->SetProperty(ItemProp::Label, items[i].label);
        if (items[i].caseNote)
            t->ItemFlags |= ItemFlag::CaseNote;
        entry->AddShape(t, false);
    }
    doc.GetWorkbook()->Scenes().AddTail(form);
    std::wstring error;
    if (!doc.PreparePendingFile(error))
        return Unicode::ToUtf8(error);
    if (!doc.OnSaveDocument(Unicode::FromUtf8(path.string())))
        return Unicode::ToUtf8(doc.ErrorText());
    return {};
}

using Notes = std::vector<std::pair<std::wstring, std::wstring>>;

} // namespace

// Marked items with a label or a text give a row each, in form order; an empty note and
// an unmarked item give none.
TEST(CaseNotes, MarkedItemsWithALabelOrATextGiveRows)
{
    search_test::CaseFolder cases{"case_notes_test"};
    const std::filesystem::path file = cases.dir / "notes.vqs";
    ASSERT_EQ(WriteNotesCase(file,
                             {{L"Officer", L"Smith", true},
                              {L"", L"", true},
                              {L"Hidden", L"not a note", false},
                              {L"Unit", L"", true},
                              {L"", L"Late entry", true}}),
              "");
    Notes notes;
    std::wstring error;
    ASSERT_TRUE(CaseSelect::ReadCaseNotes(Unicode::FromUtf8(file.string()), notes, error)) << Unicode::ToUtf8(error);
    EXPECT_EQ(notes, (Notes{{L"Officer", L"Smith"}, {L"Unit", L""}, {L"", L"Late entry"}}));
    EXPECT_TRUE(error.empty());
}

// A case open in the editor is held exclusively: its notes cannot be read, with a reason.
TEST(CaseNotes, ACaseOpenInTheEditorCannotBeRead)
{
    search_test::CaseFolder cases{"case_notes_open_test"};
    const std::filesystem::path file = cases.dir / "open.vqs";
    ASSERT_EQ(WriteNotesCase(file, {{L"Officer", L"Smith", true}}), "");
    const std::wstring path = Unicode::FromUtf8(file.string());
    // Every string id reads as its number.
    SetResStringLoader([](uint32_t id) { return L"#" + std::to_wstring(id); });
    struct Restore {
        ~Restore() { SetResStringLoader({}); }
    } restore;
    CDossekDoc open;
    std::wstring error;
    ASSERT_TRUE(open.LoadFromFile(path, error)) << Unicode::ToUtf8(error);
    Notes notes;
    EXPECT_FALSE(CaseSelect::ReadCaseNotes(path, notes, error));
    EXPECT_NE(error.find(L"#7908"), std::wstring::npos) << Unicode::ToUtf8(error);
    EXPECT_TRUE(notes.empty());
    open.SetRootStorage(nullptr);
    EXPECT_TRUE(CaseSelect::ReadCaseNotes(path, notes, error)) << Unicode::ToUtf8(error);
}
