// Reading a large control file against decoding its bytes; preparing a 4000 x 3000
// photo against gm convert.
#include "parvex/builder/form_item_info.h"
#include "parvex/driver/control_file.h"
#include "parvex/driver/progress.h"
#include "parvex/ostrim/ostrim.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/private_profile.h"
#include "core/text_util.h"

namespace {

namespace fs = std::filesystem;

// Created once on first call and shared by the benchmarks, so generated inputs and outputs land in
// one place. It is not removed afterwards.
const fs::path& Folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "bench_parvex";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

constexpr int kItems = 5000, kPhotos = 400;

// Written once per run, on first use. Most items are plain text fields, with slide selectors and
// table cells mixed in so that the reader meets each kind.
const fs::path& ControlFile()
{
    static const fs::path path = [] {
        std::wstring t = L"[HostApp]\r\nPPPFileName=C:\\out.pptx\r\n[Counts]\r\nphotos=" + std::to_wstring(kPhotos) +
                         L"\r\n[FormText]\r\nItemCount=" + std::to_wstring(kItems) + L"\r\n";
        for (int i = 1; i <= kItems; ++i) {
            t += L"[FormItem" + std::to_wstring(i) + L"]\r\n";
            // Tested before the cell case, so item 301, which is also a multiple of 7, becomes a
            // slide selector.
            if (i % 100 == 1)
                t += L"Name=SlideSelector\r\nValue=Slide" + std::to_wstring(i) + L".pptx\r\n";
            else if (i % 7 == 0)
                t += L"Name=cell\r\nTableName=tbl\r\nRow=" + std::to_wstring(i % 20) + L"\r\nColumn=2\r\nValue=v<br />w\r\n";
            else
                t += L"Name=txtItem" + std::to_wstring(i) + L"\r\nType=fiText\r\nValue=Some value of item " +
                     std::to_wstring(i) + L"\r\nLabel=Label\r\nLinkReference=Photo1\r\n";
        }
        for (int i = 1; i <= kPhotos; ++i)
            t += L"[Photo" + std::to_wstring(i) + L"]\r\nwidth=640\r\nheight=480\r\npath=C:\\p\\" + std::to_wstring(i) +
                 L".jpg\r\nname=n\r\nguid=G\r\ndescrip=d\r\nItemCount=2\r\nMetaItem1=PhotoSecurityClass\r\nText1=SECRET\r\n"
                 L"MetaItem2=PhotoNarrative\r\nText2=narrative\r\n";
        const fs::path p = Folder() / "control.ini";
        // The two leading bytes are the UTF-16 little-endian byte order mark. The stream is a
        // temporary, closed at the end of the statement, so the file is complete before its path
        // is handed out.
        std::ofstream(p, std::ios::binary) << "\xFF\xFE" << GlobalUtil::ToUtf16LEBytes(t);
        return p;
    }();
    return path;
}

void BM_ReadControlFile(benchmark::State& state)
{
    // Fetched before the loop, so generating the file is not timed; loading it is, in each pass.
    const std::wstring path = ControlFile().wstring();
    for (auto _ : state) {
        PrivateProfileSnapshot file;
        file.Load(path);
        parvex::FormItemInfoCls builder;
        parvex::HeadlessProgress progress(nullptr);
        // These counts have to agree with what ControlFile wrote, hence the shared constants.
        parvex::ControlReader reader{file, builder, progress, {kItems, 0, kPhotos, 0, 0}};
        reader.progressTotal = kItems + kPhotos;
        reader.ReadFormItems();
        reader.ReadMedia();
        benchmark::DoNotOptimize(builder.FormItems().size());
    }
}
BENCHMARK(BM_ReadControlFile)->Unit(benchmark::kMillisecond);

// Peer: reading and decoding the same bytes, nothing else.
void BM_DecodeControlFileBytes(benchmark::State& state)
{
    const fs::path path = ControlFile();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Skips the two bytes of the byte order mark.
        benchmark::DoNotOptimize(GlobalUtil::FromUtf16LEBytes(std::string_view(bytes).substr(2)).size());
    }
}
BENCHMARK(BM_DecodeControlFileBytes)->Unit(benchmark::kMillisecond);

// Generated once by gm. Without the photo there is nothing to measure, so a failure ends the
// program.
const fs::path& Photo()
{
    static const fs::path path = [] {
        const fs::path p = Folder() / "photo.jpg";
        const std::string cmd = "gm convert -size 4000x3000 gradient:red-blue -quality 90 '" + p.string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    return path;
}

// With the built-in request the bottom size also applies to the sides: 800 x 600 loses 27 and 6
// rows and 8 columns at each side, leaving 784 x 567. The photo is scaled by 0.189 to 756 x 567.
void BM_OstrimProcessImages(benchmark::State& state)
{
    const fs::path in = Photo(), out = Folder() / "out.jpg";
    parvex::Ostrim o;
    o.SetImageFilePathIn(in.wstring());
    o.SetImageFilePathOut(out.wstring());
    o.SetImageTargetWidth(L"800");
    o.SetImageTargetHeight(L"600");
    o.SetFrameBkgndColor(L"255,0,0");
    o.SetTopFrame_SizePct(L"4.5");
    o.SetBottomFrame_SizePct(L"1");
    o.SetFrameText(L"SECRET//NOFORN");
    o.SetScaleStrategy(L"Resize");
    // The returned object is dropped; the call is made for the image library set-up it does, which
    // the direct calls below rely on.
    parvex::MakeOstrimLibrary();
    for (auto _ : state) {
        // Converted afresh in each pass, as the function takes a request it may change; the
        // conversion is therefore timed too.
        std::string request = GlobalUtil::ToUtf8(o.RequestText());
        if (parvex::OstrimInt_ProcessImages(request) != 0)
            state.SkipWithError("preparation failed");
    }
}
BENCHMARK(BM_OstrimProcessImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the same scaling by gm convert, a process per image.
void BM_GmConvertResize(benchmark::State& state)
{
    const fs::path in = Photo(), out = Folder() / "gm.jpg";
    const std::string cmd = "gm convert '" + in.string() + "' -resize 800x600 '" + out.string() + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("gm failed");
}
// The work happens in a child process, which this process's CPU time leaves out, so wall time is
// used; the benchmark above does the same to stay comparable.
BENCHMARK(BM_GmConvertResize)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
