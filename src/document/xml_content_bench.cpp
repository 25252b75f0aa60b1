// The XmlContent export of a case holding 50 photographs (3000 x 2000 JPEG) with
// ResolutionPixels 800 (scaled, re-encoded and embedded as Base64), against the same
// work done by other programs: gm convert -resize 800x800 -quality 75 and base64, one
// process pair per photograph. The ratio is Export / Peer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "capture/image/is_image.h"
#include "document/doc_image_host.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/workbook.h"
#include "forms/form_services.h"
#include "lines/image.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kBenchPhotos = 50;

// Answers property 5 with a fixed text and the rest with an empty one, and swallows message boxes
// so that a run does not wait for a user.
struct XmlBenchHost : DossekDocHost {
    std::wstring GetFormsetMasterProperty(CDossekDoc&, uint16_t id) override
    {
        return id == 5 ? L"Crash" : std::wstring();
    }
    void DisplayMessageBox(const std::wstring&) override {}
};

struct XmlBenchFormDocument : kFormDocument {
    CDossekDoc& doc;
    explicit XmlBenchFormDocument(CDossekDoc& d) : doc(d) {}
    kWrkBk* GetMainWorkbook() override { return doc.GetWorkbook(); }
    kWrkBk* FindAttachmentWorkbook(const std::wstring& guid) override { return doc.Attachments().FindByGuid(guid); }
};
// Keeps one view and rebuilds it when another document asks, which ends the life of the pointer
// handed out before. A service that is not a CDossekDoc gets null.
struct XmlBenchSource : kFormDocumentSource {
    std::unique_ptr<XmlBenchFormDocument> view;
    kFormDocument* FormDocumentFor(kDocumentServices& document) override
    {
        auto* doc = dynamic_cast<CDossekDoc*>(&document);
        if (doc && (!view || &view->doc != doc))
            view = std::make_unique<XmlBenchFormDocument>(*doc);
        return doc ? view.get() : nullptr;
    }
};

// The document is declared after the directory and hosts it works with, so even without the
// explicit reset below it would go before them.
struct XmlBenchCase {
    TempDir dir{"bench_xml_content"};
    XmlBenchHost host;
    kDocImageHost images;
    XmlBenchSource source;
    std::unique_ptr<CDossekDoc> doc;
    std::vector<std::filesystem::path> photos;

    XmlBenchCase()
    {
        // The hosts are registered by address before the document is made, so this object must
        // stay in place while they are set.
        SetDossekDocHost(&host);
        SetImageHost(&images);
        SetFormDocumentSource(&source);
        CISImageEx image;
        // 3000 pixels of 24 bits make rows of 9000 bytes, the bound of the inner loop. The pattern
        // varies by byte and row: x 31, y 1 gives (217 + 3) ^ 1 = 221, and larger sums wrap to 8
        // bits.
        image.Allocate(3000, 2000, 24);
        for (uint32_t y = 0; y < 2000; ++y)
            for (uint32_t x = 0; x < 9000; ++x)
                image.Row(y)[x] = uint8_t((x * 7 + y * 3) ^ (x / 31));
        std::vector<kFileBrowseItemPtr> items;
        for (int i = 0; i < kBenchPhotos; ++i) {
            photos.push_back(dir / ("photo" + std::to_string(i) + ".jpg"));
            // The same picture is written under 50 file names, so both benchmarks read separate
            // files of equal content.
            image.WriteFile(Unicode::FromUtf8(photos.back().string()), 1);
            items.push_back(std::make_shared<kFileBrowseItem>(Unicode::FromUtf8(photos.back().string()),
                                                              L"photo.jpg", L"", int64_t(0)));
        }
        doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        std::wstring error;
        doc->PreparePendingFile(error);
        doc->Attachments_Add(items, false, true, true, -1, false);
    }
    ~XmlBenchCase()
    {
        // The document goes while its hosts are still registered; after that the global pointers
        // are cleared so that none is left pointing into this object.
        doc.reset();
        SetFormDocumentSource(nullptr);
        SetImageHost(nullptr);
        SetDossekDocHost(nullptr);
    }
};

XmlBenchCase& BenchCase()
{
    // Built on the first call and shared by both benchmarks, so they work on the same photographs.
    static XmlBenchCase c;
    return c;
}

void BM_XmlContentExport(benchmark::State& state)
{
    // Fetched before the loop, so that writing the photographs and adding the attachments stay out
    // of the measured time.
    XmlBenchCase& c = BenchCase();
    size_t chars = 0;
    for (auto _ : state) {
        std::wstring xml;
        std::map<std::wstring, std::wstring> errors;
        c.doc->StoreToXml(xml, L"<XmlContent><AttachedImages/></XmlContent>", errors);
        chars = xml.size();
    }
    // The length of the last export is reported beside the time, which shows whether the XML
    // really holds embedded images.
    state.counters["chars"] = double(chars);
}
BENCHMARK(BM_XmlContentExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GmConvertAndBase64(benchmark::State& state)
{
    XmlBenchCase& c = BenchCase();
    for (auto _ : state)
        for (const auto& photo : c.photos) {
            const std::string out = photo.string() + ".800.jpg";
            // base64 runs only when the conversion succeeded, and its output is discarded, so the
            // encoding is timed but no result is stored. The scaled copy lands beside its source
            // in the temporary directory.
            const std::string command = "gm convert '" + photo.string() + "' -resize 800x800 -quality 75 '" + out +
                                        "' && base64 '" + out + "' > /dev/null";
            benchmark::DoNotOptimize(std::system(command.c_str()));
        }
}
// Wall time is needed because the work happens in child processes, whose processor time this
// process would not be charged with. The export uses it too, so the two figures can be divided.
BENCHMARK(BM_GmConvertAndBase64)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
