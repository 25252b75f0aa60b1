// Custom lists: the ImportList XML in both directions, the file check, the merge by Id,
// and the archive form (a case's Contents of versions 155 to 157 holds it).
#include <gtest/gtest.h>

#include "core/custom_list.h"
#include "core/json_util.h"
#include "tests/support/temp_dir.h"

namespace {

// The blanks around L1 and Knife are there to show trimming, and the empty ListDesc stands for a
// field without text.
const wchar_t* kEvidence = LR"(<ImportList><Header><HeaderID> L1 </HeaderID><HeaderCode>EV</HeaderCode>
<HeaderName>Evidence</HeaderName><HeaderDesc>Items found</HeaderDesc></Header>
<ListItems><ListItem><ListID>1</ListID><ListCode>K</ListCode><ListName> Knife </ListName><ListDesc/></ListItem>
<ListItem><ListID>2</ListID><ListCode>G</ListCode><ListName>Glove</ListName><ListDesc>left</ListDesc></ListItem>
</ListItems></ImportList>)";

TEST(CustomLists, ImportAndBuildTheListXml)
{
    std::wstring error;
    auto lists = CustomListMgr::ImportCustomListFromXml(kEvidence, error);
    ASSERT_EQ(lists->lists.size(), 1u) << error;
    const kCustomList& list = *lists->lists.front();
    EXPECT_EQ(list.Id, L"L1");
    EXPECT_EQ(list.Describe(), L"\nId           : L1\nCode         : EV\nName         : Evidence\n"
                               L"Description  : Items found\n");
    ASSERT_EQ(list.items->items.size(), 2u);
    EXPECT_EQ(list.items->items.front()->name, L"Knife");
    EXPECT_EQ(list.items->items.back()->description, L"left");

    // built and read again: the same list
    const std::wstring xml = CustomListMgr::BuildImportListXml(list);
    // The comparison is made on the built XML, which covers the header and all entries in one
    // step.
    auto again = CustomListMgr::ImportCustomListFromXml(xml, error);
    ASSERT_EQ(again->lists.size(), 1u);
    EXPECT_EQ(CustomListMgr::BuildImportListXml(*again->lists.front()), xml);

    // The rows fail at different points: a wrong root element, no Header, a Header without
    // HeaderID, and text that is not XML.
    const struct {
        const wchar_t* text;
    } refused[] = {{L"<Other/>"}, {L"<ImportList><ListItems/></ImportList>"},
                   {L"<ImportList><Header><HeaderName>x</HeaderName></Header></ImportList>"}, {L"not xml"}};
    for (const auto& r : refused) {
        EXPECT_TRUE(CustomListMgr::ImportCustomListFromXml(r.text, error)->lists.empty()) << r.text;
        // The import clears the error at its start, so a text found here comes from this row and
        // not from the one before.
        EXPECT_FALSE(error.empty());
    }
    kCustomList noId;
    EXPECT_EQ(CustomListMgr::BuildImportListXml(noId), L"");
}

// The file check looks at structure only, which is why good.xml passes with an empty Header. The
// merge part then shows that a list is taken once per Id and that the target owns its copy.
TEST(CustomLists, FileCheckAndMergeById)
{
    TempDir dir("custom_list_test");
    const auto good = dir.Write("good.xml", "<ImportList><Header/><ListItems/></ImportList>");
    const auto noItems = dir.Write("header.xml", "<ImportList><Header/></ImportList>");
    const auto other = dir.Write("other.xml", "<formset/>");
    std::wstring error;
    EXPECT_TRUE(CustomListMgr::IsCustomListFile(good.wstring(), error));
    // These files fail for different reasons: no ListItems, another root element, and a file that
    // cannot be loaded.
    for (const auto& p : {noItems, other, dir / "missing.xml"}) {
        EXPECT_FALSE(CustomListMgr::IsCustomListFile(p.wstring(), error)) << p;
        EXPECT_FALSE(error.empty());
    }

    auto lists = CustomListMgr::ImportCustomListFromXml(kEvidence, error);
    kCustomListColl target;
    CustomListMgr::MergeFrom(target, *lists);
    CustomListMgr::MergeFrom(target, *lists);  // held already: not twice
    ASSERT_EQ(target.lists.size(), 1u);
    // Emptying the source after the merge would also empty the target if the two shared their
    // entries.
    lists->lists.front()->items->items.clear();
    EXPECT_EQ(target.lists.front()->items->items.size(), 2u);  // a copy
}

TEST(CustomLists, ArchiveRoundTripWithLinks)
{
    std::wstring error;
    kCustomListColl coll;
    // The lists own their elements through unique pointers, so they are moved out of the imported
    // collection, which is gone at the end of the statement.
    coll.lists = std::move(CustomListMgr::ImportCustomListFromXml(kEvidence, error)->lists);
    auto link = std::make_unique<kShapeListLink>();
    link->text = L"shape";
    // Three different values with the sum 24 show a lost field: without value0 the sum would be
    // 17.
    link->value0 = 7, link->value1 = 8, link->value2 = 9;
    link->text1 = L"L1", link->text2 = L"2";
    coll.links->links.push_back(std::move(link));
    CArchive out;
    out.WriteObject(&coll);
    const std::vector<uint8_t> bytes = out.TakeStoredBytes();

    CArchive in{std::span<const uint8_t>(bytes)};
    std::unique_ptr<kCustomListColl> read = in.ReadObject<kCustomListColl>();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->lists.size(), 1u);
    EXPECT_EQ(CustomListMgr::BuildImportListXml(*read->lists.front()),
              CustomListMgr::BuildImportListXml(*coll.lists.front()));
    ASSERT_EQ(read->links->links.size(), 1u);
    const kShapeListLink& l = *read->links->links.front();
    EXPECT_EQ(l.text + L"|" + l.text1 + L"|" + l.text2, L"shape|L1|2");
    EXPECT_EQ(l.value0 + l.value1 + l.value2, 24);

    // a truncated archive throws instead of reading past its end
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
    CArchive broken{std::span<const uint8_t>(cut)};
    EXPECT_ANY_THROW(broken.ReadObject<kCustomListColl>());
}

} // namespace

// The result is parsed again and checked by value, so the test does not depend on spacing or on
// how characters are escaped.
TEST(CustomLists, JsonForTheWebEditor)
{
    kCustomListColl empty;
    EXPECT_EQ(CustomListMgr::ExportCustomListsToJson(empty), L"[]");

    std::wstring error;
    auto lists = CustomListMgr::ImportCustomListFromXml(kEvidence, error);
    ASSERT_EQ(lists->lists.size(), 1u) << error;
    auto odd = std::make_unique<kCustomList>();
    // Quotes and backslashes must be escaped in JSON, while the markup characters must come back
    // as they went in.
    odd->Id = L"q\"<&>\\";
    // A line break may not stand raw in a JSON string, and the last character lies beyond U+FFFF,
    // so it takes two units where wchar_t has 2 bytes.
    odd->Name = L"Line\nbreak \U0001F600";
    lists->lists.push_back(std::move(odd));

    const std::wstring json = CustomListMgr::ExportCustomListsToJson(*lists);
    JsonDocument doc;
    ASSERT_TRUE(JsonUtil::ParseJson(json, doc)) << json;
    ASSERT_TRUE(doc.IsArray());
    ASSERT_EQ(doc.Size(), 2u);
    EXPECT_EQ(JsonUtil::GetString(doc[0], L"id"), L"L1");
    EXPECT_EQ(JsonUtil::GetString(doc[0], L"description"), L"Items found");
    EXPECT_EQ(JsonUtil::GetString(doc[0], L"items/1/name"), L"Glove");
    EXPECT_EQ(JsonUtil::GetString(doc[0], L"items/1/description"), L"left");
    EXPECT_EQ(JsonUtil::GetString(doc[0], L"items/0/parentId"), L"L1");
    // Membership is asserted first because RapidJSON's operator[] requires the member to exist.
    ASSERT_TRUE(doc[0].HasMember(L"selected") && doc[0][L"items"][0].HasMember(L"selected"));
    EXPECT_FALSE(doc[0][L"selected"].GetBool());
    EXPECT_FALSE(doc[0][L"items"][0][L"selected"].GetBool());
    EXPECT_EQ(JsonUtil::GetString(doc[1], L"id"), L"q\"<&>\\");
    EXPECT_EQ(JsonUtil::GetString(doc[1], L"name"), L"Line\nbreak \U0001F600");
    // A list without entries still carries an items array, so a reader need not handle its
    // absence.
    EXPECT_EQ(doc[1][L"items"].Size(), 0u);
}

// Fixes the byte layout of a bare list, then turns a current archive into one of schema 1 and
// reads it, so a change to the format shows up here.
TEST(CustomLists, OlderArchivesEmptyListsAndIdentity)
{
    // A list without entries: schema, the entry collection's schema and no entries,
    // then the four texts (each an empty UTF-16 string record: FF FE FF 00).
    kCustomList bare;
    CArchive out;
    bare.Serialize(out);
    std::vector<uint8_t> expected{1, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), {0xFF, 0xFE, 0xFF, 0x00});
    // Twenty bytes in all: four for the schemas and the count, then four for each of the four
    // texts.
    EXPECT_EQ(out.TakeStoredBytes(), expected);

    // Schema 1 of the collection ends after its lists.
    std::wstring error;
    kCustomListColl coll;
    coll.lists = std::move(CustomListMgr::ImportCustomListFromXml(kEvidence, error)->lists);
    CArchive current;
    coll.Serialize(current);
    std::vector<uint8_t> bytes = current.TakeStoredBytes();
    // The first byte is the collection's own schema, since Serialize is called directly and no
    // class record comes before it. Setting it to 1 makes the reader stop after the lists.
    ASSERT_EQ(bytes.front(), 2);
    bytes.front() = 1;
    // The three bytes cut off are one for the schema and two for the count. This holds only
    // because the collection has no links.
    bytes.resize(bytes.size() - 3);  // the link collection: its schema and a count of 0
    CArchive in{std::span<const uint8_t>(bytes)};
    kCustomListColl read;
    read.Serialize(in);
    ASSERT_EQ(read.lists.size(), 1u);
    EXPECT_EQ(read.lists.front()->items->items.size(), 2u);
    EXPECT_TRUE(read.links->links.empty());
    // A further read has to throw, which shows that the schema 1 path used up exactly the bytes
    // that were there.
    EXPECT_ANY_THROW(in.ReadValue<uint8_t>());  // nothing left over

    // Ids are compared exactly.
    kCustomList other;
    other.Id = L"l1";
    EXPECT_FALSE(read.ContainsList(other));
    other.Id = L"L1";
    EXPECT_TRUE(read.ContainsList(other));

    EXPECT_EQ(bare.Describe(), L"\nId           : \nCode         : \nName         : \nDescription  : \n");
}
