// The GUID reports of a formset master, read back by independent parsers: the HTML
// page with Python's html.parser, the text report with Python's csv reader.
#include <cstdio>
#include <fstream>

#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"
#include "interchange/formset_reports.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// GUID A belongs to the "Driver" form and is repeated on its "Shared" item to make a duplicate.
// GUID B sits only on an ignored item. GUID C is on "Make" and also on the item in "Formset
// Tables", so the unmarked "Make" row expected below shows that the left-out form does not count
// towards duplicates.
const std::wstring kGuidA = L"0B9E1C55-6D32-4C71-9A0F-2E3D4C5B6A79";
const std::wstring kGuidB = L"5F1C7A2E-3B4D-4E6F-8A9B-0C1D2E3F4A5B";
const std::wstring kGuidC = L"7A6B5C4D-3E2F-4A1B-9C8D-7E6F5A4B3C2D";

// Runs a Python script on a file; its standard output.
std::string RunPythonOn(const std::string& script, const fs::path& file)
{
    // The script goes beside the file it reads, and each call overwrites it. The stream is a
    // temporary, so it is flushed and closed before Python starts.
    const fs::path py = file.parent_path() / "read_report.py";
    std::ofstream(py) << script;
    // The single quotes keep a path with a space, such as "Crash Report_GUID_Report.txt", as one
    // argument.
    const std::string command = "/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'";
    std::string out;
    // Only standard output is captured. A script that stops on an assert writes its traceback to
    // standard error, so the failure appears as missing rows in the caller's comparison.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The fixture's doc stays null until SaveFormset runs, so each test calls that first. The base
// class supplies dir, which is ready by the time path is initialised from it.
struct FormsetReportTest : CaseTest {
    fs::path path = dir / "Crash Report.zkvt";
    std::unique_ptr<CDossekDoc> doc;

    // Needs a form with a "Form Entry" layer, which AddForm creates; the layer lookup is used
    // without a check.
    fiText* AddItem(kDrawing& form, const std::wstring& name, const std::wstring& label, const std::wstring& guid,
                    bool ignored = false)
    {
        auto* t = new fiText(WorldRect{0, 0, 100, -100}, name);
        t->SetProperty(ItemProp::Name, name);
        t->SetProperty(ItemProp::Label, label);
        t->SetProperty(ItemProp::FormItemGUID, guid);
        // The flag shows up as YES in the text report's Ignore column, and as a blue row in the
        // HTML report when the GUID is good.
        if (ignored)
            t->Exec_FlagSet(1, ItemShapeFlag::IgnoreItem, true);
        form.FindLayer(L"Form Entry")->AddShape(t, false);
        return t;
    }
    // Appends to the workbook of doc, so the order of the calls is the form order expected in the
    // reports.
    kDrawing* AddForm(const std::wstring& name, const std::wstring& guid)
    {
        auto* form = new kDrawing(name, DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        // Property 114 carries the form's own GUID, which the form rows and headings of the
        // reports show.
        form->SetProperty(114, guid);
        form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        return form;
    }
    // A saved formset: "Driver" (GUID A) whose items share, lack, spoil or ignore their
    // GUIDs, the left-out "Formset Tables", and "Vehicle <2>" without a GUID.
    void SaveFormset()
    {
        doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        // The name in property 1 differs from the file name on purpose: the HTML heading must show
        // this one, and its angle brackets must come out as text.
        doc->SetDocProperty(1, L"Crash <Report>.zkvt");
        kDrawing* driver = AddForm(L"Driver", kGuidA);
        AddItem(*driver, L"Shared", L"Same as form", kGuidA);
        AddItem(*driver, L"Broken", L"Not a GUID", L"xyz");
        AddItem(*driver, L"<script>alert(1)</script>", L"A & \"B\"", L"");
        AddItem(*driver, L"Skipped", L"Ignored", kGuidB, true);
        // An ignored item without a GUID: the HTML report still gives it the red empty-GUID error,
        // not the blue of an ignored item.
        AddItem(*driver, L"SkippedEmpty", L"Ignored empty", L"", true);
        AddItem(*AddForm(L"Formset Tables", L""), L"Table", L"", kGuidC);
        AddItem(*AddForm(L"Vehicle <2>", L""), L"Make", L"Make", kGuidC);
        // Written as an older program wrote it, with its GUID gaps: a formset master
        // written by this one gets the missing GUIDs filled.
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_SingleDrawing);
        ASSERT_TRUE(doc->StoreToFile(W(path)));
        // The open document has to be a formset master again before a report is asked for, since
        // other kinds are refused. Only the file on disk keeps the other type.
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        doc->SetPathName(W(path), false);
        // The HTML report turns away a document with unsaved changes, so the flag is cleared once
        // the file matches the document.
        doc->SetModifiedFlag(false);
    }
};

TEST_F(FormsetReportTest, TextReportListsFormsAndItemsWithTabsAndCrLf)
{
    SaveFormset();
    kReportEnvironment env;
    std::vector<std::pair<size_t, size_t>> steps;
    env.progress = [&](size_t i, size_t n) { steps.emplace_back(i, n); };
    ASSERT_TRUE(WriteFormsetGuidTextReport(*doc, env));
    const fs::path report = dir / "Crash Report_GUID_Report.txt";
    EXPECT_EQ(FormsetGuidTextReportPath(W(path)), W(report));
    const std::string bytes = ReadAll(report);
    ASSERT_NE(bytes.find("\r\n"), std::string::npos);
    // every line feed follows a carriage return
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
        ASSERT_EQ(bytes[i - 1], '\r') << i;
    // Opening with newline='' stops Python from translating the line ends under test. The first
    // line is checked only by its start because the rest varies, and the slice 2:-1 drops the two
    // heading lines and the empty piece after the last CRLF. QUOTE_NONE keeps the quotes in A &
    // "B" as plain characters.
    const std::string rows = RunPythonOn(R"(import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    lines = f.read().split('\r\n')
assert lines[0].startswith('This report was created on '), lines[0]
assert lines[1] == '', lines[1]
for row in csv.reader(lines[2:-1], delimiter='\t', quoting=csv.QUOTE_NONE):
    print('|'.join(row))
)",
                                         report);
    // The text report passes no judgement: "xyz" and empty GUIDs are listed as they are, and
    // ignored items stay in with YES. A form row has a single space as its label, while a missing
    // GUID is an empty field.
    EXPECT_EQ(rows, "Type|Name|Label|GUID|Ignore\n"
                    "Form|Driver| |" + GlobalUtil::ToUtf8(kGuidA) + "|NO\n"
                    "Text Box|Shared|Same as form|" + GlobalUtil::ToUtf8(kGuidA) + "|NO\n"
                    "Text Box|Broken|Not a GUID|xyz|NO\n"
                    "Text Box|<script>alert(1)</script>|A & \"B\"||NO\n"
                    "Text Box|Skipped|Ignored|" + GlobalUtil::ToUtf8(kGuidB) + "|YES\n"
                    "Text Box|SkippedEmpty|Ignored empty||YES\n"
                    "Form|Vehicle <2>| ||NO\n"
                    "Text Box|Make|Make|" + GlobalUtil::ToUtf8(kGuidC) + "|NO\n");
    // The index starts at 0 and the total is 2, not 3, because "Formset Tables" is gone before the
    // forms are counted.
    EXPECT_EQ(steps, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}}));

    // a case writes nothing; an unopenable report file fails quietly
    auto caseDoc = NewCase();
    EXPECT_FALSE(WriteFormsetGuidTextReport(*caseDoc, env));
    fs::remove(report);
    // A directory with the report's name makes opening the file for writing fail whatever the
    // user's permissions are. The earlier report has to be removed first to free the name.
    fs::create_directory(report);
    EXPECT_FALSE(WriteFormsetGuidTextReport(*doc, env));
}

TEST_F(FormsetReportTest, HtmlReportMarksDuplicatesAndBadGuidsAndShowsValuesAsText)
{
    SaveFormset();
    // A stand-alone system folder supplies the page's header, footer and style sheet. The text
    // file is there to show that not everything in Formtools is copied beside the report.
    const fs::path system = dir / "System";
    fs::create_directories(system / "Formtools");
    std::ofstream(system / "Formtools" / "report_header.htm") << "<html><head><meta charset=\"utf-8\">\n"
                                                                 "<link rel=\"stylesheet\" href=\"report.css\"></head>\n<body>\n";
    std::ofstream(system / "Formtools" / "report_footer.htm") << "</body></html>\n";
    std::ofstream(system / "Formtools" / "report.css") << "td { color: black; }\n";
    std::ofstream(system / "Formtools" / "notes.txt") << "not copied";
    kReportEnvironment env;
    env.systemFolder = W(system);
    std::vector<std::wstring> opened;
    // Records the path instead of starting a browser; this is also how the test learns where the
    // report was written.
    env.open = [&](const std::wstring& p) { opened.push_back(p); };

    // unsaved changes: the message, no report
    doc->SetModifiedFlag(true);
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 5054 ? L"Formset changes have not been saved. Please save and then retry the GUID Report."
                          : CaseTestString(id);
    });
    EXPECT_FALSE(CreateFormsetGuidReport(*doc, env));
    EXPECT_EQ(host.messages.back(),
              L"Formset changes have not been saved. Please save and then retry the GUID Report.");
    doc->SetModifiedFlag(false);

    ASSERT_TRUE(CreateFormsetGuidReport(*doc, env));
    // Exactly one path also proves that the refused call above opened nothing, and it guards the
    // access to opened[0].
    ASSERT_EQ(opened.size(), 1u);
    const fs::path report = Unicode::ToUtf8(opened[0]);
    EXPECT_EQ(report.extension(), ".html");
    EXPECT_TRUE(fs::exists(report.parent_path() / "report.css"));
    EXPECT_FALSE(fs::exists(report.parent_path() / "notes.txt"));
    // HTMLParser turns character references back into text, so cells compare with the original
    // values, while a value that became real markup would add a SCRIPT ELEMENT line. Each row
    // carries its style in brackets, tabs in headings become bars, and the heading with the
    // creation time is dropped because it varies.
    const std::string parsed = RunPythonOn(R"(import sys
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.out, self.text, self.cells, self.colour, self.where = [], '', [], None, None
    def handle_starttag(self, tag, attrs):
        if tag in ('h3', 'td', 'th'):
            self.where, self.text = tag, ''
        if tag == 'tr':
            self.cells, self.colour = [], dict(attrs).get('style', '')
        if tag == 'script':
            self.out.append('SCRIPT ELEMENT')
    def handle_endtag(self, tag):
        if tag == 'h3':
            self.out.append('H3 ' + self.text.replace('\t', '|'))
        elif tag in ('td', 'th'):
            self.cells.append(self.text)
        elif tag == 'tr':
            self.out.append(('ROW[%s] ' % self.colour) + '|'.join(self.cells))
        self.where = None
    def handle_data(self, data):
        if self.where:
            self.text += data
r = Reader()
r.feed(open(sys.argv[1], encoding='utf-8').read())
lines = [l for l in r.out if not l.startswith('H3 This report was created')]
print('\n'.join(lines))
)",
                                           report);
    const std::string a = GlobalUtil::ToUtf8(kGuidA), b = GlobalUtil::ToUtf8(kGuidB), c = GlobalUtil::ToUtf8(kGuidC);
    // "Shared" repeats the GUID of its own form, so its error names that form, "Driver". Red marks
    // duplicate, invalid or empty GUIDs, blue an ignored item whose GUID is good, and no style a
    // row without remarks. A form's own error follows its GUID in the heading.
    EXPECT_EQ(parsed, "H3 GUID report for formset: Crash <Report>.zkvt\n"
                      "H3 Form name: Driver|GUID: " + a + "|\n"
                      "ROW[] Type|Name|Label|GUID|Error Message\n"
                      "ROW[color:red;] Text Box|Shared|Same as form|" + a + "|Driver\n"
                      "ROW[color:red;] Text Box|Broken|Not a GUID|xyz|Invalid GUID\n"
                      "ROW[color:red;] Text Box|<script>alert(1)</script>|A & \"B\"||GUID is Empty\n"
                      "ROW[color:blue;] Text Box|Skipped|Ignored|" + b + "|\n"
                      "ROW[color:red;] Text Box|SkippedEmpty|Ignored empty||GUID is Empty\n"
                      "H3 Form name: Vehicle <2>|GUID: |GUID is Empty\n"
                      "ROW[] Type|Name|Label|GUID|Error Message\n"
                      "ROW[] Text Box|Make|Make|" + c + "|\n");
    const std::string html = ReadAll(report);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

} // namespace
