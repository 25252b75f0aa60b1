/*
 * Walks one document through path, title, modified flag and views, with a view that counts its
 * updates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmd/cmd_document.h"

namespace {

struct RecordingView : CDocumentView {
    std::vector<UINT> messages;
    int updates = 0;
    LRESULT SendMessage(UINT msg, WPARAM, LPARAM) override
    {
        messages.push_back(msg);
        return 1;
    }
    void OnUpdate(CDocumentView*, LPARAM) override { ++updates; }
};

TEST(CDocument, PathTitleModifiedAndViews)
{
    std::vector<std::wstring> recent;
    CDocument::SetRecentFileSink([&recent](const std::wstring& p) { recent.push_back(p); });
    CDocument doc;
    EXPECT_TRUE(doc.GetPathName().empty());
    doc.SetPathName(L"/cases/a b.vqs");
    // With false the path and title still change, but the sink must not see this path.
    doc.SetPathName(L"C:\\old\\c.vqs", false);
    EXPECT_EQ(doc.GetPathName(), L"C:\\old\\c.vqs");
    EXPECT_EQ(doc.GetTitle(), L"c.vqs");
    EXPECT_EQ(recent, std::vector<std::wstring>{L"/cases/a b.vqs"});
    // The sink captures recent by reference and is shared by all documents, so it must go before
    // this test ends.
    CDocument::SetRecentFileSink(nullptr);

    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());

    RecordingView a, b;
    doc.AddView(&a);
    doc.AddView(&b);
    // Adding a view twice is ignored; otherwise it would be updated twice per change.
    doc.AddView(&a);
    ASSERT_EQ(doc.GetViews().size(), 2u);
    doc.UpdateAllViews(&a);
    EXPECT_EQ(a.updates, 0);
    EXPECT_EQ(b.updates, 1);
    doc.RemoveView(&a);
    EXPECT_EQ(doc.GetViews(), std::vector<CDocumentView*>{&b});
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CDocument)));
}

} // namespace
