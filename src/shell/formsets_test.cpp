// Installed formsets: discovery, lookup by file name and the master lookup through the
// loader the case-document layer installs.
#include "shell/formsets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Keeps its properties in a map. An id that was not set reads as an empty string.
class FakeMaster : public IFormsetMaster {
public:
    explicit FakeMaster(std::map<uint16_t, std::wstring> props) : m_props(std::move(props)) {}
    std::wstring GetDocProperty(uint16_t id) const override
    {
        auto it = m_props.find(id);
        return it == m_props.end() ? std::wstring() : it->second;
    }
    void SetDocProperty(uint16_t id, const std::wstring& value) override { m_props[id] = value; }

private:
    std::map<uint16_t, std::wstring> m_props;
};

// Builds a Forms folder with three formset files and several entries that discovery must pass
// over, then installs a loader that counts its calls. The counters let a test tell a cached answer
// from a fresh read.
struct Formsets : ::testing::Test {
    Formsets()
    {
        dir.Write("Forms/Basic Diagram.zkvt", "b");
        // The upper-case extension checks that the comparison ignores case.
        dir.Write("Forms/Police.ZKVT", "p");
        dir.Write("Forms/Broken.zkvt", "x");
        dir.Write("Forms/notes.txt", "n");
        // A folder with the right extension, which must not be listed as a formset.
        fs::create_directories(dir / "Forms/Folder.zkvt");
        dir.Write("outside.zkvt", "o");
        // The link has the right extension and points to a real file, so only the link test keeps
        // it out.
        fs::create_symlink(dir / "outside.zkvt", dir / "Forms/Link.zkvt");
        registry.SetFormsFolder(dir.File("Forms"));
        registry.SetLoader({[this](const std::wstring& path, int options) -> std::unique_ptr<IFormsetMaster> {
                                EXPECT_EQ(options, 7);
                                ++fileLoads;
                                const std::wstring name = path.substr(path.rfind(L'/') + 1);
                                // Stands for a file that does not load. The call has already been
                                // counted, so it shows in fileLoads but not among the installed
                                // masters.
                                if (name == L"Broken.zkvt")
                                    return nullptr;
                                // The apostrophe in the name would upset a query built by pasting
                                // the name into a quoted path, and the entity checks that the text
                                // comes back decoded.
                                return std::make_unique<FakeMaster>(std::map<uint16_t, std::wstring>{
                                    {1, name}, {9, L"<s><setting name=\"Team's\">A &amp; B</setting></s>"}});
                            },
                            [this](const std::wstring& caseFile) -> std::unique_ptr<IFormsetMaster> {
                                ++caseLoads;
                                if (caseFile.find(L"nomaster") != std::wstring::npos)
                                    return nullptr;
                                // The stored name differs from the names the tests ask for, so
                                // they can see that the registry replaces it.
                                return std::make_unique<FakeMaster>(std::map<uint16_t, std::wstring>{{1, L"stale"}});
                            }});
    }
    TempDir dir{"formsets_test"};
    CFormsetRegistry registry;
    int fileLoads = 0, caseLoads = 0;
};

} // namespace

TEST_F(Formsets, DiscoveryAndLookupByBareFileName)
{
    auto files = registry.FindInstalledFormsetFiles();
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(fs::path(Unicode::ToUtf8(f)).filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Basic Diagram.zkvt", "Broken.zkvt", "Police.ZKVT"}));
    EXPECT_EQ(registry.FindInstalledFormsetFile(L"police.zkvt"), dir.File("Forms/Police.ZKVT"));
    // The last entry is a bare name with the right extension; it is not found because links are
    // not listed.
    for (const wchar_t* bad : {L"", L"../outside.zkvt", L"..", L"a/Police.ZKVT", L"a\\b.zkvt", L"Link.zkvt"})
        EXPECT_EQ(registry.FindInstalledFormsetFile(bad), L"") << bad;
}

TEST_F(Formsets, MasterIsInstalledOrReadOnceFromTheCase)
{
    FakeMaster self({{1, L"whatever"}});
    // A docType of 1 returns the document itself before any formset is loaded, whatever names are
    // passed.
    EXPECT_EQ(registry.GetFormsetMaster(&self, 1, L"Police.ZKVT", L"", false), &self);
    // Without a formset name the case is not read, although one is given.
    EXPECT_EQ(registry.GetFormsetMaster(nullptr, 0, L"", L"case.vqs", false), nullptr);

    // This first lookup by name triggers the loading of the folder. The request is in another case
    // than the file, and the master keeps the file's own spelling.
    IFormsetMaster* police = registry.GetFormsetMaster(nullptr, 0, L"POLICE.ZKVT", L"", false);
    ASSERT_NE(police, nullptr);
    EXPECT_EQ(police->GetDocProperty(1), L"Police.ZKVT");
    EXPECT_EQ(registry.GetInstalledFormsets().size(), 2u); // the broken one is skipped
    // Three files were offered to the loader: Basic Diagram, Broken and Police. The text file, the
    // folder and the link were not.
    EXPECT_EQ(fileLoads, 3);

    // Not installed: read from the case once, then found in the cache under the case's name.
    EXPECT_EQ(registry.GetFormsetMaster(nullptr, 0, L"Custom.zkvt", L"", false), nullptr);
    // The failed lookup just before left nothing behind, so the same name succeeds as soon as a
    // case is given.
    IFormsetMaster* custom = registry.GetFormsetMaster(nullptr, 0, L"Custom.zkvt", L"case.vqs", false);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetDocProperty(1), L"Custom.zkvt");
    // Another spelling of the name still finds the cached master, and caseLoads stays at 1.
    EXPECT_EQ(registry.GetFormsetMaster(nullptr, 0, L"custom.zkvt", L"case.vqs", false), custom);
    EXPECT_EQ(caseLoads, 1);
    // Embedded-only reads the case each time and caches every copy.
    IFormsetMaster* again = registry.GetFormsetMaster(nullptr, 0, L"Custom.zkvt", L"case.vqs", true);
    EXPECT_NE(again, custom);
    // The two cached masters are custom and again. Both carry the same name, and a normal lookup
    // returns the older one because it comes first.
    EXPECT_EQ(registry.GetCachedMasterCount(), 2u);
    EXPECT_EQ(registry.GetFormsetMaster(nullptr, 0, L"Other.zkvt", L"nomaster.vqs", false), nullptr);

    EXPECT_EQ(registry.GetFormsetMasterSetting(police, L"Team's"), L"A & B");
    EXPECT_EQ(registry.GetFormsetMasterSetting(police, L"Missing"), L"");
    // Text that is not complete XML gives an empty string, just like a missing setting.
    EXPECT_EQ(CFormsetRegistry::GetSettingFromXml(L"<s><setting name='x'>", L"x"), L"");
    EXPECT_EQ(CFormsetRegistry::GetSettingFromXml(L"", L"x"), L"");
}

// With no formset installed (a missing or empty Forms folder) the folder is looked at
// once and a master read from a case is kept: earlier answers stay valid.
TEST_F(Formsets, WithoutInstalledFormsetsTheCaseMasterIsReadOnce)
{
    for (const char* forms : {"missing", "empty"}) {
        SCOPED_TRACE(forms);
        fs::create_directories(dir / "empty");
        registry.SetFormsFolder(dir.File(forms));
        // SetFormsFolder only stores the path. The clear makes the next lookup go to the new
        // folder and drops the master cached in the previous round, so the count below is 1 again.
        registry.ClearFormsets();
        caseLoads = 0;
        IFormsetMaster* first = registry.GetFormsetMaster(nullptr, 0, L"Custom.zkvt", L"case.vqs", false);
        ASSERT_NE(first, nullptr);
        // If an empty result did not count as loaded, each of these calls would reload, empty the
        // cache and read the case again.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(registry.GetFormsetMaster(nullptr, 0, L"Custom.zkvt", L"case.vqs", false), first);
        EXPECT_EQ(first->GetDocProperty(1), L"Custom.zkvt");
        EXPECT_EQ(caseLoads, 1);
        EXPECT_EQ(registry.GetCachedMasterCount(), 1u);
    }
    // An explicit reload looks at the folder again.
    registry.SetFormsFolder(dir.File("Forms"));
    // LoadFormsets clears both lists first, so the master cached in the loop is gone from here on.
    registry.LoadFormsets();
    EXPECT_EQ(registry.GetInstalledFormsets().size(), 2u);
}

TEST_F(Formsets, WorkbookImportNeedsTheFormsetAndItsTransform)
{
    std::wstring formset, transform, error;
    // An empty setting selects "Basic Diagram.zkvt", which is installed, but its transform file
    // does not exist yet.
    EXPECT_FALSE(registry.GetFormsetForDiagramWorkbookImport(L"", formset, transform, error));
    EXPECT_EQ(error, L"Transform file " + dir.File("Forms/WorkbookToBasic Diagram.xsl") +
                         L" does not exist for formset Basic Diagram.zkvt");
    // The formsets are already loaded at this point. The transform is looked for on disk at each
    // call, so no reload is needed.
    dir.Write("Forms/WorkbookToBasic Diagram.xsl", "<x/>");
    EXPECT_TRUE(registry.GetFormsetForDiagramWorkbookImport(L"", formset, transform, error));
    EXPECT_EQ(formset, L"Basic Diagram.zkvt");
    EXPECT_EQ(transform, dir.File("Forms/WorkbookToBasic Diagram.xsl"));
    // Cleared by hand, because the call below must leave error untouched when the formset is not
    // installed.
    error.clear();
    EXPECT_FALSE(registry.GetFormsetForDiagramWorkbookImport(L"None.zkvt", formset, transform, error));
    EXPECT_TRUE(error.empty());
    // The name from the successful call must not survive a failed one.
    EXPECT_TRUE(formset.empty());
}
