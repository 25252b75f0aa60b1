// Archives of the figure shapes written by an independent struct script: every schema
// branch loads, bad input fails the load, and storing gives the bytes back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/fill_xml.h"
#include "figures/lasso.h"
#include "figures/text_box.h"
#include "figures/wrap_test_support.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"
#include "tests/support/archive_fixtures.h"

// Round-trips figure shapes through their archive form and compares both the loaded objects and
// the bytes they store. The fixture suite has a script write its files once; its tests fetch a
// file by name with Bytes, load it, check the object and in chosen cases store it again. The plain
// WrapArchive tests build their shapes in memory and pass them through the same Load and Store
// helpers, a body snapshot, the fill XML or a compound file. Registering wtCrossWalk as a
// serialisable class based on cfRect lets the loader create one from the class name in a stream.
IMPLEMENT_SERIAL(wtCrossWalk, cfRect, 1)

namespace {

class WrapFixtures : public archive_fixtures::ScriptFixtures {
protected:
    // Runs once before the first test of the suite, so the script is not started again for each
    // test.
    static void SetUpTestSuite() { WriteFixtures("figures/write_wrap_fixtures.py"); }
};

TEST_F(WrapFixtures, SchemasOfTheWrappedShape)
{
    CrosswalkKnown crosswalks;
    struct Case {
        const char* name;
        uint32_t flags;
        // Storing writes schema 3, so the schema 1 and 2 inputs cannot come back byte for byte;
        // for them just the loaded state is checked.
        bool sameBytesBack;
    };
    const Case cases[] = {
        {"wrap_s1", 0, false},                  // no flag word before schema 2
        {"wrap_s2_crosswalk", 0x10, false},     // old crosswalks follow the streets
        {"wrap_s3_crosswalk", 0, true},         // schema 3 keeps the stored word
        {"wrap_s2_plain_wrapper", 0, false},    // a plain wrapper is no crosswalk
        {"wrap_s3_flags", 0x5, true},
        {"wrap_s3_noflags", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Bytes(c.name);
        std::unique_ptr<kShape> s = archive_fixtures::Load(bytes);
        auto* w = dynamic_cast<kCfWrap*>(s.get());
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetFigure(), nullptr);
        EXPECT_EQ(w->Flags, c.flags);
        // With every mask bit set the query must answer the whole flag word, for example 0x5 for
        // wrap_s3_flags.
        EXPECT_EQ(w->Qry_Flag(5, 0xFFFFFFFF), c.flags);
        if (c.sameBytesBack) {
            EXPECT_EQ(archive_fixtures::Store(*w), bytes);
        }
    }
}

TEST_F(WrapFixtures, BadArchivesFailTheLoad)
{
    for (const char* name : {"wrap_wrong_figure", "wrap_no_figure", "bm_count_too_big"}) {
        SCOPED_TRACE(name);
        // The loader has to throw this very type; returning null or throwing something else fails
        // the test.
        EXPECT_THROW(archive_fixtures::Load(Bytes(name)), ArchiveException);
    }
}

TEST_F(WrapFixtures, BitmapAndTextBoxSchemas)
{
    auto bm1 = archive_fixtures::Load(Bytes("bm_s1"));
    auto* b1 = dynamic_cast<kBM*>(bm1.get());
    ASSERT_NE(b1, nullptr);
    // A 14-byte file header, a 40-byte info header and 16 bytes of pixels: 70 bytes.
    EXPECT_EQ(b1->Bytes().size(), 14u + 40u + 16u);
    EXPECT_TRUE(b1->Path().empty());
    EXPECT_NE(b1->GetBitmap(), nullptr);

    auto bm2 = archive_fixtures::Load(Bytes("bm_s2_path"));
    auto* b2 = dynamic_cast<kBM*>(bm2.get());
    ASSERT_NE(b2, nullptr);
    // A bitmap that names a path keeps no bytes of its own, and storing it must not add any.
    EXPECT_TRUE(b2->Bytes().empty());
    EXPECT_EQ(b2->Path(), L"case/att1");
    EXPECT_EQ(archive_fixtures::Store(*b2), Bytes("bm_s2_path"));
    EXPECT_EQ(archive_fixtures::Store(*archive_fixtures::Load(Bytes("bm_s2_bytes"))), Bytes("bm_s2_bytes"));

    // A header that does not fit its bytes loads but draws nothing.
    auto bad = archive_fixtures::Load(Bytes("bm_header_too_short"));
    auto* b3 = dynamic_cast<kBM*>(bad.get());
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->GetBitmap(), nullptr);
    wtCanvas canvas(40, 40);
    // No pixel is compared: the check is that drawing returns although there is no bitmap.
    b3->Draw(*canvas.dc);

    for (const char* name : {"lasso_s1", "rsect_s1", "cmdbtn_s1"}) {
        SCOPED_TRACE(name);
        auto s = archive_fixtures::Load(Bytes(name));
        ASSERT_NE(dynamic_cast<kCfWrap*>(s.get()), nullptr);
        EXPECT_EQ(archive_fixtures::Store(*s), Bytes(name));
    }
    auto roof = archive_fixtures::Load(Bytes("rsect_s1"));
    EXPECT_EQ(dynamic_cast<kRSect*>(roof.get())->Pitch, 6);

    auto t1 = archive_fixtures::Load(Bytes("txt_s1"));
    auto* t = dynamic_cast<kCfTxt*>(t1.get());
    ASSERT_NE(t, nullptr);
    // The first text box stream loads with AutoSize 0 and the second with 1; just the second is
    // also stored back.
    EXPECT_EQ(t->AutoSize, 0);
    auto t2 = archive_fixtures::Load(Bytes("txt_s2"));
    EXPECT_EQ(dynamic_cast<kCfTxt*>(t2.get())->AutoSize, 1);
    EXPECT_EQ(archive_fixtures::Store(*t2), Bytes("txt_s2"));
}

TEST(WrapArchive, FlagWordFormAndClassicRoundTrip)
{
    kCfWrap a(SPoint(0, 0), 10, 10);
    std::vector<uint8_t> bytes = archive_fixtures::Store(a);
    // Class record, then schema 3 and the single byte 0 of an empty flag word.
    const size_t at = 6 + 7;
    ASSERT_GT(bytes.size(), at + 2);
    EXPECT_EQ(bytes[at], 3);
    EXPECT_EQ(bytes[at + 1], 0);
    a.Flags = 0x12;
    bytes = archive_fixtures::Store(a);
    // A flag word that is not zero is stored as a 1 and then four bytes, low byte first, so 0x12
    // gives 12 00 00 00 after the schema and the marker.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at) + 6),
              (std::vector<uint8_t>{3, 1, 0x12, 0, 0, 0}));
    auto back = archive_fixtures::Load(bytes);
    EXPECT_EQ(dynamic_cast<kCfWrap*>(back.get())->Flags, 0x12u);
}

TEST(WrapArchive, BodySnapshotCarriesTheFillAndSkipsBadDescriptions)
{
    kCfWrap a(SPoint(0, 0), 100, 50);
    a.GetStyle().SetFillColorRGB(0xFF, 5, 0);
    auto* fill = a.GetFill();
    ASSERT_NE(fill, nullptr);
    fill->SetBlendStart(viColor(0xFF), 7);
    fill->ColorList[3] = viColor(0xFF00);
    fill->ColorList[101] = viColor(0xFF0000);
    fill->PlacementList[101] = 4000;
    auto body = a.SaveBodyToMemory();

    // This shape starts with another size, position and fill, so the values checked below can only
    // have come from the snapshot.
    kCfWrap b(SPoint(5, 5), 10, 10);
    b.GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    b.LoadBodyFromMemory(body.get());
    ASSERT_NE(b.GetFill(), nullptr);
    EXPECT_EQ(b.GetFill()->Pattern, 7);
    EXPECT_EQ(b.GetFill()->PlacementList.at(101), 4000);
    EXPECT_EQ(b.GetFigure()->GetWidth(), 100);

    // A description that does not parse leaves the fill as it was.
    ksFill keep;
    keep.Pattern = 1;
    EXPECT_FALSE(ReadFillXml(keep, L"<fill pattern='x'/>"));
    EXPECT_FALSE(ReadFillXml(keep, L"not xml"));
    EXPECT_EQ(keep.Pattern, 1);
}

TEST(WrapArchive, FillDescriptionIsTheFillsModelXmlAndTheOlderFormStillReads)
{
    ksFill fill;
    fill.SetBlendStart(viColor(0x00FF00), 5);
    fill.ColorList[3] = viColor(0x0000FF);
    fill.PlacementList[3] = 2500;
    fill.FlagBits = 4;
    // The same text the fill's own exchange writes.
    XmlCursor own;
    fill.XmlExchange(own, nullptr, true);
    const std::wstring text = WriteFillXml(fill);
    EXPECT_EQ(text, own.GetDoc());
    // Searching backwards from position 0 can match nowhere but at the very start, which makes
    // this a test of the prefix.
    ASSERT_EQ(text.rfind(L"<StyleFill>", 0), 0u) << Unicode::ToUtf8(text);

    const struct {
        const wchar_t* name;
        std::wstring text;
    } forms[] = {
        {L"model XML", text},
        {L"older form", L"<fill pattern='5'><color key='2' value='65280' brightness='0' flags='0'/>"
                        L"<color key='3' value='255' brightness='0' flags='0'/><place key='3' value='2500'/>"
                        L"<box cx='0' cy='0' width='0' height='0' rotation='0'/></fill>"},
    };
    // Both texts must fill in the same values. SetBlendStart put its colour under key 2, and the
    // decimal 65280 and 255 of the older form are 0x00FF00 and 0x0000FF.
    for (const auto& f : forms) {
        SCOPED_TRACE(Unicode::ToUtf8(f.name));
        ksFill back;
        ASSERT_TRUE(ReadFillXml(back, f.text));
        EXPECT_EQ(back.Pattern, 5);
        EXPECT_EQ(back.ColorList.at(2).GetColor(), 0x00FF00);
        EXPECT_EQ(back.ColorList.at(3).GetColor(), 0x0000FF);
        EXPECT_EQ(back.PlacementList.at(3), 2500);
    }
}

TEST(WrapArchive, BitmapPathsAndClones)
{
    // A 2 by 2 image at 24 bits: each row has 6 bytes of colour padded to 8, so two rows take 16
    // bytes after the 40-byte header. Byte 12 holds the plane count and byte 14 the bits per
    // pixel.
    std::vector<uint8_t> dib(40 + 16, 0);
    const int32_t header[3] = {40, 2, 2};
    std::memcpy(dib.data(), header, 12);
    dib[12] = 1;
    dib[14] = 24;
    kBM bm(dib);
    // The constructor puts the 14-byte file header in front, giving 70 bytes from the 56 passed
    // in.
    ASSERT_EQ(bm.Bytes().size(), dib.size() + 14);

    TempDir dir("wrap_thumb");
    const auto file = dir.path() / "case.cfb";
    {
        // The inner scope lets go of the storage, which was opened for exclusive use, before the
        // outside reader opens the same file.
        StoragePtr root;
        ASSERT_EQ(StgCreateDocfile(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), S_OK);
        ASSERT_TRUE(bm.SaveToStorage(*root, L"att/1", L""));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    EXPECT_EQ(bm.Path(), L"att/1");
    EXPECT_EQ(bm.GetProperty(11201), L"Thumbnail");
    // The stream read back by an independent reader.
    const auto out = dir.path() / "thumb.bin";
    const std::string cmd = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                            "open(sys.argv[2],'wb').write(o.openstream('Thumbnail').read())\" " +
                            file.string() + " " + out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(archive_fixtures::ReadAll(out), bm.Bytes());

    // A shape with a path archives no bytes; its clone archives them again.
    std::unique_ptr<kShape> stored = archive_fixtures::Load(archive_fixtures::Store(bm));
    EXPECT_TRUE(dynamic_cast<kBM*>(stored.get())->Bytes().empty());
    // Clone hands over a new shape that the caller must delete.
    std::unique_ptr<kShape> clone(bm.Clone());
    std::unique_ptr<kShape> cloned = archive_fixtures::Load(archive_fixtures::Store(*clone));
    EXPECT_EQ(dynamic_cast<kBM*>(cloned.get())->Bytes(), bm.Bytes());
}

} // namespace
