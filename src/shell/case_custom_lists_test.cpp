// The custom lists of a case's attachments as the web editor receives them.
#include "shell/case_custom_lists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/appdata_path.h"
#include "core/custom_list.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace {

// Builds a list with one item, its name equal to its id. The texts go into the XML as they are, so
// a caller must pass markup characters already escaped.
std::string ListXml(const char* id, const char* item)
{
    return std::string("<ImportList><Header><HeaderID>") + id + "</HeaderID><HeaderName>" + id +
           "</HeaderName></Header><ListItems><ListItem><ListID>1</ListID><ListName>" + item +
           "</ListName></ListItem></ListItems></ImportList>";
}

TEST(CaseCustomLists, ListsOfTheAttachmentsInOrder)
{
    TempDir dir("case_custom_lists");
    const std::wstring data = W(dir.path());
    // The lambda holds its own copy of the path, so it does not depend on the local variable.
    kAppdataPath::SetDataFolderProvider([data] { return data; });

    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    std::wstring error, guid;
    ASSERT_TRUE(doc.PreparePendingFile(error)) << Unicode::ToUtf8(error);
    // A pending case without attachments gives an empty array, not an empty text.
    EXPECT_EQ(CustomListMgr::ExportCustomListsToJson(doc), L"[]");

    ASSERT_TRUE(doc.Attachments_ImportCustomListFile(W(dir.Write("b.xml", ListXml("B", "Glove"))), L"", guid));
    ASSERT_TRUE(doc.Attachments_ImportCustomListFile(W(dir.Write("a.xml", ListXml("A", "Knife &amp; &lt;Rope&gt;"))), L"", guid));
    JsonDocument json;
    ASSERT_TRUE(JsonUtil::ParseJson(CustomListMgr::ExportCustomListsToJson(doc), json));
    ASSERT_TRUE(json.IsArray());
    ASSERT_EQ(json.Size(), 2u);
    // Attachment order: each imported file was added at the end.
    EXPECT_EQ(JsonUtil::GetString(json, L"0/id"), L"B");
    // B was imported before A, so an order sorted by id would fail here.
    EXPECT_EQ(JsonUtil::GetString(json, L"1/id"), L"A");
    EXPECT_EQ(JsonUtil::GetString(json, L"1/items/0/name"), L"Knife & <Rope>");
    // The XML item names no parent; the expected value is the id in the header of its list.
    EXPECT_EQ(JsonUtil::GetString(json, L"1/items/0/parentId"), L"A");

    doc.PendingDocfileDelete();
    // Drops the provider that points into this test's temporary folder.
    kAppdataPath::SetDataFolderProvider(nullptr);
}

} // namespace
