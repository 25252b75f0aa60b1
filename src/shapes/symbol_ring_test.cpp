/*
 * Checks both kinds of ring against a fake catalogue and a Rings.ini written to a temporary
 * folder, and then the text search of shapes. The fixture points the system folder at the
 * temporary one and installs the fake, so the ring code under test runs unchanged from the ini
 * file or symbol path to the loaded shape. Both settings are global and are undone after each
 * test. The failure test also redirects the shared logger and reads back what each step wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/log.h"
#include "core/text_util.h"

#include "core/file_util.h"
#include "core/search_data.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape_test_kinds.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"
#include "tests/support/temp_dir.h"

namespace {

// Answers scene loads with a shape whose property 8 names file and scene.
struct FakeCatalogue : kSymbolCatalogue {
    // Knows two symbols, both in a ring: "one", whose neighbour can be loaded, and "three", whose
    // neighbour is refused.
    bool FindSymbol(const std::wstring& path, kRingSymbol& out) override
    {
        if (path == L"a\\b\\c\\one") {
            out = {path, L"one.sym", 2, L"two.sym", L"two.sym"};
            return true;
        }
        if (path == L"a\\b\\c\\three") {
            out = {path, L"three.sym", 2, L"x.sym", L"bad.sym"};
            return true;
        }
        return false;
    }
    // Ignores the direction, so stepping either way from "one" leads to "two".
    bool FindNeighbour(const kRingSymbol& from, bool, kRingSymbol& out) override
    {
        if (from.fileName == L"one.sym") {
            out = {L"a\\b\\c\\two", L"two.sym", 2, L"one.sym", L"one.sym"};
            return true;
        }
        out = {L"a\\b\\bad", L"bad.sym", 2, L"", L""}; // three parts only
        return true;
    }
    // Returns a bare new shape that the caller must delete; the tests put it in a unique_ptr.
    kShape* LoadSymbolShape(const kRingSymbol&, const DgmScale&, std::wstring&) override { return new kShape; }
    // When set, ring loads fail at this step.
    std::optional<LoadFailure> failAt;
    kShape* LoadRingSymbolShape(const kRingSymbol& symbol, const DgmScale& scale, std::wstring& error,
                                LoadFailure& failed) override
    {
        // Without a set step the load succeeds, which the plain library ring test relies on.
        if (!failAt)
            return LoadSymbolShape(symbol, scale, error);
        failed = *failAt;
        error = L"bad stream";
        return nullptr;
    }
    kShape* LoadSceneShape(const std::wstring& file, const std::wstring& scene, const std::wstring& fileName,
                           const DgmScale&) override
    {
        auto* s = new kShape;
        // Puts all three arguments into one string, so a single comparison shows how an entry was
        // split.
        s->SetProperty(8, fileName + L"|" + scene + L"|" + file);
        return s;
    }
};

struct RingTest : ::testing::Test {
    TempDir dir{"rings"};
    FakeCatalogue cat;
    kSymbolCatalogue* old = nullptr;
    DgmScale scale;
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "system" / "symbols");
        // Doors leaves out key 3 so that key 4 must not be reached, and the entry in Odd has no
        // separator and can't be split into file and scene.
        std::ofstream(dir / "system" / "symbols" / "Rings.ini")
            << "[Doors]\n1=C:\\lib\\doors.dgm\\Single\n2=C:\\lib\\doors.dgm\\Double\n4=C:\\lib\\doors.dgm\\Four\n"
               "[Odd]\n1=nofolder\n";
        const std::wstring sys = (dir / "system").wstring();
        // The folder is captured by value because the provider is called after SetUp has returned.
        FileUtil::SetFolderProvider({nullptr, [sys] { return sys; }, nullptr});
        old = SetSymbolCatalogue(&cat);
    }
    void TearDown() override
    {
        // The fake is a member of the fixture, so it must be uninstalled before the fixture is
        // destroyed, or the global pointer would dangle.
        SetSymbolCatalogue(old);
        FileUtil::SetFolderProvider({});
    }
    // Builds a fresh shape for each step, so no position carries over from one call to the next.
    std::wstring Step(const wchar_t* ring, const wchar_t* source, int steps)
    {
        kShape s;
        s.SetProperty(20, ring);
        s.SetProperty(32, source);
        std::unique_ptr<kShape> r(s.Qry_RingStep(scale, steps));
        return r ? r->GetProperty(8) : L"(none)";
    }
};

} // namespace

TEST_F(RingTest, FileRingsStepRound)
{
    kShape s;
    s.SetProperty(20, L"Doors");
    std::vector<std::wstring> entries;
    // The shape has no source, so its place is unknown, yet the entries are still listed.
    EXPECT_EQ(GetRingsIniEntries(s, entries), -1);
    EXPECT_EQ(entries.size(), 2u); // the ring ends at the missing key 3
    // From index 1 one step gives 2, and 2 % 2 wraps to Single at index 0. The next line goes from
    // 0 to -1 and wraps to Double.
    EXPECT_EQ(Step(L"Doors", L"doors.dgm\\Double", 1), L"doors.dgm|Single|C:/lib/doors.dgm");
    EXPECT_EQ(Step(L"Doors", L"doors.dgm\\Single", -1), L"doors.dgm|Double|C:/lib/doors.dgm");
    // A source that isn't in the ring starts at the first entry and the step of -1 is not applied.
    EXPECT_EQ(Step(L"Doors", L"nothing", -1), L"doors.dgm|Single|C:/lib/doors.dgm");
    EXPECT_EQ(Step(L"Odd", L"x", 1), L"(none)");
    EXPECT_EQ(Step(L"Missing", L"x", 1), L"(none)");
}

TEST_F(RingTest, LibraryRings)
{
    kShape s;
    EXPECT_FALSE(s.Qry_HasRing());
    EXPECT_EQ(s.Qry_RingNext(scale), nullptr);
    s.SetProperty(505, L"a\\b\\c\\one");
    EXPECT_TRUE(s.Qry_HasRing());
    std::unique_ptr<kShape> next(s.Qry_RingNext(scale));
    ASSERT_NE(next, nullptr);
    // The loaded shape must hold the neighbour's path; the fake's loader doesn't set it, so it can
    // only come from the ring code.
    EXPECT_EQ(next->GetProperty(505), L"a\\b\\c\\two");
    s.SetProperty(505, L"a\\b\\c\\three");
    EXPECT_EQ(s.Qry_RingPrev(scale), nullptr); // neighbour path of three parts
}

// Each failing step of a library ring load is logged with its own text; a scene that
// makes no shape is no error.
TEST_F(RingTest, LibraryRingLoadFailuresAreLoggedByStep)
{
    TempDir logDir{"ringlog"};
    Log::Logger& logger = Log::GetLogger();
    // The logger is shared by the whole process, so its mask is saved here and put back at the
    // end.
    const uint32_t mask = logger.GetMask();
    logger.SetMask(Log::kDefaultMask);
    ASSERT_TRUE(logger.InitLogFile(logDir.path().wstring(), 0, L"ring"));
    auto logged = [&] {
        // Buffered lines must reach the file before it is read.
        logger.Flush();
        std::ifstream in(std::filesystem::path(logger.GetLogFilePath()));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Next and previous are mixed so that both scope names are checked; the fake gives "two" for
    // either.
    struct Case {
        kSymbolCatalogue::LoadFailure step;
        bool next;
        const char* text;  // null: nothing logged
    };
    const Case cases[] = {
        {kSymbolCatalogue::LoadFailure::Document, true, "Unable to load symbol file: two.sym - Message: bad stream"},
        {kSymbolCatalogue::LoadFailure::Workbook, true, "Unable to get Workbook from Drawing"},
        {kSymbolCatalogue::LoadFailure::Scene, false, "Unable to get Drawing from Workbook"},
        {kSymbolCatalogue::LoadFailure::NoShape, true, nullptr},
    };
    kShape s;
    s.SetProperty(505, L"a\\b\\c\\one");
    for (const Case& c : cases) {
        cat.failAt = c.step;
        // The log grows from case to case, so only what was added after this size is looked at.
        const size_t before = logged().size();
        std::unique_ptr<kShape> r(c.next ? s.Qry_RingNext(scale) : s.Qry_RingPrev(scale));
        EXPECT_EQ(r, nullptr);
        const std::string added = logged().substr(before);
        if (c.text) {
            EXPECT_NE(added.find(c.next ? "kShape::Qry_RingNext" : "kShape::Qry_RingPrev"), std::string::npos);
            // The line break makes sure the message ends there, with no error text appended for
            // the workbook and scene steps.
            EXPECT_NE(added.find(std::string(c.text) + "\n"), std::string::npos) << added;
        } else
            EXPECT_EQ(added.find("Qry_Ring"), std::string::npos) << added;
    }
    // Closed before logDir goes out of scope, since Windows won't delete a file that is still
    // open.
    logger.Close();
    logger.SetMask(mask);
}

TEST(CollectTextMatch, LowerCasedTextAndName)
{
    kShape s;
    s.EnsureTextElement(nullptr, {})->SetText(L"Main Street");
    kSearchData data;
    // The term is given in lower case, as the search lowers only the shape's text.
    data.term = L"main";
    EXPECT_EQ(s.CollectTextMatch(data, L"Scene 1"), 1);
    ASSERT_EQ(data.results.size(), 1u);
    // With property 18 unset the name falls back to the shape's kind, and the text keeps its
    // capitals.
    EXPECT_EQ(data.results[0], L"Scene 1|kShape|Main Street");
    s.SetProperty(18, L"Road");
    data.term = L"avenue";
    EXPECT_EQ(s.CollectTextMatch(data, L"p"), 0);
    // Letters outside ASCII fold too, whatever locale the process runs in.
    struct Case {
        const wchar_t* text;
        const wchar_t* term;
        int hit;
    } cases[] = {{L"\u00c9COLE", L"\u00e9cole", 1}, {L"\u0416\u0415\u041b", L"\u0436\u0435\u043b", 1},
                 {L"ECOLE", L"\u00e9cole", 0}};
    for (const Case& c : cases) {
        s.EnsureTextElement(nullptr, {})->SetText(c.text);
        data.term = c.term;
        // Hits are appended, so those of the previous case have to be cleared.
        data.results.clear();
        EXPECT_EQ(s.CollectTextMatch(data, L"p"), c.hit) << c.text;
    }
}
