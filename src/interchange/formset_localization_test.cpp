// The formset localisation XML read back by Python's xml.etree, and the command's
// outcome messages.
#include <cstdio>
#include <fstream>

#include "core/res_string.h"
#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "forms/fe_item.h"
#include "forms/fi_text.h"
#include "interchange/formset_localization.h"
#include "platform/win32/unicode.h"
#include "shapes/shape_property_table.h"

namespace fs = std::filesystem;

namespace {

// An independent parser prints one line per localised element, scene and layer, which the test
// compares as text. If Python cannot be started the result is empty and the expectations fail.
std::string ReadLocalizationWithPython(const fs::path& file)
{
    const fs::path py = file.parent_path() / "read_localization.py";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before popen runs it.
    std::ofstream(py) << R"(import sys, xml.etree.ElementTree as ET
raw = open(sys.argv[1], 'rb').read()
print(raw.split(b'\n')[0].decode())
root = ET.fromstring(raw)
print(root.tag, root.get('Name'))
for e in root.iter():
    if e.get('FsetText') is not None:
        loc = e.find('LocText')
        print(e.tag, e.get('name') or '', repr(e.get('FsetText')), repr(loc.text or ''), loc.get('ExcludeCust') or '')
    elif e.tag in ('form', 'drawing', 'layer'):
        print(e.tag, e.get('name'))
)";
    std::string out;
    // The single quotes keep a path with blanks as one shell argument.
    if (FILE* pipe = popen(("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Adds nothing to the shared fixture; the name just groups the test.
struct FormsetLocalizationTest : doc_test::CaseTest {};

TEST_F(FormsetLocalizationTest, XmlCarriesPropertiesScenesAndItemTexts)
{
    CDossekDoc doc;
    // Without this type the command would return before asking for a path.
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    doc.SetDocProperty(1, L"Incident Report.zkvt");
    // The ampersand and angle brackets must be escaped in the file and come back unchanged from
    // the parser.
    doc.SetDocProperty(2, L"Crashes & <more>");
    doc.SetDocProperty(8, L"=Name");
    auto* form = new kDrawing(L"Driver", DgmScale());
    // The value 1 makes this scene a "form" in the output, while the diagram below has 2 and comes
    // out as a "drawing".
    form->SetPropertyInt(82, 1);
    form->SetProperty(75, L"People");
    form->SetProperty(1015, L"Driver %1");
    form->AddLayer(L"Form Entry");
    auto* item = new fiText(WorldRect{0, 0, 100, -100}, L"Street");
    item->SetProperty(ItemProp::Name, L"Street");
    item->SetProperty(ItemProp::Label, L"Street name");
    form->FindLayer(L"Form Entry")->AddShape(item, false);
    // A named rectangle with a text on another layer carries its text.
    form->AddLayer(L"Form Lines");
    auto* caption = new kCfWrap(WorldRect{0, 200, 300, 100});
    caption->SetProperty(ShapeProp::Name, L"Caption");
    caption->SetText(nullptr, {}, L"Driver details");
    form->FindLayer(L"Form Lines")->AddShape(caption, false);
    auto* diagram = new kDrawing(L"Scene", DgmScale());
    diagram->SetPropertyInt(82, 2);
    diagram->SetProperty(18, L"Scene label");
    auto* tables = new kDrawing(L"Formset Tables", DgmScale());
    // Marked as a form too, which shows that the name alone keeps it out.
    tables->SetPropertyInt(82, 1);
    // Only the exact names are left out.
    auto* rules = new kDrawing(L"Edit Rules", DgmScale());
    auto* lower = new kDrawing(L"edit rules", DgmScale());
    // The diagram goes before the form, so that the place of the forms comment can be checked
    // against an earlier drawing.
    for (kDrawing* scene : {diagram, form, tables, rules, lower})
        doc.GetWorkbook()->Scenes().AddTail(scene);

    // The message texts carry a %1 that the command fills with the path or the error; other ids
    // fall back to the fixture's strings.
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 5078 ? L"Localization XML file\n\n%1\n\ncreated successfully."
               : id == 5079 ? L"Localization XML file creation failed.\n\n%1"
                            : doc_test::CaseTestString(id);
    });
    std::vector<std::wstring> shown;
    const fs::path file = dir / "loc.xml";
    OnCreateLocalizationXml(
        doc, L"Incident Report_v_de-DE.xml",
        [&](const std::wstring& proposed) -> std::optional<std::wstring> {
            // The extension is removed and added again, so the proposal equals the name passed in.
            EXPECT_EQ(proposed, L"Incident Report_v_de-DE.xml");
            return W(file);
        },
        [&](const std::wstring& text) { shown.push_back(text); });
    // Compares the whole list, so a second message would fail as well.
    ASSERT_EQ(shown, std::vector<std::wstring>{L"Localization XML file\n\n" + W(file) + L"\n\ncreated successfully."});
    const std::string got = ReadLocalizationWithPython(file);
    // The script splits at LF and leaves the CR in place; print then adds an LF, so the CR LF of
    // the declaration line can be checked here.
    EXPECT_NE(got.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"), std::string::npos) << got;
    const std::string body = got.substr(got.find('\n') + 1);
    // The blanks matter. A property element has no name attribute, which leaves two blanks after
    // the tag, and an empty ExcludeCust leaves one at the line's end. The comparison stops at the
    // first layer, as the lines after it depend on the shapes' own writers.
    EXPECT_EQ(body.substr(0, body.find("layer Form Entry")), R"(formset Incident Report.zkvt
description  'Crashes & <more>' 'Crashes & <more>' 
dossekNameFormat  '=Name' '=Name' true
caseWizardHelpText  '' '' 
drawing Scene
FormGroupLabel  '' '' 
Label  'Scene label' 'Scene label' 
form Driver
FormGroupLabel  'People' 'People' 
Label  '' '' 
FormNavLabel  'Driver %1' 'Driver %1' 
)") << got;
    EXPECT_NE(body.find("Label  'Street name' 'Street name'"), std::string::npos) << got;
    // The layer line directly before the text shows that the caption is grouped under its own
    // layer.
    EXPECT_NE(body.find("layer Form Lines\nShapeText  'Driver details' 'Driver details'"), std::string::npos) << got;
    EXPECT_EQ(body.find("Formset Tables"), std::string::npos);
    EXPECT_EQ(body.find("Edit Rules"), std::string::npos);
    // The lower-case name does not match the excluded one, and without a type property the scene
    // counts as a drawing.
    EXPECT_NE(body.find("drawing edit rules"), std::string::npos) << got;
    // The comments stand before the property list's first child and the first form.
    std::ifstream in(file, std::ios::binary);
    // The raw bytes are read because the Python listing does not show XML comments.
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_LT(raw.find("<!--formset properties-->"), raw.find("<description"));
    EXPECT_LT(raw.find("<!--forms and diagrams-->"), raw.find("<form "));
    EXPECT_GT(raw.find("<!--forms and diagrams-->"), raw.find("<drawing "));

    shown.clear();
    // The folder "no" is never created, so the XML is built and parsed but the save fails.
    OnCreateLocalizationXml(doc, L"x.xml", [&](const std::wstring&) -> std::optional<std::wstring> { return W(dir / "no" / "x.xml"); },
                            [&](const std::wstring& text) { shown.push_back(text); });
    ASSERT_EQ(shown.size(), 1u);
    // The writer's result names the error and the file.
    EXPECT_EQ(shown[0].rfind(L"Localization XML file creation failed.\n\n<file_error msg=\"", 0), 0u) << Unicode::ToUtf8(shown[0]);
    // The full path in the message shows that the error comes from the write, not from parsing.
    EXPECT_NE(shown[0].find(L"filename=\"" + W(dir / "no" / "x.xml") + L"\""), std::wstring::npos);
}

} // namespace
