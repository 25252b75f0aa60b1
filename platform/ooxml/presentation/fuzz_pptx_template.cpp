// Opens untrusted bytes as a deck template, walks its slides and shapes, measures
// texts and tables, joins it to itself, duplicates and deletes, and saves.
#include "platform/ooxml/presentation/presentation.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ooxml::pptx;

// Fontconfig grows its pattern caches as new families are asked for; they live as long
// as the process and are not this reader's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ooxml::PackageLimits limits;
    // Well below the defaults of 1024 MiB in total and 256 MiB for one part, so that a single
    // input cannot take much memory or time.
    limits.maxTotalSize = 64u << 20;
    limits.maxPartSize = 32u << 20;
    Presentation deck;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!deck.OpenBytes(bytes, nullptr, limits))
        return 0;
    // InsertFromFile takes a path, so the input must also exist on disk. The process id in the
    // name keeps parallel fuzzing processes from overwriting each other's file.
    static const std::filesystem::path in =
        std::filesystem::temp_directory_path() / ("fuzz_pptx_in_" + std::to_string(::getpid()) + ".pptx");
    {
        // The stream is a temporary, closed and flushed at the end of this statement, before the
        // file is opened again below.
        std::ofstream(in, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    try {
        // A last slide of -1 means through to the end, so the whole input is appended after its
        // own slides.
        deck.InsertFromFile(in, deck.SlideCount(), 1, -1, nullptr, limits);
        // The count is read again on each pass because Duplicate adds a slide during the first.
        // The caps of 8 slides and 40 shapes bound the time spent on one input.
        for (int i = 1; i <= deck.SlideCount() && i <= 8; ++i) {
            Slide s = deck.SlideAt(i);
            (void)s.Name();
            (void)s.GetTags();
            s.AddTag(L"Seen", L"1");
            int n = 0;
            for (auto& sh : s.Shapes()) {
                if (++n > 40)
                    break;
                (void)sh.Name();
                (void)sh.GetBox();
                (void)sh.GetTags();
                (void)sh.SubAddress();
                if (sh.HasTextFrame()) {
                    TextFrame f = sh.Frame();
                    if (f.Text().size() < 4000) {
                        (void)f.Lines();
                        (void)f.FontSize();
                        f.Truncate(f.Text().size() / 2);
                    }
                }
                if (sh.Type() == shapetype::kTable && sh.Rows() < 50 && sh.Columns() < 20) {
                    sh.AddRow();
                    // A table may come without columns, and then there is no cell (1, 1) to write
                    // to.
                    if (sh.Columns() > 0)
                        sh.CellAt(1, 1).Text().SetText(L"x\ry");
                    sh.FitTable();
                }
                sh.SetSubAddress(L"1");
            }
            if (i == 1)
                s.Duplicate();
        }
        // One slide is left in place, so the save below still has slide content to work on.
        if (deck.SlideCount() > 1)
            deck.SlideAt(deck.SlideCount()).Delete();
    } catch (const Error&) {
    }
    static const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("fuzz_pptx_" + std::to_string(::getpid()) + ".pptx");
    // Reached after an Error as well, so decks whose editing stopped halfway are saved too.
    deck.SaveAs(out);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(in, ec);
    return 0;
}
