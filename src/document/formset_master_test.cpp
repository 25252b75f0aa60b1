/*
 * Exercises the version rules, the storing and reloading of an embedded master, and the reading of
 * single archived objects. The version test works on plain values and captured log lines, while
 * the other two write real files in a temporary folder and open a fresh case storage there. Within
 * those two the steps build on each other: later checks rely on the stream, error text or object
 * left by earlier ones, so their order matters.
 */
#include "document/formset_master.h"

#include "document/doc_storage_test_util.h"
#include "drawing/workbook.h"
#include "platform/archive/archive.h"

using namespace doc_test;

namespace {

TEST(FormsetMaster, VersionComparison)
{
    // The first differing component decides, and components compare as numbers. Installed 7.2
    // against embedded 7.10 ties on 7, then 2 < 10, so the embedded one is not older, though as
    // plain text it would sort first. Against 8.0, 7 < 8 settles it before the 0 is looked at.
    struct Case {
        const wchar_t* installed;
        const wchar_t* embedded;
        bool older;
    } cases[] = {{L"7.2", L"7.1.9", true},  {L"7.2", L"7.10", false}, {L"7.2", L"8.0", false},
                 {L"7.2.1", L"7.2", true},  {L"7.2", L"7.2.5", false}, {L"7.2a", L"7.2A", false},
                 {L"7.x", L"7", false},     {L"", L"", false},        {L"1", L"", true},
                 // an empty piece between two dots is a component of its own, worth 0
                 {L"7..1", L"7.0.1", false}, {L"7.1", L"7..2", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsFormsetVersionOlder(c.installed, c.embedded), c.older) << c.installed << L" " << c.embedded;

    using V = std::optional<kFormsetVersion>;
    // Number 0 against 3 requires the upgrade even though text 9.0 is newer than 1.0, yet 2
    // against 3 does not while both texts are 7.2.
    struct Upgrade {
        V embedded, installed;
        bool required;
    } upgrades[] = {
        {kFormsetVersion::FromProperties(L"", L"9.0"), kFormsetVersion::FromProperties(L"3", L"1.0"), true},
        {kFormsetVersion::FromProperties(L"2", L"7.1"), kFormsetVersion::FromProperties(L"3", L"7.2"), true},
        {kFormsetVersion::FromProperties(L"2", L"7.2"), kFormsetVersion::FromProperties(L"3", L"7.2"), false},
        {std::nullopt, kFormsetVersion::FromProperties(L"3", L"7.2"), true},
        {kFormsetVersion::FromProperties(L"2", L"7.2"), std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    // Must exist before the loop, whose rows with a missing master produce the entries checked
    // below.
    LogCapture log;
    for (const Upgrade& u : upgrades)
        EXPECT_EQ(DossekUpgradeRequired(u.embedded, u.installed), u.required);
    EXPECT_TRUE(log.Has("GetFormsetMaster - Unable to load Embedded Formset"));
    EXPECT_TRUE(log.Has("GetFormsetMaster - Unable to load Installed Formset"));
    for (const std::string& line : log.lines)  // the entry names the comparing function
        if (line.find("Unable to load") != std::string::npos) {
            EXPECT_NE(line.find("DossekUpgradeRequired"), std::string::npos) << line;
        }
}

TEST(FormsetMaster, StoredAsBareFileNameOnly)
{
    TempDir dir("formset_master_test");
    StorageEnv env(dir);
    dir.Write("formsets/Patrol.zkvt", "formset bytes");
    dir.Write("formsets/Empty.zkvt", "");
    // A real file one level above the formsets folder, so "../secret.txt" has to fail because of
    // its name and not because nothing is there.
    dir.Write("secret.txt", "not a formset");
    const std::wstring folder = dir.File("formsets");
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    std::wstring error;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(FormsetMasterLoad(root.get(), bytes, error));
    EXPECT_TRUE(error.empty());

    ASSERT_TRUE(FormsetMasterStore(root.get(), folder, L"Patrol.zkvt", error)) << error;
    // Shorter than the first content, so bytes left over from the earlier store would show up in
    // the comparison.
    dir.Write("formsets/Patrol.zkvt", "newer");
    ASSERT_TRUE(FormsetMasterStore(root.get(), folder, L"Patrol.zkvt", error)) << error;
    ASSERT_TRUE(FormsetMasterLoad(root.get(), bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "newer");

    for (const wchar_t* name : {L"Missing.zkvt", L"Empty.zkvt", L"", L"../secret.txt", L"..\\secret.txt",
                                L"sub/../../secret.txt", L"..", L"C:secret.txt"}) {
        error.clear();
        EXPECT_FALSE(FormsetMasterStore(root.get(), folder, name, error)) << name;
        EXPECT_EQ(error, L"Failure occurred loading the formset file (" + std::wstring(name) + L")");
    }
    // The refused stores above must leave the master stored earlier untouched.
    ASSERT_TRUE(FormsetMasterLoad(root.get(), bytes, error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "newer");
}

TEST(FormsetMaster, ObjectFromStream)
{
    TempDir dir("object_stream_test");
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    kWrkBk book;
    book.SetProperty(17, L"Name");
    CArchive ar;
    ar.WriteObject(&book);
    const std::vector<uint8_t> bytes = ar.TakeStoredBytes();
    WriteStream(*root, L"Good", std::string(bytes.begin(), bytes.end()));
    // Three bytes short, so the archive runs out while reading the object.
    WriteStream(*root, L"Cut", std::string(bytes.begin(), bytes.end() - 3));

    std::unique_ptr<CObject> object;
    std::wstring error;
    ASSERT_TRUE(ReadObjectFromStream(root.get(), L"Good", object, error));
    auto* loaded = dynamic_cast<kWrkBk*>(object.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetProperty(17), L"Name");
    EXPECT_FALSE(ReadObjectFromStream(root.get(), L"Missing", object, error));
    EXPECT_TRUE(error.empty());
    // A failed read also empties the caller's pointer. The workbook read before is gone by now, so
    // loaded must not be used from here on.
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(ReadObjectFromStream(root.get(), L"Cut", object, error));
    EXPECT_EQ(error, L"An error occurred loading stream Cut in parent storage " + dir.File("case.vqs"));

    // Serialize is called directly here, on bytes that start 12 in and lack the last three; the
    // archive's exception has to come back as false.
    CArchive cut(std::vector<uint8_t>(bytes.begin() + 12, bytes.end() - 3));
    kWrkBk target;
    EXPECT_FALSE(SerializeGuarded(target, cut));
}

} // namespace
