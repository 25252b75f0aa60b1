// The server case list over inbox replies: columns with and without workflow mode, rows
// and saved positions, and the metadata of a case with the faults that keep its actions
// disabled (missing values, children out of order, names leaving the cache folder).
#include <gtest/gtest.h>

#include "caseservice/caseservice_test_util.h"
#include "caseservice/inbox_model.h"

namespace {

// The text goes in as markup without escaping, so callers have to pass well-formed elements.
pugi::xml_document InboxReply(const std::string& cases)
{
    pugi::xml_document doc;
    const std::string text = "<return><code>0</code><ValueList>" + cases + "</ValueList></return>";
    EXPECT_TRUE(doc.load_string(text.c_str()));
    return doc;
}

// An empty id still writes the attribute, as ID="", which the model treats as no ID.
std::string Case(const std::string& id, const std::string& body)
{
    return "<case ID=\"" + id + "\">" + body + "</case>";
}

// The capitals and the blank after AMBER are there to show that the priority is trimmed and its
// case is changed.
const std::string kDescriptive =
    "<descriptive><item label=\"Priority\">AMBER </item><item label=\"Officer\">Lee</item>"
    "<item label=\"Unit\">7</item></descriptive>";

// The children stand in the order in which GetCaseMetadata searches for them; DateUploaded and the
// descriptive items in between are passed over. The blank in the default file name shows that the
// upload path is not encoded.
std::string Complete(const std::string& formset = "Crash", const std::string& incident = "I-12",
                     const std::string& fileName = "up load.vqs")
{
    return "<FileLocationPUT>ignored</FileLocationPUT><FileName>" + fileName +
           "</FileName><DateUploaded>2026-01-02</DateUploaded><CheckedOutUser>bob</CheckedOutUser><Formset>" + formset +
           "</Formset><IncidentGuid>g-1</IncidentGuid><IncidentName>" + incident + "</IncidentName>" + kDescriptive;
}

TEST(InboxModel, ColumnsAndRowsWithAndWithoutWorkflow)
{
    // The second case has no row but still takes number 2, so the third case is number 3 in row 1.
    // That third case has one item more than the first.
    const pugi::xml_document reply =
        InboxReply(Case("c1", Complete()) + Case("c2", "<FileName>b.vqs</FileName>") + // no descriptive: no row
                   Case("", "<descriptive><item label=\"Priority\">red</item><item label=\"Officer\">Kim</item>"
                            "<item label=\"Unit\">8</item><item label=\"Extra\">x</item></descriptive>"));
    // Without workflow the Priority column is left out and the images stay 0; the third case has
    // no file name or date, so its first two cells are empty. With workflow "AMBER " shows as
    // "Amber" with image 2 and "red" as "Red" with image 3. The item "Extra" has no column and
    // appears in neither mode.
    struct Mode {
        bool workflow;
        std::vector<std::wstring> titles;
        std::vector<std::vector<std::wstring>> cells;
        std::vector<int> images;
    } modes[] = {
        {false,
         {L"Filename", L"Upload Date", L"Officer", L"Unit"},
         {{L"up load.vqs", L"2026-01-02", L"Lee", L"7"}, {L"", L"", L"Kim", L"8"}},
         {0, 0}},
        {true, {L"Priority", L"Officer", L"Unit"}, {{L"Amber", L"Lee", L"7"}, {L"Red", L"Kim", L"8"}}, {2, 3}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.workflow);
        CInboxModel model;
        model.Fill(reply, m.workflow);
        std::vector<std::wstring> titles;
        for (const auto& c : model.Columns())
            titles.push_back(c.title);
        EXPECT_EQ(titles, m.titles);
        // An ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(model.Rows().size(), m.cells.size());
        for (size_t r = 0; r < m.cells.size(); ++r) {
            EXPECT_EQ(model.Rows()[r].cells, m.cells[r]);
            EXPECT_EQ(model.Rows()[r].image, m.images[r]);
        }
        // Positions by number and by ID; the case without a row has none.
        EXPECT_EQ(model.RowOfKey(L"1"), 0);
        EXPECT_EQ(model.RowOfKey(L"c1"), 0);
        EXPECT_EQ(model.RowOfKey(L"3"), 1);
        // The case is saved under its number and its ID but has no row, which gives the same -1 as
        // an unknown key.
        EXPECT_EQ(model.RowOfKey(L"2"), -1);
        EXPECT_EQ(model.RowOfKey(L"c2"), -1);
        EXPECT_EQ(model.RowOfKey(L"nope"), -1);
        // The index is written into the model's copy; the reply is const and serves both modes.
        EXPECT_STREQ(model.Document().child("return").child("ValueList").child("case").attribute("_index_").value(), "0");
    }
}

TEST(InboxModel, MetadataNeedsEveryValueAndAPathInsideTheCache)
{
    cs_test::LogLines log(0xFFFFFFFF);
    // FileName before FileLocationPUT fails although both are present, since the search only moves
    // forward. A slash in the extension does not fail the case: the extension is dropped and the
    // file is Crash_I. The names ".." and "." join to ".._..vqs", a single plain file name, and
    // pass.
    struct Row {
        const char* name;
        std::string body;
        bool ok;
        std::wstring local;
        const char* logged;
    } rows[] = {
        {"complete", Complete(), true, L"/cache/Crash_I-12.vqs", nullptr},
        {"FileName before FileLocationPUT",
         "<FileName>a.vqs</FileName><FileLocationPUT>x</FileLocationPUT><Formset>F</Formset>"
         "<IncidentGuid>g</IncidentGuid><IncidentName>N</IncidentName>" + kDescriptive,
         false, L"", "Inbox value for <FileName> is required but is empty"},
        {"no incident", Complete("Crash", ""), false, L"", "Inbox value for <IncidentName> is required but is empty"},
        {"traversal in Formset", Complete("../../etc"), false, L"", "<Formset> is not a file name"},
        {"traversal in IncidentName", Complete("Crash", "..\\x"), false, L"", "<IncidentName> is not a file name"},
        {"colon in IncidentName", Complete("Crash", "c:x"), false, L"", "<IncidentName> is not a file name"},
        {"traversal in FileName's extension", Complete("Crash", "I", "a.x/../../y"), true, L"/cache/Crash_I", nullptr},
        {"dots only", Complete("..", "."), true, L"/cache/.._..vqs", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so a message from the row before cannot satisfy the check.
        log.lines.clear();
        CInboxModel model;
        model.Fill(InboxReply(Case("id-1", row.body)), false);
        ServerCaseMetadata m;
        EXPECT_EQ(model.GetCaseMetadata(0, L"/cache", L"/up", m), row.ok);
        // A failed call has to leave localPath empty, as it was in the new object.
        EXPECT_EQ(m.localPath, row.local);
        if (row.ok) {
            EXPECT_EQ(m.caseId, L"id-1");
            // True when the address begins with "/up/", which shows that the missing slash was
            // added to "/up".
            EXPECT_EQ(m.uploadUrl.rfind(L"/up/", 0), 0u);
        }
        if (row.logged) {
            EXPECT_TRUE(log.Has(row.logged));
        }
    }
    CInboxModel model;
    model.Fill(InboxReply(Case("id-1", Complete())), false);
    ServerCaseMetadata m;
    // Here the folder already ends in a slash, and the result must not have two.
    ASSERT_TRUE(model.GetCaseMetadata(0, L"/cache", L"/up/", m));
    EXPECT_EQ(m.uploadUrl, L"/up/up load.vqs");
    EXPECT_EQ(m.checkedOutUser, L"bob");
    EXPECT_EQ(m.fileName, L"up load.vqs");
    // With one case, row 1 is the first past the end, and -1 is what RowOfKey gives for an unknown
    // key.
    EXPECT_FALSE(model.GetCaseMetadata(1, L"/cache", L"/up", m));
    EXPECT_FALSE(model.GetCaseMetadata(-1, L"/cache", L"/up", m));
}

} // namespace
