/*
 * Checks the product table through the two-argument form, then the process-wide name through the
 * one-argument form, and last the shared extension list. The name outlives a test, so the first
 * test expects the initial name and puts it back when done.
 */
#include "core/product_family.h"

#include <gtest/gtest.h>

#include "core/file_util.h"
#include "platform/win32/unicode.h"

TEST(ProductFamily, RunningProductEditsItsFamilyOnly)
{
    struct Case {
        const wchar_t* running;
        std::wstring file;
        bool edits;
    };
    // The padded entry needs its explicit length: 14 characters of the name plus three NULs make
    // 17, while a plain literal would stop at the first NUL.
    const Case cases[] = {
        {L"Vistrel", L"Vistrel", true},
        {L"Vistrel", L"VISTREL", true},
        {L"Vistrel", std::wstring(L"Merrowind Draw\0\0\0", 17), true}, // NUL-padded header field
        {L"Vistrel", L"Brennix/BRISKO", true},
        {L"Vistrel", L"Other Editor", false},
        {L"Vistrel", L"", false},
        {L"Vistrel", L"Vistrel 8", false},
        {L"DossekReader", L"Vistrel", false}, // not a known running product
        {L"", L"Vistrel", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProductFamilyApp(c.running, c.file), c.edits) << Unicode::ToUtf8(c.running) << " / "
                                                                   << Unicode::ToUtf8(c.file);

    EXPECT_EQ(GetRunningProductName(), L"Vistrel");
    EXPECT_TRUE(IsProductFamilyApp(L"Merrowind Draw"));
    SetRunningProductName(L"Unknown");
    EXPECT_FALSE(IsProductFamilyApp(L"Vistrel"));
    // Restores the name for other tests in the same process.
    SetRunningProductName(L"Vistrel");
}

TEST(ProductFamily, DocumentExtensionsAreTheUnionOfAllFamilyFiles)
{
    const auto& list = DocumentExtensions();
    EXPECT_EQ(list.size(), 15u);
    // Compares addresses: both functions must return the same object, not equal copies.
    EXPECT_EQ(&LegacyDiagramExtensions(), &list);
    // The last entry has no dot and is in upper case, so HasExtension must match it to .vqs
    // regardless of both.
    for (const wchar_t* ext : {L".wvq", L".hwd", L".ymf", L".ywr", L".zpk", L".gux", L".qlm", L"VQS"})
        EXPECT_TRUE(FileUtil::HasExtension(ext, list)) << Unicode::ToUtf8(ext);
    EXPECT_FALSE(FileUtil::HasExtension(L".txt", list));
}
