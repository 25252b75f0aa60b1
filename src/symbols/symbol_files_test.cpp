// The files the symbol library writes and the user's files it reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"
#include "symbols/symbols_test_util.h"

using namespace symtest;
namespace fs = std::filesystem;

namespace {

// Python's own XML reader: the declaration, CR LF after it, and the elements with their
// attributes as "tag{attr=value,...}" lines, depth-first.
const char* kXmlDump =
    "import sys, xml.etree.ElementTree as ET\n"
    "raw = open(sys.argv[1], \"rb\").read()\n"
    "print(raw.startswith(b\"<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?>\\r\\n\"))\n"
    "def walk(e, d):\n"
    "    a = \",\".join(k + \"=\" + v for k, v in sorted(e.attrib.items()))\n"
    "    print(\" \" * d + e.tag + \"{\" + a + \"}\" + (e.text or \"\").strip())\n"
    "    for c in e: walk(c, d + 1)\n"
    "walk(ET.parse(sys.argv[1]).getroot(), 0)\n";

// The returned text starts with "True" only when the file opens with the exact declaration and CR
// LF. Attributes are sorted by name and element text is stripped, so an expectation fixes the
// element order and the values but not the order of attributes in the file.
std::string Dump(const fs::path& p) { return RunPython(kXmlDump, p.string()); }

} // namespace

// Each case overwrites the same file and loads it into a new CSymbolConfig, so a value missing
// from the XML shows the default and not a value left by the case before. Load returns 0 for these
// files even when groups, or the Config root itself, are missing.
TEST(SymbolFiles, ConfigurationReadsGroupsByName)
{
    TempDir dir("symcfg");
    struct Case {
        std::string xml;
        std::function<void(const CSymbolConfig&)> check;
        // The complete set of nodes the load must report as missing: the test looks for each one
        // and then compares the total, so an extra report fails as well.
        std::vector<const char*> notFound;
    };
    // The first two cases together show how groups are found. SearchOptions is read when
    // AggregateViewOptions is absent, but is reported missing when it stands before an
    // AggregateViewOptions that was found. A group that is found therefore moves the search
    // forward, and one that is not found leaves the position alone.
    const Case cases[] = {
        {"<Config><SearchOptions><MatchCase>TRUE</MatchCase></SearchOptions></Config>",
         [](const CSymbolConfig& c) {
             // Upper-case TRUE is accepted as true. IncludeDomain has no element here and keeps
             // its default of true.
             EXPECT_TRUE(c.MatchCase);
             EXPECT_TRUE(c.IncludeDomain);
         },
         {"<AggregateViewOptions>", "<DictionaryOptions>", "<MiscellaneousOptions>"}},
        {"<Config><SearchOptions><MatchCase>1</MatchCase></SearchOptions><AggregateViewOptions><All>0</All>"
         "</AggregateViewOptions></Config>",
         [](const CSymbolConfig& c) {
             EXPECT_FALSE(c.MatchCase);  // the group before AggregateViewOptions is not seen
             EXPECT_FALSE(c.All);
         },
         {"<SearchOptions>", "<DictionaryOptions>", "<MiscellaneousOptions>"}},
        {"<Config><AggregateViewOptions><Favorite>yes</Favorite><Matching>0</Matching></AggregateViewOptions>"
         "<DictionaryOptions><DictReadsRuntime>False</DictReadsRuntime><SymbolFolderIn>/lib</SymbolFolderIn>"
         "</DictionaryOptions><MiscellaneousOptions><TreeViewType>  12abc</TreeViewType></MiscellaneousOptions></Config>",
         [](const CSymbolConfig& c) {
             EXPECT_TRUE(c.Favorite);   // "yes" takes the default
             EXPECT_FALSE(c.Search);    // older files name it Matching
             EXPECT_FALSE(c.DictReadsRuntime);
             EXPECT_EQ(c.SymbolFolderIn, L"/lib");
             // Leading blanks are skipped and the number ends at the first character that is not a
             // digit, so "  12abc" gives 12.
             EXPECT_EQ(c.TreeViewType, 12);
         },
         {"<SearchOptions>"}},
        {"<Config><AggregateViewOptions><Search/><Matching>0</Matching></AggregateViewOptions></Config>",
         [](const CSymbolConfig& c) { EXPECT_TRUE(c.Search); },  // an empty Search takes the default
         {"<SearchOptions>", "<DictionaryOptions>", "<MiscellaneousOptions>"}},
        {"<Other/>", [](const CSymbolConfig& c) { EXPECT_TRUE(c.IncludeDomain); }, {"<Config>"}},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "SymbolConfig.xml", c.xml);
        LogCapture log;
        CSymbolConfig config;
        config.SetFilePath(dir.File("SymbolConfig.xml"));
        EXPECT_EQ(config.Load(), 0);
        c.check(config);
        for (const char* n : c.notFound)
            EXPECT_TRUE(log.Has(std::string("XML Node not found: ") + n)) << n;
        // For the Other root this count is 1: without Config the groups are not looked for, so
        // they add no lines of their own.
        EXPECT_EQ(log.Count("XML Node not found"), c.notFound.size()) << c.xml;
    }
}

TEST(SymbolFiles, ConfigurationWritesAndReadsBack)
{
    TempDir dir("symcfg");
    const fs::path path = dir / "SymbolConfig.xml";
    {
        // A missing file: the values are written, result 3.
        LogCapture log;
        // The argument is the folder; the file name SymbolConfig.xml is added to it, as the
        // GetFilePath check below shows.
        auto config = CreateSymbolConfig(dir.File());
        EXPECT_TRUE(log.Has("XML parser load error: "));
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(config->GetFilePath(), dir.File("SymbolConfig.xml"));
    }
    // With default values DictionaryOptions is written as an empty element. Compare the save
    // further down, where the same group lists its flags.
    EXPECT_EQ(Dump(path),
              "True\nConfig{}\n AggregateViewOptions{}\n  All{}1\n  Search{}1\n  Favorite{}1\n SearchOptions{}\n"
              "  MatchCase{}0\n  IncludeDomain{}1\n  MatchWord{}0\n DictionaryOptions{}\n MiscellaneousOptions{}\n"
              "  TreeViewType{}0\n  DeveloperMode{}0\n");
    // This object is saved without being loaded first, so what reaches the file is its defaults
    // plus the values set here.
    CSymbolConfig config;
    config.SetFilePath(dir.File("SymbolConfig.xml"));
    config.DeveloperMode = true;
    config.Search = false;
    config.DictReadsCanonical = true;
    config.DictLogsVerbose = true;
    config.SymbolFolderIn = L"/x";
    config.Save();
    const std::string dump = Dump(path);
    // The searched text runs from the opening of DictionaryOptions to the start of
    // MiscellaneousOptions, so it fixes the complete content and order of the group: another flag
    // written in between would break the match.
    EXPECT_NE(dump.find(" DictionaryOptions{}\n  DictInConvertMode{}0\n  DictReadsCanonical{}1\n  DictWritesCanonical{}0\n"
                        "  DictFiltersBeforePrimary{}1\n  DictReadsRuntime{}1\n  DictWritesRuntime{}0\n"
                        "  DictCompressesRuntime{}1\n MiscellaneousOptions{}"),
              std::string::npos)
        << dump;
    // DictLogsVerbose and SymbolFolderIn are read from a file but not written by Save. That is why
    // SymbolFolderIn is empty again after the reload below, although it was set to /x before
    // saving.
    EXPECT_EQ(dump.find("DictLogsVerbose"), std::string::npos);
    EXPECT_EQ(dump.find("SymbolFolderIn"), std::string::npos);
    // The second aggregate flag reads back as written.
    CSymbolConfig again;
    again.SetFilePath(dir.File("SymbolConfig.xml"));
    EXPECT_EQ(again.Load(), 0);
    EXPECT_FALSE(again.Search);
    EXPECT_TRUE(again.DictReadsCanonical);
    EXPECT_TRUE(again.SymbolFolderIn.empty());
}

// A save into a folder that is not there creates no folder, names the path in its error
// and clears the changed flag anyway, so the destructor does not try again.
TEST(SymbolFiles, AFailedConfigurationSaveIsLoggedAndClearsTheChangedFlag)
{
    TempDir dir("symcfg");
    LogCapture log;
    {
        CSymbolConfig config;
        config.SetFilePath(dir.File("missing/SymbolConfig.xml"));
        // Changed() gives access to the flag itself. Setting it makes Load try to save the pending
        // values before it reads, which is the first of the two failures counted below.
        config.Changed() = true;
        EXPECT_EQ(config.Load(), 3);
        EXPECT_FALSE(config.Changed());
    }
    // These checks stand after the block so that the destructor has already run. If it tried to
    // save once more, the error count below would be 3 and not 2.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(log.Count("XML parser save error: "), 2u); // before the load and after its failure
    EXPECT_TRUE(log.Has(" saving: " + (dir / "missing/SymbolConfig.xml").string()));
    EXPECT_EQ(log.Count("Loading SymbolConfig from: "), 1u);
}

TEST(SymbolFiles, CollectionsFromCanonicalList)
{
    SymbolLibrary lib;
    CSymbolMgr mgr;
    mgr.m_config->DictReadsRuntime = false;  // no catalogue needed
    // The runtime catalogue is switched off before this call because Initialize reads the flag;
    // the collections are still loaded and the user's file is still written.
    ASSERT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    const fs::path user = lib.User() / "SymbolCollectionConfig.xml";
    // Only collections enabled for "ALL"; loc_desc written also when absent.
    EXPECT_EQ(Dump(user),
              "True\nSymbolCollectionList{}\n"
              " SymbolCollection{active=0,hidden=1,id=Forensics}\n  LocTextList{}\n   LocText{lang=en-US,loc_desc=,loc_label=Forensics}\n"
              " SymbolCollection{active=1,hidden=0,id=Traffic}\n  LocTextList{}\n"
              "   LocText{lang=en-US,loc_desc=Vehicles, stripes and signs,loc_label=Traffic}\n"
              "   LocText{lang=de-DE,loc_desc=,loc_label=Verkehr}\n");
    // Saving writes the records' own flags, with the build version when given.
    (*mgr.m_collections->begin())->active = true;
    ASSERT_TRUE(mgr.SaveSymbolCollectionConfig(L"8.1.2.3"));
    // Position 0 means the dump begins with this text, so buildver is the only attribute of the
    // root. The next save passes an empty version and must leave the attribute out altogether.
    EXPECT_EQ(Dump(user).find("True\nSymbolCollectionList{buildver=8.1.2.3}\n SymbolCollection{"), 0u);
    ASSERT_TRUE(mgr.SaveSymbolCollectionConfig(L""));
    EXPECT_EQ(Dump(user).find("buildver"), std::string::npos);
    // Loading again proves that the active flag came back from the file. The inactive list is
    // empty only because the first record, changed above, was Forensics, the one collection that
    // was inactive.
    ASSERT_TRUE(mgr.LoadSymbolCollectionConfig());
    EXPECT_TRUE(mgr.GetInactiveCollectionIds().empty());

    // Restore Defaults: remove and load again rebuilds from the canonical list.
    mgr.RemoveSymbolCollectionConfig();
    EXPECT_FALSE(fs::exists(user));
    ASSERT_TRUE(mgr.LoadSymbolCollectionConfig());
    EXPECT_EQ(mgr.GetInactiveCollectionIds(), std::vector<std::wstring>{L"Forensics"});

    // User files of other forms.
    struct Case {
        std::string xml;
        bool ok;
        // The ids expected after the load even when it fails, since records completed before the
        // fault are kept.
        std::vector<std::wstring> inactive;
        const char* logLine;
    };
    const std::string loc = "<LocTextList><LocText lang=\"en-US\" loc_label=\"L\"/></LocTextList>";
    // A collection is active only with "1" here: "true" or no attribute leaves it inactive, unlike
    // the flags of SymbolConfig.xml. So the second case gives A twice. In the third, B is kept
    // although the next record has no id and fails the load. In the fourth and fifth, the faulty
    // record itself is not added. The list may also sit one level below another root, as in the
    // first case.
    const Case cases[] = {
        {"<SymbolCollectionInfo><SymbolCollectionList><SymbolCollection id=\"A\" active=\"1\">" + loc +
             "<ProductList/></SymbolCollection></SymbolCollectionList></SymbolCollectionInfo>",
         true, {}, nullptr},
        {"<SymbolCollectionList><SymbolCollection id=\"A\" hidden=\"yes\" active=\"true\">" + loc +
             "</SymbolCollection><SymbolCollection id=\"A\" active=\"0\">" + loc + "</SymbolCollection></SymbolCollectionList>",
         true, {L"A", L"A"}, nullptr},
        {"<SymbolCollectionList><SymbolCollection id=\"B\">" + loc + "</SymbolCollection><SymbolCollection>" + loc +
             "</SymbolCollection></SymbolCollectionList>",
         false, {L"B"}, "FAILURE: id attribute is empty."},
        {"<SymbolCollectionList><SymbolCollection id=\"A\"/></SymbolCollectionList>", false, {},
         "FAILURE: XML parser error - Missing <LocTextList> node"},
        {"<SymbolCollectionList><SymbolCollection id=\"A\"><LocTextList><LocText lang=\"en-US\"/></LocTextList>"
         "</SymbolCollection></SymbolCollectionList>",
         false, {}, "FAILURE: XML parser error - loc_label is empty."},
        {"<Other/>", false, {}, "Did not find expected <SymbolCollectionList> element in: "},
        {"<SymbolCollectionList>", false, {}, "SymbolCollectionConfig load error: "},
    };
    // The same manager runs through the cases, so each load must first drop the records of the one
    // before: B from the third case must be gone in the fourth, which expects an empty list.
    for (const auto& c : cases) {
        WriteFile(user, c.xml);
        LogCapture log;
        EXPECT_EQ(mgr.LoadSymbolCollectionConfig(), c.ok) << c.xml;
        EXPECT_EQ(mgr.GetInactiveCollectionIds(), c.inactive) << c.xml;
        if (c.logLine) {
            EXPECT_TRUE(log.Has(c.logLine)) << c.logLine;
        }
        // The manager's XML document must be empty again after a load, whether it succeeded or
        // failed.
        EXPECT_TRUE(mgr.m_xml.IsEmpty());
    }

    // A user file that is not a readable file gives the two load-error lines as well.
    fs::remove(user);
    // A folder takes the place of the file, so the path exists but cannot be read as XML. The line
    // break in the text counted below makes it match only where the line ends right after the
    // path.
    fs::create_directories(user);
    {
        LogCapture log;
        EXPECT_FALSE(mgr.LoadSymbolCollectionConfig());
        EXPECT_EQ(log.Count("SymbolCollectionConfig load error: " + user.string() + "\n"), 1u) << log.Text();
        EXPECT_TRUE(log.Has("XML error message: file is a folder")) << log.Text();
    }
}

TEST(SymbolFiles, CanonicalListWithoutCollectionsMakesAnEmptyUserFile)
{
    SymbolLibrary lib;
    // The file is well-formed but holds no collections. Initialize treats that as an empty list
    // and still returns 0, unlike a user file without SymbolCollectionList, which fails to load.
    WriteFile(lib.Symbols() / "Config" / "SymbolCollectionsCanonical.xml", "<Root><Other/></Root>");
    CSymbolMgr mgr;
    mgr.m_config->DictReadsRuntime = false;
    ASSERT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    EXPECT_EQ(Dump(lib.User() / "SymbolCollectionConfig.xml"), "True\nSymbolCollectionList{}\n");
    EXPECT_TRUE(mgr.m_collections->empty());
}

TEST(SymbolFiles, RegionsCopiedSavedAndReplaced)
{
    SymbolLibrary lib;
    CSymbolMgr mgr;
    mgr.m_config->DictReadsRuntime = false;
    ASSERT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    const fs::path user = lib.User() / "SymbolRegionConfig.xml";
    // The default region file is copied byte for byte, while the user's collection file is built
    // from the canonical list and written out anew.
    EXPECT_EQ(ReadFile(user), ReadFile(lib.Symbols() / "Config" / "SymbolRegionConfig.xml"));
    for (const auto& r : *mgr.m_regions)
        r->active = !r->active;
    ASSERT_TRUE(mgr.SaveSymbolRegionConfig(L""));
    // The flags are inverted against the default file, where EU is inactive and NA active. Regions
    // are written without the hidden and loc_desc attributes that collections have.
    EXPECT_EQ(Dump(user), "True\nSymbolRegionConfig{}\n SymbolRegionList{}\n"
                          "  SymbolRegion{active=1,id=EU}\n   LocTextList{}\n    LocText{lang=en-US,loc_label=Europe}\n"
                          "  SymbolRegion{active=0,id=NA}\n   LocTextList{}\n    LocText{lang=en-US,loc_label=North America}\n");
    ASSERT_TRUE(mgr.LoadSymbolRegionConfig());
    EXPECT_EQ(mgr.GetInactiveRegionIds(), std::vector<std::wstring>{L"NA"});

    // An outdated root: the default file replaces it.
    WriteFile(user, "<SymbolRegionList><SymbolRegion id=\"X\" active=\"0\"/></SymbolRegionList>");
    // The load succeeds, but the user's own content is lost: X is gone, and the inactive region is
    // EU again as in the default file.
    ASSERT_TRUE(mgr.LoadSymbolRegionConfig());
    EXPECT_EQ(mgr.GetInactiveRegionIds(), std::vector<std::wstring>{L"EU"});
    EXPECT_EQ(ReadFile(user), ReadFile(lib.Symbols() / "Config" / "SymbolRegionConfig.xml"));

    // Faults part-way keep what was read.
    WriteFile(user, "<SymbolRegionConfig><SymbolRegionList><SymbolRegion id=\"A\"><LocTextList/></SymbolRegion>"
                    "<SymbolRegion id=\"B\"><LocTextList><LocText lang=\"en-US\"/></LocTextList></SymbolRegion>"
                    "</SymbolRegionList></SymbolRegionConfig>");
    LogCapture log;
    // A has an empty LocTextList, which a region may have, and no active attribute, so it is kept
    // as inactive. B has a LocText without loc_label, which stops the load before B is added.
    EXPECT_FALSE(mgr.LoadSymbolRegionConfig());
    EXPECT_TRUE(log.Has("FAILURE: XML parser error - SymbolRegion loc_label attribute is empty."));
    EXPECT_EQ(mgr.GetInactiveRegionIds(), std::vector<std::wstring>{L"A"});
    mgr.RemoveSymbolRegionConfig();
    EXPECT_FALSE(fs::exists(user));

    // A pipe at the user's path is refused, not read (reading it would wait for a writer).
    ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
    {
        LogCapture pipe;
        EXPECT_FALSE(mgr.LoadSymbolRegionConfig());
        EXPECT_TRUE(pipe.Has("SymbolRegionConfig load error: " + user.string() + "\n")) << pipe.Text();
        EXPECT_TRUE(pipe.Has("XML error message: file ")) << pipe.Text();
    }
    fs::remove(user);
}

// Equal ids from the user's files: every collection is kept, in file order; of the
// regions only the first stays.
TEST(SymbolFiles, EqualIdsKeepEveryCollectionButOnlyTheFirstRegion)
{
    SymbolLibrary lib;
    CSymbolMgr mgr;
    mgr.m_config->DictReadsRuntime = false;
    ASSERT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    const auto loc = [](const char* label) {
        return std::string("<LocTextList><LocText lang=\"en-US\" loc_label=\"") + label + "\"/></LocTextList>";
    };
    WriteFile(lib.User() / "SymbolCollectionConfig.xml",
              "<SymbolCollectionList><SymbolCollection id=\"A\" active=\"1\">" + loc("first") +
                  "</SymbolCollection><SymbolCollection id=\"0\" active=\"1\">" + loc("zero") +
                  "</SymbolCollection><SymbolCollection id=\"A\" active=\"0\">" + loc("second") +
                  "</SymbolCollection></SymbolCollectionList>");
    ASSERT_TRUE(mgr.LoadSymbolCollectionConfig());
    std::vector<std::wstring> labels;
    for (const auto& c : *mgr.m_collections)
        labels.push_back(c->GetLabel(L"en-US"));
    // Records are ordered by id, and equal ids keep their order in the file. "0" sorts before "A",
    // so zero comes first although it stands second in the file, followed by first and second.
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"zero", L"first", L"second"}));

    WriteFile(lib.User() / "SymbolRegionConfig.xml",
              "<SymbolRegionConfig><SymbolRegionList><SymbolRegion id=\"A\" active=\"0\">" + loc("first") +
                  "</SymbolRegion><SymbolRegion id=\"A\" active=\"1\">" + loc("second") +
                  "</SymbolRegion></SymbolRegionList></SymbolRegionConfig>");
    ASSERT_TRUE(mgr.LoadSymbolRegionConfig());
    ASSERT_EQ(mgr.m_regions->size(), 1u);
    EXPECT_EQ((*mgr.m_regions->begin())->GetLabel(L"en-US"), L"first");
    // The first record decides the flag too: it has active 0, and the 1 of the second record is
    // not taken over.
    EXPECT_EQ(mgr.GetInactiveRegionIds(), std::vector<std::wstring>{L"A"});
}

TEST(SymbolFiles, InitializeCodesForUserFileFaults)
{
    {
        // Collections fail: 29, regions never opened.
        SymbolLibrary lib;
        WriteFile(lib.User() / "SymbolCollectionConfig.xml", "<SymbolCollectionList><SymbolCollection/></SymbolCollectionList>");
        LogCapture log;
        CSymbolMgr mgr;
        EXPECT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 29);
        EXPECT_TRUE(log.Has("ERROR: Unable to load SymbolCollectionConfig"));
        EXPECT_FALSE(fs::exists(lib.User() / "SymbolRegionConfig.xml"));
        EXPECT_TRUE(mgr.GetInactiveRegionIds().empty());
        // The catalogue is loaded before the collections, so it stays filled when Initialize gives
        // up with 29. A caller cannot take a non-zero result to mean that nothing was loaded.
        EXPECT_FALSE(mgr.m_dictionary.GetCatalog().empty());
    }
    {
        // No default region file and no user file: 30.
        SymbolLibrary lib;
        fs::remove(lib.Symbols() / "Config" / "SymbolRegionConfig.xml");
        LogCapture log;
        CSymbolMgr mgr;
        // The collections load normally here, so the run gets as far as the regions. With neither
        // a user file nor a default to copy, both messages below are logged: one for the copy and
        // one for the load.
        EXPECT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 30);
        EXPECT_TRUE(log.Has("Error: Unable to copy the default SymbolRegionConfig.xml file to the user's profile"));
        EXPECT_TRUE(log.Has("ERROR: Unable to load SymbolRegionConfig"));
    }
    {
        // Convert mode: nothing loaded, result 0.
        SymbolLibrary lib;
        LogCapture log;
        CSymbolMgr mgr;
        // Convert mode and the input folder must be set before Initialize, which works out the
        // paths and decides what to load from them.
        mgr.m_config->DictInConvertMode = true;
        mgr.m_config->SymbolFolderIn = lib.W(lib.Symbols());
        EXPECT_EQ(mgr.Initialize(L"", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
        EXPECT_TRUE(mgr.m_dictionary.GetCatalog().empty());
        EXPECT_TRUE(mgr.m_collections->empty());
        EXPECT_TRUE(log.Has("SymbolMgr Initialization Complete - Result: 0"));
        // The folder lines come from the context's initialisation (twice) and the cache's
        // configuration look-up; the manager's own convert-mode test adds none.
        EXPECT_EQ(log.Count("SymbolDataCompoundFolderIn      : "), 3u) << log.Text();
        EXPECT_TRUE(log.Has("No locale specified - using default locale: en-US"));
        EXPECT_FALSE(fs::exists(lib.User() / "SymbolFavorites.xml"));
        // The empty locale passed to Initialize has become en-US, which appears both as the folder
        // and in the file name. The path is worked out even though convert mode loads nothing from
        // it.
        EXPECT_EQ(mgr.GetContext()->GetSymbolMetadataRuntimeFilepathIn(),
                  lib.W(lib.Symbols() / "Metadata" / "Runtime" / "en-US" / "SymbolMetadataRuntime_en-US.xml"));
    }
    {
        // A missing runtime file leaves the library empty without an error.
        SymbolLibrary lib;
        fs::remove_all(lib.Symbols() / "Metadata");
        CSymbolMgr mgr;
        EXPECT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
        EXPECT_TRUE(mgr.m_dictionary.GetCatalog().empty());
    }
}

TEST(SymbolFiles, ShippedFoldersMatchWithoutCase)
{
    SymbolLibrary lib;
    fs::rename(lib.Install() / "System", lib.Install() / "system");
    // The outer folder is already renamed, so the inner one has to be reached through its new
    // name. Taking parent paths works on the text alone and does not need the old folder to exist.
    fs::rename(lib.Symbols().parent_path().parent_path() / "system" / "Symbols",
               lib.Install() / "system" / "symbols");
    CSymbolMgr mgr;
    EXPECT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    EXPECT_EQ(mgr.m_dictionary.GetCatalog().size(), 10u);
    // The context holds the names as they are on disk, not the spelling the program looked for.
    EXPECT_EQ(mgr.GetContext()->GetSymbolFolderIn(), lib.W(lib.Install() / "system" / "symbols"));
}

TEST(SymbolFiles, FavouritesFile)
{
    SymbolLibrary lib;
    CSymbolMgr mgr;
    ASSERT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    auto& fav = mgr.GetContext()->Favorites();
    EXPECT_EQ(fav.Entries().size(), 2u);  // the repeated path once
    fav.Entries().insert(L"ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan");
    // Entries() gives direct access to the container, so an insert through it does not go through
    // a method that could note the change; the test sets the flag itself. Save clears it again.
    fav.Changed() = true;
    fav.Save();
    EXPECT_FALSE(fav.Changed());
    EXPECT_EQ(Dump(lib.User() / "SymbolFavorites.xml"),
              "True\nSymbolFilter{}\n FilterList{}\n"
              "  Filter{}ALL\\Incident\\Symbols\\Orientation\\North Arrow\\arrow_north\n"
              "  Filter{}ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan\n"
              "  Filter{}ALL\\Incident\\Symbols\\Vehicles\\Trucks\\Pickup Truck\\pickup_truck\n");
    struct Case {
        std::string xml;
        int code;
        size_t entries;
    };
    // An empty Filter counts as an entry while a repeated one does not, so a, empty, a gives 2. A
    // missing FilterList is no error. XML that breaks off gives 3, and a file of no bytes gives
    // 24.
    const Case cases[] = {
        {"<Any><FilterList><Filter>a</Filter><Filter/><Filter>a</Filter></FilterList></Any>", 0, 2},
        {"<Any/>", 0, 0},
        {"<Any><FilterList>", 3, 0},
        {"", 24, 0},
    };
    for (const auto& c : cases) {
        WriteFile(lib.User() / "SymbolFavorites.xml", c.xml);
        EXPECT_EQ(fav.Load(), c.code) << c.xml;
        EXPECT_EQ(fav.Entries().size(), c.entries) << c.xml;
    }
    // A folder, or a file past the size bound, is not read: it fails as an XML load does;
    // a missing file fails with the parser's own error text.
    const fs::path path = lib.User() / "SymbolFavorites.xml";
    struct Refused {
        int kind;  // 0 folder, 1 too large, 2 missing
        std::string reason;
    };
    // The system's own message for a missing file is fetched at run time, because its wording
    // depends on the platform. The other two reasons are fixed texts.
    const Refused refused[] = {{0, "is a folder"},
                               {1, "is larger than 64 MB"},
                               {2, std::string(std::strerror(ENOENT)) + ": " + path.string()}};
    for (const auto& r : refused) {
        // Each round starts with nothing at the path, whether a file or a folder was there. For
        // kind 2 nothing is created afterwards, which makes the missing file.
        fs::remove_all(path);
        if (r.kind == 0) {
            fs::create_directory(path);
        } else if (r.kind == 1) {
            WriteFile(path, "<Any><FilterList><Filter>a</Filter></FilterList></Any>");
            // One byte over the bound: 64 << 20 is 67108864, so the file becomes 67108865 bytes
            // long. The entry at its start must not appear in Entries() afterwards.
            fs::resize_file(path, (uint64_t(64) << 20) + 1);
        }
        LogCapture log;
        EXPECT_EQ(fav.Load(), 3);
        EXPECT_TRUE(fav.Entries().empty());
        const std::string line = "XML parser load error: " + r.reason + " loading: " + path.string();
        EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
    }
    fs::remove_all(path);
}

TEST(SymbolFiles, LabelFallbacks)
{
    struct Case {
        std::vector<std::pair<std::wstring, std::wstring>> labels;
        std::wstring locale, expected;
        // The number of failed look-ups for one object, each of which logs a line.
        size_t warnings;
    };
    // The wanted locale is tried first, then en-US, then the id is used. With no labels, fr-FR
    // misses twice and gives id1; when en-US itself is wanted it misses only once. Languages are
    // compared with case, so EN-US does not serve en-US. The first entry of a language decides:
    // its empty label counts as a miss, and Zweite is not reached.
    const Case cases[] = {
        {{{L"de-DE", L"Verkehr"}, {L"en-US", L"Traffic"}}, L"fr-FR", L"Traffic", 1},
        {{{L"de-DE", L"Verkehr"}}, L"en-US", L"id1", 1},
        {{{L"EN-US", L"Upper"}}, L"en-US", L"id1", 1},
        {{{L"de-DE", L""}, {L"de-DE", L"Zweite"}, {L"en-US", L"Traffic"}}, L"de-DE", L"Traffic", 1},
        {{{L"de-DE", L"Verkehr"}}, L"de-DE", L"Verkehr", 0},
        {{}, L"fr-FR", L"id1", 2},
    };
    for (const auto& c : cases) {
        CSymbolCollection coll(L"id1");
        CSymbolRegion region(L"id1");
        for (const auto& [lang, label] : c.labels) {
            coll.labels.push_back(std::make_shared<CSymbolCollection::CollectionTextElement>(
                CSymbolCollection::CollectionTextElement{lang, label, L""}));
            region.labels.push_back(std::make_shared<CSymbolRegion::RegionTextElement>(
                CSymbolRegion::RegionTextElement{lang, label}));
        }
        LogCapture log;
        EXPECT_EQ(coll.GetLabel(c.locale), c.expected);
        EXPECT_EQ(region.GetLabel(c.locale), c.expected);
        // The collection and the region log the same misses into one capture, hence twice the
        // number.
        EXPECT_EQ(log.Count("No Label for: "), 2 * c.warnings);
    }
    CSymbolCollection coll(L"c");
    coll.SetActiveIn(L"QWZ", false);
    EXPECT_FALSE(coll.IsActiveIn(L"QWZ"));
    coll.SetActiveIn(L"QWZ", true);
    // Activating twice leaves no second entry behind: the single SetActiveIn with false below is
    // enough to make the collection inactive again.
    coll.SetActiveIn(L"QWZ", true);
    EXPECT_TRUE(coll.IsActiveIn(L"QWZ"));
    coll.SetActiveIn(L"QWZ", false);
    EXPECT_FALSE(coll.IsActiveIn(L"QWZ"));
}

TEST(SymbolFiles, FilterCodes)
{
    CSymbolMgr mgr;
    auto& codes = mgr.GetContext()->InstanceFilter();
    EXPECT_EQ(codes, (std::vector<std::wstring>{L"ALL", L"ALL", L"ALL", L"ALL"}));
    struct Step {
        // The number also serves as the index into the filter codes when the result is checked.
        // The fourth code is not touched by these steps.
        int op;  // 0 application, 1 diagram, 2 layer
        std::wstring arg, stored;
        bool changed;
    };
    // The steps build on each other, since the codes are not reset. An empty diagram is stored as
    // "ALL" and reports a change even though the code was "ALL" already, because the argument is
    // compared before it is replaced. An empty layer is stored as it is.
    const Step steps[] = {
        // "PVN" stands for "ALL": no change while the code is "ALL" already.
        {0, L"PVN", L"ALL", false}, {0, L"ALL", L"ALL", false}, {0, L"QWZ", L"QWZ", true},
        {0, L"PVN", L"ALL", true},  {0, L"QWZ", L"QWZ", true},
        {1, L"", L"ALL", true},    {1, L"Incident", L"Incident", true}, {1, L"Incident", L"Incident", false},
        {2, L"ALL", L"ALL", false}, {2, L"", L"", true},        {2, L"Symbols", L"Symbols", true},
    };
    for (const auto& s : steps) {
        // The flag is cleared before each step so that a change reported by an earlier step is not
        // taken for one of this step.
        mgr.m_bFilterChanged = false;
        if (s.op == 0)
            mgr.SetApplication(s.arg);
        else if (s.op == 1)
            mgr.SetDiagram(s.arg);
        else
            mgr.SetLayer(s.arg);
        EXPECT_EQ(codes[s.op], s.stored) << s.op << Unicode::ToUtf8(s.arg);
        EXPECT_EQ(mgr.m_bFilterChanged, s.changed) << s.op << Unicode::ToUtf8(s.arg);
    }
}

TEST(SymbolFiles, LoaderThreadBody)
{
    SymbolLibrary lib;
    LogCapture log;
    CSymbolMgr mgr;
    // The thread's function is called directly on the test's own thread, so its effects can be
    // checked as soon as it returns.
    EXPECT_EQ(SymbolMgrThreadProc(mgr, L"PVN", L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
    EXPECT_EQ(mgr.GetContext()->InstanceFilter()[0], L"ALL");
    EXPECT_FALSE(mgr.m_dictionary.GetCatalog().empty());
    // This must be checked before the second manager runs, because both write into the same log
    // capture and the second is meant to produce this line.
    EXPECT_FALSE(log.Has("SymbolMgr - Initialization failure"));

    SymbolLibrary broken;
    WriteFile(broken.User() / "SymbolCollectionConfig.xml", "<x");
    CSymbolMgr other;
    // The result is 0 even though the broken collection file makes Initialize fail. The failure
    // shows only in the log, and the application code is set all the same.
    EXPECT_EQ(SymbolMgrThreadProc(other, L"QWZ", L"en-US", broken.W(broken.Install()), broken.W(broken.Common()),
                                  broken.W(broken.User())),
              0);
    EXPECT_EQ(other.GetContext()->InstanceFilter()[0], L"QWZ");
    EXPECT_TRUE(log.Has("SymbolMgr - Initialization failure"));
}

TEST(SymbolFiles, ContextFolders)
{
    SymbolLibrary lib;
    TempDir other("symctx");
    auto config = std::make_shared<CSymbolConfig>();
    // The configured folder replaces only the input side: the In paths below start from it, while
    // the Out paths stay with the installed library. The folder is not created here, so the paths
    // are put together without needing it to exist.
    config->SymbolFolderIn = other.File("lib");
    CSymbolContext context(config);
    {
        LogCapture log;
        context.Initialize(L"de-DE", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User()));
        EXPECT_EQ(log.Count("m_strUserSymbolConfigFilepath   : "), 1u);
    }
    EXPECT_EQ(context.GetSymbolFolderIn(), other.File("lib"));
    EXPECT_EQ(context.GetSymbolConfigFolderIn(), other.File("lib/Config/de-DE"));
    EXPECT_EQ(context.GetSymbolDataCompoundFilepathIn(), other.File("lib/Data/Compound/SymbolData.cfa"));
    EXPECT_EQ(context.GetSymbolMetadataCanonicalFolderIn(), other.File("lib/Metadata/Canonical"));
    EXPECT_EQ(context.GetSymbolFolderOut(), lib.W(lib.Symbols()));
    EXPECT_EQ(context.GetSymbolConfigFolderOut(), lib.W(lib.Symbols() / "Config" / "de-DE"));
    EXPECT_EQ(context.GetUserSymbolConfigFilepath(), lib.W(lib.User() / "SymbolConfig.xml"));
    EXPECT_EQ(context.SymbolFavoritesFilepath(), lib.W(lib.User() / "SymbolFavorites.xml"));
    LogCapture log;
    context.DetermineUserSymbolConfigFilepath();
    // Initialize has already determined the path and logged it once; asking again logs nothing.
    EXPECT_EQ(log.Count("m_strUserSymbolConfigFilepath"), 0u);

    auto doc = CreateSymbolXmlDocument();
    // A new document already carries the declaration and its CR LF, which is the start that Dump
    // looks for in the written files.
    EXPECT_EQ(doc->GetDocUtf8(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
}
