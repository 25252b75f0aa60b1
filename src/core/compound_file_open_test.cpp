/*
 * Checks who may hold a compound file at the same time, using a real file in a temporary
 * directory. The order matters: the file is written and held by a writer, then released, then held
 * by two readers while a second writer tries to open it.
 */
#include "core/compound_file_open.h"

#include <gtest/gtest.h>

#include "platform/storage/compound_file.h"
#include "tests/support/temp_dir.h"

TEST(OpenCompoundFile, ReadersShareTheFileWritersAndOtherFilesFail)
{
    TempDir dir("core_compound_open_test");
    const std::wstring path = dir.File("SymbolData.cfa");
    StoragePtr writer;
    ASSERT_EQ(StgCreateDocfile(dir / "SymbolData.cfa", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, writer),
              S_OK);
    StreamPtr stream;
    ASSERT_EQ(writer->CreateStream(L"Symbol1", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream), S_OK);
    ASSERT_EQ(stream->WriteAll("abc", 3), S_OK);
    stream.reset();
    // A writer holds the file: no reader gets in.
    EXPECT_EQ(OpenCompoundFile(path), nullptr);
    // The stream and the root storage must both be released here, or the exclusive hold would make
    // the opens below fail.
    writer.reset();

    auto first = OpenCompoundFile(path);
    auto second = OpenCompoundFile(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    StreamPtr read;
    EXPECT_EQ(first->OpenStream(L"Symbol1", STGM_READ | STGM_SHARE_EXCLUSIVE, read), S_OK);
    // While readers hold it, a writer is shut out.
    StoragePtr late;
    EXPECT_NE(StgOpenStorage(dir / "SymbolData.cfa", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, late), S_OK);

    dir.Write("plain.txt", "not a compound file");
    EXPECT_EQ(OpenCompoundFile(dir.File("plain.txt")), nullptr);
    EXPECT_EQ(OpenCompoundFile(dir.File("missing.cfa")), nullptr);
    // An empty path is refused like a missing file, without an exception.
    EXPECT_EQ(OpenCompoundFile(L""), nullptr);
}
