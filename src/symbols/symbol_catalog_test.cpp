/*
 * Checks the symbol catalogue through whole loads and through its parts. The load tests build a
 * SymbolLibrary, start a CSymbolMgr on it with Init and then look at the dictionary, favourites,
 * collections, regions and captured log. The reader tests skip the manager: they give a
 * CSymbolDictionary its config and context, hand it an XML string through an XmlCursor, and
 * compare the returned code with the counters and the catalogue. The RecordBlocks tests watch when
 * records and their texts end. A LogCapture has to exist before the call whose lines a test wants
 * to see.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/text_util.h"

#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"
#include "symbols/symbols_test_util.h"

using namespace symtest;

namespace {

// A catalogue key is built from application, diagram, layer, the tree labels, the symbol's name
// and last its file name. The same drawing can stand under several keys, so this constant names
// one placement of the sedan and not the symbol as such.
const std::wstring kSedanCars = L"ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan";

// Returns the manager's result code, 0 for success. Settings in mgr.m_config and the application
// must be in place before this call, because a second call on a loaded manager does nothing.
int Init(CSymbolMgr& mgr, const SymbolLibrary& lib, const std::wstring& locale = L"en-US")
{
    return mgr.Initialize(locale, lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User()));
}

} // namespace

// Loads with the default settings, which read the runtime files. The parsed counter counts symbols
// while the catalogue counts placements, so 9 symbols can fill 10 entries, and a path read twice
// still takes one entry.
TEST(SymbolCatalog, RuntimeLibraryLoadsWithUserFiles)
{
    SymbolLibrary lib;
    LogCapture log;
    CSymbolMgr mgr;
    ASSERT_EQ(Init(mgr, lib), 0);
    const auto& cat = mgr.m_dictionary.GetCatalog();
    EXPECT_EQ(cat.size(), 10u);
    EXPECT_EQ(mgr.m_dictionary.SymbolsParsed(), 9);
    EXPECT_EQ(mgr.m_dictionary.SymbolsRejected(), 0);

    // The placement read last wins, with one warning.
    auto sedan = mgr.m_dictionary.GetSymbolInstance(kSedanCars);
    EXPECT_EQ(sedan->GetSymbol()->Description, L"Four-door passenger car, newer drawing");
    EXPECT_EQ(log.Count("Duplicate symbol found: ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan from: sedan"), 1u);
    auto first = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Vehicle\\Symbols\\Vehicles\\Sedan\\sedan");
    EXPECT_EQ(first->GetSymbol()->SortWeight, 2u);
    EXPECT_EQ(first->GetSymbol()->ResizeDelta, 4);
    EXPECT_EQ(first->GetSymbol()->Keywords, (SymbolUtil::TextSet{L"AUTOMOBILE", L"CAR"}));
    EXPECT_EQ(first->GetSymbol()->Regions, (SymbolUtil::TextSet{L"NA"}));
    EXPECT_TRUE(first->Legacy);

    auto pickup = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Incident\\Symbols\\Vehicles\\Trucks\\Pickup Truck\\pickup_truck");
    EXPECT_EQ(pickup->GetSymbol()->Collections, (SymbolUtil::TextSet{L"Traffic", L"Unknown"}));
    EXPECT_TRUE(pickup->Favorite);  // from the default favourites
    EXPECT_FALSE(sedan->Favorite);
    auto north = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Incident\\Symbols\\Orientation\\North Arrow\\arrow_north");
    EXPECT_EQ(north->GetSymbol()->Regions, (SymbolUtil::TextSet{L"All"}));
    auto hydrant = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Incident\\Structures\\Utilities\\Fire Hydrant\\fire_hydrant");
    // The runtime reader keeps a type such as widget as it stands and rejects nothing here. The
    // canonical reader is stricter: CanonicalLibrary expects the same word to be refused for
    // roadster.
    EXPECT_EQ(hydrant->GetSymbol()->Type, L"widget");
    EXPECT_TRUE(hydrant->GetSymbol()->Collections.empty());
    EXPECT_FALSE(hydrant->Legacy);

    // Sort weights: Symbols\Vehicles is 3, the rest unnamed.
    EXPECT_EQ(std::vector<uint32_t>(sedan->GetSortWeights().begin(), sedan->GetSortWeights().end()),
              (std::vector<uint32_t>{3, CSymbolInstance::kDefaultSortWeight, CSymbolInstance::kDefaultSortWeight}));

    // Summary lines.
    EXPECT_TRUE(log.Has("Total symbols parsed        : 9"));
    EXPECT_TRUE(log.Has("Total symbols loaded        : 10"));
    // Tree totals belong to a canonical load. This run reads finished paths from the runtime
    // files, so the summary has no tree lines.
    EXPECT_FALSE(log.Has("Total trees parsed"));
    EXPECT_TRUE(log.Has("SymbolMgr Initialization Complete - Result: 0"));

    // Collections made for "ALL" from the canonical list; regions copied, first id wins.
    EXPECT_EQ(mgr.m_collections->size(), 2u);
    EXPECT_EQ(mgr.GetInactiveCollectionIds(), std::vector<std::wstring>{L"Forensics"});
    EXPECT_EQ(mgr.GetInactiveRegionIds(), std::vector<std::wstring>{L"EU"});
    ASSERT_EQ(mgr.m_regions->size(), 2u);
    EXPECT_EQ((*mgr.m_regions->rbegin())->GetLabel(L"en-US"), L"North America");
    EXPECT_TRUE(std::filesystem::exists(lib.User() / "SymbolFavorites.xml"));

    // A second call changes nothing and logs nothing.
    const std::string before = log.Text();
    EXPECT_EQ(Init(mgr, lib), 0);
    EXPECT_EQ(log.Text(), before);
}

// Ring steps wrap at both ends: the arrow before north is west, and the one after west is north
// again. Where there is no answer the dictionary hands back an empty instance and not a null
// pointer, so callers have to test the file name or the path.
TEST(SymbolCatalog, RingsFavouritesAndEmptyAnswers)
{
    SymbolLibrary lib;
    CSymbolMgr mgr;
    ASSERT_EQ(Init(mgr, lib), 0);
    auto& dict = mgr.m_dictionary;
    auto north = dict.GetSymbolInstance(L"ALL\\Incident\\Symbols\\Orientation\\North Arrow\\arrow_north");
    EXPECT_EQ(dict.GetNextRingSymbol(north)->GetSymbol()->Filename, L"arrow_east");
    EXPECT_EQ(dict.GetPrevRingSymbol(north)->GetSymbol()->Filename, L"arrow_west");
    auto west = dict.GetPrevRingSymbol(north);
    EXPECT_EQ(dict.GetNextRingSymbol(west)->GetSymbol()->Filename, L"arrow_north");

    // Three ways to get an empty instance: a ring step from a symbol that has no ring, a lookup
    // that misses, and a fresh MakeShared. They must carry the same default values, or callers
    // could not treat them alike.
    for (const auto& empty : {dict.GetNextRingSymbol(dict.GetSymbolInstance(kSedanCars)),
                              dict.GetSymbolInstance(L"ALL\\nothing"), CSymbolInstance::MakeShared()}) {
        // Stops the test on a null pointer, since the checks below dereference it.
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->GetSymbol()->Filename.empty());
        EXPECT_EQ(empty->GetSymbol()->Type, L"symbol");
        EXPECT_EQ(empty->GetSymbol()->SortWeight, 1u);
        EXPECT_EQ(empty->GetSymbol()->RingOrder, 0);
        EXPECT_TRUE(empty->GetSymbolPath().empty());
    }

    LogCapture log;
    // Adding and removing both answer 25 for a path that has no catalogue entry.
    EXPECT_EQ(dict.AddFavorite(L"ALL\\nothing"), 25);
    EXPECT_TRUE(log.Has("AddFavorite failed because symbol was not found: ALL\\nothing"));
    EXPECT_EQ(dict.RemoveFavorite(L"ALL\\nothing"), 25);
    EXPECT_EQ(dict.AddFavorite(kSedanCars), 0);
    // The instance is looked up anew after each change, so the flag is read from the catalogue and
    // not from a pointer taken earlier.
    EXPECT_TRUE(dict.GetSymbolInstance(kSedanCars)->Favorite);
    EXPECT_EQ(dict.RemoveFavorite(kSedanCars), 0);
    EXPECT_FALSE(dict.GetSymbolInstance(kSedanCars)->Favorite);

    // The item map of a tree: entries of the selected item only, skipping paths that
    // name no catalogue symbol.
    std::multimap<int, std::pair<std::wstring, std::wstring>> items{
        {1, {L"Vehicles\\Cars", kSedanCars}}, {1, {L"Vehicles\\Cars", L"ALL\\missing"}}, {2, {L"Orientation", std::wstring(north->GetSymbolPath())}}};
    std::vector<SymbolInstancePtr> out;
    // Item 1 owns two of the three entries and one of those names no symbol, so a single instance
    // comes out. The arrow is left out because it belongs to item 2.
    mgr.GetSelectedTreeItemInstances(1, items, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetSymbolPath(), kSedanCars);
    // The path ends in the bare file name, without an extension. An empty instance gives an empty
    // string, not the path of the folder.
    EXPECT_EQ(mgr.GetSymbolCanonicalFilepath(out[0]), lib.W(lib.Symbols() / "Data" / "Canonical" / "sedan"));
    EXPECT_EQ(mgr.GetSymbolCanonicalFilepath(CSymbolInstance::MakeShared()), L"");
}

// With application QWZ the load drops the XYZ placement of the evidence marker and keeps those of
// QWZ and ALL. The catalogue ends one entry smaller than in the plain load, 9 against 10, yet the
// parsed counter stays at 9 because a symbol is counted even when one of its placements is
// filtered out.
TEST(SymbolCatalog, FilterBeforePrimaryDropsOtherApplications)
{
    SymbolLibrary lib;
    LogCapture log;
    // The options are noted before the load, so that the check further down can tell whether the
    // verbose printing put them back.
    const uint32_t options = Log::GetLogger().GetOptions(0);
    CSymbolMgr mgr;
    // The application and the verbose flag are both used during the load, so they have to be set
    // before Init.
    mgr.SetApplication(L"QWZ");
    mgr.m_config->DictLogsVerbose = true;
    ASSERT_EQ(Init(mgr, lib), 0);
    // The verbose catalogue lines: path components up to the last tree label, then the name.
    EXPECT_TRUE(log.Has("|QWZ|Incident|Symbols|Evidence|Evidence Marker\n"));
    // The key ALL\Incident\Symbols\Vehicles\Cars\Sedan\sedan prints without its last part, the
    // file name. The line break in the searched text proves that the printed line ends after the
    // symbol's name.
    EXPECT_TRUE(log.Has("|ALL|Incident|Symbols|Vehicles|Cars|Sedan\n"));
    EXPECT_TRUE(log.Has("****** End Printing Symbol Catalog ******"));
    EXPECT_EQ(Log::GetLogger().GetOptions(0), options);
    const auto& cat = mgr.m_dictionary.GetCatalog();
    EXPECT_EQ(cat.count(L"QWZ\\Incident\\Symbols\\Evidence\\Evidence Marker\\evidence_marker"), 1u);
    EXPECT_EQ(cat.count(L"XYZ\\Incident\\Symbols\\Evidence\\Evidence Marker\\evidence_marker"), 0u);
    EXPECT_EQ(cat.count(kSedanCars), 1u);
    EXPECT_EQ(mgr.m_dictionary.SymbolsParsed(), 9);
    EXPECT_EQ(cat.size(), 9u);
}

TEST(SymbolCatalog, InstanceFilterTable)
{
    // p holds the parts of an instance path and f the filter, both in the order application,
    // diagram, layer and then deeper parts. beforePrimary goes into DictFiltersBeforePrimary.
    struct Case {
        std::vector<std::wstring> p, f;
        bool beforePrimary;
        bool expected;
    };
    const std::vector<std::wstring> all{L"ALL", L"ALL", L"ALL", L"ALL"};
    // ALL in the filter accepts whatever the path has there, and a path whose application is ALL
    // passes a filter for A. Deeper down ALL in the path is an ordinary word: it does not match y.
    // A filter longer than the path passes when the shared parts agree, as with the extra z. With
    // beforePrimary false, application B passes a filter for A. An empty path or an empty filter
    // is refused in the last two rows.
    const Case cases[] = {
        {{L"A", L"Incident", L"Symbols", L"Vehicles", L"Car"}, {L"ALL", L"Incident", L"ALL", L"ALL"}, true, true},
        {{L"A", L"Incident", L"Symbols", L"Vehicles", L"Car"}, {L"ALL", L"Person", L"ALL", L"ALL"}, true, false},
        {{L"B", L"Incident"}, {L"A", L"ALL", L"ALL", L"ALL"}, true, false},
        {{L"ALL", L"Incident"}, {L"A", L"ALL", L"ALL", L"ALL"}, true, true},
        {{L"A", L"Incident"}, {L"A", L"ALL", L"ALL", L"ALL"}, true, true},
        {{L"B", L"Incident"}, {L"A", L"ALL", L"ALL", L"ALL"}, false, true},
        {{L"B"}, {L"A", L"Person", L"X", L"Y"}, false, true},
        {{L"A", L"I", L"Symbols"}, {L"A", L"I", L"Streets", L"ALL"}, true, false},
        {{L"A", L"I", L"L", L"G", L"x"}, {L"A", L"I", L"L", L"G", L"y"}, true, false},
        {{L"A", L"I", L"L", L"G", L"ALL"}, {L"A", L"I", L"L", L"G", L"y"}, true, false},
        {{L"A", L"I", L"L", L"G", L"x"}, {L"A", L"I", L"L", L"G", L"x", L"z"}, true, true},
        {{}, all, true, false},
        {{L"A"}, {}, true, false},
    };
    for (const auto& c : cases) {
        auto config = std::make_shared<CSymbolConfig>();
        config->DictFiltersBeforePrimary = c.beforePrimary;
        CSymbolContext context(config);
        // The message looks at the first part only when there is one, because indexing an empty
        // vector is undefined.
        EXPECT_EQ(context.MatchesInstanceFilter(c.p, c.f), c.expected)
            << Unicode::ToUtf8(c.p.empty() ? L"" : c.p[0]) << " " << c.p.size() << " " << c.beforePrimary;
    }
}

// A lower rank is a better match. The expected ranks fit a sum of three parts: 0 for equal, 9 for
// begins with or 18 for contains; plus 0 for the name, 3 for a keyword or 6 for a tree label; plus
// 1 for the first word or 2 for a later word of a longer name. CAR inside the second word of
// "Police Patrolcar" is thus 18 + 0 + 2 = 20, and CAR at the start of the label "Cars" is 9 + 6 =
// 15.
TEST(SymbolCatalog, SearchRanks)
{
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    // Adds one symbol under one key and returns that key for the lookups below. The file name is a
    // plain f, so the search words of the table cannot be found in it.
    auto add = [&](const std::wstring& name, std::initializer_list<const wchar_t*> keywords, const std::wstring& tree) {
        auto s = std::make_shared<CSymbol>();
        s->Filename = L"f";
        s->SetName(name);
        for (auto k : keywords)
            s->Keywords.insert(k);
        const std::wstring path = L"ALL\\Incident\\Symbols\\" + tree + L"\\" + name + L"\\f";
        dict.AddSymbols(s, {path});
        return path;
    };
    const std::wstring sedan = add(L"Sedan", {L"CAR"}, L"Vehicles\\Cars");
    const std::wstring patrol = add(L"Police Patrolcar", {L"CAR"}, L"Emergency");
    // Has the same name as patrol but no keyword, so a search for CAR has to fall through to the
    // name and gets 20 where patrol gets 3.
    const std::wstring plain = add(L"Police Patrolcar", {}, L"Emergency\\Units");
    struct Case {
        std::wstring path, search;
        bool includePath, matchCase;
        int rank;  // -1: no match
    };
    const Case cases[] = {
        {sedan, L"SEDAN", true, false, 0},       // name equal
        {sedan, L"CAR", true, false, 3},         // keyword equal beats path "Cars" (15)
        {sedan, L"VEHICLES", true, false, 6},    // tree label equal
        {sedan, L"VEHICLES", false, false, -1},  // path not searched
        {sedan, L"SE", true, false, 9},          // name begins with it
        {sedan, L"EDA", true, false, 18},        // one-word name contains it
        {patrol, L"CAR", true, false, 3},        // keyword 3 before name 20
        {plain, L"CAR", false, false, 20},       // later name word contains it
        {plain, L"POLICE", false, false, 1},     // first of two words equal
        {plain, L"UNITS", true, false, 6},       // deeper tree label
        {sedan, L"sedan", true, true, -1},       // match case: "Sedan" differs
        {sedan, L"Sedan", true, true, 0},
        {sedan, L"TRUCK", true, false, -1},
    };
    for (const auto& c : cases) {
        const auto& entry = *dict.GetCatalog().find(c.path);
        // 77 is not a rank that the table expects, so it shows whether the search wrote one. The
        // rank lives in the catalogue's instance and would otherwise carry over from the row
        // before; a miss must leave it untouched.
        entry.second->SearchRank = 77;
        const bool hit = dict.MatchSearchText(c.search, entry, c.includePath, c.matchCase);
        EXPECT_EQ(hit, c.rank >= 0) << Unicode::ToUtf8(c.search);
        EXPECT_EQ(entry.second->SearchRank, c.rank >= 0 ? uint32_t(c.rank) : 77u) << Unicode::ToUtf8(c.search);
    }
    // The search's word comparison agrees with the core's.
    std::mt19937 rng(7);
    // Ten characters plus the terminator make eleven elements, so the index rng() % 11 also puts a
    // NUL character into some texts.
    const wchar_t alphabet[] = L"ab _,/.&|\t";
    // The fixed seed makes a failing pair come up again on the next run. The first text has 0 to 8
    // characters and the second 0 to 4, so empty texts and a second text longer than the first
    // both occur.
    for (int i = 0; i < 20000; ++i) {
        std::wstring a, b;
        for (size_t n = rng() % 9; n > 0; --n)
            a += alphabet[rng() % 11];
        for (size_t n = rng() % 5; n > 0; --n)
            b += alphabet[rng() % 11];
        ASSERT_EQ(SymbolUtil::CompareWordsFast(a, b), GlobalUtil::CompareWords(a, b))
            << Unicode::ToUtf8(a) << "|" << Unicode::ToUtf8(b);
    }
    // Upper-casing ignores the process locale.
    EXPECT_EQ(SymbolUtil::ToUpperFixed(L"straße é σ i"), L"STRAßE É Σ I");
}

// Loads the canonical files instead of the runtime ones, first without and then with
// DictWritesRuntime. The catalogue checks hold in both passes, but the second pass ends with
// result 9 although the symbols themselves were read.
TEST(SymbolCatalog, CanonicalLibrary)
{
    SymbolLibrary lib;
    for (bool writesRuntime : {false, true}) {
        // The log and the manager are made anew in each pass, so the counters and line counts
        // start from nothing.
        LogCapture log;
        CSymbolMgr mgr;
        mgr.m_config->DictReadsRuntime = false;
        mgr.m_config->DictReadsCanonical = true;
        mgr.m_config->DictWritesRuntime = writesRuntime;
        const int result = Init(mgr, lib);
        auto& dict = mgr.m_dictionary;
        const auto& trees = dict.GetSymbolTreeMap();
        // Keys of the tree map are ids joined by slashes and values are the labels joined by
        // backslashes, one entry for each level of the nest.
        EXPECT_EQ(trees.at(L"veh/car/sport"), L"Vehicles\\Cars\\Sports Cars");
        EXPECT_EQ(trees.at(L"ori"), L"Orientation");
        EXPECT_EQ(trees.count(L"nameless"), 0u);
        EXPECT_EQ(dict.TreesParsed(), 3);  // one per set of the locale
        EXPECT_EQ(dict.TreesRejected(), 1);
        EXPECT_EQ(dict.SymbolsRejected(), 2);
        // The log names two causes for rejecting a symbol: a type that the canonical reader does
        // not accept, and a tree key with no entry in the tree map.
        EXPECT_TRUE(log.Has("Symbol type is invalid: widget for: roadster"));
        EXPECT_TRUE(log.Has("Unable to obtain SymbolTree from SymbolTrees for key: veh/kart"));
        EXPECT_TRUE(log.Has("Total trees rejected        : 1"));
        auto sedan = dict.GetSymbolInstance(kSedanCars);
        EXPECT_EQ(sedan->GetSymbol()->Products, (SymbolUtil::TextSet{L"ALL", L"QWZ"}));
        EXPECT_EQ(dict.GetCatalog().count(L"QWZ\\Vehicle\\Symbols\\Vehicles\\Sedan\\sedan"), 1u);
        // The key holds the labels that the tree map gives for veh/car/sport, followed by the
        // symbol's name and file name.
        auto coupe = dict.GetSymbolInstance(L"ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sports Cars\\Coupe\\coupe");
        EXPECT_EQ(coupe->GetSymbol()->Filename, L"coupe");
        auto stripe = dict.GetSymbolInstance(L"ALL\\Incident\\Streets\\Orientation\\Solid Stripe\\stripe_solid");
        EXPECT_EQ(stripe->GetSymbol()->SubCommand, L"SINGLESOLID");
        EXPECT_EQ(stripe->GetSymbol()->CommandType, L"stripe");
        if (writesRuntime) {
            EXPECT_EQ(result, 9);
            EXPECT_EQ(log.Count("Initialization of SymbolDictionary failed: 9"), 2u);  // ERR and MBX
            // The collections are filled after the dictionary has loaded, so a dictionary that
            // fails leaves them empty.
            EXPECT_TRUE(mgr.m_collections->empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(dict.IsCanonicalLoaded());
        }
    }
}

// Reader codes of one Symbol element of a runtime file.
TEST(SymbolCatalog, ReaderCodes)
{
    // These three lists are valid and stand in the order the reader needs: texts, collections,
    // instances. A row of the table leaves out, replaces or moves one of them, so the code it gets
    // points at that list.
    const std::string text = "<TextList><Text lang=\"en-US\" loc_name=\"Cone\"/></TextList>";
    const std::string coll = "<CollectionList><Collection>Traffic</Collection></CollectionList>";
    const std::string inst = "<InstanceList><Instance app=\"ALL\" diagram=\"Incident\" layer=\"Symbols\" tree=\"Misc\"/></InstanceList>";
    struct Case {
        std::string body;
        int code;
        const char* logLine;
    };
    // The codes sort the faults: 17 for an empty file name, 19 for ring data that does not fit
    // together, 12 for a missing list, 13 for a missing attribute and 15 when no instance could be
    // read. The place of a faulty instance matters: an Instance without its layer gives 15 when it
    // stands alone, but 13 when a good one comes before it.
    const Case cases[] = {
        {"<Filename>cone</Filename>" + text + coll + inst, 0, "Total"},
        {"<Filename></Filename>" + text + coll + inst, 17, "<Filename> empty"},
        {"<Filename>c</Filename><RingOrder>-1</RingOrder>" + text + coll + inst, 19, "RingOrder should be > 0 but found: -1"},
        {"<Filename>c</Filename><RingFilenamePrev>a</RingFilenamePrev>" + text + coll + inst, 19, "mismatched RingFilenamePrev/Next"},
        {"<Filename>c</Filename><RingOrder>2</RingOrder>" + text + coll + inst, 19, "RingOrder set but no RingFilenamePrev/Next"},
        {"<Filename>c</Filename>" + coll + inst, 12, "TextList is missing or invalid and is required"},
        {"<Filename>c</Filename><TextList><Text loc_name=\"x\"/></TextList>" + coll + inst, 13, "Attribute: [lang] not found or empty"},
        {"<Filename>c</Filename><TextList><Text lang=\"fr-FR\" loc_name=\"x\"/></TextList>" + coll + inst, 13, "[loc_name] not found or empty"},
        {"<Filename>c</Filename>" + text + inst, 12, "CollectionList is missing or invalid and is required"},
        {"<Filename>c</Filename>" + text + coll, 15, "<InstanceList> not found"},
        {"<Filename>c</Filename>" + text + coll + "<InstanceList/>", 15, "Error parsing symbol file: c"},
        {"<Filename>c</Filename>" + text + coll +
             "<InstanceList><Instance app=\"ALL\" diagram=\"I\" tree=\"T\"/></InstanceList>", 15, "[layer] not found or empty"},
        {"<Filename>c</Filename>" + text + coll +
             "<InstanceList><Instance app=\"ALL\" diagram=\"I\" layer=\"L\" tree=\"T\"/><Instance app=\"ALL\" diagram=\"I\" tree=\"T\"/></InstanceList>",
         13, "[layer] not found or empty"},
        {"<Filename>c</Filename>" + text + coll + "<InstanceList><Instance diagram=\"I\" layer=\"L\" tree=\"T\"/></InstanceList>", 15,
         "[app] not found or empty"},
        // Lists out of order: the collection list before the text list is not found.
        {"<Filename>c</Filename>" + coll + text + inst, 12, "CollectionList is missing"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto config = std::make_shared<CSymbolConfig>();
        auto context = std::make_shared<CSymbolContext>(config);
        // The reader picks the Text element by this locale, so it must be set before parsing. The
        // row that offers a fr-FR text alone fails for that reason.
        context->SetLocale(L"en-US");
        CSymbolDictionary dict;
        dict.SetConfig(config);
        dict.SetContext(context);
        XmlCursor doc;
        // Asserted, so that malformed XML in a row stops the test and is not mistaken for a reader
        // code.
        ASSERT_TRUE(doc.SetDocUtf8("<M><SymbolList><Symbol>" + c.body + "</Symbol></SymbolList></M>"));
        EXPECT_EQ(dict.ParseSymbolMetadataRuntime(doc), c.code) << c.body;
        // Each document holds one symbol, which is either rejected or catalogued. A failed symbol
        // must not leave a partial entry behind.
        EXPECT_EQ(dict.SymbolsRejected(), c.code ? 1 : 0) << c.body;
        EXPECT_EQ(dict.GetCatalog().size(), c.code ? 0u : 1u) << c.body;
        if (c.code) {
            EXPECT_TRUE(log.Has(c.logLine)) << c.logLine;
        }
        // A node reader's failure is logged under the node reader's name.
        if (c.code == 19 || c.code == 12) {
            EXPECT_TRUE(log.Has("CSymbolDictionary::ParseSymbolMetadataRuntimeNode (")) << log.Text();
        }
    }
    // No SymbolList: 1; a later good symbol does not hide an earlier rejection's count.
    auto config = std::make_shared<CSymbolConfig>();
    // No locale is set here, and the en-US text of the good symbol below is found all the same.
    auto context = std::make_shared<CSymbolContext>(config);
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDocUtf8("<M><Other/></M>"));
    {
        LogCapture log;
        EXPECT_EQ(dict.ParseSymbolMetadataRuntime(doc), 1);
        // The bracket after the name keeps this from matching ParseSymbolMetadataRuntimeNode,
        // whose name begins the same way.
        EXPECT_TRUE(log.Has("CSymbolDictionary::ParseSymbolMetadataRuntime (")) << log.Text();
        EXPECT_TRUE(log.Has("XML parse error in CollectionMetadataMain")) << log.Text();
    }
    ASSERT_TRUE(doc.SetDocUtf8("<M><SymbolList><Symbol/><Symbol><Filename>c</Filename>" + text + coll + inst +
                               "</Symbol></SymbolList></M>"));
    // The empty Symbol is rejected and the next one loads, so the result is 0 with one rejection.
    // A caller that wants to know about lost symbols has to read the counter as well as the
    // result.
    EXPECT_EQ(dict.ParseSymbolMetadataRuntime(doc), 0);
    EXPECT_EQ(dict.SymbolsRejected(), 1);
    EXPECT_EQ(dict.SymbolsParsed(), 1);
}

// Tree sets of the locale: the first entry of a key stays, a faulty set ends only the
// sets of its own tree, and a file with no set of the locale loads no tree.
TEST(SymbolCatalog, TreeSetsOfTheLocale)
{
    using Map = SymbolUtil::TextMap<std::wstring>;
    struct Case {
        std::string trees;
        int status;
        Map map;
        int parsed;
        const char* logLine;
    };
    // In the second row tree a sets veh and veh/car first, so the labels Autos and Wagen are
    // ignored for those keys. The new key veh/bus is still built from the labels of its own tree
    // and becomes Autos\Bus, not Vehicles\Bus. In the last row the fr-FR set is passed over before
    // its missing id matters, then the set without a label ends the tree and C is not reached.
    const Case cases[] = {
        {"<tree><name>a</name><set lang=\"de-DE\" id=\"x\" loc_label=\"X\"/></tree>", 0, {}, 0,
         "Error - No symbol trees were loaded"},
        {"<tree><name>a</name><set lang=\"en-US\" id=\"veh\" loc_label=\"Vehicles\"><f id=\"car\" loc_label=\"Cars\"/>"
         "</set></tree><tree><name>b</name><set lang=\"en-US\" id=\"veh\" loc_label=\"Autos\"><f id=\"car\" "
         "loc_label=\"Wagen\"/><f id=\"bus\" loc_label=\"Bus\"/></set></tree>",
         0, {{L"veh", L"Vehicles"}, {L"veh/car", L"Vehicles\\Cars"}, {L"veh/bus", L"Autos\\Bus"}}, 2, nullptr},
        {"<tree><name>a</name><set id=\"q\" loc_label=\"Q\"/><set lang=\"en-US\" id=\"a\" loc_label=\"A\"/></tree>"
         "<tree><name>b</name><set lang=\"en-US\" id=\"b\" loc_label=\"B\"/></tree>",
         13, {{L"b", L"B"}}, 1, "Attribute: [lang] not found or empty"},
        {"<tree><name>a</name><set lang=\"fr-FR\"/><set lang=\"en-US\" id=\"a\"/><set lang=\"en-US\" id=\"c\" "
         "loc_label=\"C\"/></tree>",
         13, {}, 0, "Attribute: [loc_label] not found or empty"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto config = std::make_shared<CSymbolConfig>();
        auto context = std::make_shared<CSymbolContext>(config);
        context->SetLocale(L"en-US");
        CSymbolDictionary dict;
        dict.SetConfig(config);
        dict.SetContext(context);
        XmlCursor doc;
        ASSERT_TRUE(doc.SetDocUtf8("<Trees>" + c.trees + "</Trees>"));
        EXPECT_EQ(dict.ParseSymbolTreeFile(doc), c.status) << c.trees;
        // Compares the whole map, so an entry too many fails as well as one that is missing.
        EXPECT_EQ(dict.GetSymbolTreeMap(), c.map) << c.trees;
        EXPECT_EQ(dict.TreesParsed(), c.parsed) << c.trees;
        if (c.logLine) {
            EXPECT_TRUE(log.Has(c.logLine)) << c.logLine << "\n" << log.Text();
        }
    }
}

// The fallback works on single attributes, not on the whole Text element. The German name is used,
// while the empty description and the absent text are taken from the en-US element. Keywords have
// no fallback, so the English one is dropped.
TEST(SymbolCatalog, TextFallsBackToEnglishAndTreeSetsNeedLang)
{
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetLocale(L"de-DE");
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDocUtf8(
        "<M><SymbolList><Symbol><Filename>c</Filename><TextList>"
        "<Text lang=\"en-US\" loc_name=\"Cone\" loc_desc=\"Traffic cone\" loc_text=\"C\"/>"
        "<Text lang=\"de-DE\" loc_name=\"Kegel\" loc_desc=\"\"/></TextList>"
        "<KeywordList><Keyword lang=\"en-US\" loc_keyword=\"CONE\"/></KeywordList>"
        "<CollectionList/><InstanceList><Instance app=\"ALL\" diagram=\"I\" layer=\"L\" tree=\"T\"/></InstanceList>"
        "</Symbol></SymbolList></M>"));
    // An empty CollectionList is accepted here, while ReaderCodes expects 12 when the list is
    // absent.
    ASSERT_EQ(dict.ParseSymbolMetadataRuntime(doc), 0);
    const auto& s = *dict.GetCatalog().begin()->second->GetSymbol();
    EXPECT_EQ(s.SymbolName, L"Kegel");
    EXPECT_EQ(s.Description, L"Traffic cone");
    EXPECT_EQ(s.SymbolText, L"C");
    EXPECT_TRUE(s.Keywords.empty());

    LogCapture log;
    ASSERT_TRUE(doc.SetDocUtf8("<T><tree><name>A</name><set id=\"a\" loc_label=\"A\"/></tree>"
                               "<tree><name>B</name><set lang=\"de-DE\" id=\"b\" loc_label=\"B\"><f id=\"c\" loc_label=\"C\"/></set></tree></T>"));
    // Tree A fails for its missing lang and sets the result to 13, yet tree B is loaded. A result
    // other than 0 therefore does not mean that the map is empty.
    EXPECT_EQ(dict.ParseSymbolTreeFile(doc), 13);
    EXPECT_EQ(dict.GetSymbolTreeMap().at(L"b/c"), L"B\\C");
    EXPECT_TRUE(log.Has("XML SymbolTree parse error - Attribute: [lang] not found or empty"));
}

TEST(SymbolCatalog, DeepNestingIsWalkedWithoutRecursion)
{
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetLocale(L"en-US");
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    const int depth = 2000;
    std::string xml = "<T><tree><name>A</name><set lang=\"en-US\" id=\"a\" loc_label=\"A\">";
    for (int i = 0; i < depth; ++i)
        xml += "<f id=\"x\" loc_label=\"x\">";
    for (int i = 0; i < depth; ++i)
        xml += "</f>";
    xml += "</set></tree></T>";
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDocUtf8(xml));
    EXPECT_EQ(dict.ParseSymbolTreeFile(doc), 0);
    // The repeated id x does not collide, because each level makes a longer key: a, a/x, a/x/x and
    // so on. That gives 2000 entries for the nested elements and one for the set.
    EXPECT_EQ(dict.GetSymbolTreeMap().size(), size_t(depth) + 1);

    // A sort file nested far deeper than any stack would allow a recursive walk.
    TempDir dir("symsort");
    const int sortDepth = 200000;
    std::string sort = "<S><Domain Name=\"L\" Weight=\"4\">";
    for (int i = 0; i < sortDepth; ++i)
        sort += "<Domain Name=\"d\" Weight=\"0\">";
    sort += "<Domain Name=\"leaf\" Weight=\"5\"/>";
    for (int i = 0; i < sortDepth; ++i)
        sort += "</Domain>";
    // M stands after the whole nest, so it is found only if the walk climbs back to the top level.
    sort += "</Domain><Domain Name=\"M\" Weight=\"6\"/></S>";
    WriteFile(dir / "sort.xml", sort);
    CSymbolSort weights;
    weights.SetFilePath(dir.File("sort.xml"));
    // A cursor that cannot hold this depth says nothing about the walk under test, so the rest is
    // skipped.
    if (weights.Load() != 0)
        GTEST_SKIP() << "the XML cursor refuses this depth";
    // The 200000 domains of weight 0 leave no entry, so L, leaf and M remain.
    EXPECT_EQ(weights.Weights().size(), 3u);
    EXPECT_EQ(weights.Weights().at(L"M"), 6);
}

// Records in shared blocks: each lives until the last pointer into its block goes, is
// ended exactly once, and DropLast ends only the record made last.
TEST(SymbolCatalog, RecordBlocksEndEachRecordOnce)
{
    // The destructor writes the value into a shared list, which makes both the number and the
    // order of the endings visible.
    struct Counted {
        explicit Counted(int v, std::vector<int>& ended) : value(v), log(&ended) {}
        ~Counted() { log->push_back(value); }
        int value;
        std::vector<int>* log;
    };
    // Declared outside the inner scope because the destructors still write to it while the blocks
    // and pointers there are going away.
    std::vector<int> ended;
    {
        // With three records to a block, values 0 to 7 fill {0,1,2}, {3,4,5} and {6,7}. After 7 is
        // dropped its slot goes to 8.
        RecordBlocks<Counted, 3> blocks;
        std::vector<std::shared_ptr<Counted>> kept;
        for (int i = 0; i < 7; ++i)
            kept.push_back(blocks.Make(i, ended));
        auto extra = blocks.Make(7, ended);
        auto notLast = kept[6];
        blocks.DropLast(notLast); // not the last record: nothing happens
        EXPECT_TRUE(notLast);
        // DropLast ends the record at once, although its block lives on for record 6, and clears
        // the pointer passed to it.
        blocks.DropLast(extra);
        EXPECT_FALSE(extra);
        EXPECT_EQ(ended, std::vector<int>{7});
        // The slot is made again; the first block outlives the pointers into it
        // until the last one goes.
        kept.push_back(blocks.Make(8, ended));
        EXPECT_EQ(kept.back()->value, 8);
        kept[0].reset();
        kept[1].reset();
        // Records 0 and 1 have no pointers left, but record 2 still holds their block, so neither
        // has ended yet. Resetting the last pointer then ends 0, 1 and 2 together.
        EXPECT_EQ(ended.size(), 1u);
        kept[2].reset();
        EXPECT_EQ(ended, (std::vector<int>{7, 0, 1, 2}));
        blocks.clear();
        // Index 7 holds value 8, because the dropped record 7 was never put into the vector. It
        // survives clear, which gives up just the allocator's own hold on the blocks.
        EXPECT_EQ(kept[7]->value, 8);
    }
    // The order in which the remaining pointers go is not part of the contract, so the last five
    // values are sorted before the comparison.
    std::sort(ended.begin() + 4, ended.end());
    EXPECT_EQ(ended, (std::vector<int>{7, 0, 1, 2, 3, 4, 5, 6, 8}));
}

// Texts copied into the blocks: each stays intact while a pointer into its block lives,
// texts longer than a chunk get their own, and DropLast gives the last text back.
TEST(SymbolCatalog, RecordBlocksKeepTheirTexts)
{
    // The view owns no characters, so it is valid only while the block that holds the copied text
    // lives. MakeWithText takes the text first, but the record's constructor receives the kept
    // copy last.
    struct Named {
        Named(int v, std::wstring_view t) : value(v), text(t) {}
        int value;
        std::wstring_view text;
    };
    std::vector<std::wstring> texts;
    // Every fifth text is long, from 298 letters at i = 4 to 1593 at i = 39, and the others have
    // at most six letters. The number at the end tells the texts apart.
    for (int i = 0; i < 40; ++i)
        texts.push_back(std::wstring(size_t(i % 5 == 4 ? 150 + 37 * i : i % 7), wchar_t(L'a' + i % 26)) +
                        std::to_wstring(i));
    // Adds the case of an empty text.
    texts[3].clear();
    std::vector<std::shared_ptr<Named>> kept;
    {
        RecordBlocks<Named, 3> blocks;
        for (int i = 0; i < int(texts.size()); ++i) {
            auto dropped = blocks.MakeWithText(L"dropped text " + std::to_wstring(i), -1);
            // The address is taken before DropLast clears the pointer. Afterwards it is compared
            // but never read through.
            const wchar_t* at = dropped->text.data();
            blocks.DropLast(dropped);
            kept.push_back(blocks.MakeWithText(texts[size_t(i)], i));
            // A text that fits where the dropped one was goes there.
            if (!texts[size_t(i)].empty() && texts[size_t(i)].size() < 12) {
                // The dropped text has at least 14 characters, so one of fewer than 12 fits into
                // its room.
                EXPECT_EQ(kept.back()->text.data(), at) << i;
            }
        }
        // From here on the kept pointers alone hold the blocks, which is what the comparison below
        // depends on.
        blocks.clear();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(kept[i]->value, int(i));
        EXPECT_EQ(kept[i]->text, texts[i]) << i;
    }
}

TEST(SymbolCatalog, RecordBlocksKeepSeveralTextsARecord)
{
    struct Rec {
        std::vector<std::wstring_view> texts;
    };
    const std::wstring longText(200, L'L'); // longer than a chunk of blocks of 3
    std::vector<std::vector<std::wstring>> texts(30);
    // Record i gets i % 4 texts, so some records have none. The long text is a third text and
    // comes up for i = 3, 15 and 27.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t k = 0; k < i % 4; ++k)
            texts[i].push_back(k == 2 && i % 3 == 0 ? longText + std::to_wstring(i)
                                                    : std::wstring(k + i % 5, wchar_t(L'a' + i % 26)));
    std::vector<std::shared_ptr<Rec>> kept;
    {
        RecordBlocks<Rec, 3> blocks;
        for (size_t i = 0; i < texts.size(); ++i) {
            // A dropped record's texts give their room back, also when the last one
            // started a chunk of its own.
            auto dropped = blocks.Make();
            // Keep adds a text to the record made last, so it has to follow that record's Make.
            const std::wstring_view first = blocks.Keep(L"dropped");
            const std::wstring_view last = blocks.Keep(i % 2 ? longText : L"x");
            blocks.DropLast(dropped);
            auto rec = blocks.Make();
            const std::wstring_view next = blocks.Keep(L"next");
            // For even i both dropped texts lie in the same chunk, and the next text starts where
            // the first one did. For odd i the long text opened a new chunk that stays in use, so
            // the next text starts at the beginning of that one.
            EXPECT_EQ(next.data(), i % 2 ? last.data() : first.data()) << i;
            for (const std::wstring& t : texts[i])
                rec->texts.push_back(blocks.Keep(t));
            kept.push_back(std::move(rec));
        }
        blocks.clear();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(kept[i]->texts.size(), texts[i].size()) << i;
        for (size_t k = 0; k < texts[i].size(); ++k)
            EXPECT_EQ(kept[i]->texts[k], texts[i][k]) << i << " " << k;
    }
}

TEST(SymbolCatalog, SymbolTextsLiveAsLongAsTheSymbol)
{
    // The reader's texts are held by the catalogue; a symbol kept past its dictionary
    // keeps them, and a copy of a text owns it.
    SymbolLibrary lib;
    std::shared_ptr<CSymbol> sedan, hydrant;
    RecordText name;
    {
        CSymbolMgr mgr;
        ASSERT_EQ(Init(mgr, lib), 0);
        sedan = mgr.m_dictionary.GetSymbolInstance(kSedanCars)->GetSymbol();
        hydrant = mgr.m_dictionary
                      .GetSymbolInstance(L"ALL\\Incident\\Structures\\Utilities\\Fire Hydrant\\fire_hydrant")
                      ->GetSymbol();
        // Assigning makes a copy with its own characters, as the differing addresses below show.
        // This copy is read again after the manager has gone.
        name = sedan->SymbolName;
        EXPECT_NE(name.data(), sedan->SymbolName.data());
    }
    EXPECT_EQ(sedan->Filename, L"sedan");
    EXPECT_EQ(sedan->SymbolName, L"Sedan");
    EXPECT_EQ(name, L"Sedan");
    EXPECT_EQ(sedan->Description, L"Four-door passenger car, newer drawing");
    EXPECT_EQ(sedan->Type, L"symbol");
    EXPECT_EQ(hydrant->Type, L"widget");
    EXPECT_EQ(hydrant->Filename, L"fire_hydrant");
}
