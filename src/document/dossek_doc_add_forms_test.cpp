// A form button's insertion of formset forms: each copy goes to the frame after the one
// before it, in the group the first name decides; a missing name is reported.
#include "document/case_test_fixture.h"

using namespace doc_test;

namespace {

// The nested Frame plays the window that DossekAddForms sends its forms to: it notes each one in
// placed and takes it over, so a row can check order, anchor and group in one string.
struct AddFormsTest : CaseTest {
    struct Frame : CMsgTarget {
        CDossekDoc* doc = nullptr;
        std::vector<std::wstring> placed;  // "name after anchor-name in group/id"
        LRESULT WindowProc(UINT msg, WPARAM anchorId, LPARAM, MsgPayload* payload) override
        {
            auto* p = dynamic_cast<CDossekDoc::FormPayload*>(payload);
            // A payload of another type, or one with no form in it, is left alone. For
            // DossekAddForms a form still in the payload means it was refused, which ends the
            // insertion.
            if (msg != CDossekDoc::kMsgInsertForm || !p || !p->value)
                return 0;
            // A second form's anchor is found because the first copy was added to this same
            // workbook below.
            kDrawing* anchor = doc->GetWorkbook()->FindSceneById(int(anchorId));
            // Noted before the release, which leaves p->value null.
            placed.push_back(p->value->GetName() + L" after " + (anchor ? anchor->GetName() : L"?") + L" in " +
                             p->value->GetProperty(77) + L"/" + p->value->GetProperty(78));
            // release() hands the form to the scene list and empties the payload, the sign that it
            // was taken.
            doc->GetWorkbook()->Scenes().AddTail(p->value.release());
            return 1;
        }
    } frame;
    std::unique_ptr<CDossekDoc> doc;
    kDrawing* anchor = nullptr;

    // A new case whose first form, the anchor, is in group Report/4. Its frame is all it
    // needs: the frame's views do not register with the case.
    void NewCaseWithAnchor()
    {
        doc = NewCase();
        frame.doc = doc.get();
        anchor = doc->GetWorkbook()->GetSceneAt(0);
        anchor->SetProperty(77, L"Report");
        anchor->SetProperty(78, L"4");
    }

    AddFormsTest()
    {
        host.mainFrame = frame.GetSafeHandle();
        host.masterForm = [](const std::wstring& name) -> std::unique_ptr<kDrawing> {
            // A null result sends DossekAddForms down its error path, as for "Nope" in the rows.
            if (name != L"Vehicle 2" && name != L"Person 2")
                return nullptr;
            auto form = std::make_unique<kDrawing>(name, DgmScale());
            form->SetPropertyInt(82, SceneType_Form);
            // Set on each copy so that the loop at the end of the test can see it cleared.
            form->Exec_FlagSet(1, 0x4000000, true);
            // Only Vehicle 2 carries the flag that opens a new group, and it counts only as the
            // first name.
            if (name == L"Vehicle 2")
                form->Exec_FlagSet(2, 0x2, true);
            return form;
        };
    }
};

TEST_F(AddFormsTest, FormsFollowEachOtherInTheGroupOfTheFirstName)
{
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 6796 ? L"Form %1 could not be loaded from formset %2" : CaseTestString(id);
    });
    // An empty item ends the list, so "Vehicle 2,,Person 2" places one form. In "Nope, Vehicle 2"
    // the vehicle is at index 1, so it stays in Report/4.
    struct Row {
        const wchar_t* names;
        std::vector<std::wstring> placed;
        std::vector<std::wstring> messages;
    } rows[] = {
        {L"Vehicle 2, Person 2",
         {L"Vehicle 2 after Page 1 in Vehicle 2/5", L"Person 2 after Vehicle 2 in Vehicle 2/5"},
         {}},
        {L"Vehicle 2,,Person 2", {L"Vehicle 2 after Page 1 in Vehicle 2/5"}, {}},
        {L" Person 2 , Vehicle 2", {L"Person 2 after Page 1 in Report/4", L"Vehicle 2 after Person 2 in Report/4"}, {}},
        {L"Vehicle 2, Nope, Person 2",
         {L"Vehicle 2 after Page 1 in Vehicle 2/5", L"Person 2 after Vehicle 2 in Vehicle 2/5"},
         {L"Form Nope could not be loaded from formset Traffic.zkvt"}},
        {L"Nope, Vehicle 2", {L"Vehicle 2 after Page 1 in Report/4"},
         {L"Form Nope could not be loaded from formset Traffic.zkvt"}},
        {L"", {}, {}},
    };
    for (const Row& row : rows) {
        // frame and host serve all rows, so what the row before left must go.
        frame.placed.clear();
        host.messages.clear();
        host.errorBoxes.clear();
        NewCaseWithAnchor();
        doc->DossekAddForms(row.names, anchor->GetId());
        EXPECT_EQ(frame.placed, row.placed) << Unicode::ToUtf8(row.names);
        EXPECT_EQ(host.messages, row.messages) << Unicode::ToUtf8(row.names);
        EXPECT_EQ(host.errorBoxes, row.messages) << Unicode::ToUtf8(row.names);  // with the stop icon
        // Starts at 1 because scene 0 is the anchor, not a copy.
        for (size_t i = 1; i < doc->GetWorkbook()->GetScenes().size(); ++i)
            EXPECT_EQ(doc->GetWorkbook()->GetSceneAt(int(i))->Qry_Flag(1, 0x4000000), 0u);
    }
}

} // namespace
