/*
 * Exercises the label functions first on XML strings and then on files in temporary folders. The
 * string tests cover which texts are collected, their order and how stored entries are matched.
 * The file tests run save, load and save again, looking at both the returned LabelSave and the
 * bytes on disk, since an unchanged list must leave the file untouched. The last ones cover the
 * fallback to a built localisation document and the size limit.
 */
#include "ui/propbar/options/core/custom_labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads in binary so that two saves can be compared byte for byte; a file that does not open gives
// an empty string.
std::string LabelFileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CustomLabels, TextsFromALocalisationDocument)
{
    // Of the seven LocText elements two texts remain: Hidden goes by its attribute, Nav and Group
    // by their parent, the empty one for lack of content, and the second Date as a duplicate.
    const std::wstring loc = L"<formset><form><LocText>Date</LocText><LocText ExcludeCust=\"1\">Hidden</LocText>"
                             L"<FormNavLabel><LocText>Nav</LocText></FormNavLabel>"
                             L"<formGroup><LocText>Group</LocText></formGroup>"
                             L"<item><LocText>Name</LocText><LocText/><LocText>Date</LocText></item></form></formset>";
    const auto texts = options::MakeLabelTexts(options::CollectLocTexts(loc));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].loc, L"Date");
    EXPECT_EQ(texts[1].loc, L"Name");
    EXPECT_EQ(texts[1].text, L"Name");
    // A document that does not parse gives an empty list, not an error.
    EXPECT_TRUE(options::CollectLocTexts(L"<broken").empty());
}

TEST(CustomLabels, TextsAreListedWithoutRegardToCase)
{
    // The parents are spelt in another case than in the code and must still exclude their texts,
    // while an empty ExcludeCust counts as none, so zebra stays. Apple comes before apple because
    // the exact sort, where A is below a, runs before the one that ignores case.
    const std::wstring loc = L"<formset><formnavlabel><LocText>Nav</LocText></formnavlabel>"
                             L"<FORMGROUP><LocText>Group</LocText></FORMGROUP>"
                             L"<item><LocText ExcludeCust=\"\">zebra</LocText><LocText>apple</LocText>"
                             L"<LocText>Banana</LocText><LocText>Apple</LocText><LocText>apple</LocText></item></formset>";
    const auto texts = options::MakeLabelTexts(options::CollectLocTexts(loc));
    std::vector<std::wstring> order;
    for (const auto& t : texts)
        order.push_back(t.loc);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"Apple", L"apple", L"Banana", L"zebra"}));
}

TEST(CustomLabels, MergeMatchesTheAttributeItself)
{
    // Sorting puts Date at index 0 and the quoted name at 1. The parser turns &quot; back into a
    // quote before the comparison, so the entry matches; Other has no match and is not added to
    // the list.
    auto texts = options::MakeLabelTexts({L"O'Brien \"x\"", L"Date"});
    options::MergeCustomTexts(texts, L"<formset><stringList><CustText LocText=\"O'Brien &quot;x&quot;\">Unit</CustText>"
                                     L"<CustText LocText=\"Other\">Dropped</CustText></stringList></formset>");
    EXPECT_EQ(texts[1].text, L"Unit");
    EXPECT_EQ(texts[0].text, L"Date");
}

TEST(CustomLabels, SaveWritesOnlyChangesAndKeepsTheGuid)
{
    TempDir dir("custom_labels");
    options::LabelFormset f;
    f.fileName = L"A & B.zkvt";
    // The folder sub does not exist yet, so the first real save also has to create it.
    f.customPath = (dir.path() / "sub" / "A_v1_custom_en-US.xml").wstring();
    f.texts = options::MakeLabelTexts({L"Date", L"Name"});
    EXPECT_EQ(options::SaveCustomLabels(f), options::LabelSave::Unchanged); // nothing customised, no file
    EXPECT_FALSE(std::filesystem::exists(f.customPath));
    // The angle brackets must be escaped on writing and come back unchanged on reading.
    f.texts[0].text = L"Date <of> crash";
    ASSERT_EQ(options::SaveCustomLabels(f), options::LabelSave::Written);
    const std::string first = LabelFileText(f.customPath);
    EXPECT_NE(first.find("<!--customized text-->"), std::string::npos);
    // This save builds a document with another guid, but only the lists are compared, so nothing
    // is written and the bytes stay the same.
    EXPECT_EQ(options::SaveCustomLabels(f), options::LabelSave::Unchanged);
    EXPECT_EQ(LabelFileText(f.customPath), first);
    // Read back into a fresh list.
    options::LabelFormset again = f;
    // The copy still holds the customised text, so the list is built afresh; otherwise the load
    // would prove nothing.
    again.texts = options::MakeLabelTexts({L"Date", L"Name"});
    options::LoadCustomLabels(again);
    EXPECT_EQ(again.texts[0].text, L"Date <of> crash");
    // Back to the formset's own: the file is emptied with a new guid.
    f.texts[0].text = L"Date";
    // With a file present, having nothing customised leads to a write, not to Unchanged.
    ASSERT_EQ(options::SaveCustomLabels(f), options::LabelSave::Written);
    const std::string emptied = LabelFileText(f.customPath);
    EXPECT_EQ(emptied.find("CustText"), std::string::npos);
    EXPECT_NE(emptied.substr(emptied.find("guid")), first.substr(first.find("guid")));
}

// A label file under a folder named outside ASCII is written and read back.
TEST(CustomLabels, FilesUnderAnyFolderName)
{
    TempDir dir("custom_labels_names");
    options::LabelFormset f;
    f.fileName = L"A.zkvt";
    // The two escaped bytes are one UTF-8 letter. The second escape ends before the l, which is no
    // hexadecimal digit.
    f.customPath = dir.File("F\xc3\xa4lle/A_v1_custom_en-US.xml");
    f.texts = options::MakeLabelTexts({L"Date"});
    f.texts[0].text = L"Day";
    ASSERT_EQ(options::SaveCustomLabels(f), options::LabelSave::Written);
    EXPECT_TRUE(std::filesystem::exists(dir / "F\xc3\xa4lle/A_v1_custom_en-US.xml"));
    options::LabelFormset again = f;
    again.texts = options::MakeLabelTexts({L"Date"});
    options::LoadCustomLabels(again);
    EXPECT_EQ(again.texts[0].text, L"Day");
}

// Entries are taken wherever they stand in the file; the last one for a text wins.
TEST(CustomLabels, MergeTakesEntriesAtAnyDepth)
{
    // ParseCustomTexts would find only Unit with Car in this document. The merge also takes the
    // entry directly below the root, the one inside group and the one after the list, where Truck
    // replaces Car.
    auto texts = options::MakeLabelTexts({L"Date", L"Name", L"Unit"});
    options::MergeCustomTexts(texts, L"<formset><CustText LocText=\"Date\">Day</CustText>"
                                     L"<stringList><group><CustText LocText=\"Name\">Who</CustText></group>"
                                     L"<CustText LocText=\"Unit\">Car</CustText></stringList>"
                                     L"<more><CustText LocText=\"Unit\">Truck</CustText></more></formset>");
    EXPECT_EQ(texts[0].text, L"Day");
    EXPECT_EQ(texts[1].text, L"Who");
    EXPECT_EQ(texts[2].text, L"Truck");
}

// A stored list with the same entries but other text (layout, no comment) is rewritten.
TEST(CustomLabels, SaveComparesTheStoredListAsText)
{
    TempDir dir("custom_labels_text");
    options::LabelFormset f;
    f.fileName = L"A.zkvt";
    f.customPath = (dir.path() / "A_v1_custom_en-US.xml").wstring();
    f.texts = options::MakeLabelTexts({L"Date", L"Name"});
    f.texts[0].text = L"Day";
    // Holds the same single entry as f, but without the line breaks and the comment that
    // BuildLabelDocument writes into the list.
    const std::string handMade = "<formset Name=\"A.zkvt\" guid=\"OLD\"><stringList><CustText LocText=\"Date\">Day</CustText>"
                                 "</stringList></formset>";
    {
        std::ofstream out(std::filesystem::path(f.customPath), std::ios::binary);
        out << handMade;
    }
    ASSERT_EQ(options::SaveCustomLabels(f), options::LabelSave::Written);
    const std::string written = LabelFileText(f.customPath);
    EXPECT_EQ(written.find("OLD"), std::string::npos) << "a new guid";
    EXPECT_NE(written.find("<!--customized text-->"), std::string::npos);
    // Now the stored list is the function's own output, so the comparison succeeds and the file is
    // kept.
    EXPECT_EQ(options::SaveCustomLabels(f), options::LabelSave::Unchanged);
    EXPECT_EQ(LabelFileText(f.customPath), written);
}

// A formset's own localisation file gives its texts; a missing or broken one gives way
// to the default document built from the formset.
TEST(CustomLabels, MissingOrBrokenLocalisationFileFallsBackToTheBuiltDefault)
{
    TempDir dir("custom_labels_loc");
    const auto good = dir.path() / "good.xml", broken = dir.path() / "broken.xml";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before they are read.
    std::ofstream(good) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<formset><LocText>Own</LocText></formset>";
    std::ofstream(broken) << "<formset><LocText>Own";
    const auto built = [] { return std::wstring(L"<?xml version=\"1.0\"?>\r\n<formset><LocText>Built</LocText></formset>"); };
    // The third path is never created, so it covers the missing file, and broken.xml lacks its
    // closing tags.
    const struct {
        std::filesystem::path path;
        const wchar_t* first;
    } cases[] = {{good, L"Own"}, {broken, L"Built"}, {dir.path() / "none.xml", L"Built"}};
    for (const auto& c : cases) {
        const auto texts = options::LocalisationLabelTexts(c.path.wstring(), built);
        ASSERT_EQ(texts.size(), 1u) << c.path;
        EXPECT_EQ(texts[0].loc, c.first) << c.path;
    }
}

TEST(CustomLabels, OversizedFilesAreNotRead)
{
    TempDir dir("custom_labels_big");
    const auto path = dir.path() / "big.xml";
    // The limit is 4 * 1048576 = 4194304 bytes and is itself allowed; one byte more is the
    // smallest size turned down.
    std::ofstream(path) << std::string(options::kMaxCustomLabelFile + 1, ' ');
    std::wstring doc;
    EXPECT_FALSE(options::ReadCustomLabelFile(path.wstring(), doc));
    EXPECT_FALSE(options::ReadCustomLabelFile((dir.path() / "none.xml").wstring(), doc));
}

} // namespace
