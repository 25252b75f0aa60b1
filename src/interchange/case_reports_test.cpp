// The validation report of a case read back with Python's html.parser: the master's
// checks, the name format, form and item issues, and values shown as text.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "interchange/case_reports.h"
#include "shapes/shape_property_table.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Headings, paragraphs and table rows of the report, one a line.
const char* kReadCaseReport = R"PY(import sys
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.out, self.text, self.cells, self.where = [], '', [], None
    def handle_starttag(self, tag, attrs):
        if tag in ('h3', 'p', 'td', 'th'):
            self.flush()
            self.where, self.text = tag, ''
        if tag == 'tr':
            self.cells = []
        if tag == 'script':
            self.out.append('SCRIPT ELEMENT')
    def flush(self):
        if self.where in ('h3', 'p') and self.text.strip():
            self.out.append(self.where.upper() + ' ' + self.text.strip())
        self.where = None
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.cells.append(self.text.strip())
            self.where = None
        elif tag == 'tr':
            self.out.append('ROW ' + '|'.join(self.cells))
        elif tag in ('h3', 'p'):
            self.flush()
    def handle_data(self, data):
        if self.where:
            self.text += data
r = Reader()
r.feed(open(sys.argv[1], encoding='utf-8').read())
r.flush()
print('\n'.join(l for l in r.out if 'This report was created' not in l))
)PY";

// The constructor swaps the report's open callback for one that records the path, so a test can
// read the written file back instead of having it shown. Each successful ValidateDossekReport call
// must be followed by one Report() call, which consumes the recorded path.
struct CaseReportTest : CaseTest {
    std::vector<std::wstring> opened;
    kReportEnvironment env;
    CaseReportTest()
    {
        // The callback captures this, so env may only be used while the fixture is alive.
        env.open = [this](const std::wstring& p) { opened.push_back(p); };
    }
    std::string Report()
    {
        // Exactly one opened path is expected per report: none means the report was never shown,
        // two means an earlier one was not read.
        EXPECT_EQ(opened.size(), 1u);
        if (opened.empty())
            return {};
        const std::string path = GlobalUtil::ToUtf8(opened.back());
        // Clearing the list lets tests that loop over rows call Report() again, and lets a later
        // check for an empty list mean that nothing new was opened.
        opened.clear();
        return RunPython(kReadCaseReport, "'" + path + "'");
    }
    // Adds a form with an empty "Form Entry" layer to the case or master. The returned pointer is
    // the one in the workbook's scene list, so tests change the form through it and do not delete
    // it.
    static kDrawing* AddScene(CDossekDoc& doc, const std::wstring& name)
    {
        auto* form = new kDrawing(name, DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        // The name is given twice, as the drawing's own name and as property 1003.
        form->SetProperty(1003, name);
        form->AddLayer(L"Form Entry");
        doc.GetWorkbook()->Scenes().AddTail(form);
        return form;
    }
};

TEST_F(CaseReportTest, FindingsOfTheMasterTheNameAndTheFormsAreListedAsText)
{
    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // Diagram Page and Other Attachments are left out on purpose and give the two "Required form"
    // lines expected below.
    for (const wchar_t* name : {L"Formset Tables", L"Image Metadata", L"Attachment Metadata", L"Photos 8"})
        AddScene(master, name);
    // Properties 16 and 17 name forms that were just added, so the metadata checks add no line.
    master.SetDocProperty(16, L"Image Metadata");
    master.SetDocProperty(17, L"Attachment Metadata");
    master.SetDocProperty(9, L"<Settings><Open>");
    // Layout 8 selects property 15, which names the existing form Photos 8, so no image output
    // finding is expected.
    master.SetDocProperty(10, L"8");
    master.SetDocProperty(15, L"Photos 8");
    host.masterProperties[8] = L"=CaseName()";
    // A formula result that starts with "!" stands for an error. The report shows the text after
    // the mark, here with angle brackets that must survive as text.
    host.formulas[L"=CaseName()"] = L"!Unknown item <LastName>";

    auto doc = NewCase();
    doc->SetDocProperty(1, L"Traffic & <Co>.zkvt");
    // 36 characters is one more than the 35 that the report allows.
    kDrawing* form = AddScene(*doc, std::wstring(36, L'n'));
    // Flag 0x2 marks the form as shown in Case Manager. No form group name is set, which gives the
    // first error under this form.
    form->DrawingFlags |= 0x2;
    // If this text were written unescaped, the reader would meet a real script tag and print
    // SCRIPT ELEMENT, failing the comparison. No GUID is set on the item either, hence the second
    // row.
    auto* item = new fiText(WorldRect{0, 0, 100, -100}, L"<script>x</script>");
    item->SetProperty(ItemProp::FormsetName, L"Bad(name)");
    form->FindLayer(L"Form Entry")->AddShape(item, false);
    // A form without findings gets no heading, so "Clean" must not appear in the expected text.
    AddScene(*doc, L"Clean");

    ASSERT_TRUE(ValidateDossekReport(*doc, &master, env));
    const std::string n36(36, 'n');
    // The whole text is compared, which also fixes the order: the master's checks, the name
    // format, then each form's own errors followed by its item rows.
    EXPECT_EQ(Report(),
              "H3 Validation report for a dossek based on formset Traffic & <Co>.zkvt\n"
              "P Error: Required form Diagram Page is not present in this formset\n"
              "P Error: Required form Other Attachments is not present in this formset\n"
              "P Error: Formset Custom Settings XML is invalid\n"
              "P Error: dossek name formula construction error: Unknown item <LastName>\n"
              "H3 Form: " + n36 + "\n"
              "P Error: this form is configured to display in Case Manager. A Form Group Name must be specified.\n"
              "P Error: the form or diagram name is too long. The name must be 35 or fewer characters in length.\n"
              "ROW Severity|Qualified Name|Short Name|Item Type|Property/Flag|Value|Indication\n"
              "ROW Error|<script>x</script>|Bad(name)|Text Box|Name|Bad(name)|Invalid character(s) in name property\n"
              "ROW Error|<script>x</script>|Bad(name)|Text Box|FormItemGUID||Form Item's GUID is empty\n");
}

// Custom settings must be one well-formed XML document; empty ones are not checked.
TEST_F(CaseReportTest, CustomSettingsAreCheckedAsOneXmlDocument)
{
    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    const struct {
        const wchar_t* settings;
        bool invalid;
    } rows[] = {{L"", false},
                {L"<Settings><A/></Settings>", false},
                {L"<Settings><Open>", true},
                {L"<Settings/><Other/>", true},
                {L"<?xml version=\"1.0\"?>", true},
                {L"plain words", true}};
    // This master has no forms, so every report also holds other errors. Only the presence of the
    // one settings message is compared.
    for (const auto& r : rows) {
        SCOPED_TRACE(GlobalUtil::ToUtf8(r.settings));
        master.SetDocProperty(9, r.settings);
        auto doc = NewCase();
        ASSERT_TRUE(ValidateDossekReport(*doc, &master, env));
        const std::string report = Report();
        EXPECT_EQ(report.find("Formset Custom Settings XML is invalid") != std::string::npos, r.invalid) << report;
    }
}

// Property 10 is read as a number to pick the image output form among 11 to 15.
TEST_F(CaseReportTest, ImageOutputFormFollowsTheLayoutNumber)
{
    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // All five forms that the other checks look for are present, along with "Output", the one
    // valid image output form.
    for (const wchar_t* name :
         {L"Formset Tables", L"Image Metadata", L"Attachment Metadata", L"Diagram Page", L"Other Attachments", L"Output"})
        AddScene(master, name);
    master.SetDocProperty(16, L"Image Metadata");
    master.SetDocProperty(17, L"Attachment Metadata");
    // Leading digits decide: "06" reads as 6 and gives 14, "8 per page" and " 8" read as 8 and
    // give 15. Text without a number, such as "" or "x", falls back to 12.
    const struct {
        const wchar_t* layout;
        uint16_t property;
    } rows[] = {{L"1", 11}, {L"2", 12}, {L"", 12}, {L"x", 12}, {L"4", 13}, {L"06", 14}, {L"8 per page", 15}, {L" 8", 15}};
    for (const auto& r : rows) {
        SCOPED_TRACE(GlobalUtil::ToUtf8(r.layout));
        // Only the expected property names an existing form. If the check picked any of the other
        // four, it would find a "Missing" name and report the image output form.
        for (uint16_t p = 11; p <= 15; ++p)
            master.SetDocProperty(p, p == r.property ? L"Output" : L"Missing " + std::to_wstring(p));
        master.SetDocProperty(10, r.layout);
        auto doc = NewCase();
        ASSERT_TRUE(ValidateDossekReport(*doc, &master, env));
        const std::string report = Report();
        EXPECT_EQ(report.find("image output form"), std::string::npos) << report;
    }
}

// What the case's XML export finds wrong with an item reaches the item's row.
TEST_F(CaseReportTest, TheXmlExportsFindingsReachTheItemsRow)
{
    // Master property 5 is the XML root name. It matches the first step of the item's path below,
    // which leaves the space in "a b" as the fault under test.
    host.masterProperties[5] = L"CASE";
    auto doc = NewCase();
    kDrawing* form = AddScene(*doc, L"Driver");
    auto* item = new fiText(WorldRect{0, 0, 100, -100}, L"Spaced");
    item->SetProperty(ItemProp::Name, L"Spaced");
    item->SetProperty(ItemProp::Label, L"Spaced");
    item->SetProperty(ItemProp::XmlPath, L"/CASE/a b");
    // With a GUID set, the empty-GUID finding does not appear for this item.
    item->SetProperty(ItemProp::FormItemGUID, L"G-1");
    form->FindLayer(L"Form Entry")->AddShape(item, false);
    ASSERT_TRUE(ValidateDossekReport(*doc, nullptr, env));
    const std::string report = Report();
    EXPECT_NE(report.find("XML path contains one or more spaces"), std::string::npos) << report;
}

TEST_F(CaseReportTest, ACaseWithoutFindingsSaysSoAndOnlyCasesAreReported)
{
    auto doc = NewCase();
    AddScene(*doc, L"Clean");
    ASSERT_TRUE(ValidateDossekReport(*doc, nullptr, env));
    const std::string report = Report();
    EXPECT_NE(report.find("P No errors found."), std::string::npos) << report;

    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // A formset master is not a case, so the call must fail before anything is opened. The list
    // was emptied by Report() above, so a recorded path could only come from this call.
    EXPECT_FALSE(ValidateDossekReport(master, nullptr, env));
    EXPECT_TRUE(opened.empty());
}

TEST_F(CaseReportTest, PrintedFormsKeepAQuarterInchAtTopAndBottom)
{
    auto doc = NewCase();
    // Forms drawn in thousandths of an inch; y goes up from the page's top edge.
    const DgmScale thousandths(2, 2, 1.0, 1000);
    // Turns inches below the page's top edge into a y coordinate: 0.25 inch is 360 twips,
    // converted to the form's units and negated because y goes up.
    auto below = [&](double inches) { return -thousandths.TwipsToLu(int(std::lround(inches * 1440.0))); };
    // A box's extent reaches past its rectangle by its outline; the table gives the extent.
    const int32_t outline = fiText(WorldRect{0, 0, 1000, -1000}, L"T").GetBounds().top;
    // Without a height the page counts as 11 inches, so the allowed extent runs from 0.25 to
    // 10.75, both included. Near top starts at 0.2 and fails; Near bottom ends at 10.9, leaving
    // 0.1, and fails. The same 10.9 passes on the 14 inch page, and Hidden touches both edges but
    // is not printed.
    const struct {
        const wchar_t* name;
        double top, bottom;
        const wchar_t* height;
        bool hidden;
    } forms[] = {
        {L"Near top", 0.2, 5.0, L"", false},
        {L"Clear", 0.3, 10.7, L"", false},
        {L"Quarter", 0.25, 10.75, L"", false},
        {L"Near bottom", 1.0, 10.9, L"", false},
        {L"Long page", 1.0, 10.9, L"14", false},
        {L"Hidden", 0.0, 11.0, L"", true},
    };
    for (const auto& f : forms) {
        auto* form = new kDrawing(f.name, thousandths);
        form->SetPropertyInt(82, SceneType_Form);
        form->SetProperty(1003, f.name);
        form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        form->SetProperty(1011, f.height);
        if (f.hidden)
            form->FlagWord |= ShapeFlag::SuppressPrint;
        // The rectangle is drawn in by the outline at both ends, so that the box's extent lands
        // exactly on the table's values. Without this the Quarter row would miss the limit by the
        // outline.
        const WorldRect box{0, below(f.top) - outline, 1000, below(f.bottom) + outline};
        form->FindLayer(L"Form Entry")->AddShape(new fiText(box, L"T"), false);
    }
    // The print book holds copies of these forms.
    env.printBook = [](CDossekDoc& d) {
        auto book = std::make_unique<kWrkBk>();
        // The scale test picks out the forms added above and leaves out others the case may hold.
        // Clones are added, so no scene sits in two workbooks at once.
        for (kDrawing* scene : d.GetWorkbook()->GetScenes())
            if (scene->GetSceneType() == SceneType_Form && scene->GetScale().unitsPerUnit == 1000)
                book->Scenes().AddTail(static_cast<kDrawing*>(scene->Clone()));
        return book;
    };
    ASSERT_TRUE(ValidateDossekReport(*doc, nullptr, env));
    const std::string report = Report();
    std::string margins;
    // Each hit is cut from "margin at" to the end of its line, so the number and order of margin
    // findings are checked without depending on the rest of the report.
    for (size_t at = report.find("margin at"); at != std::string::npos; at = report.find("margin at", at + 1))
        margins += report.substr(at, report.find('\n', at) - at) + "\n";
    EXPECT_EQ(margins, "margin at top of form Near top should be 1/4 inch or greater\n"
                       "margin at bottom of form Near bottom should be 1/4 inch or greater\n")
        << report;
    EXPECT_EQ(report.find("No errors found."), std::string::npos);

    // No print book: the checks are left out.
    env.printBook = [](CDossekDoc&) { return std::unique_ptr<kWrkBk>(); };
    // The same case is reported again with its two bad forms still in place, so a missing message
    // can only come from the missing print book.
    ASSERT_TRUE(ValidateDossekReport(*doc, nullptr, env));
    EXPECT_EQ(Report().find("margin at"), std::string::npos);
}

} // namespace
