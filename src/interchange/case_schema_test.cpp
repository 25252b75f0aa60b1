// The case XML schema of a formset master: compiled by xmllint, a hand-written case XML
// validated against it, and the declarations the formset's groups, forms, rows and
// items give; the Create Schema XML command's messages.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/res_string.h"
#include "document/case_test_fixture.h"
#include "document/load_drawing_doc.h"
#include "drawing/layer.h"
#include "forms/fi_btn.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "figures/cf_wrap.h"
#include "forms/form_row_fixture.h"
#include "interchange/case_schema.h"
#include "platform/xml/xml_cursor.h"

namespace fs = std::filesystem;

namespace {

// Answers the three texts of the schema command here and passes every other id on to the case
// fixture's loader. The command test compares against these texts literally, so a changed wording
// here must be changed in its expectations too.
std::wstring SchemaTestString(uint32_t id)
{
    switch (id) {
    case 5179: return L"Formset changes have not been saved. Please save and then retry the Create Fomset XML Schema command.";
    case 5607: return L"Schema file\n\n%1\n\nCreated successfully.";
    case 5609: return L"Schema file creation failed.\n\n%1";
    default: return doc_test::CaseTestString(id);
    }
}

// Runs a command; its exit status and combined output.
int RunSchemaTool(const std::string& command, std::string& output)
{
    // Callers reuse one string for several runs, so it is emptied to hold only the latest run's
    // text.
    output.clear();
    // The redirect puts stderr into the pipe as well, so a failed check can print what the tool
    // complained about.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // This is the wait status, not the bare exit code: on Linux an exit code of 3 arrives as 768.
    // Compare it with 0 only, as the callers do.
    return pclose(pipe);
}

// Reads the bytes unconverted, so searches see the file as written. A file that cannot be opened
// gives an empty string rather than an error.
std::string ReadSchemaFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The item is 800 units high and starts 100 below top: for top 0 it spans -100 to -900. Its RowKey
// has to be the key of the row it belongs to. SaveFormsetValues has already run when the caller
// sets further properties through the returned pointer, such as the check box group or the button
// action.
template <class T>
T* AddSchemaItem(kDrawing& form, const std::wstring& key, const std::wstring& name, int32_t top)
{
    auto* item = new T(WorldRect{100, top - 100, 4000, top - 900}, name);
    item->SetProperty(RowProp::RowKey, key);
    form.FindLayer(L"Form Entry")->AddShape(item, false);
    item->SaveFormsetValues();
    return item;
}

// SaveFormset has to run before Create, which dereferences doc. The messages of successive Create
// calls pile up in shown, so a test clears it before counting the next outcome.
struct CaseSchemaTest : doc_test::CaseTest {
    fs::path path = dir / "Incident Report.zkvt";
    std::unique_ptr<CDossekDoc> doc;
    std::vector<std::pair<std::wstring, bool>> shown;

    void SetUp() override
    {
        CaseTest::SetUp();
        // Set after the base SetUp, so that a loader installed there cannot displace this one.
        SetResStringLoader(SchemaTestString);
    }

    kDrawing* AddForm(const std::wstring& name, const std::wstring& group, bool shown, const wchar_t* min,
                      const wchar_t* max)
    {
        auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        form->SetProperty(RowProp::FormGroupName, group);
        // The occurrence limits are stored as text. The "3" given for "2nd Form" has to come back
        // as maxOccurs="3" on its element.
        form->SetProperty(1012, min);
        form->SetProperty(1013, max);
        // "2nd Form" lacks this flag and is still expected in the schema, since its group also
        // holds the flagged "Crash". "Hidden", alone in its group without the flag, has to be left
        // out.
        if (shown)
            form->DrawingFlags |= 0x2;
        // Both layers must exist before any item is added: AddSchemaItem dereferences what
        // FindLayer returns for "Form Entry".
        form->AddLayer(L"Form Lines");
        form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        return form;
    }

    // "Crash" in the group "Vehicle [1]": a repeating row "Vehicle" (at most 10) with a
    // text "Make", and a row "Notes" with a combo, a group of three check boxes and
    // buttons of actions 10 and 1; "2nd Form" in the same group; "Hidden" in a group not
    // shown in the case manager.
    void SaveFormset(const std::wstring& root = L"IncidentReport")
    {
        doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        // Properties 1 and 3 are expected again in the schema as FormsetName and FormsetVersion,
        // and property 5 names the root element.
        doc->SetDocProperty(1, L"Incident Report.zkvt");
        doc->SetDocProperty(3, L"2.1.0");
        doc->SetDocProperty(5, root);
        kDrawing* crash = AddForm(L"Crash", L"Vehicle [1]", true, L"1", L"0");
        row_test::AddRow(*crash, L"0", L"Vehicle", 0, 10)->SetPropertyInt(RowProp::RowOccursMax, 10);
        row_test::AddText(*crash, L"0", L"Make", 0);
        row_test::AddRow(*crash, L"1", L"Notes", -row_test::kRowHeight, 0);
        AddSchemaItem<fiCombo>(*crash, L"1", L"Color", -row_test::kRowHeight);
        // The three boxes form one group through the same value in property 52. Only the first,
        // "Yes", is expected as an element; a case containing "No" has to be refused.
        for (const wchar_t* name : {L"Yes", L"No", L"Unknown"})
            AddSchemaItem<fiCBox>(*crash, L"1", name, -row_test::kRowHeight)->SetProperty(52, L"Answer");
        // The action decides whether a button holds data: "Today" with action 10 is declared,
        // "Clear" with action 1 is not.
        AddSchemaItem<fiBtn>(*crash, L"1", L"Today", -row_test::kRowHeight)->SetPropertyInt(ItemProp::BtnAction, 10);
        AddSchemaItem<fiBtn>(*crash, L"1", L"Clear", -row_test::kRowHeight)->SetPropertyInt(ItemProp::BtnAction, 1);
        // The group name differs from that of "Crash" only in case. Both forms must still land in
        // one FormList, under the element Vehicle.
        kDrawing* second = AddForm(L"2nd Form", L"vehicle [1]", false, L"", L"3");
        row_test::AddRow(*second, L"0", L"Info", 0, 0);
        row_test::AddText(*second, L"0", L"Remark", 0);
        AddForm(L"Hidden", L"Hidden", false, L"0", L"1");
        ASSERT_TRUE(doc->StoreToFile(W(path)));
        // The command refuses a modified formset, so the document is tied to its file and marked
        // unmodified to stand as just saved.
        doc->SetPathName(W(path), false);
        doc->SetModifiedFlag(false);
    }

    // Runs the command with a scripted answer, where nullopt plays the cancelled file dialog. The
    // name proposed to the user is checked on each question.
    void Create(std::optional<std::wstring> answer)
    {
        OnCreateFormsetSchemaXml(
            *doc, [&](const std::wstring& proposed) {
                EXPECT_EQ(proposed, L"Incident Report.xsd");
                return answer;
            },
            [&](const std::wstring& text, bool error) { shown.emplace_back(text, error); });
    }
};

TEST_F(CaseSchemaTest, SchemaCompilesAndValidatesAHandWrittenCase)
{
    SaveFormset();
    const fs::path xsd = dir / "case.xsd";
    // Starts filled, so the later check proves that a successful write clears old text.
    std::wstring error = L"stale";
    // The schema is written from a copy read back from disk, so whatever it declares must have
    // survived saving and loading.
    std::unique_ptr<CDossekDoc> copy = LoadDrawingDocFromFile(W(path), false);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(WriteFormsetSchema(*copy, W(xsd), error));
    EXPECT_TRUE(error.empty());

    // Two Vehicle rows stay within the limit of 10, and the first Make carries the datatype
    // attribute while the second omits it, so both spellings must be valid.
    const std::string good = R"(<?xml version="1.0" encoding="UTF-8"?>
<IncidentReport>
  <Metadata><CaseName>c</CaseName><DossekGuid>g</DossekGuid><CreatedByProduct>p</CreatedByProduct>
    <CreatedByVersion>v</CreatedByVersion><FormsetName>f</FormsetName><FormsetVersion>2</FormsetVersion>
    <CreatedTimestampLocal>2024-01-02T03:04:05</CreatedTimestampLocal>
    <CreatedTimestampGmt>2024-01-02T03:04:05Z</CreatedTimestampGmt></Metadata>
  <FormGroupList>
    <Vehicle><FormList>
      <Crash><AllForm>
        <Vehicle><Make datatype="fiText"><value>A</value></Make></Vehicle>
        <Vehicle><Make><value>B</value></Make></Vehicle>
        <Notes><Color code="1" text="Red"/><Yes><value>1</value></Yes>
          <Today><valueLastSelected>2024</valueLastSelected></Today></Notes>
      </AllForm></Crash>
      <_2ndForm><AllForm><Info><Remark><value/></Remark></Info></AllForm></_2ndForm>
    </FormList></Vehicle>
  </FormGroupList>
  <attachmentList storage="s" parentDir="p"/>
</IncidentReport>
)";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xmllint opens it.
    std::ofstream(dir / "good.xml") << good;
    std::string out;
    EXPECT_EQ(RunSchemaTool("xmllint --noout --schema '" + xsd.string() + "' '" + (dir / "good.xml").string() + "'", out),
              0)
        << out;

    // Latent data is not declared; a second Vehicle group is over the group's bound of
    // one; the left-out group and items are no elements of the schema.
    struct Bad {
        std::string from, to;
    };
    // Each entry alters a fresh copy of the valid case in one place, so a refusal can only come
    // from that change. The line break and indentation in the second entry must match the text
    // above exactly.
    const Bad bad[] = {
        {"<FormGroupList>", "<LatentData/><FormGroupList>"},
        {"</Vehicle>\n  </FormGroupList>", "</Vehicle><Vehicle><FormList/></Vehicle>\n  </FormGroupList>"},
        {"<FormList>", "<FormList><Hidden/>"},
        {"<Yes>", "<No><value/></No><Yes>"},
        {"<Today>", "<Clear/><Today>"},
    };
    for (const Bad& b : bad) {
        std::string text = good;
        // Without this check a pattern that no longer occurs would make replace throw.
        ASSERT_NE(text.find(b.from), std::string::npos) << b.from;
        text.replace(text.find(b.from), b.from.size(), b.to);
        std::ofstream(dir / "bad.xml") << text;
        EXPECT_NE(RunSchemaTool("xmllint --noout --schema '" + xsd.string() + "' '" + (dir / "bad.xml").string() + "'", out),
                  0)
            << b.to;
    }

    const std::string schema = ReadSchemaFile(xsd);
    // These are plain text searches, so attribute order and spacing count. "2nd Form" becomes
    // _2ndForm: the space goes, and an underscore leads because an XML name cannot start with a
    // digit.
    for (const char* want : {"<xs:element name=\"Vehicle\" minOccurs=\"1\" maxOccurs=\"unbounded\">",
                             "<xs:element name=\"Vehicle\" minOccurs=\"1\" maxOccurs=\"10\">",
                             "<xs:element name=\"_2ndForm\" minOccurs=\"0\" maxOccurs=\"3\">",
                             "<xs:element name=\"Make\" type=\"fiText\"/>",
                             "<xs:element name=\"Color\" type=\"fiCombo\"/>",
                             "<FormsetName>Incident Report.zkvt</FormsetName>",
                             "<FormsetVersion>2.1.0</FormsetVersion>"})
        EXPECT_NE(schema.find(want), std::string::npos) << want;
}

TEST_F(CaseSchemaTest, EmptyRootNameAndRefusals)
{
    SaveFormset(L"");
    std::wstring error;
    ASSERT_TRUE(WriteFormsetSchema(*doc, W(dir / "empty.xsd"), error));
    XmlCursor xsd;
    ASSERT_TRUE(xsd.Load(W(dir / "empty.xsd")));
    ASSERT_TRUE(xsd.FindElem(L"xs:schema"));
    xsd.IntoElem();
    ASSERT_TRUE(xsd.FindElem(L"xs:element"));
    EXPECT_EQ(xsd.GetAttrib(L"name"), L"");

    EXPECT_FALSE(WriteFormsetSchema(*doc, L"", error));
    error.clear();
    // The folder "missing" does not exist, so the save itself fails. Unlike the other refusals,
    // this one must give a reason.
    EXPECT_FALSE(WriteFormsetSchema(*doc, W(dir / "missing" / "x.xsd"), error));
    EXPECT_FALSE(error.empty());
    // The same document now poses as a case. It must be refused without a text and before a file
    // is created.
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    error.clear();
    EXPECT_FALSE(WriteFormsetSchema(*doc, W(dir / "case.xsd"), error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "case.xsd"));
}

TEST_F(CaseSchemaTest, CommandAsksSavedFormsetAndReportsTheOutcome)
{
    SaveFormset();
    // Unsaved changes alone must stop the command with text 5179, even though a usable path is on
    // offer.
    doc->SetModifiedFlag(true);
    Create(W(dir / "never.xsd"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, SchemaTestString(5179));
    EXPECT_TRUE(shown[0].second);
    EXPECT_FALSE(fs::exists(dir / "never.xsd"));

    doc->SetModifiedFlag(false);
    shown.clear();
    Create(std::nullopt);
    // Cancelling is no error and shows nothing.
    EXPECT_TRUE(shown.empty());

    Create(W(dir / "ok.xsd"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, L"Schema file\n\n" + W(dir / "ok.xsd") + L"\n\nCreated successfully.");
    EXPECT_FALSE(shown[0].second);
    EXPECT_TRUE(fs::exists(dir / "ok.xsd"));

    shown.clear();
    Create(W(dir / "missing" / "x.xsd"));
    ASSERT_EQ(shown.size(), 1u);
    // Only the fixed beginning is compared, because the rest is the reason reported by the save.
    EXPECT_EQ(shown[0].first.rfind(L"Schema file creation failed.\n\n", 0), 0u);
    EXPECT_TRUE(shown[0].second);
}

} // namespace

// The declarations one form's content gives: dynamic-row bands, sibling rows named
// alike, a described row named "row".
TEST(CaseSchemaForm, ContentDeclarations)
{
    auto form = [](bool dynamic) {
        auto f = std::make_unique<kDrawing>(L"Form", DgmScale(2, 2, 48.0, 100));
        f->SetPropertyInt(82, 1);
        f->AddLayer(L"Form Lines");
        // The "Form Rows" layer is what sets a form of dynamic-row bands apart from one built of
        // rows.
        if (dynamic)
            f->AddLayer(L"Form Rows");
        f->AddLayer(L"Form Entry");
        return f;
    };
    // Bands of 1000 units from the top, each holding one text named after it.
    auto bands = [&](const std::vector<std::pair<std::wstring, std::wstring>>& kinds) {
        auto f = form(true);
        int32_t top = 0;
        for (const auto& [kind, limit] : kinds) {
            // The second band spans -1000 to -2000 and its text -1050 to -1950, so each text lies
            // wholly inside its own band.
            auto* r = new kCfWrap(WorldRect{0, top, 8000, top - 1000});
            r->SetProperty(ItemProp::Name, kind);
            if (!limit.empty())
                r->SetProperty(ItemProp::DynRowLimit, limit);
            f->FindLayer(L"Form Rows")->AddShape(r, false);
            f->FindLayer(L"Form Entry")->AddShape(new fiText(WorldRect{100, top - 50, 6000, top - 950}, kind + L"Text"), false);
            top -= 1000;
        }
        return f;
    };
    // Two rows share the name "Party" and must become Party0 and Party1. Property 19 of the third
    // row has to appear as the documentation of its element.
    auto rows = [&] {
        auto f = form(false);
        row_test::AddRow(*f, L"0", L"Party", 0, 0);
        row_test::AddText(*f, L"0", L"Driver", 0);
        row_test::AddRow(*f, L"1", L"Party", -row_test::kRowHeight, 0);
        row_test::AddText(*f, L"1", L"Owner", -row_test::kRowHeight);
        row_test::AddRow(*f, L"2", L"row", -2 * row_test::kRowHeight, 0)->SetProperty(19, L"Witness list");
        row_test::AddText(*f, L"2", L"Witness", -2 * row_test::kRowHeight);
        return f;
    };
    struct Case {
        const char* what;
        std::unique_ptr<kDrawing> form;
        std::vector<std::wstring> present, absent;
    };
    // The quotes in the absent strings matter: without them "DYNROWCONTENT" would also match
    // DYNROWCONTENTText, and "Party" would match Party0.
    Case cases[] = {
        {"one content row, no limit",
         bands({{L"DYNPAGEHEADER", L""}, {L"DYNROWCONTENT", L"0"}, {L"DYNPAGEFOOTER", L""}}),
         {L"<xs:element name=\"DYNPAGEHEADER\" minOccurs=\"1\" maxOccurs=\"1\">",
          L"<xs:element name=\"DYNROWCONTENT\" minOccurs=\"1\" maxOccurs=\"unbounded\">",
          L"<xs:element name=\"DYNROWCONTENTText\" type=\"fiText\"/>",
          L"<xs:element name=\"DYNPAGEFOOTER\" minOccurs=\"1\" maxOccurs=\"1\">"},
         {}},
        {"one content row of at most 3", bands({{L"DYNROWCONTENT", L"3"}}),
         {L"<xs:element name=\"DYNROWCONTENT\" minOccurs=\"1\" maxOccurs=\"3\">"}, {}},
        {"two content rows", bands({{L"DYNROWHEADER", L""}, {L"DYNROWCONTENT", L""}, {L"DYNROWCONTENT", L""}}),
         {L"<xs:element name=\"DYNROWHEADER\" minOccurs=\"1\" maxOccurs=\"1\">"}, {L"\"DYNROWCONTENT\""}},
        {"rows", rows(),
         {L"<xs:element name=\"AllForm\">", L"<xs:element name=\"Party0\">", L"<xs:element name=\"Party1\">",
          L"<xs:element name=\"row\"><xs:annotation><xs:documentation>Witness list</xs:documentation>"
          L"</xs:annotation><xs:complexType><xs:sequence><xs:element name=\"Witness\" type=\"fiText\"/>"},
         {L"\"Party\""}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlCursor xsd;
        // The declarations are written at the cursor, so it is first placed inside a parent
        // element.
        xsd.AddElem(L"xs:sequence");
        xsd.IntoElem();
        WriteFormXsdElements(*c.form, xsd);
        std::wstring doc = xsd.GetDoc();
        // Line breaks and tabs go so that an expected string can span several elements. Spaces
        // stay, since they separate the attributes.
        std::erase_if(doc, [](wchar_t ch) { return ch == L'\r' || ch == L'\n' || ch == L'\t'; });
        for (const std::wstring& want : c.present)
            EXPECT_NE(doc.find(want), std::wstring::npos) << std::string(want.begin(), want.end()) << "\n"
                                                          << std::string(doc.begin(), doc.end());
        for (const std::wstring& not_want : c.absent)
            EXPECT_EQ(doc.find(not_want), std::wstring::npos) << std::string(not_want.begin(), not_want.end());
    }
}
