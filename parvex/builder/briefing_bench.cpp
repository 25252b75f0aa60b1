// Building briefings of 50 to 400 slides (half form slides with three linked photos,
// half photo slides; every photo placement prepared from a 1600 x 1200 JPEG) against
// LibreOffice converting the same deck to PDF, in the same run.
#include "parvex/builder/pptx_engine.h"
#include "parvex/driver/main_sequence.h"
#include "platform/ooxml/presentation/deck_test_util.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/text_util.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    // Built once, on the first call. It also makes the tpl subfolder, so callers can write
    // templates there and photos, control files and decks beside it without checking. Nothing here
    // removes the folder afterwards.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "bench_briefing";
        fs::create_directories(d / "tpl");
        return d;
    }();
    return dir;
}

// Photos 1..n, 1600 x 1200, made once.
void Photos(int n)
{
    // Highest photo number written so far. Later calls add only the gap: after 25 photos, a call
    // for 50 makes 26 to 50, and a smaller request returns at once.
    static int made = 0;
    if (n <= made)
        return;
    // The script takes the folder, the first number and the last number as arguments; the + 1 in
    // its range makes the last one inclusive. It uses only single quotes inside, because the shell
    // sees it in double quotes.
    decktest::Run("/usr/bin/python3 -c \"import sys\nfrom PIL import Image, ImageDraw\n"
                  "for i in range(int(sys.argv[2]), int(sys.argv[3]) + 1):\n"
                  "  im = Image.linear_gradient('L').resize((1600, 1200)).convert('RGB')\n"
                  "  ImageDraw.Draw(im).text((40 + i % 900, 40), 'photo %d' % i, fill=(255, 0, 0))\n"
                  "  im.save(sys.argv[1] + '/p%d.jpg' % i, quality=85)\" " +
                  decktest::Quote(Folder().string()) + " " + std::to_string(made + 1) + " " + std::to_string(n));
    made = n;
}

void Templates()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const fs::path tpl = Folder() / "tpl";
    // Title, Narr and Evid1 to Evid3 must match the Name lines that ControlFile writes, and the
    // file name must match its SlideSelector value.
    decktest::Make(tpl / "Form.pptx", R"({"slides":[{"tags":{"AddFooter":"1"},"shapes":[
      {"name":"Title","ph":{"type":"title"},"text":"t"},
      {"name":"Narr","box":[40,110,300,300],"text":"","size":14},
      {"name":"Evid1","box":[360,110,160,120],"text":"Crop"},
      {"name":"Evid2","box":[540,110,160,120],"text":"Crop"},
      {"name":"Evid3","box":[360,250,160,120],"text":"Crop"},
      {"name":"SkipMe","box":[560,500,140,24],"text":"p","size":12,"tags":{"Footer":"Right"}}]}]})");
    decktest::Make(tpl / "Photo.pptx", R"({"slides":[{"shapes":[
      {"name":"PhotoImage","box":[60,60,480,360],"text":"Crop"},
      {"name":"PhotoNumber","box":[60,20,200,30],"text":"n"},
      {"name":"Descr","box":[60,430,400,40],"text":"d"},
      {"name":"ReturnToDiagram","box":[560,60,140,30],"text":"back"}]}]})");
    decktest::Run("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (64, 8), (0, 0, 0)).save('" +
                  (tpl / "Parvex.png").string() + "')\"");
}

// The control file of a briefing of `slides` slides.
fs::path ControlFile(int slides)
{
    // An odd count gives the extra slide to the photos, so one slide or more means at least one
    // photo and the modulo below never divides by zero.
    const int forms = slides / 2, photos = slides - forms;
    Photos(photos);
    Templates();
    const std::string d = Folder().string();
    std::string t = "[HostApp]\nStringFile=\n[counts]\nphotos=" + std::to_string(photos) + "\n";
    for (int i = 1; i <= photos; ++i)
        t += "[Photo" + std::to_string(i) + "]\nwidth=1600\nheight=1200\npath=" + d + "/p" + std::to_string(i) +
             ".jpg\nguid=GUID-" + std::to_string(i) + "\nItemCount=2\nMetaItem1=SlideSelector\nText1=Photo.pptx\n"
             "Type1=fiText\nMetaItem2=Descr\nText2=Photo " + std::to_string(i) + "\nType2=fiText\n";
    // Items are numbered through all forms, six per form, so 25 forms give 150. The total has to
    // precede them in the section, hence the separate string.
    int item = 0;
    std::string items;
    for (int f = 1; f <= forms; ++f) {
        items += "[FormItem" + std::to_string(++item) + "]\nName=SlideSelector\nValue=Form.pptx\n";
        items += "[FormItem" + std::to_string(++item) + "]\nName=Title\nType=fiText\nValue=Form " + std::to_string(f) + "\n";
        items += "[FormItem" + std::to_string(++item) + "]\nName=Narr\nType=fiText\nValue=Narrative of form " +
                 std::to_string(f) + "<br />second line\n";
        // Links walk through the photos and wrap: with 25 photos, form 1 links 5, 6 and 7, form 7
        // links 23 to 25 and form 8 starts again at 1.
        for (int k = 1; k <= 3; ++k)
            items += "[FormItem" + std::to_string(++item) + "]\nName=Evid" + std::to_string(k) +
                     "\nType=fiEvidLink\nLinkReference=Photo" + std::to_string((3 * f + k) % photos + 1) + "\n";
    }
    t += "[FormText]\nItemCount=" + std::to_string(item) + "\n" + items;
    const fs::path path = Folder() / ("tmp_control_" + std::to_string(slides) + ".ini");
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << t;
    return path;
}

// Both benchmarks use this name: the build's output is the conversion's input.
fs::path Deck(int slides) { return Folder() / ("briefing_" + std::to_string(slides) + ".pptx"); }

void BM_BuildBriefing(benchmark::State& state)
{
    ::setenv("PARVEX_HEADLESS", "1", 1);
    parvex::InstallPresentationEngine([] { return parvex::MakePptxEngine(); });
    const int slides = int(state.range(0));
    const fs::path control = ControlFile(slides);
    parvex::MainEnvironment env;
    env.programFolder = (Folder() / "tpl").wstring();
    env.messageBox = [](const std::wstring&, uint32_t, const std::wstring&) { return 1; };
    // Three fields parted by bars: output deck, control file, template folder.
    const std::wstring cmd = Deck(slides).wstring() + L"|" + control.wstring() + L"|" + (Folder() / "tpl").wstring();
    for (auto _ : state) {
        if (parvex::Main(cmd, env) != 0)
            state.SkipWithError("the briefing was not built");
    }
    // The peak covers the whole process life and never falls, so sizes run in ascending order.
    // Child processes are not counted.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
    // Inverted rate, time divided by slides / 1000: 50 slides in 2 s give 2 / 0.05 = 40 ms.
    state.counters["ms_per_slide"] =
        benchmark::Counter(double(slides) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildBriefing)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Peer: LibreOffice converting the deck just built.
void BM_LibreOfficeToPdf(benchmark::State& state)
{
    // Needs the deck of the same size from BM_BuildBriefing, which is registered first; filtering
    // that benchmark out leaves no fresh deck to convert.
    const int slides = int(state.range(0));
    for (auto _ : state) {
        if (decktest::ToPdf(Deck(slides), Folder()).empty())
            state.SkipWithError("LibreOffice did not convert the deck");
    }
    state.counters["ms_per_slide"] =
        benchmark::Counter(double(slides) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Wall time also covers work done in another process, which this process's CPU time would miss.
BENCHMARK(BM_LibreOfficeToPdf)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
