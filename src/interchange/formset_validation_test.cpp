// The formset validation report read back with Python's html.parser: the fixed checks,
// a form's duplicate GUID, and each item row's errors.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/res_string.h"
#include "document/case_test_fixture.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "interchange/formset_validation.h"

namespace fs = std::filesystem;

namespace {

// Builds small formsets in memory, stores them, runs ValidateFormsetReport on the saved file and
// compares what it wrote. The fixture supplies forms and items, env.open catches the path of the
// report instead of showing it, and a Python script turns the HTML into plain lines that can be
// compared. A recording drawing UI checks that the wait cursor is begun and ended in pairs. A
// document must be stored and given its path name before the report runs, because the report loads
// the file and not the document in memory.
std::string RunValidationReader(const fs::path& report)
{
    const fs::path py = report.parent_path() / "read_validation.py";
    // The stream is a temporary, so the script is complete and closed before Python starts. It
    // prints one line for each heading, paragraph and row; a row shows its second and last cells,
    // with "RED:" before a cell in the error style and "|" for a line break. A self-closed cell
    // counts as empty, header rows have no td and print nothing, and a real script element would
    // show up as "SCRIPT ELEMENT".
    std::ofstream(py) << R"(import sys
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.out, self.text, self.cells, self.where = [], '', [], None
    def handle_starttag(self, tag, attrs):
        if tag in ('p', 'h3', 'td'):
            self.text = ''
        if tag == 'tr':
            self.cells = []
        if tag == 'td' and dict(attrs).get('style') == 'color:red;':
            self.text = 'RED:'
        if tag == 'script':
            self.out.append('SCRIPT ELEMENT')
    def handle_startendtag(self, tag, attrs):
        if tag == 'td':
            self.cells.append('')
    def handle_endtag(self, tag):
        if tag in ('p', 'h3') and self.text.strip():
            self.out.append(tag.upper() + ' ' + self.text.strip())
            self.text = ''
        elif tag == 'td':
            self.cells.append(self.text.replace('\n', '|'))
        elif tag == 'tr' and self.cells:
            self.out.append('ROW ' + self.cells[1] + ' ' + self.cells[-1])
    def handle_data(self, data):
        self.text += data
r = Reader()
r.feed(open(sys.argv[1], encoding='utf-8').read())
print('\n'.join(r.out))
)";
    std::string out;
    // The paths stand in single quotes for the shell, so they must not contain one themselves. If
    // the pipe cannot be opened, the result is empty.
    if (FILE* pipe = popen(("/usr/bin/python3 '" + py.string() + "' '" + report.string() + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Records the wait cursor's calls while installed as the drawing UI.
struct WaitCursorLog : kDrawingUi {
    std::vector<std::string> calls;
    // Installs this object during construction and keeps the UI that was there before. It is
    // declared after calls, so the list exists before any call can arrive.
    kDrawingUi* previous = SetDrawingUi(this);
    ~WaitCursorLog() override { Uninstall(); }
    void Uninstall()
    {
        // previous pointing to this object marks it as uninstalled, so the destructor may follow
        // an explicit call without putting back the wrong UI.
        if (previous != this) SetDrawingUi(previous);
        previous = this;
    }
    void BeginWaitCursor() override { calls.push_back("begin"); }
    void EndWaitCursor() override { calls.push_back("end"); }
};

struct FormsetValidationTest : doc_test::CaseTest {
    fs::path path = dir / "Crash.zkvt";
    // Null until a test creates it; AddForm needs it.
    std::unique_ptr<CDossekDoc> doc;

    // The "Form Entry" layer is made here because AddItem uses it without a check. Property 114 is
    // the form GUID that the report compares.
    kDrawing* AddForm(const std::wstring& name, const std::wstring& guid)
    {
        auto* form = new kDrawing(name, DgmScale());
        form->SetPropertyInt(82, 1);
        form->SetProperty(114, guid);
        form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        return form;
    }
    // Gives each item a new GUID, so duplicates arise only where a test sets one through the
    // returned pointer.
    template <class T>
    T* AddItem(kDrawing& form, const std::wstring& name, const std::wstring& label, const std::wstring& xmlPath)
    {
        auto* item = new T(WorldRect{0, 0, 100, -100}, name);
        item->SetProperty(ItemProp::Name, name);
        item->SetProperty(ItemProp::Label, label);
        item->SetProperty(ItemProp::XmlPath, xmlPath);
        item->SetProperty(ItemProp::FormItemGUID, GlobalUtil::NewGuidString());
        form.FindLayer(L"Form Entry")->AddShape(item, false);
        return item;
    }
};

TEST_F(FormsetValidationTest, ReportListsFixedChecksAndItemErrors)
{
    doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // The angle brackets must come back as text, which shows that the title is escaped.
    doc->SetDocProperty(1, L"Crash <1>.zkvt");
    // "Diagram Page" is not in the list, so the report has to name it as missing. The forms share
    // an empty GUID, which must not be reported as a duplicate.
    for (const wchar_t* name : {L"Formset Tables", L"Image Metadata", L"Attachment Metadata", L"Other Attachments"})
        AddForm(name, L"");
    doc->SetDocProperty(16, L"Image Metadata");
    doc->SetDocProperty(17, L"Attachment Metadata");
    // No form of this name is added. Property 10 is not set, and the name is then taken from
    // property 12.
    doc->SetDocProperty(12, L"Photo 2up");
    kDrawing* driver = AddForm(L"Driver", L"G-1");
    // The two names differ only in case, and both rows must show the error.
    AddItem<fiText>(*driver, L"Street", L"Street", L"a/b");
    AddItem<fiText>(*driver, L"street", L"Street", L"a/c");
    AddItem<fiText>(*driver, L"Item#1 (x)", L"x", L"a/d");
    AddItem<fiText>(*driver, L"Gr\u00f6\u00dfe\u0394#", L"x", L"a/j"); // letters of any script pass
    AddItem<fiText>(*driver, L"Rule", L"", L"a/e")->SetProperty(ItemProp::ValidationRule, L"64");
    AddItem<fiText>(*driver, L"NoPath", L"No path", L"");
    // The link exempts the item from the XML path check, but its source does not exist; that error
    // comes from the broadcast and not from ItemErrors.
    AddItem<fiText>(*driver, L"Sum", L"Sum", L"")->SetProperty(ItemProp::LinkItem, L"Other");
    // Collects several errors in one cell. G-1 is already held by the form Driver, and the name
    // adds "<", ">" and "/" once each, although they occur repeatedly.
    AddItem<fiText>(*driver, L"<script>x</script>", L"s", L"a/f")->SetProperty(ItemProp::FormItemGUID, L"G-1");
    // The blanks are trimmed, so the message names "Colors".
    AddItem<fiCombo>(*driver, L"Color", L"Color", L"a/g")->SetProperty(ItemProp::EditTable, L" Colors ");
    // Persons is added below with only the item "Age", so the form is found and "Name[0]" is not.
    AddItem<fiCombo>(*driver, L"Who", L"Who", L"a/h")->SetProperty(ItemProp::EditTable, L"*Persons!Name[]");
    AddItem<fiCombo>(*driver, L"Whom", L"Whom", L"a/i")->SetProperty(ItemProp::EditTable, L"*Nobody!Name");
    // Shares its GUID with Driver, which gives the duplicate line above this form's heading.
    AddItem<fiText>(*AddForm(L"Persons", L"G-1"), L"Age", L"Age", L"p/a");
    ASSERT_TRUE(doc->StoreToFile(W(path)));
    doc->SetPathName(W(path), false);

    kReportEnvironment env;
    env.systemFolder = W(dir / "System");
    std::vector<std::wstring> opened;
    env.open = [&](const std::wstring& p) { opened.push_back(p); };
    std::vector<size_t> steps;
    env.progress = [&](size_t i, size_t) { steps.push_back(i); };

    // Supplies the one string that the comparison below depends on and leaves the others to the
    // fixture.
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 5033 ? L"Formset changes have not been saved. Please save and then retry the Validate Formset command."
                          : doc_test::CaseTestString(id);
    });
    // The refusal must show string 5033 in the host's error box; the flag is cleared again so that
    // the next call gets through.
    doc->SetModifiedFlag(true);
    EXPECT_FALSE(ValidateFormsetReport(*doc, env));
    EXPECT_EQ(host.errorBoxes, std::vector<std::wstring>{LoadResString(5033)});
    doc->SetModifiedFlag(false);

    WaitCursorLog cursor;
    const bool made = ValidateFormsetReport(*doc, env);
    cursor.Uninstall();
    ASSERT_TRUE(made);
    EXPECT_EQ(cursor.calls, (std::vector<std::string>{"begin", "end"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(steps, (std::vector<size_t>{0, 1, 2, 3, 4})); // every form but "Formset Tables"
    const std::string got = RunValidationReader(fs::path(Unicode::ToUtf8(opened[0])));
    // Rows stand in the order in which the items were added. The creation date changes with each
    // run, so both sides carry "DATE" in its place.
    const std::string want = R"(H3 Validation report for formset: Crash <1>.zkvt
H3 This report was created on )" + std::string("DATE") + R"(
P Error: Required form Diagram Page is not present in this formset
P Error: Image output form Photo 2up (referenced in Formset Master) is not found in this formset
H3 Form name: Image Metadata
H3 Form name: Attachment Metadata
H3 Form name: Other Attachments
H3 Form name: Driver
ROW Street RED:Duplicate Name
ROW street RED:Duplicate Name
ROW Item#1 (x) RED:Item name contains illegal characters: #()
ROW GrößeΔ# RED:Item name contains illegal characters: #
ROW Rule RED:Label property is empty
ROW NoPath RED:XML Path property is empty
ROW Sum RED:Link source item is not found
ROW <script>x</script> RED:Form Item's GUID is invalid|Duplicate GUID (G-1)|Driver|Item name contains illegal characters: <>/
ROW Color RED:Combo references table Colors which does not exist
ROW Who RED:Combo references item Name[0] on form Persons. Form exists; item does not.
ROW Whom RED:Combo references dynamic form Nobody which does not exist
P Duplicate: GUID is the same as in formset: Driver
H3 Form name: Persons
ROW Age 
)";
    // Drops whatever the page prints before its title; if the title is missing, substr throws and
    // the test fails.
    std::string text = got.substr(got.find("H3 Validation"));
    // 11 is the length of "created on ", so the replacement starts at the date itself and runs to
    // the end of the line.
    const size_t created = text.find("created on ") + 11;
    text.replace(created, text.find('\n', created) - created, "DATE");
    EXPECT_EQ(text, want) << got;
}

// The wait cursor covers the loading of the saved copy, also when it cannot be loaded;
// the division start shares its line with the rule after it.
TEST_F(FormsetValidationTest, WaitCursorCoversTheCopyLoadAndDivisionStart)
{
    doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // None of the required forms exists here, yet the report is still made and returns true.
    AddForm(L"Driver", L"G-1");
    ASSERT_TRUE(doc->StoreToFile(W(path)));
    kReportEnvironment env;
    env.systemFolder = W(dir / "System");
    std::vector<std::wstring> opened;
    env.open = [&](const std::wstring& p) { opened.push_back(p); };
    WaitCursorLog cursor;
    // Nothing is stored under this name, so the load fails after the cursor has begun.
    doc->SetPathName(W(dir / "Missing.zkvt"), false);
    const bool missing = ValidateFormsetReport(*doc, env);
    // Copied before the list is cleared, so that each run is judged by its own pair of calls.
    const std::vector<std::string> missingCalls = cursor.calls;
    cursor.calls.clear();
    doc->SetPathName(W(path), false);
    const bool made = ValidateFormsetReport(*doc, env);
    cursor.Uninstall();
    EXPECT_FALSE(missing);
    EXPECT_EQ(missingCalls, (std::vector<std::string>{"begin", "end"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(cursor.calls, (std::vector<std::string>{"begin", "end"}));
    // Two runs but one path: the failed one must not open a report.
    ASSERT_EQ(opened.size(), 1u);
    // Read as raw bytes, because the Python reader does not keep the tags whose adjacency is
    // checked here.
    std::ifstream in(fs::path(Unicode::ToUtf8(opened[0])), std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(raw.find("<div class=\"content\"><hr>"), std::string::npos) << raw;
}

// What the copy's XML export reports reaches the item's row; the copy's forms have their
// rows readied; a dynamic form is
// found as the workbook finds forms near (trimmed, also by its Name in Formset); property
// 10 is read as a number.
TEST_F(FormsetValidationTest, ExportErrorsReadiedRowsNearFormsAndLayoutNumber)
{
    doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    doc->SetDocProperty(1, L"Near.zkvt");
    // All fixed forms are present this time, so no missing form message may appear.
    for (const wchar_t* name : {L"Formset Tables", L"Image Metadata", L"Attachment Metadata", L"Diagram Page",
                                L"Other Attachments", L"Photo 4up"})
        AddForm(name, L"");
    doc->SetDocProperty(16, L"Image Metadata");
    doc->SetDocProperty(17, L"Attachment Metadata");
    // Read as 4, this selects property 13; had the text not been taken as a number, "Photo 4up"
    // would not be found as the output form.
    doc->SetDocProperty(10, L"4 up");
    doc->SetDocProperty(13, L"Photo 4up");
    host.masterProperties[5] = L"CASE";
    kDrawing* driver = AddForm(L"Driver", L"G-1");
    // The blank in the path is noticed during the broadcast, so this row shows that such issues
    // reach ItemErrors.
    AddItem<fiText>(*driver, L"Spaced", L"Spaced", L"/CASE/a b");
    // The form part is "People " with a trailing blank. It has to lead to the form "Persons 2"
    // through its property 1003, and "Name[]" to the item "Name[0]", so the row has no error.
    AddItem<fiCombo>(*driver, L"Who", L"Who", L"/CASE/w")->SetProperty(ItemProp::EditTable, L"*People !Name[]");
    kDrawing* persons = AddForm(L"Persons 2", L"G-2");
    persons->SetProperty(1003, L"People");
    AddItem<fiText>(*persons, L"Name[0]", L"Name", L"/CASE/p");
    ASSERT_TRUE(doc->StoreToFile(W(path)));
    doc->SetPathName(W(path), false);

    kReportEnvironment env;
    env.systemFolder = W(dir / "System");
    std::vector<std::wstring> opened;
    env.open = [&](const std::wstring& p) { opened.push_back(p); };
    ASSERT_TRUE(ValidateFormsetReport(*doc, env));
    ASSERT_EQ(opened.size(), 1u);
    const std::string got = RunValidationReader(fs::path(Unicode::ToUtf8(opened[0])));
    EXPECT_NE(got.find("ROW Spaced RED:XML path contains one or more spaces"), std::string::npos) << got;
    // The blank before the line end is followed by an empty last cell, which means no errors.
    EXPECT_NE(got.find("ROW Who \n"), std::string::npos) << got;
    EXPECT_EQ(got.find("Image output form"), std::string::npos) << got;
    // Every form of the copy, "Formset Tables" too, has its rows readied once.
    const kFormHooks saved = kDrawing::FormHooks();
    std::vector<std::wstring> readied;
    // Starts from a copy of the current hooks, so the others keep working while prepareRows is
    // recorded.
    kFormHooks recording = saved;
    recording.prepareRows = [&](kDrawing& form) { readied.push_back(form.GetName()); };
    kDrawing::SetFormHooks(recording);
    const bool again = ValidateFormsetReport(*doc, env);
    // The hooks are shared by all drawings, so they are put back before the expectations, and the
    // recording lambda does not outlive the list it writes to.
    kDrawing::SetFormHooks(saved);
    EXPECT_TRUE(again);
    EXPECT_EQ(readied, (std::vector<std::wstring>{L"Formset Tables", L"Image Metadata", L"Attachment Metadata",
                                                 L"Diagram Page", L"Other Attachments", L"Photo 4up", L"Driver",
                                                 L"Persons 2"}));
}

} // namespace
