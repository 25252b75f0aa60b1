// Opens untrusted bytes as a Word document, fills every bookmark and its table, saves.
#include "platform/ooxml/word/word_document.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The whole package may hold 64 MiB and one part 32 MiB; input past either makes OpenBytes
    // return false, and the run ends there.
    ooxml::PackageLimits limits;
    limits.maxTotalSize = 64u << 20;
    limits.maxPartSize = 32u << 20;
    ooxml::word::Document doc;
    if (!doc.OpenBytes(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, limits))
        return 0;
    for (const auto& name : doc.Bookmarks()) {
        (void)doc.BookmarkText(name);
        (void)doc.ColumnOfBookmark(name);
        if (auto table = doc.TableOfBookmark(name)) {
            // The cap bounds growth when several bookmarks lie in one table. Rows count from 1, so
            // the cell written next is in the last row.
            if (table->RowCount() < 50)
                table->AddRow();
            table->SetCellText(table->RowCount(), 1, "x\r\ny");
        }
        doc.FormatBookmark(name, 0x0000FF, true);
        doc.SetBookmarkText(name, "value\r\nline");
    }
    doc.AddBookmarkAtEnd("Added");
    if (doc.HasShape("Photo")) {
        (void)doc.ShapeBoxOf("Photo");
        (void)doc.ShapeText("Photo");
        doc.SetShapeText("Photo", "t");
        // The rename comes first so that DeleteShape has to find the shape by its new name.
        doc.RenameShape("Photo", "Skip");
        doc.DeleteShape("Skip");
    }
    // The input appended to itself, as a page template is.
    static const std::filesystem::path in =
        std::filesystem::temp_directory_path() / ("fuzz_docx_in_" + std::to_string(::getpid()) + ".docx");
    {
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Photo was renamed above, so one found here normally came in with the appended copy.
    if (doc.InsertFileAtEnd(in, true) && doc.HasShape("Photo"))
        doc.DeleteShape("Photo");
    // The process id keeps parallel runs apart; static builds the path once per process.
    static const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("fuzz_docx_" + std::to_string(::getpid()) + ".docx");
    doc.Save(out);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(in, ec);
    return 0;
}
