// The library's dialogs, cursors, icons, bitmaps and vector icons checked by readers that
// are not ours: windres decompiles the dialogs, icotool lists the rebuilt cursor and icon
// files, GraphicsMagick identifies the bitmaps and Python's xml.etree reads the XAML. The
// expectations come from our own parsers, so both sides must agree.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/resources/dialog_template.h"
#include "platform/resources/dib.h"
#include "platform/resources/icon_image.h"
#include "platform/resources/resource_library.h"
#include "platform/resources/resource_test_util.h"
#include "platform/win32/unicode.h"

using namespace restest;

namespace {

// A number is written as 0xFFFF and the value, a name as 16-bit units with a zero at the end. Each
// name byte becomes one unit, and the cast to uint8_t keeps bytes above 127 from being
// sign-extended.
void PutKey(std::string& out, const ResKey& k)
{
    auto u16 = [&](uint16_t v) { out.push_back(char(v & 0xFF)), out.push_back(char(v >> 8)); };
    if (k.IsName()) {
        for (char c : k.Name())
            u16(uint8_t(c));
        u16(0);
    } else {
        u16(0xFFFF);
        u16(uint16_t(k.Number()));
    }
}

// A .res file: an empty first entry, then one header and data per resource.
std::string ResFile(const ResourceDirectory& dir)
{
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string out;
    // The empty entry has data size 0 and header size 32: the two sizes, type 0, name 0 and 16
    // zero bytes.
    u32(out, 0), u32(out, 32);
    // The explicit length keeps the zero bytes inside the literal.
    out += std::string("\xFF\xFF\0\0\xFF\xFF\0\0", 8) + std::string(16, '\0');
    for (const auto& e : dir.Entries()) {
        // Built apart from out because its length must be written before it.
        std::string head;
        PutKey(head, e.type);
        PutKey(head, e.id);
        // Keys consist of 2-byte units, so a remainder can only be 2.
        if (head.size() % 4)
            head.append(2, '\0');
        u32(head, 0);
        head += std::string("\x30\x10", 2);
        head.push_back(char(e.language & 0xFF)), head.push_back(char(e.language >> 8));
        u32(head, 0), u32(head, 0);
        u32(out, uint32_t(e.data.size()));
        // The header size counts the two size fields too: with two numeric keys head is 24 bytes
        // and this field is 32.
        u32(out, uint32_t(8 + head.size()));
        out += head;
        out.append(reinterpret_cast<const char*>(e.data.data()), e.data.size());
        // Aligns the next header to 4 bytes; the outer % 4 turns a filling of 4 into 0.
        out.append((4 - out.size() % 4) % 4, '\0');
    }
    return out;
}

bool HaveTools()
{
    // The status is 0 only when all three commands are found.
    return std::system("command -v x86_64-w64-mingw32-windres >/dev/null && command -v icotool >/dev/null && "
                       "command -v gm >/dev/null") == 0;
}

TEST(ResourceInterop, IndependentReadersAgreeWithOurParsers)
{
    if (!HaveTools())
        GTEST_SKIP() << "windres, icotool or gm missing (tools/packages.txt)";
    std::string error;
    const ResourceLibrary* lib = ResourceLibrary::Open(EnglishLibraryPath(), &error);
    ASSERT_NE(lib, nullptr) << error;
    // Tab-separated rows whose first letter gives the kind: D for a dialog, C for a control, G for
    // an image of a group, B for a bitmap.
    std::ostringstream expected;
    size_t dialogs = 0, groups = 0, bitmaps = 0;
    for (const auto& e : lib->Directory().Entries()) {
        // Named types still go into the .res file but get no row here.
        if (e.type.IsName())
            continue;
        const std::string id = e.id.ToString();
        if (e.type.Number() == RT_DIALOG) {
            auto t = DialogTemplate::Parse(e.data);
            ASSERT_TRUE(t) << id;
            expected << "D\t" << id << '\t' << (t->extended ? "extended" : "classic") << '\t' << t->x << '\t' << t->y
                     << '\t' << t->cx << '\t' << t->cy << '\t' << t->items.size() << '\t'
                     << Unicode::ToUtf8(t->menu.name) << '\t' << Unicode::ToUtf8(t->title) << '\n';
            for (size_t i = 0; i < t->items.size(); ++i) {
                const auto& item = t->items[i];
                std::string text = Unicode::ToUtf8(item.title.name);
                // Line breaks and tabs would split a row, so each becomes two characters, and at
                // += 2 steps over the replacement.
                for (size_t at = 0; (at = text.find_first_of("\n\t", at)) != std::string::npos; at += 2)
                    text.replace(at, 1, text[at] == '\n' ? "\\n" : "\\t");
                expected << "C\t" << id << '\t' << i << '\t' << item.id << '\t' << item.x << '\t' << item.y << '\t'
                         << item.cx << '\t' << item.cy << '\t' << text << '\n';
            }
            ++dialogs;
        } else if (e.type.Number() == RT_GROUP_CURSOR || e.type.Number() == RT_GROUP_ICON) {
            const bool cursor = e.type.Number() == RT_GROUP_CURSOR;
            auto g = IconGroup::Parse(e.data);
            ASSERT_TRUE(g) << id;
            for (const auto& entry : g->entries) {
                auto img = DecodeIconImage(cursor ? lib->LoadCursorImage(entry.imageId) : lib->LoadIconImage(entry.imageId),
                                           cursor);
                ASSERT_TRUE(img) << id;
                expected << "G\t" << (cursor ? "cursor" : "icon") << '\t' << id << '\t' << entry.imageId << '\t'
                         << img->width << '\t' << img->height << '\t' << img->bitCount << '\t' << img->hotX << '\t'
                         << img->hotY << '\n';
            }
            ++groups;
        } else if (e.type.Number() == RT_BITMAP) {
            auto d = Dib::Decode(e.data);
            ASSERT_TRUE(d) << id;
            expected << "B\t" << id << '\t' << d->width << '\t' << d->height << '\t' << d->bitCount << '\n';
            ++bitmaps;
        }
    }
    // The totals catch entries that the loop passed over. The 111 groups are 64 for cursors and 47
    // for icons.
    EXPECT_EQ(dialogs, 84u);
    EXPECT_EQ(groups, 64u + 47u);
    EXPECT_EQ(bitmaps, 25u);

    TempDir dir("resource_interop_test");
    WriteFile(dir.path() / "library.res", ResFile(lib->Directory()));
    WriteFile(dir.path() / "expected.tsv", expected.str());
    // The script gets the .res file, the expected rows, the source list of vector icons and the
    // temporary directory. Its output and errors go to a file whose text is shown when the status
    // is not 0.
    const std::string cmd = "/usr/bin/python3 " + (DataDir() / "check_resources.py").string() + " " +
                            (dir.path() / "library.res").string() + " " + (dir.path() / "expected.tsv").string() +
                            (std::string(" ") + VISTREL_TEST_DATA_DIR + "/../../locale/en-US/vector_icons.txt ") + dir.path().string() +
                            " >" + (dir.path() / "out.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir.path() / "out.txt");
}

} // namespace
