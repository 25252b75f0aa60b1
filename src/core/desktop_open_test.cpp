#include <gtest/gtest.h>

#include <cerrno>

#include "core/desktop_open.h"

// A web address that cannot be opened leaves the reason in errno for the caller's report.
TEST(DesktopOpen, FailedWebAddressesLeaveTheirReasonInErrno)
{
    const struct {
        const char* opener;
        const wchar_t* url;
        int error;
    } rows[] = {
        {"/nonexistent/opener", L"https://help.example.test/videos-page.html", ENOENT},
        {"xdg-open", L"file:///etc/passwd", EINVAL},
    };
    for (const auto& r : rows) {
        SetDesktopOpener(r.opener);
        errno = 0;
        EXPECT_FALSE(OpenUrlWithDesktop(r.url)) << r.opener;
        EXPECT_EQ(errno, r.error) << r.opener;
    }
    SetDesktopOpener({});
}
