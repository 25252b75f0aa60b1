// The web editor host's rules without windows: export choices and checks, favourites
// written and read back by an independent parser, location texts in any locale, ribbon
// label markup, editor ids and create options.
#include "src/ui/webeditor/core/editor_host_rules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "src/core/log.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace webeditor;

// The table gives expected values, so each row reads as input extension, then the type index,
// extension and MIME it must give. "jpg." counts as JPEG and comes back exactly as spelled, while
// ".gif" and the empty text fall back to the PNG set.
TEST(ExportChoices, SettingsPickTheFirstTypeAndResolution)
{
    struct Case {
        const char* ext;
        int type;
        const char* usedExt;
        const char* mime;
    } cases[] = {
        {".png", 1, ".png", "image/png"}, {".jpg", 2, ".jpg", "image/jpeg"}, {"jpg.", 2, "jpg.", "image/jpeg"},
        {".gif", 1, ".png", "image/png"},  {"", 1, ".png", "image/png"},
    };
    for (const Case& c : cases) {
        // The MIME passed in is derived from the expected type, so it agrees with the outcome in
        // each row but ".gif". That row passes "image/gif" and must still end with "image/png",
        // which shows that an unsupported MIME does not slip through with the fallback extension.
        const std::string settingMime = std::string(c.type == 2 ? "image/jpeg" : "image/png");
        const ExportFormat f = InitialExportFormat(c.ext, std::string(c.ext) == ".gif" ? "image/gif" : settingMime);
        EXPECT_EQ(f.typeIndex, c.type) << c.ext;
        EXPECT_EQ(f.extension, c.usedExt) << c.ext;
        EXPECT_EQ(f.mime, c.mime) << c.ext;
    }
    EXPECT_EQ(ExportMimeOfExtension("JPG", "image/png"), "image/jpeg");
    // "tif" is a real image extension but not one the export knows, so the fallback argument comes
    // back unchanged.
    EXPECT_EQ(ExportMimeOfExtension("tif", "image/png"), "image/png");

    // PPI 100 opens on Low, which stores 75; unknown values open on High.
    const std::pair<int, int> ppi[] = {{300, 0}, {150, 1}, {100, 2}, {75, 2}, {96, 0}};
    for (auto [value, index] : ppi)
        EXPECT_EQ(ResolutionIndexOfPpi(value), index) << value;
    // The round trip is lossy: 100 maps to index 2, and index 2 maps to 75, so opening and storing
    // the options changes a setting of 100.
    EXPECT_EQ(PpiOfResolutionIndex(ResolutionIndexOfPpi(100)), 75);
    EXPECT_EQ(PpiOfResolutionIndex(0), 300);
}

TEST(ExportChoices, SizesAreCheckedInOrderAndTheJpegSpinStaysInRange)
{
    EXPECT_FALSE(FirstImageSizeFault(1200, 1200, 10));
    // Each value sits exactly on a bound (100, 10000, 5000), so the ranges are inclusive at both
    // ends.
    EXPECT_FALSE(FirstImageSizeFault(100, 10000, 5000));
    // All three values are out of range here, yet only the width is reported. The next check
    // repairs the width alone, and the report moves on to the height, still ahead of the margin.
    const auto width = FirstImageSizeFault(50, 20000, -1);
    ASSERT_TRUE(width);
    EXPECT_EQ(width->controlId, 4091);
    EXPECT_EQ(width->low, 100);
    EXPECT_EQ(width->high, 10000);
    EXPECT_EQ(FirstImageSizeFault(500, 20000, -1)->controlId, 4092);
    const auto margin = FirstImageSizeFault(500, 500, 5001);
    EXPECT_EQ(margin->controlId, 4093);
    EXPECT_EQ(margin->high, 5000);

    // The position counts tenths: (7 + 1) / 10 gives "0.80". The ends 0.00 and 1.00 are still
    // valid; one step beyond, -0.1 or 1.1, gives no text.
    EXPECT_EQ(JpegQualityAfterSpin(7, 1).value_or("-"), "0.80");
    EXPECT_EQ(JpegQualityAfterSpin(1, -1).value_or("-"), "0.00");
    EXPECT_EQ(JpegQualityAfterSpin(10, 0).value_or("-"), "1.00");
    EXPECT_FALSE(JpegQualityAfterSpin(0, -1));
    EXPECT_FALSE(JpegQualityAfterSpin(10, 1));
}

TEST(SymbolFavorites, FileHoldsOneSymbolPerFavouriteAndReadsBackAsJson)
{
    // The name carries an angle bracket pair, an ampersand and quotes, all of which need escaping
    // in an attribute. The second object has a numeric id and no other member, to show what is
    // written for a wrong type and for missing fields.
    const std::string xml = SymbolFavoritesXml(
        R"([{"id":"7","name":"Oak <tree> & \"bush\"","type":"svg","filename":"oak.svg","extra":1},{"id":3}])", "5.2.1");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also pins the CR LF after the declaration.
    ASSERT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u) << xml;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node root = doc.child("SymbolFavoritesList");
    EXPECT_STREQ(root.attribute("buildver").value(), "5.2.1");
    // These nodes are handles into doc and own nothing, so doc has to stay alive and unparsed
    // while they are used.
    std::vector<pugi::xml_node> symbols;
    for (pugi::xml_node s : root.children("Symbol"))
        symbols.push_back(s);
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_STREQ(symbols[0].attribute("name").value(), "Oak <tree> & \"bush\"");
    EXPECT_STREQ(symbols[1].attribute("id").value(), "");  // a number is not a text
    // An attribute handle is true only if the attribute exists. The second favourite had no
    // filename, so this shows that the attribute is written anyway; comparing value() with ""
    // could not tell, as pugixml returns "" for a missing attribute too.
    EXPECT_TRUE(symbols[1].attribute("filename"));

    rapidjson::Document back;
    back.Parse(SymbolFavoritesJson(xml).c_str());
    ASSERT_TRUE(back.IsObject());
    const auto& list = back["favorites"];
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_STREQ(list[0]["filename"].GetString(), "oak.svg");
    // The id comes first because the JSON keeps the attribute order of the file, so this also
    // fixes the order in which the XML writer puts them.
    EXPECT_STREQ(list[0].MemberBegin()->name.GetString(), "id");

    // Text that is no list still writes the list, without symbols.
    for (const char* bad : {"not json", "{\"id\":1}", ""}) {
        pugi::xml_document empty;
        ASSERT_TRUE(empty.load_string(SymbolFavoritesXml(bad, "1").c_str())) << bad;
        EXPECT_TRUE(empty.child("SymbolFavoritesList"));
        EXPECT_FALSE(empty.child("SymbolFavoritesList").child("Symbol")) << bad;
    }
    // Well-formed XML with another root gives an empty list, but broken XML gives an empty text.
    // The difference matters further on: SymbolPreferencesJson adds exclusions to an empty list
    // but sends nothing for an empty text.
    EXPECT_EQ(SymbolFavoritesJson("<other/>"), "{\"favorites\":[]}");
    EXPECT_EQ(SymbolFavoritesJson("<broken"), "");
}

// The user's favourites file: a missing file gives no favourites silently; one that
// cannot be read as XML gives none and an error line naming it.
TEST(SymbolFavorites, UserFileReadOrReported)
{
    TempDir dir;
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before the files are read below.
    std::ofstream(dir / "list.xml") << "<SymbolFavoritesList><Symbol id=\"7\"/></SymbolFavoritesList>";
    std::ofstream(dir / "other.xml") << "<Other/>";
    std::ofstream(dir / "broken.xml") << "<SymbolFavoritesList><Symbol";
    std::filesystem::create_directory(dir / "folder.xml");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever.
    // The row expects an empty result and an error line, which means the reader has to give up on
    // such a file instead of hanging.
    ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* json;
        bool logged;
    } cases[] = {
        {"list.xml", "{\"favorites\":[{\"id\":\"7\"}]}", false},
        {"other.xml", "{\"favorites\":[]}", false},
        {"absent.xml", "", false},
        {"broken.xml", "", true},
        {"folder.xml", "", true},
        {"pipe.xml", "", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        Log::GetLogger().SetLineObserver([&lines](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(UserSymbolFavoritesJson(dir.File(c.name)), c.json) << c.name;
        // The observer holds a reference to lines, which dies at the end of this iteration, so it
        // has to be removed before then.
        Log::GetLogger().SetLineObserver(nullptr);
        // Only a line with both the message and the full path counts, and it is searched as a
        // substring so that other text around it does not matter. Unrelated log lines neither pass
        // nor fail a row.
        const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("Could not load symbol favorites file: " + (dir / c.name).string()) != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged) << c.name;
    }
}

TEST(SymbolFavorites, PreferencesCarryTheInactiveCollectionsAndRegions)
{
    const std::string favorites = R"({"favorites":[{"id":"7","name":"Oak"}]})";
    struct Case {
        const char* name;
        std::string favorites;
        std::vector<std::string> collections, regions;
        std::string want;
    } cases[] = {
        {"both lists, set order kept, equal ids both", favorites, {"Traffic", "Forensics", "Forensics"}, {"EU"},
         R"({"favorites":[{"id":"7","name":"Oak"}],"excludedSymbolCollections":["Traffic","Forensics","Forensics"],)"
         R"("excludedSymbolRegions":["EU"]})"},
        {"nothing inactive", R"({"favorites":[]})", {}, {},
         R"({"favorites":[],"excludedSymbolCollections":[],"excludedSymbolRegions":[]})"},
        {"ids as text", R"({"favorites":[]})", {"Stra\xc3\x9f\"e"}, {},
         "{\"favorites\":[],\"excludedSymbolCollections\":[\"Stra\xc3\x9f\\\"e\"],\"excludedSymbolRegions\":[]}"},
        {"no favourites file: nothing to send", "", {"Traffic"}, {"EU"}, ""},
    };
    // Results are compared as exact text, so member order, duplicate ids and the lack of spaces
    // are all part of what is checked. The last row has inactive ids but empty favourites, and the
    // result must stay empty.
    for (const Case& c : cases)
        EXPECT_EQ(SymbolPreferencesJson(c.favorites, c.collections, c.regions), c.want) << c.name;
}

TEST(Locations, TextsUseThePointWhateverTheLocale)
{
    // A decimal comma locale where the system has one (restored below).
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // If the system lacks this locale, the call returns null and changes nothing, so the checks
    // still hold but prove less. With it active, a plain "%f" would write 0.75 as "0,750000".
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(FixedText(0.75), "0.750000");
    EXPECT_EQ(FixedText(-122.7), "-122.700000");
    EXPECT_EQ(FixedText(15 * 0.05), "0.750000");
    // The longitude is a text, which costs only that field: it becomes 0 while latitude and
    // description survive. Rejection is kept for input that is not an object, such as the array
    // and the cut-off text below.
    const auto at = ParsePageLocation(R"({"latitude":45.5,"longitude":"x","description":"Main & 5th"})");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->latitude, 45.5);
    EXPECT_EQ(at->longitude, 0.0);
    EXPECT_EQ(FixedText(at->longitude), "0.000000");
    EXPECT_EQ(at->description, "Main & 5th");
    EXPECT_FALSE(ParsePageLocation("[1,2]"));
    EXPECT_FALSE(ParsePageLocation("{"));
    // The coordinates are written in short form here, 45.5 and not FixedText's "45.500000".
    EXPECT_EQ(PageLocationJson(45.5, -122.25, "A \"b\""), R"({"latitude":45.5,"longitude":-122.25,"description":"A \"b\""})");
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Locations, MapServicesSkipNoneAndKeepTheFirstOfAValue)
{
    // In the first row "Streets" and "Other" share value 2 and the earlier one stays. In the
    // second, "Plain" has no value and takes 0; "Half" has 1.5, which is not an integer, so it
    // becomes 0 as well and loses to "Plain". Entries without a text label are dropped, as is the
    // bare "x".
    struct Case {
        const char* json;
        std::vector<std::tuple<int, std::string, bool>> services;
    } cases[] = {
        {R"([{"label":"None","value":0},{"label":"Streets","value":2,"data":{"hasConfigDialog":true}},
            {"label":"Aerial","value":1},{"label":"Other","value":2}])",
         {{1, "Aerial", false}, {2, "Streets", true}}},
        {R"([{"label":"NONE","value":3},{"label":"Plain"},{"value":4},{"label":5},"x",{"label":"Half","value":1.5}])",
         {{0, "Plain", false}}},
        {R"({"label":"Streets"})", {}},
        {"[", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::tuple<int, std::string, bool>> got;
        // A std::map iterates by ascending key, so the expected rows are in order of value, not of
        // the page's list: "Aerial" (1) comes before "Streets" (2).
        for (const auto& [value, service] : ParseMapServices(c.json))
            got.emplace_back(value, service.label, service.hasConfigDialog);
        EXPECT_EQ(got, c.services) << c.json;
    }
}

TEST(RibbonLabels, TextIsEscapedInsideTheMarkup)
{
    const std::wstring head =
        L"<TextBlock TextAlignment='Center' TextWrapping='Wrap' MaxWidth='100'><Bold><Run Foreground='#222f5b'>";
    const std::wstring tail = L"</Run></Bold></TextBlock>";
    // In the row of blanks only the first space becomes a character reference; the other two stay
    // as they are.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Main & 5th <N>", L"Main &amp; 5th &lt;N&gt;"},
        {L"O'Hare \"Gate\"", L"O&apos;Hare &quot;Gate&quot;"},
        {L"   ", L"&#32;  "},
    };
    for (auto [text, escaped] : cases)
        EXPECT_EQ(RibbonLabelMarkup(text), head + escaped + tail) << text;
    // Only a text of length zero gives no markup. The blanks above still get the full label.
    EXPECT_EQ(RibbonLabelMarkup(L""), L"");
}

// The page shown for one that failed to load: its text escaped as HTML, the Base64 of the
// page escaped as a query value (no raw "+", "/" or "=").
TEST(LoadErrorPage, WhitePageNamesTheUrlTheErrorAndItsCode)
{
    const std::string url = LoadErrorPageUrl("http://localhost/x.html?a=1&b=<script>", "Not \"found\" 'here'", 404);
    const std::string prefix = "data:text/html;base64,";
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
    std::string base64;
    // This undoes the query escaping by hand: "%2B" becomes the byte 0x2B, a plus sign. Skipping
    // two characters, together with the loop's own step, passes the whole escape.
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            ASSERT_LE(i + 2, url.size() - 1) << url;
            base64 += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // Letters and digits are the only Base64 characters that may stand unescaped. The cast
            // is needed because isalnum is undefined for negative char values.
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << "raw " << c << " in " << url;
            base64 += c;
        }
    }
    std::vector<uint8_t> html;
    ASSERT_TRUE(Base64::Decode(base64, html));
    // The apostrophe is written as a numeric reference here, unlike the named one in the ribbon
    // markup, so the two escapers are not interchangeable.
    EXPECT_EQ(std::string(html.begin(), html.end()),
              "<html><body bgcolor=\"white\"><h2>Failed to load URL http://localhost/x.html?a=1&amp;b=&lt;script&gt; "
              "with error Not &quot;found&quot; &#39;here&#39; (404).</h2></body></html>");
}

TEST(EditorIds, FiftyOneIdsThenNone)
{
    std::set<int> taken;
    // Ids are taken in order, so round n must yield the first id plus n, up to 59652 + 50 = 59702.
    for (int n = 0; n < 51; ++n) {
        const auto id = FirstFreeEditorId([&](int i) { return taken.count(i) != 0; });
        ASSERT_TRUE(id) << n;
        EXPECT_EQ(*id, kFirstEditorId + n);
        taken.insert(*id);
    }
    EXPECT_FALSE(FirstFreeEditorId([&](int i) { return taken.count(i) != 0; }));
    // Freeing an id in the middle makes exactly that one available again, so the search starts
    // from the lowest id each time and does not continue after the last one given out.
    taken.erase(59660);
    EXPECT_EQ(FirstFreeEditorId([&](int i) { return taken.count(i) != 0; }).value_or(0), 59660);
}

TEST(EditorIds, CreateOptionsAndLoadTimeout)
{
    CreateOptionsInput in;
    in.touch = true;
    in.readOnly = true;
    in.userSettingsJson = R"({"strokeWidth":2})";
    in.editCaption = L"Éditer";
    rapidjson::Document doc;
    doc.Parse(EditorCreateOptions(in).c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["pointerDevice"].GetString(), "touch");
    EXPECT_TRUE(doc["readOnlyMode"].GetBool());
    EXPECT_FALSE(doc["layoutRTL"].GetBool());
    EXPECT_EQ(doc["userSettings"]["strokeWidth"].GetInt(), 2);
    // The literal is split because a hex escape takes as many hex digits as follow, and the "d" of
    // "diter" would be read as part of it. The two bytes are the UTF-8 form of the wide caption's
    // first letter.
    EXPECT_STREQ(doc["templateActions"]["actionEdit"].GetString(), "\xC3\x89" "diter");
    in.templateActions = false;
    // Settings that do not parse are left out, and the remaining options must still form a valid
    // object.
    in.userSettingsJson = "broken";
    doc.Parse(EditorCreateOptions(in).c_str());
    EXPECT_FALSE(doc.HasMember("templateActions"));
    EXPECT_FALSE(doc.HasMember("userSettings"));

    // The expected values fit 20 seconds plus 3 ms per 1000 characters, with the fraction dropped.
    // For 999 characters that is 2.997, hence 20002; dividing by 1000 before multiplying would
    // lose those 2 ms.
    EXPECT_EQ(LoadDiagramTimeoutMs(0), 20000);
    EXPECT_EQ(LoadDiagramTimeoutMs(1000000), 23000);
    EXPECT_EQ(LoadDiagramTimeoutMs(999), 20002);
}

TEST(EditorHost, ADiagramOfMetadataAloneDrawsNothing)
{
    // An empty group counts as drawing, so the answer depends on which elements the root holds and
    // not on whether anything is visible. The prefixed root must be recognised like the plain one.
    // Cut-off markup gives false even though metadata is the only element in it.
    const struct {
        const char* svg;
        bool nothing;
    } cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600"></svg>)", true},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 600"><metadata id="korrinViews">[]</metadata>)"
         R"(<defs><marker id="m"/></defs><title>t</title><desc>d</desc></svg>)", true},
        {R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg"><svg:metadata/></svg:svg>)", true},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 600"><metadata/><rect width="5" height="5"/></svg>)",
         false},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"><g/></svg>)", false},
        {R"(<html><body/></html>)", false},
        {"<svg><metadata>", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiagramDrawsNothing(c.svg), c.nothing) << c.svg;
}

TEST(ImageImport, PicturesAboveSixPointTwoFiveMegapixelsShrinkToA2500Side)
{
    using Size = std::optional<std::pair<uint32_t, uint32_t>>;
    // 4000 x 2000 is 8000000 pixels, so the sides scale by 2500 / 4000 to 2500 x 1250. The limit
    // concerns the pixel count and not the side: 5001 x 3 stays as it is. The shorter side can
    // become 0, as 7 * 2500 / 1000000 is 0.0175, so a caller has to expect a zero side. 65535 x
    // 65535 is 4294836225, beyond a signed 32-bit integer.
    const struct {
        uint32_t w, h;
        Size reduced;
    } cases[] = {
        {4000, 2000, std::make_pair(2500u, 1250u)},
        {2500, 2500, std::nullopt},  // exactly 6250000 pixels
        {2501, 2500, std::make_pair(2500u, 2499u)},
        {2000, 5000, std::make_pair(1000u, 2500u)},
        {7, 1000000, std::make_pair(0u, 2500u)},  // a sliver rounds to nothing
        {5001, 3, std::nullopt},
        {5000, 1251, std::make_pair(2500u, 626u)},  // 625.5: halves away from zero
        {65535, 65535, std::make_pair(2500u, 2500u)},  // no overflow of the pixel count
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportedImageSize(c.w, c.h), c.reduced) << c.w << "x" << c.h;
}

} // namespace

TEST(ViewsBox, ListsTheViewsThenTheWholeDiagram)
{
    const std::wstring two = LR"([{"key":2,"name":"Skid area"},{"key":5,"name":"Lane"}])";
    // In the first row the first key is 2, so the whole diagram is appended with key 0. In the
    // second the first view already has key 0 and nothing is added. An empty list has no first
    // view, so it does not get the whole diagram either.
    const struct {
        std::wstring json;
        std::vector<std::pair<std::wstring, int>> items;
    } cases[] = {
        {two, {{L"Skid area", 2}, {L"Lane", 5}, {L"Diagram 1", 0}}},
        {LR"([{"key":0,"name":"Whole"},{"key":3,"name":"Door"}])", {{L"Whole", 0}, {L"Door", 3}}},
        {L"[]", {}},
        {L"", {}},
        {LR"({"key":2})", {}},
        {L"[1, null", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::wstring, int>> got;
        for (const webeditor::ViewsBoxItem& item : webeditor::ViewsBoxItems(c.json, L"Diagram 1"))
            got.emplace_back(item.name, item.key);
        EXPECT_EQ(got, c.items) << Unicode::ToUtf8(c.json);
    }
    const auto items = webeditor::ViewsBoxItems(two, L"Diagram 1");
    // The result is a position and not a key: the items have keys 2, 5 and 0, so key 5 is at 1 and
    // key 0 at 2. The unknown key 9 gives 0, the same answer as a match on the first item.
    EXPECT_EQ(webeditor::ViewsBoxSelection(items, 5), 1);
    EXPECT_EQ(webeditor::ViewsBoxSelection(items, 0), 2);
    EXPECT_EQ(webeditor::ViewsBoxSelection(items, 9), 0);
}

TEST(DroppedAttachments, SymbolCommandByExtension)
{
    // The extension is compared as a whole, so ".jpgx" is not taken for an image. Whatever is
    // neither image nor video, the empty extension included, becomes a document, so a command is
    // returned in each of these cases.
    const struct {
        const wchar_t* extension;
        const char* command;
    } cases[] = {
        {L".JPG", "addImageAttachmentSymbol"},  {L"tiff", "addImageAttachmentSymbol"},
        {L".Mp4", "addVideoAttachmentSymbol"},  {L"mpeg", "addVideoAttachmentSymbol"},
        {L".pdf", "addDocumentAttachmentSymbol"}, {L"", "addDocumentAttachmentSymbol"},
        {L".jpgx", "addDocumentAttachmentSymbol"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webeditor::AttachmentSymbolCommand(c.extension), c.command) << Unicode::ToUtf8(c.extension);
}
