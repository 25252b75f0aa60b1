#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_records.h"
#include "symbols/symbols_test_util.h"

using namespace symtest;

namespace {

// A context whose sort weights come from a sort file text.
std::shared_ptr<CSymbolContext> ContextWithSort(TempDir& dir, const std::string& sortXml)
{
    WriteFile(dir / "lib" / "Config" / "en-US" / "SymbolSort_en-US.xml", sortXml);
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetSymbolFolderIn(dir.File("lib"));
    context->Initialize(L"en-US", dir.File("prog"), dir.File("common"), dir.File("user"));
    return context;
}

SymbolInstancePtr Make(const std::wstring& path, const CSymbolContext& context)
{
    auto s = std::make_shared<CSymbol>();
    auto i = std::make_shared<CSymbolInstance>(s, path);
    i->ComputeSortWeights(context);
    return i;
}

template <class T>
std::vector<T> AsVector(std::span<const T> list)
{
    return std::vector<T>(list.begin(), list.end());
}

std::vector<std::wstring_view> AsVector(const CSymbolInstance::Components& list)
{
    return std::vector<std::wstring_view>(list.begin(), list.end());
}

} // namespace

TEST(SymbolRecords, SortFileAndWeights)
{
    SymbolLibrary lib;
    TempDir dir("symrec");
    auto context = ContextWithSort(dir, ReadFile(lib.Symbols() / "Config" / "en-US" / "SymbolSort_en-US.xml"));
    const auto& w = context->Sort()->Weights();
    // First key wins; weight 0 stores nothing; a Domain without Name hides its subtree.
    EXPECT_EQ(w, (SymbolUtil::TextMap<int32_t>{{L"Symbols", 10},
                                               {L"Symbols\\Vehicles", 3},
                                               {L"Symbols\\Vehicles\\Trucks", 1},
                                               {L"Symbols\\Orientation", 2}}));
    EXPECT_EQ(context->Sort()->GetFilePath(), dir.File("lib/Config/en-US/SymbolSort_en-US.xml"));

    const auto d = CSymbolInstance::kDefaultSortWeight;
    auto car = Make(L"A\\Incident\\Symbols\\Vehicles\\Car\\car01", *context);
    EXPECT_EQ(AsVector(car->GetComponents()),
              (std::vector<std::wstring_view>{L"A", L"Incident", L"Symbols", L"Vehicles", L"Car", L"car01"}));
    EXPECT_EQ(AsVector(car->GetSortWeights()), (std::vector<uint32_t>{3, d}));
    EXPECT_TRUE(Make(L"A\\Incident\\Symbols\\x", *context)->GetSortWeights().empty());
    EXPECT_EQ(Make(L"A\\\\Incident", *context)->GetComponents().size(), 2u);
    // The symbol path keeps its "\" separators.
    EXPECT_EQ(car->GetSymbolPath(), L"A\\Incident\\Symbols\\Vehicles\\Car\\car01");
}

TEST(SymbolRecords, SymbolOrderAndDump)
{
    auto a = std::make_shared<CSymbol>();
    auto b = std::make_shared<CSymbol>();
    a->SortWeight = 2;
    b->SortWeight = 10;
    EXPECT_TRUE(*a < *b);
    b->SortWeight = 2;
    a->SymbolName = L"apple";
    b->SymbolName = L"Zed";
    EXPECT_TRUE(*b < *a);  // capitals first
    EXPECT_FALSE(*a < *a);

    a->Filename = L"apple";
    a->Keywords = {L"FRUIT", L"RED"};
    const std::wstring dump = a->Dump();
    EXPECT_EQ(dump.find(L"Filename         : apple\nDescription      : \n"), 0u);
    EXPECT_NE(dump.find(L"RingFileNext     : \nKeywords   : FRUIT RED \n"), std::wstring::npos);
    auto inst = std::make_shared<CSymbolInstance>(a, L"A\\B");
    inst->Favorite = true;
    EXPECT_NE(inst->Dump().find(L"\n\nSymbolPath   : A\\B\nFavorite     : 1\nInactive     : 0\n"), std::wstring::npos);
}

// Deep paths keep every component and weight, and a key is looked up however its
// parts were nested in the sort file (a name may itself hold a separator).
TEST(SymbolRecords, DeepPathsAndNestedKeys)
{
    TempDir dir("symdeep");
    auto context = ContextWithSort(dir, "<S><Domain Name=\"L\"><Domain Name=\"G\\H\" Weight=\"4\"/>"
                                        "<Domain Name=\"G\" Weight=\"6\"/></Domain></S>");
    const auto d = CSymbolInstance::kDefaultSortWeight;
    struct Case {
        const wchar_t* path;
        std::vector<uint32_t> weights;
        size_t components;
    } cases[] = {
        {L"A\\I\\L\\G\\H\\n\\f", {6, 4, d}, 7},
        {L"A\\I\\L\\G\\H\\a\\b\\c\\d\\e\\n\\f", {6, 4, d, d, d, d, d, d}, 12},
        {L"\\A\\\\I\\L\\G\\1\\2\\3\\4\\5\\6\\7\\8\\", {6, d, d, d, d, d, d, d}, 12},
        {L"A\\I\\L\\X\\G\\H\\f", {d, d, d}, 7},
        // Past what the lists hold in place, and past their first heap room.
        {L"A\\I\\L\\G\\H\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\16\\17\\18\\19\\20\\21\\22\\23\\24\\25\\n\\f",
         {6, 4, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d}, 32},
    };
    for (const Case& c : cases) {
        const auto inst = Make(c.path, *context);
        EXPECT_EQ(AsVector(inst->GetSortWeights()), c.weights) << c.path;
        const auto parts = inst->GetComponents();
        ASSERT_EQ(parts.size(), c.components) << c.path;
        std::wstring joined;
        for (const auto& p : parts)
            joined += std::wstring(p) + L"|";
        EXPECT_EQ(joined.find(L"||"), std::wstring::npos) << c.path;
        EXPECT_EQ(parts.back().data() + parts.back().size(),
                  inst->GetSymbolPath().data() + inst->GetSymbolPath().find_last_not_of(L'\\') + 1)
            << c.path;
    }
}

// A path split from its bytes has the components of the same path split as wide text:
// every length across the 16-byte steps and the overlapping last block, separators at
// the ends, doubled and in runs.
TEST(SymbolRecords, BytePathsSplitAsWidePaths)
{
    std::mt19937 rng(7);
    for (size_t n = 0; n <= 70; ++n) {
        for (int round = 0; round < 6; ++round) {
            std::u8string bytes(n, u8'a');
            for (size_t k = 0; k < n; ++k)
                if (round == 0 || std::uniform_int_distribution<int>(0, round)(rng) == 0)
                    bytes[k] = u8'\\';
            const std::wstring wide(bytes.begin(), bytes.end());
            const CSymbolInstance fromBytes(std::make_shared<CSymbol>(), CSymbolInstance::HeldPath{bytes.data()}, wide);
            const CSymbolInstance fromWide(std::make_shared<CSymbol>(), wide);
            ASSERT_EQ(AsVector(fromBytes.GetComponents()), AsVector(fromWide.GetComponents())) << n << " " << round;
            ASSERT_EQ(AsVector(fromBytes.GetComponents()), SplitSymbolPath(wide)) << n << " " << round;
        }
    }
}

// The tree order must be a strict weak ordering, also for lists of different length
// that agree on their common part.
TEST(SymbolRecords, TreeOrderIsStrictWeak)
{
    TempDir dir("symord");
    auto context = ContextWithSort(dir, "<S><Domain Name=\"L\"><Domain Name=\"G\" Weight=\"5\"><Domain Name=\"H\" Weight=\"7\"/>"
                                        "<Domain Name=\"n\" Weight=\"9\"/></Domain><Domain Name=\"K\" Weight=\"5\"/></Domain></S>");
    std::vector<SymbolInstancePtr> items;
    for (const wchar_t* p : {L"A\\I\\L\\G\\n\\f", L"A\\I\\L\\G\\H\\n\\f", L"A\\I\\L\\G\\H\\m\\f", L"A\\I\\L\\K\\n\\f",
                             L"A\\I\\L\\K\\H\\n\\f", L"A\\I\\L\\Z\\n\\f", L"A\\I\\L\\Z\\n\\f\\x", L"A\\I\\L\\G\\H",
                             L"B\\I\\L\\G\\n\\f", L"A\\I\\L\\G\\n\\f", L"A\\I\\L", L"A"})
        items.push_back(Make(p, *context));
    // Weights (5) and (5, 7) with equal common components: no longer equivalent.
    EXPECT_EQ(AsVector(items[0]->GetSortWeights()), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(AsVector(items[1]->GetSortWeights()), (std::vector<uint32_t>{5, 7, CSymbolInstance::kDefaultSortWeight}));
    auto less = [](const SymbolInstancePtr& a, const SymbolInstancePtr& b) { return *a < *b; };
    auto equiv = [&](const SymbolInstancePtr& a, const SymbolInstancePtr& b) { return !less(a, b) && !less(b, a); };
    for (const auto& a : items) {
        EXPECT_FALSE(less(a, a));
        for (const auto& b : items) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (const auto& c : items) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << Unicode::ToUtf8(std::wstring(a->GetSymbolPath()) + L" " + std::wstring(c->GetSymbolPath()));
                }
                if (equiv(a, b) && equiv(b, c)) {
                    EXPECT_TRUE(equiv(a, c));
                }
            }
        }
    }
    EXPECT_TRUE(equiv(items[0], items[9]));
    EXPECT_TRUE(less(items[5], items[6]));  // shorter component list first

    // The list orders: by search rank, then by symbol.
    items[2]->GetSymbol()->SymbolName = L"b";
    items[3]->GetSymbol()->SymbolName = L"a";
    items[2]->SearchRank = 3;
    items[3]->SearchRank = 3;
    items[4]->SearchRank = 0;
    EXPECT_TRUE(CSymbolInstance::LessBySearchRank(items[4], items[3]));
    EXPECT_TRUE(CSymbolInstance::LessBySearchRank(items[3], items[2]));
    EXPECT_TRUE(CSymbolInstance::LessBySymbol(items[3], items[2]));
}

TEST(SymbolRecords, TextSetMatchesOrderedSet)
{
    // Inserts, repeats and counts against the standard set of the same order, from
    // empty through one (kept in place) to many; texts held and owned.
    const std::wstring pool[] = {L"CAR", L"car", L"B", L"", L"\xE000", L"\U0001F600", L"CART", L"A", L"Z"};
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        RecordTextSet set;
        SymbolUtil::TextSet model;
        const int n = int(rng() % 8);
        for (int i = 0; i < n; ++i) {
            const std::wstring& t = pool[rng() % std::size(pool)];
            const bool added = rng() % 2 ? set.insert(RecordText::Held(t)) : set.insert(t);
            ASSERT_EQ(added, model.insert(t).second) << round;
            ASSERT_EQ(set.size(), model.size());
            ASSERT_TRUE(set == model) << round;
        }
        for (const std::wstring& t : pool)
            EXPECT_EQ(set.count(t), model.count(t)) << round;
    }
}
