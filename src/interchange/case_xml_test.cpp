// Case XML written, checked by an independent reader, imported into a new case file and
// written again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <csignal>
#include <sys/resource.h>
#include <sstream>

#include "capture/image/is_image.h"
#include "core/custom_list.h"
#include "core/file_util.h"
#include "core/res_string.h"
#include "document/case_test_fixture.h"
#include "document/doc_storage_test_util.h"
#include "document/docfile_files.h"
#include "document/script_host_counter.h"
#include "document/dossek_doc.h"
#include "document/edit_history.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_combo.h"
#include "forms/form_row_fixture.h"
#include "interchange/case_xml.h"
#include "interchange/case_xml_fixture.h"
#include "platform/archive/archive.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, which matters where two exports are compared. A
// file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs python3 with the script; its standard output.
std::string RunPython(const std::string& script, const fs::path& dir)
{
    const fs::path file = dir / "check.py", out = dir / "check.out";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before the interpreter starts.
    std::ofstream(file) << script;
    // Error output goes into the same file, so a Python traceback shows up in the text of the
    // failed comparison.
    const std::string cmd = "/usr/bin/python3 '" + file.string() + "' > '" + out.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::string text = ReadText(out);
    // The prefix keeps the output of a failed script from equaling an expected text by chance.
    return rc == 0 ? text : "FAILED: " + text;
}

// Timestamps and GUIDs differ from one export to the next.
std::string Normalised(std::string xml)
{
    // The group $1 puts Local or Gmt back, so both elements keep their names and just their
    // content becomes T.
    xml = std::regex_replace(xml, std::regex("<CreatedTimestamp(Local|Gmt)>[^<]*<"), "<CreatedTimestamp$1>T<");
    // Matches upper-case hexadecimal GUIDs; one in lower case would stay and make two exports
    // differ.
    xml = std::regex_replace(xml, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"), "G");
    // The case name is masked as well, so these comparisons say nothing about it.
    xml = std::regex_replace(xml, std::regex("<CaseName>[^<]*<"), "<CaseName>N<");
    return xml;
}

// Adds to the general case fixture the resource texts and an installed incident formset. The usual
// path through the tests is to build a case, export it, import the XML against formsetPath into a
// new case file, and then reopen that file or export it again.
class CaseXmlTest : public doc_test::CaseTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the installation below needs the host it provides.
        CaseTest::SetUp();
        // The loader is a global setting that some tests replace or remove; setting it here gives
        // each test of the fixture the same texts at its start.
        SetResStringLoader(case_xml_test::CaseXmlString);
        formsetPath = case_xml_test::InstallIncidentFormset(host);
    }

    static std::unique_ptr<CDossekDoc> MakeCase(const std::wstring& make, const std::wstring& note)
    {
        return case_xml_test::MakeIncidentCase(make, note);
    }
    static void SetText(kDrawing& form, const std::wstring& name, const std::wstring& text)
    {
        case_xml_test::SetFormText(form, name, text);
    }

    // The formset whose forms an import clones; tests that need another layout save their own
    // formset and pass its path instead.
    fs::path formsetPath;
};

// Python's ElementTree does the reading here, so an error shared by the project's own XML writer
// and reader cannot cancel itself out. The order of the printed tags is part of the expectation.
TEST_F(CaseXmlTest, ExportIsReadByAnIndependentParserInTheWrittenOrder)
{
    // The note holds an ampersand, angle brackets, the end mark of a CDATA section, quotes and a
    // letter outside ASCII; each has to come back unchanged from the parser.
    auto doc = MakeCase(L"Ford", L"a & b <c> ]]> \"q\" ü");
    const fs::path xml = dir / "case.xml";
    // The schema name given here is expected as the noNamespaceSchemaLocation attribute of the
    // root; the last argument selects external storage of the attachments, which is off.
    kResult r = DossekStoreToImplicitXml(*doc, W(xml), L"case.xsd", false);
    ASSERT_TRUE(r.Succeeded()) << Unicode::ToUtf8(r.GetLogText());
    const std::string out = RunPython(R"(
import xml.etree.ElementTree as ET
root = ET.parse(')" + xml.string() + R"(').getroot()
print(root.tag, root.attrib.get('{http://www.w3.org/2001/XMLSchema-instance}noNamespaceSchemaLocation'))
print([c.tag for c in root])
md = root.find('Metadata')
print([c.tag for c in md], md.find('FormsetVersion').text, md.find('FormsetName').text)
crash = root.find('FormGroupList/IncidentReport/FormList/Crash/AllForm')
for row in crash:
    for item in row:
        print(row.tag, item.tag, item.get('datatype'), repr(item.find('value').text))
)",
                                       dir.path());
    EXPECT_EQ(out, "CASE case.xsd\n"
                   "['Metadata', 'FormGroupList', 'attachmentList']\n"
                   "['CaseName', 'DossekGuid', 'CreatedByProduct', 'CreatedByVersion', 'FormsetName', 'FormsetVersion', "
                   "'CreatedTimestampLocal', 'CreatedTimestampGmt'] 2.1 Incident.zkvt\n"
                   "Vehicle Make fiText 'Ford'\n"
                   "Notes Note fiText 'a & b <c> ]]> \"q\" ü'\n");
    // The writer leaves nothing beside the file.
    size_t files = 0;
    // Adds 1 for each file whose path contains ".part-", so any partly written output left in the
    // folder makes the count differ from 0.
    for (const auto& e : fs::directory_iterator(dir.path()))
        files += e.path().string().find(".part-") != std::string::npos;
    EXPECT_EQ(files, 0u);
}

// The case travels from memory to XML, into a case file, back into memory and to XML again.
// Comparing the two exports covers the writer, the reader and the saved file at once.
TEST_F(CaseXmlTest, ImportBuildsTheCaseAndExportsItAgainUnchanged)
{
    auto doc = MakeCase(L"Ford", L"first note");
    const fs::path first = dir / "first.xml", target = dir / "imported.vqs", second = dir / "second.xml";
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(first), L"", false).Succeeded());
    std::wstring error;
    // The import returns 1 on success and 0 on failure, with the message in error.
    ASSERT_EQ(DossekLoadFromImplicitXml(W(first), W(target), W(formsetPath), error, 0, 0), 1) << Unicode::ToUtf8(error);
    ASSERT_TRUE(fs::exists(target));
    CDossekDoc reopened;
    // The file is loaded into a new document, so the second export shows what was really saved.
    ASSERT_TRUE(StgUtil::LoadDossekDocFromDocFile(reopened, W(target)).Succeeded());
    ASSERT_TRUE(DossekStoreToImplicitXml(reopened, W(second), L"", false).Succeeded());
    EXPECT_EQ(Normalised(ReadText(second)), Normalised(ReadText(first)));
}

// The imported case's history begins with its import: created from XML, naming the
// product that wrote the XML, by this user on this computer.
TEST_F(CaseXmlTest, ImportStartsTheHistoryWithTheProductOfTheXml)
{
    auto doc = MakeCase(L"Ford", L"note");
    const fs::path xml = dir / "history.xml", target = dir / "history.vqs";
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(xml), L"", false).Succeeded());
    // The product is taken from the exported XML and not written into the test, so the test holds
    // for whatever name the writer uses.
    XmlCursor written(Unicode::FromUtf8(ReadText(xml)));
    ASSERT_TRUE(written.FindElem(L"/CASE/Metadata/CreatedByProduct"));
    const std::wstring product = written.GetData();
    // Without this check, an empty product in the XML and an empty detail in the history would
    // count as equal.
    ASSERT_FALSE(product.empty());
    std::wstring error;
    ASSERT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(formsetPath), error, 0, 0), 1) << Unicode::ToUtf8(error);
    StoragePtr root;
    // The history is read straight from the compound file, without opening the case as a document.
    ASSERT_EQ(StgOpenStorageEx(target, STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
    kEditHistory history;
    ASSERT_TRUE(EditHistoryLoad(root.get(), history, error)) << Unicode::ToUtf8(error);
    // Exactly one entry: the import records the creation and no further edit.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].action, kEditActionCreatedFromXml);
    EXPECT_EQ(history[0].detail, product);
    EXPECT_EQ(history[0].userName, EditHistoryUserName());
    EXPECT_EQ(history[0].computerName, EditHistoryComputerName());
}

// Also from a formset saved as a formset master (its save takes the row keys off its
// shapes and gives them back from their formset keys).
TEST_F(CaseXmlTest, RepeatingRowsOfTheXmlAreCreatedOnImport)
{
    // The same crash form is saved through the master's own save, so the loop below can import
    // against both the fixture's formset and this one.
    CDossekDoc saved;
    saved.SetDocPropertyInt(22, DocType_FormsetMaster);
    saved.SetDocProperty(1, L"Incident.zkvt");
    saved.SetDocProperty(3, L"2.1");
    saved.GetWorkbook()->Scenes().AddTail(case_xml_test::MakeCrashForm(L"Crash"));
    const fs::path master = host.formsets / "Saved.zkvt";
    ASSERT_TRUE(saved.StoreToFile(W(master)));
    // Both passes write to the same paths, so the trace names the formset that a failure belongs
    // to.
    for (const fs::path& formset : {formsetPath, master}) {
        SCOPED_TRACE(formset.filename().string());
        const fs::path xml = dir / "rows.xml", target = dir / "rows.vqs", again = dir / "again.xml";
        // Removed so that the second pass cannot read the case file left by the first.
        fs::remove(target);
        // Three Vehicle elements in a row ask for repeated occurrences of one formset row; the
        // values A, B and C show afterwards whether each landed in its own occurrence and in
        // order.
        std::ofstream(xml) << "<CASE><Metadata><DossekGuid>11111111-2222-3333-4444-555555555555</DossekGuid></Metadata>"
                              "<FormGroupList><IncidentReport><FormList><Crash><AllForm>"
                              "<Vehicle><Make datatype='fiText'><value>A</value></Make></Vehicle>"
                              "<Vehicle><Make datatype='fiText'><value>B</value></Make></Vehicle>"
                              "<Vehicle><Make datatype='fiText'><value>C</value></Make></Vehicle>"
                              "<Notes><Note datatype='fiText'><value>N</value></Note></Notes>"
                              "</AllForm></Crash></FormList></IncidentReport></FormGroupList></CASE>";
        std::wstring error;
        ASSERT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(formset), error, 0, 0), 1) << Unicode::ToUtf8(error);
        CDossekDoc reopened;
        ASSERT_TRUE(StgUtil::LoadDossekDocFromDocFile(reopened, W(target)).Succeeded());
        // Document property 25 takes the DossekGuid of the XML, so the case keeps its identity
        // through the import.
        EXPECT_EQ(reopened.GetDocProperty(25), L"11111111-2222-3333-4444-555555555555");
        ASSERT_TRUE(DossekStoreToImplicitXml(reopened, W(again), L"", false).Succeeded());
        const std::string out = RunPython(R"(
import xml.etree.ElementTree as ET
root = ET.parse(')" + again.string() + R"(').getroot()
print([(r.tag, r.find('*/value').text) for r in root.find('FormGroupList/IncidentReport/FormList/Crash/AllForm')])
)",
                                           dir.path());
        // The Notes row has to follow all the Vehicle rows: added occurrences go next to their row
        // and not to the end of the form.
        EXPECT_EQ(out, "[('Vehicle', 'A'), ('Vehicle', 'B'), ('Vehicle', 'C'), ('Notes', 'N')]\n");
    }
}

// A form of no named group is written under "FormGroup" and read back from it.
TEST_F(CaseXmlTest, FormsOfNoNamedGroupSurviveTheRoundTrip)
{
    CDossekDoc master;
    master.SetDocPropertyInt(22, DocType_Case);
    master.SetDocProperty(1, L"Incident.zkvt");
    master.SetDocProperty(3, L"2.1");
    kDrawing* crash = case_xml_test::MakeCrashForm(L"Crash");
    crash->SetProperty(RowProp::FormGroupName, L"");
    master.GetWorkbook()->Scenes().AddTail(crash);
    const fs::path plain = host.formsets / "Plain.zkvt";
    ASSERT_TRUE(master.StoreToFile(W(plain)));

    const fs::path xml = dir / "plain.xml", target = dir / "plain.vqs", again = dir / "again.xml";
    // The group element bears the fallback name, which is what FormGroupElementName gives for the
    // formset's form too, so the two meet.
    std::ofstream(xml) << "<CASE><Metadata/><FormGroupList><FormGroup><FormList><Crash><AllForm>"
                          "<Vehicle><Make datatype='fiText'><value>A</value></Make></Vehicle>"
                          "</AllForm></Crash></FormList></FormGroup></FormGroupList></CASE>";
    std::wstring error;
    ASSERT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(plain), error, 0, 0), 1) << Unicode::ToUtf8(error);
    CDossekDoc reopened;
    ASSERT_TRUE(StgUtil::LoadDossekDocFromDocFile(reopened, W(target)).Succeeded());
    // Exactly one form: the group has a single form in the formset, and the XML claims it.
    EXPECT_EQ(reopened.GetWorkbook()->CountForms(), 1);
    ASSERT_TRUE(DossekStoreToImplicitXml(reopened, W(again), L"", false).Succeeded());
    // The search path names FormGroup, so a form exported under any other group name would print
    // an empty list.
    const std::string out = RunPython(R"(
import xml.etree.ElementTree as ET
root = ET.parse(')" + again.string() + R"(').getroot()
print([v.text for v in root.iterfind('FormGroupList/FormGroup/FormList/Crash/AllForm/Vehicle/Make/value')])
)",
                                       dir.path());
    EXPECT_EQ(out, "['A']\n");
}

// The forms a group element brings into the case: none without FormList, the group's
// forms (unfilled) with an empty one; an imported form has its rows prepared as an added
// form has (the formset's collapsed row "Notes" is collapsed in the case).
TEST_F(CaseXmlTest, GroupElementsBringTheirFormsWithPreparedRows)
{
    CDossekDoc master;
    master.SetDocPropertyInt(22, DocType_Case);
    master.SetDocProperty(1, L"Incident.zkvt");
    master.SetDocProperty(3, L"2.1");
    kDrawing* crash = case_xml_test::MakeCrashForm(L"Crash");
    // The row with key 1 is "Notes". Its type is changed before the save, so every import below
    // clones a form whose row is already collapsed.
    dynamic_cast<fiFormRow*>(crash->FindLayer(L"Form Entry")->FindRowByKey(CRowKey(L"1")))
        ->SetPropertyInt(RowProp::FormRowType, 20);
    master.GetWorkbook()->Scenes().AddTail(crash);
    const fs::path collapsed = host.formsets / "Collapsed.zkvt";
    ASSERT_TRUE(master.StoreToFile(W(collapsed)));

    struct Case {
        const char* group;
        int forms;
        const wchar_t* notesExpanded;  // RowHeightExpanded of the imported "Notes"
    };
    // The first two groups have no FormList, so their clones are dropped. The empty FormList lets
    // the one clone in unfilled. Just the last case fills the form and so runs through the
    // preparation of its rows.
    const Case cases[] = {
        {"<IncidentReport/>", 0, L""},
        {"<IncidentReport><Other/></IncidentReport>", 0, L""},
        {"<IncidentReport><FormList/></IncidentReport>", 1, L""},
        {"<IncidentReport><FormList><Crash><AllForm><Vehicle><Make datatype='fiText'><value>A</value></Make>"
         "</Vehicle></AllForm></Crash></FormList></IncidentReport>",
         1, L"1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const fs::path xml = dir / "groups.xml", target = dir / "groups.vqs";
        // All cases share one target path; a file left from the case before must not stand in for
        // this one's result.
        fs::remove(target);
        std::ofstream(xml, std::ios::trunc) << "<CASE><Metadata/><FormGroupList>" << c.group
                                            << "</FormGroupList></CASE>";
        std::wstring error;
        ASSERT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(collapsed), error, 0, 0), 1) << Unicode::ToUtf8(error);
        CDossekDoc reopened;
        ASSERT_TRUE(StgUtil::LoadDossekDocFromDocFile(reopened, W(target)).Succeeded());
        ASSERT_EQ(reopened.GetWorkbook()->CountForms(), c.forms);
        // Without a form there is no row to look at, and front() on an empty list would be
        // undefined.
        if (c.forms == 0)
            continue;
        kDrawing* form = reopened.GetWorkbook()->GetForms().front();
        // The form comes packed from the file; its layers are unpacked before one is looked up.
        form->UnpackLayers();
        kShape* notes = form->FindLayer(L"Form Entry")->FindRowByKey(CRowKey(L"1"));
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->GetProperty(RowProp::RowHeightExpanded), c.notesExpanded);
    }
    // Each form cloned from the formset ticks the busy indicator.
    const auto ticks = [&](const char* group) {
        // Runs a whole import for one group element and returns the ticks it caused, so two
        // imports can be compared without knowing the ticks they have in common.
        const fs::path xml = dir / "ticks.xml", target = dir / "ticks.vqs";
        fs::remove(target);
        std::ofstream(xml, std::ios::trunc) << "<CASE><FormGroupList>" << group << "</FormGroupList></CASE>";
        std::wstring error;
        const int start = host.busyTicks;
        EXPECT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(collapsed), error, 0, 0), 1) << Unicode::ToUtf8(error);
        return host.busyTicks - start;
    };
    // Both imports tick once for their group element. IncidentReport also matches the formset's
    // one form, which ticks once more as it is cloned; Other matches none. The shared ticks cancel
    // out and 1 remains.
    EXPECT_EQ(ticks("<IncidentReport/>") - ticks("<Other/>"), 1);
}

// A form element without AllForm ends the reading at once: none of its group's forms go in,
// also not those the formset lists before the one it names.
TEST_F(CaseXmlTest, AFormWithoutAllFormEndsTheReadingBeforeItsGroupGoesIn)
{
    // The master stays in memory and goes straight to the group reader. Driver stands before
    // Crash, so it is the form that would slip in if clones were inserted before the check for
    // AllForm.
    CDossekDoc master;
    master.SetDocPropertyInt(22, DocType_Case);
    master.GetWorkbook()->Scenes().AddTail(case_xml_test::MakeCrashForm(L"Driver"));
    master.GetWorkbook()->Scenes().AddTail(case_xml_test::MakeCrashForm(L"Crash"));
    struct Case {
        const wchar_t* form;
        bool failed;
        int forms;
    };
    // In the first case Crash matches a clone, but that form has no dynamic rows, so the missing
    // AllForm ends the reading with both clones still waiting: 0 forms. In the second, Driver goes
    // in unfilled and Crash is read from its empty AllForm: 2 forms.
    const Case cases[] = {
        {L"<Crash/>", true, 0},
        {L"<Crash><AllForm/></Crash>", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.form));
        CDossekDoc doc;
        kBroadcastResources context;
        // The reader uses the context's document when it prepares a matched form and marks the
        // case as modified, so it has to be set.
        context.document = &doc;
        XmlCursor xml;
        ASSERT_TRUE(xml.SetDoc(std::wstring(L"<FormGroupList><IncidentReport><FormList>") + c.form +
                               L"</FormList></IncidentReport></FormGroupList>"));
        // The reader enters the element the cursor stands on, so the cursor must be on
        // FormGroupList before the call.
        ASSERT_TRUE(xml.FindElem(L"FormGroupList"));
        std::wstring error;
        LoadFormGroupListFromImplicitXml(*doc.GetWorkbook(), xml, master, context, error, 0);
        // Compares the presence of the message with the expectation, so the good case also fails
        // if the message turns up.
        EXPECT_EQ(error.find(L"Could not find node: AllForm") != std::wstring::npos, c.failed) << Unicode::ToUtf8(error);
        EXPECT_EQ(doc.GetWorkbook()->CountForms(), c.forms);
    }
}

// A collapsed row inside a repeating row keeps its height in every occurrence, also in
// those the import adds (their rows are prepared when they are made and again with the
// form).
TEST_F(CaseXmlTest, CollapsedRowsOfAddedOccurrencesKeepTheirHeight)
{
    // The formset is built by hand because it needs a row inside a repeating row: Vehicle holds
    // Info and Extra, and Extra is the collapsed one.
    CDossekDoc master;
    master.SetDocPropertyInt(22, DocType_Case);
    master.SetDocProperty(1, L"Incident.zkvt");
    master.SetDocProperty(3, L"2.1");
    auto* form = new kDrawing(L"Crash", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(RowProp::FormGroupName, L"Incident Report");
    form->AddLayer(L"Form Lines");
    form->AddLayer(L"Form Entry");
    using row_test::kRowHeight;
    // Vehicle is two row heights tall to hold its two children. Info starts at 0, Extra one height
    // lower at -kRowHeight, and Notes follows below Vehicle at -2 * kRowHeight.
    row_test::AddRow(*form, L"0", L"Vehicle", 0, 10, 2 * kRowHeight);
    row_test::AddRow(*form, L"0.0", L"Info", 0, 0);
    row_test::AddText(*form, L"0.0", L"Make", 0);
    row_test::AddRow(*form, L"0.1", L"Extra", -kRowHeight, 20);
    row_test::AddText(*form, L"0.1", L"Remark", -kRowHeight);
    row_test::AddRow(*form, L"1", L"Notes", -2 * kRowHeight, 0);
    row_test::AddText(*form, L"1", L"Note", -2 * kRowHeight);
    master.GetWorkbook()->Scenes().AddTail(form);
    const fs::path nested = host.formsets / "Nested.zkvt";
    ASSERT_TRUE(master.StoreToFile(W(nested)));

    const fs::path xml = dir / "nested.xml", target = dir / "nested.vqs";
    // The XML mentions neither Extra nor Notes, so the height found in Extra cannot come from the
    // file that is read.
    std::ofstream(xml) << "<CASE><FormGroupList><IncidentReport><FormList><Crash><AllForm>"
                          "<Vehicle><Info><Make datatype='fiText'><value>A</value></Make></Info></Vehicle>"
                          "<Vehicle><Info><Make datatype='fiText'><value>B</value></Make></Info></Vehicle>"
                          "</AllForm></Crash></FormList></IncidentReport></FormGroupList></CASE>";
    std::wstring error;
    ASSERT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(nested), error, 0, 0), 1) << Unicode::ToUtf8(error);
    CDossekDoc reopened;
    ASSERT_TRUE(StgUtil::LoadDossekDocFromDocFile(reopened, W(target)).Succeeded());
    kDrawing* imported = reopened.GetWorkbook()->GetForms().front();
    imported->UnpackLayers();
    std::vector<std::wstring> extras;
    // Goes through all shapes of the layer and picks rows by their formset name, as the key of an
    // added occurrence is one of the things under test.
    for (kShape* s : imported->FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* row = dynamic_cast<fiFormRow*>(s); row && row->GetProperty(RowProp::FormsetName) == L"Extra")
            extras.push_back(row->GetProperty(RowProp::RowKey) + L"=" + row->GetProperty(RowProp::RowHeightExpanded));
    // The added Vehicle takes key 1, so its child Extra has 1.1 beside 0.1 in the first. The same
    // 1000 in both shows that preparing the rows a second time did not replace the stored height.
    EXPECT_EQ(extras, (std::vector<std::wstring>{L"0.1=1000", L"1.1=1000"}));
}

// One malformed input: the name goes into the failure trace, and error is compared as a prefix, so
// the details after it are free to vary.
struct BadImportCase {
    const char* name;
    const char* xml;
    const wchar_t* error;  // start of the error text
};

TEST_F(CaseXmlTest, BadInputGivesTheMessageAndNoCaseFile)
{
    // The last two cases differ in whether the formset knows the form. For Crash the reader probes
    // a clone and finds no dynamic rows; for Bicycle there is no clone to probe. Both have to end
    // with the same message.
    const BadImportCase cases[] = {
        {"no root", "<Other/>", L"Error loading the specified xml file"},
        {"not xml", "<CASE><FormGroupList>", L""},
        {"form without AllForm", "<CASE><FormGroupList><IncidentReport><FormList><Crash><X/></Crash></FormList>"
                                 "</IncidentReport></FormGroupList></CASE>",
         L"Invalid Dossek XML format."},
        {"unknown form without AllForm", "<CASE><FormGroupList><IncidentReport><FormList><Bicycle><X/></Bicycle>"
                                         "</FormList></IncidentReport></FormGroupList></CASE>",
         L"Invalid Dossek XML format."},
    };
    for (const BadImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is not removed between the cases: each one must leave it absent, so a file
        // left by one would make the following checks fail as well.
        const fs::path xml = dir / "bad.xml", target = dir / "bad.vqs";
        std::ofstream(xml, std::ios::trunc) << c.xml;
        std::wstring error;
        EXPECT_EQ(DossekLoadFromImplicitXml(W(xml), W(target), W(formsetPath), error, 0, 0), 0);
        EXPECT_FALSE(error.empty());
        // rfind with start 0 can match at the beginning alone, so it serves as a test for a
        // prefix.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << Unicode::ToUtf8(error);
        EXPECT_FALSE(fs::exists(target));
    }
}

// A save that fails while moving the new case into place keeps a file that was already
// at the target; a fresh target is left absent.
TEST_F(CaseXmlTest, AFailedSaveKeepsTheFileThatWasThere)
{
    // Two imports run under the same injected fault, one onto an existing file and one onto a free
    // path, to cover both promises about the target.
    auto doc = MakeCase(L"Ford", L"note");
    const fs::path xml = dir / "case.xml", existing = dir / "mine.vqs", fresh = dir / "fresh.vqs";
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(xml), L"", false).Succeeded());
    std::ofstream(existing, std::ios::binary) << "the user's case";
    // The hook is asked at each step of the file's save: an errno makes that step fail, 0 lets it
    // go on. Failing at the rename means that the earlier steps of the save have gone through.
    DocfileFiles::SetFaultHook([](DocfileFiles::Step step, const std::string&) {
        return step == DocfileFiles::Step::Rename ? EACCES : 0;
    });
    std::wstring error, freshError;
    const int kept = DossekLoadFromImplicitXml(W(xml), W(existing), W(formsetPath), error, 0, 0);
    const int absent = DossekLoadFromImplicitXml(W(xml), W(fresh), W(formsetPath), freshError, 0, 0);
    // Taken off before anything is checked, so that the later reads and other tests do not run
    // with the fault in place.
    DocfileFiles::SetFaultHook(nullptr);
    EXPECT_EQ(kept, 0);
    EXPECT_FALSE(error.empty());
    // The content is compared and not just the file's presence, since a truncated or replaced file
    // would exist too.
    EXPECT_EQ(ReadText(existing), "the user's case");
    EXPECT_EQ(absent, 0);
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CaseXmlTest, TheWriterRefusesOtherDocumentsAndUnwritablePaths)
{
    auto doc = MakeCase(L"x", L"y");
    // The folder "missing" is not there, so the output file cannot be created.
    EXPECT_TRUE(DossekStoreToImplicitXml(*doc, W(dir.path() / "missing" / "c.xml"), L"", false).Failed());
    // From here on the document is no longer a case. The next path lies in a folder that can be
    // written, so the refusal comes from the document's type.
    doc->SetDocPropertyInt(22, 1);
    EXPECT_TRUE(DossekStoreToImplicitXml(*doc, W(dir / "c.xml"), L"", false).Failed());
    // The refused write must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(dir / "c.xml"));
}

// The writer lets the user interface run once it has its file; a refused write does not.
TEST_F(CaseXmlTest, TheWriterTicksTheBusyIndicatorOnceItHasItsFile)
{
    CDossekDoc bare;  // no forms and no attachments: nothing else ticks
    bare.SetDocPropertyInt(22, DocType_Case);
    int before = host.busyTicks;
    ASSERT_TRUE(DossekStoreToImplicitXml(bare, W(dir / "bare.xml"), L"", false).Succeeded());
    // The form list ticks once for each form and has none here, so the single tick belongs to the
    // writer itself.
    EXPECT_EQ(host.busyTicks - before, 1);
    before = host.busyTicks;
    // The document is still a case for this call, so the path is the sole reason for the failure;
    // the type is changed afterwards for the second refusal.
    EXPECT_TRUE(DossekStoreToImplicitXml(bare, W(dir.path() / "missing" / "c.xml"), L"", false).Failed());
    bare.SetDocPropertyInt(22, 1);
    EXPECT_TRUE(DossekStoreToImplicitXml(bare, W(dir / "c.xml"), L"", false).Failed());
    // Checked once after both refusals, as a tick from either would move the counter.
    EXPECT_EQ(host.busyTicks, before);
}

TEST_F(CaseXmlTest, LatentDataTakesTheValueTextOfTaggedItems)
{
    auto doc = MakeCase(L"Ford", L"Main St");
    kDrawing* form = doc->GetWorkbook()->GetForms().front();
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto* combo = new fiCombo(WorldRect{0, -3000, 4000, -4000}, L"When");
    // Property 1122 ties an item to an element of the latent data: in the expected text the item
    // with 5 comes out as IncidentDate and the one with 15 as Location.
    combo->SetProperty(1122, L"5");
    // Code and shown text differ on purpose, so the result tells which of the two was taken: D1
    // and not "1 May".
    combo->SetProperty(ItemProp::ComboValueCode, L"D1");
    combo->SetProperty(ItemProp::ComboValueText, L"1 May");
    combo->SetPropertyInt(ItemProp::ComboOutVisual, 1);  // the code is the output value
    entry->AddShape(combo, false);
    for (kShape* s : entry->GetShapes().Shapes())
        if (auto* t = dynamic_cast<fiText*>(s); t && t->GetName() == L"Note")
            t->SetProperty(1122, L"15");
    // Elements without a tagged item are still written, empty and in their fixed place, so the
    // block has the same shape for every case.
    EXPECT_EQ(doc->GetLatentDataXml(), L"<LatentData>\r\n<IncidentDate>D1</IncidentDate>\r\n<Location>Main St</Location>\r\n"
                                      L"<MGRS/>\r\n<Latitude/>\r\n<Longitude/>\r\n<CompletionDate/>\r\n</LatentData>");
}

} // namespace

TEST_F(CaseXmlTest, AttachmentNamesFromTheXmlAreBareFileNames)
{
    auto doc = MakeCase(L"Ford", L"note");
    // Three names that are not plain file names: a path with parent folders, a bare drive and the
    // parent folder itself. The first has a usable last part, evil.txt; the other two leave
    // nothing to name a file with.
    const std::wstring text =
        L"<attachmentList>"
        L"<Attachment guid=\"G-1\" filename=\"..\\..\\..\\home\\evil.txt\"><nonimage><bits>aGVsbG8=</bits></nonimage>"
        L"</Attachment>"
        L"<Attachment guid=\"G-2\" filename=\"C:\"><nonimage><bits>aGVsbG8=</bits></nonimage></Attachment>"
        L"<Attachment guid=\"G-3\" filename=\"..\"><nonimage><bits>aGVsbG8=</bits></nonimage></Attachment>"
        L"</attachmentList>";
    XmlCursor xml;
    ASSERT_TRUE(xml.SetDoc(text));
    // Moves onto attachmentList, the element that the attachment reader expects to stand on.
    ASSERT_TRUE(xml.FindElem());
    kBroadcastResources context;
    std::wstring error;
    LoadAttachmentListFromImplicitXml(*doc, xml, context, error);
    const std::vector<std::wstring> files = doc->Attachments().GetOrderedGuids(11);
    // Just the first attachment is taken. List number 11 holds the files that are not images; the
    // images are in list 10.
    ASSERT_EQ(files.size(), 1u) << Unicode::ToUtf8(error);
    kWrkBk* added = doc->Attachments().FindByGuid(files.front());
    ASSERT_NE(added, nullptr);
    // Property 8 holds the path of the stored file, so its last part is compared.
    EXPECT_EQ(FileUtil::GetFileName(added->GetProperty(8)), L"evil.txt");
}

TEST_F(CaseXmlTest, ABitsFileThatCannotBeWrittenLogsTheFileError)
{
    auto doc = MakeCase(L"Ford", L"note");
    // The 16 Base64 characters with one padding sign stand for 11 bytes, more than the 4 that the
    // limit below allows.
    const std::wstring text = L"<attachmentList><Attachment guid=\"G-1\" filename=\"note.txt\"><nonimage>"
                              L"<bits>aGVsbG8gd29ybGQ=</bits></nonimage></Attachment></attachmentList>";
    XmlCursor xml;
    ASSERT_TRUE(xml.SetDoc(text));
    ASSERT_TRUE(xml.FindElem());
    kBroadcastResources context;
    std::wstring error;
    doc_test::LogCapture log;
    // Each text is made to contain its own id, so the checks can name a message by number. Message
    // 5195 also gets a placeholder, through which the details of the file error become visible.
    SetResStringLoader([](uint32_t id) { return L"message " + std::to_wstring(id) + (id == 5195 ? L" %1" : L""); });
    {
        // Files may not grow past 4 bytes while the section is read: the decoded file cannot be written.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with EFBIG, the error under test.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // The soft limit alone is lowered; the hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 4;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        LoadAttachmentListFromImplicitXml(*doc, xml, context, error);
        // The limit holds for the whole process, so it is lifted right after the call, before any
        // other code writes a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    const std::string reason = Unicode::ToUtf8(FileUtil::FileErrorReason(EFBIG));
    SetResStringLoader(nullptr);
    EXPECT_TRUE(doc->Attachments().GetOrderedGuids(11).empty());
    EXPECT_EQ(error, L"message 40996");
    bool logged = false;
    // All three parts have to stand in the same log line: the message, the file's name and the
    // reason. Spread over several lines they would not count.
    for (const std::string& line : log.lines)
        logged = logged || (line.find("message 5195 ") != std::string::npos && line.find("note.txt") != std::string::npos &&
                            line.find(reason) != std::string::npos);
    EXPECT_TRUE(logged) << "the file error is not logged";
}

TEST_F(CaseXmlTest, AnAttachmentThatCannotBeAddedShowsNoMessageBox)
{
    auto doc = MakeCase(L"Ford", L"note");
    { std::ofstream empty(dir / "empty.txt"); }
    // With external storage the file is taken from parentDir and not from the bits element. It
    // exists but is empty, which is why it cannot be added.
    const std::wstring text = L"<attachmentList storage=\"external\" parentDir=\"" + W(dir.path()) +
                              L"\"><Attachment guid=\"G-1\" filename=\"empty.txt\"><nonimage><bits></bits></nonimage>"
                              L"</Attachment></attachmentList>";
    XmlCursor xml;
    ASSERT_TRUE(xml.SetDoc(text));
    ASSERT_TRUE(xml.FindElem());
    kBroadcastResources context;
    std::wstring error;
    LoadAttachmentListFromImplicitXml(*doc, xml, context, error);
    EXPECT_TRUE(doc->Attachments().GetOrderedGuids(11).empty());
    // The host collects the message boxes it is asked to show; an import has to report the failure
    // without one.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(fs::exists(dir / "empty.txt"));  // a file of the external folder stays
}

namespace {

// An 8 x 8 picture written at path and attached to the case; the attachment's GUID.
std::wstring AttachPicture(CDossekDoc& doc, const fs::path& path)
{
    // The folder is made first because callers use subfolders that do not exist yet. The checks
    // are EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
    fs::create_directories(path.parent_path());
    CISImageEx picture;
    EXPECT_EQ(picture.Allocate(8, 8, 24), 0u);
    // The file format follows from the extension of the path, so the caller chooses it with the
    // name.
    EXPECT_EQ(picture.WriteFile(W(path), CISImageEx::FormatFromExtension(W(path))), 0u);
    std::wstring guid;
    EXPECT_EQ(doc.Attachments_AddSingleItem(W(path), guid, -1, false), 1);
    return guid;
}

} // namespace

// The annotations are the image scene serialised as a drawing without its icon (the scene
// keeps its icon and stamp); the import reads them into the new attachment's image scene,
// which keeps the stored name.
TEST_F(CaseXmlTest, AnnotationsAreTheImageSceneWithoutItsIcon)
{
    auto doc = MakeCase(L"Ford", L"note");
    const std::wstring guid = AttachPicture(*doc, dir / "photo.jpg");
    kDrawing* image = doc->Attachments().FindByGuid(guid)->GetDiagramAt(0);
    ASSERT_NE(image, nullptr);
    // The scene must have an icon at the start; otherwise its absence from the stored annotations
    // would prove nothing.
    ASSERT_NE(image->GetIconShape(), nullptr);
    // A layer with a name of its own serves as a mark that can be found again in the annotations
    // and in the imported scene.
    image->AddLayer(L"Marks");
    const std::wstring stamp = image->GetProperty(83);
    ASSERT_FALSE(stamp.empty());

    const fs::path xml = dir / "annotated.xml", target = dir / "annotated.vqs";
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(xml), L"", false).Succeeded());
    // The export leaves icon and stamp out of the stored copy; the scene in the open case still
    // has to hold both.
    EXPECT_NE(image->GetIconShape(), nullptr);
    EXPECT_EQ(image->GetProperty(83), stamp);

    XmlCursor written(Unicode::FromUtf8(ReadText(xml)));
    ASSERT_TRUE(written.FindElem(L"/CASE/attachmentList/Attachment/image/annotations"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Base64::Decode(written.GetData(), bytes));
    kDrawing stored(L"", DgmScale());
    // Malformed data makes the archive throw; the handler turns that into a test failure with the
    // reason.
    try {
        CArchive ar{std::span<const uint8_t>(bytes)};
        stored.Serialize(ar);
    } catch (const std::exception& e) {
        FAIL() << "annotations are not a drawing: " << e.what();
    }
    EXPECT_EQ(stored.GetName(), L"photo.jpg");
    EXPECT_NE(stored.FindLayer(L"Marks"), nullptr);
    EXPECT_EQ(stored.GetIconShape(), nullptr);
    EXPECT_EQ(stored.GetProperty(83), L"");

    // Imports an XML file into a case file; the name of its one image scene, which must
    // hold the layer (empty, with a failure, otherwise).
    auto importedImage = [&](const fs::path& from, const fs::path& to, const wchar_t* layer) -> std::wstring {
        // The checks report with ADD_FAILURE and return, because the lambda returns a value and so
        // cannot use ASSERT.
        std::wstring error;
        EXPECT_EQ(DossekLoadFromImplicitXml(W(from), W(to), W(formsetPath), error, 0, 0), 1) << Unicode::ToUtf8(error);
        CDossekDoc reopened;
        if (!reopened.OnOpenDocument(W(to))) {
            ADD_FAILURE() << Unicode::ToUtf8(reopened.ErrorText());
            return {};
        }
        const std::vector<std::wstring> images = reopened.Attachments().GetOrderedGuids(10);
        if (images.size() != 1u) {
            ADD_FAILURE() << images.size() << " images";
            return {};
        }
        kDrawing* imported = reopened.Attachments().FindByGuid(images[0])->GetDiagramAt(0);
        if (!imported || !imported->FindLayer(layer)) {
            ADD_FAILURE() << "no image scene with the layer " << Unicode::ToUtf8(layer);
            return {};
        }
        return imported->GetName();
    };
    EXPECT_EQ(importedImage(xml, target, L"Marks"), L"photo.jpg");

    // A file of an earlier build holds the scene as an archived object, class record
    // first: it is read too.
    image->AddLayer(L"Old marks");
    std::vector<uint8_t> archived;
    {
        CArchive ar;
        // WriteObject puts the class record in front of the object, unlike the plain Serialize
        // used for the current form.
        ar.WriteObject(image);
        archived = ar.TakeStoredBytes();
    }
    std::string text = ReadText(xml);
    const std::string current = Base64::Encode(bytes.data(), bytes.size());
    std::string compact;
    // The exported Base64 text may be broken into lines. With the line ends removed, the unbroken
    // encoding can be found and replaced as one piece.
    for (char c : text)
        if (c != '\n' && c != '\r')
            compact += c;
    // Guards the replacement: without a match, find would give npos and replace would throw.
    ASSERT_NE(compact.find(current), std::string::npos);
    compact.replace(compact.find(current), current.size(), Base64::Encode(archived.data(), archived.size()));
    const fs::path old = dir / "annotated_old.xml", oldTarget = dir / "annotated_old.vqs";
    std::ofstream(old, std::ios::binary) << compact;
    EXPECT_FALSE(importedImage(old, oldTarget, L"Old marks").empty());
}

// External mode: a file whose name is in the work folder already (images and other files
// alike) is stored under a new temporary name with its extension, and filename names it.
TEST_F(CaseXmlTest, ASecondFileOfTheSameNameGetsATemporaryName)
{
    // Two pictures and two text files share a name in pairs but come from the folders a and b, so
    // the second of each pair collides in the export's folder.
    auto doc = MakeCase(L"Ford", L"note");
    AttachPicture(*doc, dir / "a" / "photo.jpg");
    AttachPicture(*doc, dir / "b" / "photo.jpg");
    std::wstring guid;
    for (const char* folder : {"a", "b"}) {
        // The content is the folder's own name, so the exported files can be told apart even after
        // one has been renamed.
        std::ofstream(dir / folder / "notes.txt") << folder;
        ASSERT_EQ(doc->Attachments_AddSingleItem(W(dir / folder / "notes.txt"), guid, -1, false), 1);
    }
    const fs::path xml = dir / "external.xml";
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(xml), L"", true).Succeeded());
    XmlCursor written(Unicode::FromUtf8(ReadText(xml)));
    ASSERT_TRUE(written.FindElem(L"/CASE/attachmentList"));
    // In external mode the XML itself says where the files were put; the filename attributes are
    // relative to that folder.
    const fs::path parent = Unicode::ToUtf8(written.GetAttrib(L"parentDir"));
    std::vector<std::string> names;
    written.IntoElem();
    while (written.FindElem(L"Attachment")) {
        const std::string name = Unicode::ToUtf8(written.GetAttrib(L"filename"));
        EXPECT_TRUE(fs::is_regular_file(parent / name)) << name;
        names.push_back(name);
    }
    // The images come first and then the other files, each kind in the order in which it was
    // added; the index checks below rely on that.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "photo.jpg");
    // The pattern asks for "tmp!", six digits, "!", 36 characters of a GUID and the extension of
    // the attached file.
    EXPECT_TRUE(std::regex_match(names[1], std::regex("tmp![0-9]{6}![0-9A-F-]{36}\\.jpg"))) << names[1];
    EXPECT_EQ(names[2], "notes.txt");
    EXPECT_TRUE(std::regex_match(names[3], std::regex("tmp![0-9]{6}![0-9A-F-]{36}\\.txt"))) << names[3];
    // The renamed file must hold the content from folder b, which shows that the second file was
    // copied and the first not overwritten.
    EXPECT_EQ(ReadText(parent / names[3]), "b");
    std::error_code ec;
    // The error code overload keeps a failed clean-up from throwing and failing the test.
    fs::remove_all(parent, ec);
}

// A custom list ticks the busy indicator once when it is written and once for each child
// of its customList element when it is read, as the other attachments do.
TEST_F(CaseXmlTest, CustomListsTickTheBusyIndicator)
{
    auto doc = MakeCase(L"Ford", L"note");
    const fs::path bare = dir / "bare.xml", listed = dir / "listed.xml";
    int before = host.busyTicks;
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(bare), L"", false).Succeeded());
    // The same case is exported first without the list, so the ticks of its form and of the writer
    // are known and can be subtracted.
    const int bareWrite = host.busyTicks - before;
    kCustomList list;
    list.Id = L"L1";
    list.Name = L"Colours";
    std::wstring guid;
    ASSERT_EQ(doc->Attachments_AddCustomList(list, guid, L"colours.xml"), 1);
    before = host.busyTicks;
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(listed), L"", false).Succeeded());
    EXPECT_EQ(host.busyTicks - before, bareWrite + 1);

    // Reads one exported attachment list into a new case and counts the ticks. The case is built
    // before the counter is noted, so building it does not count.
    const auto readTicks = [&](const fs::path& xml) {
        XmlCursor cursor(Unicode::FromUtf8(ReadText(xml)));
        EXPECT_TRUE(cursor.FindElem(L"/CASE/attachmentList"));
        auto target = MakeCase(L"Ford", L"note");
        kBroadcastResources context;
        std::wstring error;
        const int start = host.busyTicks;
        LoadAttachmentListFromImplicitXml(*target, cursor, context, error);
        EXPECT_EQ(error, L"");
        return host.busyTicks - start;
    };
    // The Attachment element and its customList's one child (bits).
    EXPECT_EQ(readTicks(listed) - readTicks(bare), 2);
}

TEST(CaseXmlForms, ImportedFormsTakeTheirPlaceByOrderPriority)
{
    struct Case {
        const wchar_t* priority;
        const wchar_t* order;
    };
    // F10, F20 and F30 have the priorities in their names. A new form of priority 20 goes behind
    // the existing 20, so equals keep the order in which they came; with 5 it goes before F10 but
    // stays behind the diagram, which is not a form.
    const Case cases[] = {
        {L"20", L"Diagram F10 F20 New F30"},
        {L"5", L"Diagram New F10 F20 F30"},
        {L"40", L"Diagram F10 F20 F30 New"},
        {L"", L"Diagram F10 F20 F30 New"},  // a form without a priority goes last
    };
    for (const Case& c : cases) {
        kWrkBk wb;
        wb.Scenes().AddTail(new kDrawing(L"Diagram", DgmScale()));
        for (const wchar_t* p : {L"10", L"20", L"30"}) {
            auto* f = new kDrawing(std::wstring(L"F") + p, DgmScale());
            // Property 82 makes the scene count as a form and 1014 holds its priority; the diagram
            // gets neither.
            f->SetProperty(82, L"1");
            f->SetProperty(1014, p);
            wb.Scenes().AddTail(f);
        }
        auto* form = new kDrawing(L"New", DgmScale());
        form->SetProperty(82, L"1");
        form->SetProperty(1014, c.priority);
        // The context has no document here, so the insertion sets no script flag and just the
        // order is tested.
        kBroadcastResources context;
        InsertFormByPriority(wb, form, context);
        std::wstring order;
        for (kDrawing* d : wb.GetScenes())
            order += (order.empty() ? L"" : L" ") + d->GetName();
        EXPECT_EQ(order, c.order) << "priority '" << c.priority << "'";
    }
}

// A form the import adds to a case whose script is running makes the script reload once
// before it next runs, so that it sees the new form.
TEST(CaseXmlForms, AnImportedFormMakesTheScriptReloadOnce)
{
    CDossekDoc doc;
    doc.SetDocPropertyInt(22, DocType_Case);
    auto owned = std::make_unique<CountingScriptHost>();
    // The reference is taken before the pointer moves into the document, which owns the counting
    // host from then on; it stays valid as long as doc lives.
    CountingScriptHost& host = *owned;
    doc.SetScriptMgr(std::move(owned));
    // Marks the script as already running, the state in which a new form has to cause a reload.
    doc.StateFlags |= CDossekDoc::kScriptReady;
    kBroadcastResources context;
    context.document = &doc;
    auto* form = new kDrawing(L"New", DgmScale());
    form->SetProperty(82, L"1");
    InsertFormByPriority(*doc.GetWorkbook(), form, context);
    // The first call meets the refresh flag that the insertion set and reloads the script; the
    // second finds nothing left to do, so the count stays at 1.
    EXPECT_TRUE(doc.EnsureScriptReady());
    EXPECT_TRUE(doc.EnsureScriptReady());
    EXPECT_EQ(host.reraises, 1);
    // The running script is refreshed in place and not prepared from the beginning.
    EXPECT_EQ(host.prepares, 0);
}
