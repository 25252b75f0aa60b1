// Waiting re-check requests of one window are dropped; others stay in their order.
#include <gtest/gtest.h>

#include "core/recheck_messages.h"

namespace {
struct Target : CMsgTarget {
    std::vector<UINT> got;
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
    {
        got.push_back(msg);
        return 1;
    }
};
} // namespace

TEST(RecheckMessages, OnlyTheWindowsRequestsGo)
{
    DrainMessages();
    Target a, b;
    for (UINT m : {1841u, 1700u, 1841u})
        PostMsg(a.GetSafeHandle(), m, 0, std::make_unique<TextPayload>("x"));  // payloads freed once
    PostMsg(b.GetSafeHandle(), 1841, 0, 0);
    GlobalUtil::PurgeRecheckMessages(WinHandle{});
    EXPECT_EQ(PendingMessages(), 4u);
    GlobalUtil::PurgeRecheckMessages(a.GetSafeHandle());
    EXPECT_EQ(PendingMessages(), 2u);
    DrainMessages();
    EXPECT_EQ(a.got, std::vector<UINT>{1700});
    EXPECT_EQ(b.got, std::vector<UINT>{1841});
}
