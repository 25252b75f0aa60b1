// Diagram workbook XML: labels, descriptions, case information and the archived legacy
// scenes, read back with pugixml and the archive reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <pugixml.hpp>

#include "document/case_test_fixture.h"
#include "drawing/workbook.h"
#include "interchange/diagram_workbook_xml.h"
#include "platform/archive/archive.h"
#include "platform/xml/base64.h"

namespace {

// Pins the resource text for the id the writer uses in its labels, so the tests can expect exact
// strings; other ids go to the fixture's table.
std::wstring DiagramWorkbookString(uint32_t id)
{
    return id == 127 ? L"Drawing" : doc_test::CaseTestString(id);
}

// Each test fills a document with AddScene, writes and reloads it with Store, and unpacks embedded
// scenes with ReadStream, so checks compare the file's content with the live document.
class DiagramWorkbookXmlTest : public doc_test::CaseTest {
protected:
    void SetUp() override
    {
        CaseTest::SetUp();
        // Installed after the base set-up, so this loader is the one in force while the test runs.
        SetResStringLoader(DiagramWorkbookString);
    }
    // The new scene goes into the workbook's list; the returned pointer lets a test set more on
    // the same scene, such as its SVG text.
    kDrawing* AddScene(CDossekDoc& doc, const std::wstring& name, const std::wstring& description, int id)
    {
        auto* scene = new kDrawing(name, DgmScale());
        scene->SetProperty(19, description);
        doc.GetWorkbook()->Scenes().AddTail(scene);
        // Set once the scene is in the list, so the id chosen by the test is the final one. Ids
        // may repeat on purpose.
        scene->SetId(id);
        return scene;
    }
    // Both the save and the parse are expectations, so a failure is recorded and the test
    // continues with whatever was loaded. Repeated calls in one test reuse the same path.
    pugi::xml_document Store(CDossekDoc& doc, const std::wstring& schema = {})
    {
        const std::filesystem::path path = dir / "workbook.xml";
        EXPECT_TRUE(StoreDiagramWorkbookXml(doc, W(path), schema));
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_file(path.c_str()));
        return xml;
    }
    // Undoes the writer's steps in reverse: Base64 text to bytes, bytes to an archive, archive to
    // an object. An object that is not a kDrawing comes back as null, which callers check before
    // use.
    static std::unique_ptr<kDrawing> ReadStream(const pugi::xml_node& diagram)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(Base64::Decode(std::string_view(diagram.child_value("drawingStream")), bytes));
        CArchive ar(std::move(bytes));
        std::unique_ptr<CObject> object = ar.ReadObject(RUNTIME_CLASS(kDrawing));
        return std::unique_ptr<kDrawing>(dynamic_cast<kDrawing*>(object.release()));
    }
};

TEST_F(DiagramWorkbookXmlTest, LabelsDescriptionsAndStreamsFollowTheSceneList)
{
    // Used as the name of a scene whose SVG text keeps it away from the archive step.
    const std::wstring guid = L"0B6F1C2E-5D4A-4E9B-8C3F-2A1D7E6B9C40";
    CDossekDoc doc;
    AddScene(doc, L"Site", L"north lot", 1);
    AddScene(doc, guid, L"", 2)->SetDiagramSvg(L"<svg xmlns='http://www.w3.org/2000/svg'/>");
    AddScene(doc, L"Copy", L"same id as the first", 1);
    AddScene(doc, L"", L"unnamed", 3);
    pugi::xml_document xml = Store(doc, L"workbook.xsd");
    pugi::xml_node root = xml.child("Workbook");
    EXPECT_STREQ(root.attribute("xsi:noNamespaceSchemaLocation").value(), "workbook.xsd");
    // No case information was set, so the element is absent rather than empty.
    EXPECT_FALSE(root.child("CaseNumber"));

    std::vector<pugi::xml_node> diagrams;
    for (pugi::xml_node d : root.child("diagramList").children("diagram"))
        diagrams.push_back(d);
    ASSERT_EQ(diagrams.size(), 3u);  // the second scene of id 1 is not written
    EXPECT_STREQ(diagrams[0].child_value("label"), "Drawing 1");
    EXPECT_STREQ(diagrams[1].child_value("label"), "Drawing 2");
    // The third diagram is the fourth listed scene and has id 3; the label 4 shows that the list
    // position counts, not the id or the number written.
    EXPECT_STREQ(diagrams[2].child_value("label"), "Drawing 4");
    EXPECT_STREQ(diagrams[0].child_value("description"), "north lot");
    // An empty description still produces its element.
    EXPECT_TRUE(diagrams[1].child("description"));
    EXPECT_FALSE(diagrams[1].child("drawingStream"));  // an SVG diagram carries no stream

    // "Site" travels under a new GUID and keeps its name; an unnamed scene keeps the GUID.
    auto site = ReadStream(diagrams[0]);
    ASSERT_TRUE(site);
    EXPECT_TRUE(kDrawing::IsGuidName(site->GetName()));
    EXPECT_EQ(doc.GetWorkbook()->GetSceneAt(0)->GetName(), L"Site");
    EXPECT_FALSE(doc.GetWorkbook()->GetSceneAt(0)->DrawingFlags & kDrawing::kGuidNameFlag);
    auto unnamed = ReadStream(diagrams[2]);
    ASSERT_TRUE(unnamed);
    EXPECT_TRUE(kDrawing::IsGuidName(unnamed->GetName()));
    // Index 3 is the unnamed scene's place in the live list, where the skipped duplicate still
    // counts.
    EXPECT_EQ(doc.GetWorkbook()->GetSceneAt(3)->GetName(), unnamed->GetName());
    // The Base64 layout of the XML kit: a line break first.
    std::ifstream file(dir / "workbook.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<drawingStream>\r\n"), std::string::npos);
}

// With the GUID flag already set the writer does no renaming, so the stream and the live scene
// must both show the original GUID.
TEST_F(DiagramWorkbookXmlTest, GuidNamedLegacySceneKeepsItsNameInTheStream)
{
    const std::wstring guid = L"0B6F1C2E-5D4A-4E9B-8C3F-2A1D7E6B9C40";
    CDossekDoc doc;
    AddScene(doc, L"", L"", 1)->SetName(guid);  // SetName marks the name as a GUID
    pugi::xml_document xml = Store(doc);
    auto scene = ReadStream(xml.child("Workbook").child("diagramList").child("diagram"));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->GetName(), guid);
    EXPECT_EQ(doc.GetWorkbook()->GetSceneAt(0)->GetName(), guid);
}

TEST_F(DiagramWorkbookXmlTest, CaseInformationOnlyFromWellFormedText)
{
    // The rows cover complete text, text without LOCATION, a mismatched end tag, and no text.
    struct Row {
        const wchar_t* info;
        bool written;
        const char* location;
    } rows[] = {
        {L"<CASE><CASE_NUMBER>42</CASE_NUMBER><LOCATION>Main St</LOCATION></CASE>", true, "Main St"},
        {L"<CASE><CASE_NUMBER>42</CASE_NUMBER></CASE>", true, ""},
        {L"<CASE><CASE_NUMBER>42</CASE>", false, ""},
        {L"", false, ""},
    };
    for (const Row& row : rows) {
        CDossekDoc doc;
        AddScene(doc, L"Only", L"", 1);
        doc.SetDocProperty(26, row.info);
        pugi::xml_document xml = Store(doc);
        pugi::xml_node root = xml.child("Workbook");
        // Presence is tested apart from the text, because child_value gives an empty string both
        // for an empty element and for a missing one.
        EXPECT_EQ(bool(root.child("Location")), row.written) << Unicode::ToUtf8(row.info);
        EXPECT_STREQ(root.child_value("Location"), row.location);
        EXPECT_FALSE(root.child("diagramList").child("diagram").child("label"));  // one scene: no label
        if (row.written) {
            EXPECT_STREQ(root.child_value("CaseNumber"), "42");
            // The rows hold neither field, yet both elements are expected: well-formed text yields
            // the full set.
            EXPECT_TRUE(root.child("Narrative") && root.child("Date"));
        }
    }
}

} // namespace
