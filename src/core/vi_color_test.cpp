/*
 * Pins down the colour value type, the random number generator and the localized style tables. The
 * colour tests cover the effective colour and then the two stored forms, binary and XML, where one
 * method handles both directions. The generator is compared with the known sequence of the Windows
 * C runtime, alone and under four threads. The table test swaps the process's string loader for a
 * moment and looks at which names change.
 */
#include "core/vi_color.h"
#include "core/rand_util.h"
#include "core/style_tables.h"
#include "core/res_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"

TEST(viColor, DefaultsAndEffectiveColor)
{
    viColor c;
    EXPECT_EQ(c.GetColor(), viColor::kNotSet);
    EXPECT_EQ(c.GetBrightness(), 0);
    EXPECT_EQ(c.GetFlags(), 0);
    // Negative brightness scales a channel towards 0 and positive brightness moves it towards 255,
    // rounded: 255 at -50 is 127.5, so 128, and 128 at 50 is 128 + 127 * 0.5 = 191.5, so 192. The
    // last row shows that the exception for black is exact: 0x010101 is brightened to 1 + 254 *
    // 0.5 = 128.
    struct Case {
        int32_t color;
        int brightness;
        int32_t expected;
    } cases[] = {
        {int32_t(RGB(255, 0, 0)), 0, int32_t(RGB(255, 0, 0))},
        {int32_t(RGB(255, 0, 0)), -50, int32_t(RGB(128, 0, 0))},
        {int32_t(RGB(255, 0, 0)), 50, int32_t(RGB(255, 128, 128))},
        {int32_t(RGB(10, 200, 30)), -100, int32_t(RGB(0, 0, 0))},
        {int32_t(RGB(10, 200, 30)), 100, int32_t(RGB(255, 255, 255))},
        {int32_t(RGB(10, 200, 30)), 250, int32_t(RGB(255, 255, 255))}, // clamped to 100
        {int32_t(RGB(128, 128, 128)), 50, int32_t(RGB(192, 192, 192))},
        {viColor::kNone, 50, viColor::kNone},
        {viColor::kNotSet, -50, viColor::kNotSet},
        // Black and white keep their value whatever the brightness.
        {0, 50, 0},
        {0, -50, 0},
        {0xFFFFFF, 50, 0xFFFFFF},
        {0xFFFFFF, -50, 0xFFFFFF},
        {0x010101, 50, int32_t(RGB(128, 128, 128))},
    };
    for (const Case& k : cases)
        EXPECT_EQ(viColor(k.color, int16_t(k.brightness)).GetEffectiveColor(), k.expected)
            << std::hex << k.color << " " << std::dec << k.brightness;
}

TEST(viColor, ArchiveForm)
{
    viColor c(int32_t(RGB(1, 2, 3)), -20);
    c.SetFlags(viColor::kInherited);
    CArchive out;
    c.Serialize(out);
    std::vector<uint8_t> bytes = out.TakeStoredBytes();
    // A version byte 1, the colour as four bytes with the lowest first, the brightness as two (-20
    // is 0xFFEC, stored EC FF) and one byte of flags. Stored cases depend on this layout.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 1, 2, 3, 0, 0xEC, 0xFF, 1}));
    CArchive in(std::move(bytes));
    viColor back;
    back.Serialize(in);
    EXPECT_EQ(back, c);
    // An unknown version is refused even though the length is right; the next archive has the
    // right version but ends inside the colour.
    CArchive bad(std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_THROW(back.Serialize(bad), ArchiveException);
    CArchive shortData(std::vector<uint8_t>{1, 0, 0});
    EXPECT_THROW(back.Serialize(shortData), ArchiveException);
}

TEST(viColor, XmlForm)
{
    // The stored colour is written, not the effective one: brightness -5 leaves #FF8000 as it is
    // and goes into its own element.
    struct Write {
        viColor colour;
        const wchar_t* text;
    } writes[] = {
        {viColor(viColor::kNotSet), L"#000000"},  // higher bits are not written
        {viColor(viColor::kNone), L"TRANSPARENT"},
        {viColor(int32_t(RGB(0xFF, 0x80, 0x00)), -5), L"#FF8000"},
    };
    for (const Write& w : writes) {
        XmlCursor xml;
        viColor c = w.colour;
        c.SetFlags(1);
        xml.AddElem(L"C");
        c.XmlSerialize(xml, true);
        // Writing leaves the cursor at the new element, so the search has to start again from the
        // top.
        xml.ResetPos();
        ASSERT_TRUE(xml.FindElem(L"C"));
        xml.IntoElem();
        std::vector<std::wstring> names;
        while (xml.FindElem())
            names.push_back(xml.GetTagName() + L"=" + xml.GetData());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Version=1", std::wstring(L"Color=") + w.text,
                                                    L"Brightness=" + std::to_wstring(w.colour.GetBrightness()),
                                                    L"Flags=1"}));
    }
    // The children may come in any order, as the second document shows, and "transparent" is
    // accepted in lower case although it is written in capitals.
    struct Read {
        const wchar_t* doc;
        int32_t colour;
        int16_t brightness;
        uint8_t flags;
    } reads[] = {
        {L"<C><Color>transparent</Color></C>", -1, 0, 0},
        {L"<C><Flags>2</Flags><Color>#FF8000</Color><Brightness>-20</Brightness></C>", int32_t(RGB(0xFF, 0x80, 0)), -20, 2},
        {L"<C><Color>red</Color></C>", 0x123456, 0, 0},  // kept
        {L"<C><Brightness>10</Brightness></C>", 0, 10, 0},  // no colour: black
        {L"<C><Other>#FFFFFF</Other></C>", 0, 0, 0},
    };
    for (const Read& r : reads) {
        XmlCursor xml;
        ASSERT_TRUE(xml.SetDoc(r.doc));
        ASSERT_TRUE(xml.FindElem());
        // Starts from values that are not defaults, so the rows can tell a field that is reset
        // (brightness and flags without an element become 0) from one that is kept (the colour,
        // when its text cannot be parsed).
        viColor c(0x123456, 33);
        c.SetFlags(7);
        c.XmlSerialize(xml, false);
        EXPECT_EQ(c.GetColor(), r.colour) << r.doc;
        EXPECT_EQ(c.GetBrightness(), r.brightness) << r.doc;
        EXPECT_EQ(c.GetFlags(), r.flags) << r.doc;
    }
}

TEST(CrtRandom, WindowsSequence)
{
    CrtRandom::Seed(1);
    // The first values of the Microsoft C runtime's rand() after srand(1). The shared functions
    // and a separate Generator must both give them.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(CrtRandom::Rand(), e);
    CrtRandom::Generator g(1);
    for (int e : expected)
        EXPECT_EQ(g.Next(), e);
    // Threads share one sequence: together they draw exactly its first n values.
    CrtRandom::Seed(12345);
    // A generator with its own state supplies the reference, so the draws do not advance the
    // shared sequence that the threads use.
    CrtRandom::Generator ref(12345);
    std::vector<int> want(4000);
    for (int& v : want)
        v = ref.Next();
    // One list per thread, so the lists need no lock. The vector must not be resized while the
    // threads hold references into it.
    std::vector<std::vector<int>> got(4);
    std::vector<std::thread> threads;
    for (auto& list : got)
        threads.emplace_back([&list] {
            for (int i = 0; i < 1000; ++i)
                list.push_back(CrtRandom::Rand());
        });
    for (auto& t : threads)
        t.join();
    std::vector<int> all;
    for (auto& list : got)
        all.insert(all.end(), list.begin(), list.end());
    // Which thread gets which value is open, so both sides are sorted. A value drawn twice or lost
    // between threads would still show as a difference.
    std::sort(all.begin(), all.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(all, want);
}

TEST(StyleTables, ContentsAndLocalization)
{
    LocalizeStyleTables(); // the names of this test's English table
    EXPECT_EQ(FillPatternNames().size(), 16u);
    EXPECT_EQ(FillPatternNames()[4].code, 21);
    EXPECT_EQ(FillPatternNames()[4].stringId, 6012u);
    EXPECT_EQ(LinePatternNames().back().name, L"Dash-Dot-Dot");
    EXPECT_EQ(NamedColorTable().front().name, L"White");
    // Answers for a single id. Empty text for the others means "no translation" and must leave
    // their names alone.
    SetResStringLoader([](uint32_t id) { return id == 5756 ? std::wstring(L"Schwarz") : std::wstring(); });
    LocalizeStyleTables();
    SetResStringLoader(nullptr);
    bool found = false;
    for (const NamedColor& c : NamedColorTable())
        if (c.stringId == 5756) {
            found = true;
            EXPECT_EQ(c.name, L"Schwarz");
            EXPECT_EQ(c.color, 0);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(LineStyleTable()[0].name, L"Solid"); // no text: the English name stays
}
