/*
 * Runs the XML export on small cases and reads the result back through XmlCursor or, in one test,
 * through outside tools. The fixture gives the host its settings and a root name, and MakeCase
 * fills a case with marker elements, so that the presence of a path tells whether its section was
 * written. The image tests also swap in global hosts that read photographs from the case, and put
 * the former ones back when they are done.
 */
#include <gtest/gtest.h>

#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/settings_mgr.h"
#include "document/case_test_fixture.h"
#include "document/doc_image_host.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "figures/cf_wrap.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_text.h"
#include "forms/form_services.h"
#include "lines/image.h"
#include "platform/xml/xml_cursor.h"

using namespace doc_test;

namespace {

// Supplies what the export asks of the host. Without settings the sections could not be switched
// by options, and without master property 5, the root name, the export would refuse to run.
class XmlContentTest : public CaseTest {
protected:
    CSettingsMgr settings;
    void SetUp() override
    {
        CaseTest::SetUp();
        host.settings = &settings;
        host.masterProperties[5] = L"Crash";
    }

    static fiText* AddTextItem(kLayer& layer, const std::wstring& name, const std::wstring& path,
                               const std::wstring& value)
    {
        auto* item = new fiText(WorldRect{0, 100, 100, 0}, name);
        item->SetProperty(ItemProp::XmlPath, path);
        item->SetText(nullptr, {}, value);
        layer.AddShape(item, false);
        return item;
    }
    // Adds a new layer under the name the export looks up. It does so at each call, so a further
    // item for the same form should go into the layer found with FindLayer.
    static kLayer& EntryLayer(kDrawing& form)
    {
        auto* layer = new kLayer(L"Form Entry");
        form.Layers().AddTail(layer);
        return *layer;
    }

    // A case with a form writing Location/Street, a form kept out of the output, latent
    // data and one attached file with its metadata form.
    std::unique_ptr<CDossekDoc> MakeCase(const std::string& fileBytes)
    {
        auto doc = NewCase();
        kDrawing* form = doc->GetWorkbook()->FindSceneByName(L"Page 1");
        AddTextItem(EntryLayer(*form), L"Street", L"Location/Street", L"Main St");
        auto* hidden = new kDrawing(L"Page 2", DgmScale());
        hidden->SetProperty(82, L"1");
        AddTextItem(EntryLayer(*hidden), L"Secret", L"Hidden", L"x");
        // The same bit as kXmlFlagSuppressOut. The form is otherwise complete, with an entry
        // layer, a field and a path, so a missing Hidden element in the export is owed to this
        // flag.
        hidden->Exec_FlagSet(1, 0x10000000, true);
        doc->GetWorkbook()->Scenes().AddTail(hidden);
        doc->SetDocProperty(32, L"<LatentData><Location>Here</Location></LatentData>");

        const std::filesystem::path file = dir / "beta.PDF";
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // the wrapper is made from the path.
        std::ofstream(file, std::ios::binary) << fileBytes;
        auto* attachment = new kWrkBk();
        attachment->SetProperty(60, L"F1");
        attachment->SetProperty(82, L"11");
        kResult r;
        // Has to be the first scene: the export looks for the wrapped file there and finds the
        // metadata form by name.
        attachment->Scenes().AddTail(new kStrmWrapDrawing(L"beta.PDF", DgmScale(), W(file), r));
        auto* meta = new kDrawing(L"Attachment Metadata", DgmScale());
        kLayer& metaItems = EntryLayer(*meta);
        // City and Road share the Place element although one path starts with a slash, and Note is
        // put between them, so that Road has to find a Place that is not the last child.
        AddTextItem(metaItems, L"City", L"/Place/City", L"Springfield");
        AddTextItem(metaItems, L"Note", L"Note", L"n1");
        AddTextItem(metaItems, L"Road", L"Place/Road", L"Elm");
        attachment->Scenes().AddTail(meta);
        doc->Attachments().InsertAt(attachment, 99);
        return doc;
    }
};

bool HasPath(const std::wstring& xml, const std::wstring& path)
{
    XmlCursor cursor;
    return cursor.SetDoc(xml) && cursor.FindElem(path);
}

// Runs the export once for each row and looks for one element of each section in question. Where a
// request parses, the options are set against at least part of it, so the result shows which of
// the two decided.
TEST_F(XmlContentTest, RequestOrOptionsChooseTheSections)
{
    struct Row {
        const char* name;
        bool optionsOff;
        std::wstring request;
        // The expected sections. The case holds an attached file but no photograph, so attachments
        // stands for the stream list.
        bool metadata, latent, forms, attachments;
    };
    // The request that is not closed falls back to the options, which are all on. The list with
    // blanks around forms is still a list, so it clears the options and then matches no name.
    // Diagrams without forms writes nothing, since the views are reached through the forms walk.
    const Row rows[] = {
        {"options", false, L"", true, true, true, true},
        {"request not XML", false, L"<Sel><Content>", true, true, true, true},
        {"content list", false, L"<Sel><Content>fORMS</Content></Sel>", false, false, true, false},
        {"content text with blanks", false, L"<Sel><Content> forms </Content></Sel>", false, false, false, false},
        {"every option 0", true, L"", false, false, false, false},
        {"diagrams without forms", false, L"<XmlContent><Diagrams/></XmlContent>", false, false, false, false},
        {"element paths", true, L"<XmlContent><Metadata/><AttachedNonImages/></XmlContent>", true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings live through the whole loop, so all six keys are written for every row,
        // with 1 as well as 0.
        for (const wchar_t* key : {L"InclMetadata", L"InclLatentData", L"InclForms", L"InclDiagrams",
                                   L"InclAttachImages", L"InclAttachNonImages"})
            settings.WriteProfileInt(L"SaveAsXml", key, row.optionsOff ? 0 : 1);
        auto doc = MakeCase("%PDF");
        std::wstring xml;
        std::map<std::wstring, std::wstring> errors;
        ASSERT_TRUE(doc->StoreToXml(xml, row.request, errors));
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(HasPath(xml, L"/Crash/Metadata/DossekGuid"), row.metadata);
        EXPECT_EQ(HasPath(xml, L"/Crash/LatentData/Location"), row.latent);
        EXPECT_EQ(HasPath(xml, L"/Crash/Location/Street"), row.forms);
        EXPECT_EQ(HasPath(xml, L"/Crash/Attachments/StreamList/Stream"), row.attachments);
        EXPECT_FALSE(HasPath(xml, L"/Crash/Hidden"));
        // With no section expected the root must have no child whatever, which also catches
        // elements the lookups above do not ask for.
        if (!row.metadata && !row.latent && !row.forms && !row.attachments) {
            EXPECT_FALSE(HasPath(xml, L"/Crash/*"));
        }
    }
}

TEST_F(XmlContentTest, MetadataNamesTheCaseAndItsFormset)
{
    // Returns a marker and not empty text for a missing element, because an element that is there
    // but empty also reads as empty.
    auto text = [](const std::wstring& xml, const std::wstring& path) {
        XmlCursor cursor;
        return cursor.SetDoc(xml) && cursor.FindElem(path) ? cursor.GetData() : std::wstring(L"<missing>");
    };
    // Set before the first export, where the master cannot be had: their absence there shows that
    // the version lookup decides, not whether the values exist.
    host.masterProperties[3] = L"7.2";
    host.masterProperties[33] = L"FS-GUID";

    // An unsaved case without a formset name and GUID; its master cannot be had.
    auto doc = NewCase();
    doc->SetTitle(L"Crash on Elm");
    // With no stored file name the formset's name has to come from the form, here ST-3 out of the
    // longer text, with an extension added.
    doc->SetDocProperty(DocPropertyId::FormsetFileName, L"");
    doc->GetWorkbook()->FindSceneByName(L"Page 1")->SetProperty(9, L"Texas ST-3 (Rev 2)");
    // Cleared so that the flag seen below can only come from the GUID being stored while the
    // metadata is built.
    doc->SetModifiedFlag(false);
    std::wstring xml = doc->BuildXmlMetadata();
    EXPECT_EQ(text(xml, L"/Metadata/CaseName"), L"Crash on Elm");
    EXPECT_EQ(text(xml, L"/Metadata/DossekGuid"), doc->GetDocProperty(25));
    EXPECT_FALSE(doc->GetDocProperty(25).empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(text(xml, L"/Metadata/FormsetName"), L"ST-3.zkvt");
    EXPECT_EQ(text(xml, L"/Metadata/FormsetVersion"), L"<missing>");
    EXPECT_EQ(xml.find(L"guid="), std::wstring::npos);

    // A found master whose file name property is empty still gives its guid and version.
    host.installedVersion = kFormsetVersion{};
    xml = doc->BuildXmlMetadata();
    EXPECT_EQ(text(xml, L"/Metadata/FormsetVersion"), L"7.2");
    XmlCursor cursor;
    ASSERT_TRUE(cursor.SetDoc(xml) && cursor.FindElem(L"/Metadata/FormsetName"));
    EXPECT_EQ(cursor.GetAttrib(L"guid"), L"FS-GUID");

    // A saved case is named by the file name of its path, whichever separator it uses.
    doc->SetPathName(L"C:\\Cases\\Crash 12.vqs", false);
    EXPECT_EQ(text(doc->BuildXmlMetadata(), L"/Metadata/CaseName"), L"Crash 12.vqs");
}

TEST_F(XmlContentTest, StreamsCarryTheirMetadataAndBytes)
{
    std::string bytes;
    // 100 bytes make 34 groups of three, the last padded, or 136 characters: two lines of 64, that
    // is 48 bytes each, and one of 8. The factor 7 wraps past 255, so the content holds a zero and
    // bytes above 127 as well.
    for (int i = 0; i < 100; ++i)
        bytes += char(i * 7);  // 100 bytes: a padded last group after a full line
    auto doc = MakeCase(bytes);
    std::wstring xml;
    std::map<std::wstring, std::wstring> errors;
    ASSERT_TRUE(doc->StoreToXml(xml, L"<XmlContent><AttachedNonImages/></XmlContent>", errors));
    XmlCursor cursor(xml);
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/StreamList/Stream"));
    std::vector<std::wstring> children;
    cursor.IntoElem();
    while (cursor.FindElem())
        children.push_back(cursor.GetTagName());
    // Place appears once although two items write into it, and the content comes after the
    // metadata.
    EXPECT_EQ(children, (std::vector<std::wstring>{L"StreamId", L"SourceName", L"Place", L"Note", L"StreamBits"}));
    cursor.ResetPos();
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/StreamList/Stream/Place"));
    EXPECT_EQ(cursor.GetElemContent().find(L"<City>Springfield</City>") != std::wstring::npos, true);
    EXPECT_EQ(cursor.GetElemContent().find(L"<Road>Elm</Road>") != std::wstring::npos, true);
    cursor.ResetPos();
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/StreamList/Stream/SourceName"));
    EXPECT_EQ(cursor.GetData(), L"beta.PDF");
    cursor.ResetPos();
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/StreamList/Stream/StreamBits"));
    EXPECT_EQ(cursor.GetAttrib(L"encoding"), L"base64");
    const std::wstring bits = cursor.GetData();
    ASSERT_GE(bits.size(), 2u);
    // The content starts on a new line, so the first line of 64 characters ends at 66, where the
    // next break is expected.
    EXPECT_EQ(bits.substr(0, 2), L"\r\n");
    EXPECT_EQ(bits.substr(2 + 64, 2), L"\r\n");
    EXPECT_EQ(bits.substr(bits.size() - 2), L"\r\n");
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(XmlCursor::DecodeBase64(bits, decoded));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), bytes);

    // A source path in the other separator names its file; one without a folder names none.
    auto* wrapped = dynamic_cast<kStrmWrapDrawing*>(doc->Attachments().FindByGuid(L"F1")->GetScenes().front());
    ASSERT_TRUE(wrapped);
    // Puts the bytes into the wrapper, because the paths set below name no file of this test and
    // the content must still be there to export.
    wrapped->SetContent(decoded);
    for (auto [source, name] : {std::pair{L"C:\\Scans\\gamma.pdf", L"gamma.pdf"}, std::pair{L"gamma.pdf", L""}}) {
        wrapped->SetPath(source);
        ASSERT_TRUE(doc->StoreToXml(xml, L"<XmlContent><AttachedNonImages/></XmlContent>", errors));
        cursor.SetDoc(xml);
        ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/StreamList/Stream/StreamBits"));
        cursor.ResetPos();
        EXPECT_EQ(cursor.FindElem(L"/Crash/Attachments/StreamList/Stream/SourceName") ? cursor.GetData() : L"",
                  std::wstring(name));
    }
}

// A form's temporary items write for the time of the export only: the form's GUID at its
// GUID path and an item whose formula reads another item of the form.
TEST_F(XmlContentTest, TemporaryItemsWriteTheirValuesAndLeaveTheForm)
{
    auto doc = MakeCase("x");
    kDrawing* form = doc->GetWorkbook()->FindSceneByName(L"Page 1");
    form->SetProperty(1022, L"Location/FormGuid");
    // An item that exists for the export alone: its formula takes the value of Street, so Main St
    // is expected at the path of Copy.
    form->SetProperty(504, L"<Items><Item Name=\"Copy\"><Property ID=\"XmlPath\">Location/Copy</Property>"
                           L"<Property ID=\"Formula\">=Street</Property></Item></Items>");
    const size_t before = form->FindLayer(L"Form Entry")->GetShapes().GetCount();
    std::wstring xml;
    std::map<std::wstring, std::wstring> errors;
    ASSERT_TRUE(doc->StoreToXml(xml, L"<Sel><Content>Forms</Content></Sel>", errors));
    XmlCursor cursor(xml);
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Location/Copy"));
    EXPECT_EQ(cursor.GetData(), L"Main St");
    cursor.ResetPos();
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Location/FormGuid"));
    EXPECT_EQ(cursor.GetData(), L"Page 1");
    EXPECT_EQ(form->FindLayer(L"Form Entry")->GetShapes().GetCount(), before);
}

TEST_F(XmlContentTest, ItemErrorsAndMissingRootAreReported)
{
    auto doc = MakeCase("x");
    kDrawing* form = doc->GetWorkbook()->FindSceneByName(L"Page 1");
    // Writes to the path the first item already fills. That is reported for the second item under
    // form and item name, as Page 1::Again, but does not fail the export.
    AddTextItem(*form->FindLayer(L"Form Entry"), L"Again", L"Location/Street", L"Other");
    std::wstring xml;
    kResult r = doc->StoreToXml(xml, L"<Sel><Content>Forms</Content></Sel>");
    EXPECT_TRUE(r.Succeeded());
    ASSERT_FALSE(host.messages.empty());
    // Searching backwards from position 0 makes this a test of the beginning, so the wording of
    // the error itself is left open.
    EXPECT_EQ(host.messages.back().rfind(L"XML preparation error(s) occurred:\r\n\r\nItem: Page 1::Again; Error: ", 0), 0u)
        << Unicode::ToUtf8(host.messages.back());
    // The report is an error box, also when the export succeeded.
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_EQ(host.errorBoxes.back(), host.messages.back());

    host.masterProperties.erase(5);
    host.masterProperties[2] = L"Crash Report";
    // The old entry has to disappear, as the export empties the map before it checks the root
    // name.
    std::map<std::wstring, std::wstring> errors{{L"stale", L"x"}};
    EXPECT_FALSE(doc->StoreToXml(xml, L"", errors));
    EXPECT_TRUE(xml.empty());
    // The key is empty because the error concerns the formset and no item, and the text is filled
    // with the description from property 2.
    EXPECT_EQ(errors, (std::map<std::wstring, std::wstring>{
                          {L"", L"The Crash Report formset does not currently support the Save as XML output option."}}));
    r = doc->StoreToXml(xml, L"");
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.GetMessageText(), L"Dossek XML document creation failed. Items in error:");
}

// Two forms of dynamic rows writing the same path: each form's rows are numbered within
// its Form Group ID, so the second form's rows follow the first form's instead of
// overwriting them.
TEST_F(XmlContentTest, RowFormsWriteTheirRowsWithinTheirFormGroup)
{
    auto doc = NewCase();
    // Builds a form with a header band, a content band and one field. The content band runs from 0
    // down to -1000 and the field from -100 to -900, so the field lies within the content band and
    // belongs to the form's rows.
    auto addRowForm = [&](const std::wstring& name, int32_t group, const std::wstring& make) {
        auto* form = new kDrawing(name, DgmScale());
        form->SetProperty(82, L"1");
        form->SetPropertyInt(78, group);
        kLayer& entry = EntryLayer(*form);
        auto* rows = new kLayer(L"Form Rows");
        form->Layers().AddTail(rows);
        for (auto [band, top] : {std::pair{L"DYNROWHEADER", 1000}, std::pair{L"DYNROWCONTENT", 0}}) {
            auto* r = new kCfWrap(WorldRect{0, top, 10000, top - 1000});
            r->SetProperty(ItemProp::Name, band);
            rows->AddShape(r, false);
        }
        auto* item = new fiText(WorldRect{100, -100, 4000, -900}, L"Vehicle[0]");
        item->SetProperty(ItemProp::XmlPath, L"Vehicles/Vehicle[+0]/Make");
        item->SetText(nullptr, {}, make);
        entry.AddShape(item, false);
        doc->GetWorkbook()->Scenes().AddTail(form);
    };
    // The export counts the rows of a form from 0, so Ford and Mack are both row 0. The different
    // groups and the instance list shared by the forms make them the first and the second Vehicle.
    addRowForm(L"Cars", 1, L"Ford");
    addRowForm(L"Trucks", 2, L"Mack");
    std::wstring xml;
    std::map<std::wstring, std::wstring> errors;
    ASSERT_TRUE(doc->StoreToXml(xml, L"<Sel><Content>Forms</Content></Sel>", errors));
    EXPECT_TRUE(errors.empty());
    XmlCursor cursor;
    ASSERT_TRUE(cursor.SetDoc(xml) && cursor.FindElem(L"/Crash/Vehicles"));
    std::vector<std::wstring> makes;
    // Steps into a Vehicle to read its children and out again, so that the search goes on with the
    // next one. A Vehicle without Make would show up as a question mark.
    while (cursor.FindChildElem(L"Vehicle")) {
        cursor.IntoElem();
        makes.push_back(cursor.FindChildElem(L"Make") ? cursor.GetChildData() : L"?");
        cursor.OutOfElem();
    }
    EXPECT_EQ(makes, (std::vector<std::wstring>{L"Ford", L"Mack"}));
}

} // namespace

namespace {

// Saves the case under an xml name and lets iconv and xmllint read the file, so both have to be
// installed. This checks the encoding on disk, UTF-16 little endian, and the form of the whole
// file with a parser other than XmlCursor.
TEST_F(XmlContentTest, AnXmlSaveIsReadByAnotherProgram)
{
    auto doc = MakeCase("%PDF-1.4 bytes");
    const std::filesystem::path path = dir / "case export.xml";
    ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    const std::string command = "iconv -f UTF-16LE -t UTF-8 '" + path.string() + "' | xmllint --noout --xpath "
                                "'string(/Crash/Attachments/StreamList/Stream/SourceName)' - > '" +
                                (dir / "out.txt").string() + "' 2>&1";
    // The status of a pipeline is that of its last command, so this is xmllint's verdict.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // xmllint ends the printed string with a line break of its own.
    EXPECT_EQ(ReadAll(dir / "out.txt"), "beta.PDF\n");
}

} // namespace

namespace {

// The form view of the test's case documents that the evidence links read.
struct XmlTestFormDocument : kFormDocument {
    CDossekDoc& doc;
    explicit XmlTestFormDocument(CDossekDoc& d) : doc(d) {}
    kWrkBk* GetMainWorkbook() override { return doc.GetWorkbook(); }
    kWrkBk* FindAttachmentWorkbook(const std::wstring& guid) override { return doc.Attachments().FindByGuid(guid); }
};
// The case's side of the evidence-link export: the photograph shapes of the case.
struct XmlTestEvidLinks : kEvidLinkHost {
    static CDossekDoc* CaseOf(kFormDocument* document)
    {
        auto* view = dynamic_cast<XmlTestFormDocument*>(document);
        return view ? &view->doc : nullptr;
    }
    bool CreateAnnotatedImage(kFormDocument* document, kDrawing& scene, kShape& picture, SIZE limit,
                              CISImageEx& out, std::wstring& error) override
    {
        auto* image = dynamic_cast<kImage*>(&picture);
        return image && image->Exec_CreateAnnotatedImage(CaseOf(document), &scene, out, limit, error);
    }
    // Leaves the pixels in the shape after reading their size; ReleasePicturePixels is the other
    // half of the pair and drops them.
    bool LoadPicturePixels(kFormDocument* document, kShape& picture, SIZE& size) override
    {
        auto* image = dynamic_cast<kImage*>(&picture);
        std::wstring error;
        if (!image || !image->LoadFromDocument(CaseOf(document), error))
            return false;
        size = SIZE{LONG(image->DecodedImage().GetWidth()), LONG(image->DecodedImage().GetHeight())};
        return true;
    }
    void ReleasePicturePixels(kShape& picture) override
    {
        if (auto* image = dynamic_cast<kImage*>(&picture))
            image->UncacheImage();
    }
};
// Keeps one view per document, so repeated calls for a case give the same pointer. The views
// belong to this object and end with it, which is why it has to stay in place for as long as
// exports run.
struct XmlTestDocumentSource : kFormDocumentSource {
    std::map<kDocumentServices*, std::unique_ptr<XmlTestFormDocument>> views;
    kFormDocument* FormDocumentFor(kDocumentServices& document) override
    {
        auto* doc = dynamic_cast<CDossekDoc*>(&document);
        if (!doc)
            return nullptr;
        auto& view = views[&document];
        if (!view)
            view = std::make_unique<XmlTestFormDocument>(*doc);
        return view.get();
    }
};

TEST_F(XmlContentTest, ImagesAreScaledToTheResolutionAndEmbedded)
{
    // The image host, the document source and the evidence links are global. The former ones are
    // kept and put back at the end, since the new ones are locals of this test.
    kDocImageHost imageHost;
    kImageHost* const previousImages = SetImageHost(&imageHost);
    XmlTestDocumentSource source;
    kFormDocumentSource* const previousSource = SetFormDocumentSource(&source);
    XmlTestEvidLinks links;
    kEvidLinkHost* const previousLinks = SetEvidLinkHost(&links);
    const std::filesystem::path big = dir / "big.png", small = dir / "small.png";
    // One photograph above the export's limit and one below. The longer side of the first, 1200,
    // comes down to 800, a factor of two thirds, which turns 600 into 400; the second has nothing
    // to reduce.
    for (auto [path, w, h] : {std::tuple{big, 1200u, 600u}, std::tuple{small, 40u, 20u}}) {
        CISImageEx image;
        ASSERT_EQ(image.Allocate(w, h, 24), 0u);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < 3 * w; ++x)
                image.Row(y)[x] = uint8_t(x * 5 + y * 3);
        ASSERT_EQ(image.WriteFile(W(path), CISImageEx::FormatFromExtension(W(path))), 0u);
    }
    const std::filesystem::path data = dir / "Data";
    std::filesystem::create_directories(data);
    kAppdataPath::SetDataFolderProvider([data] { return W(data); });
    // Undoes the provider when the test is left, also through a failed assertion, so later tests
    // do not write into this folder.
    struct Restore {
        ~Restore() { kAppdataPath::SetDataFolderProvider(nullptr); }
    } restoreDataFolder;
    auto doc = NewCase();
    const auto items = std::vector<kFileBrowseItemPtr>{
        std::make_shared<kFileBrowseItem>(W(big), L"big.png", L"", int64_t(0)),
        std::make_shared<kFileBrowseItem>(W(small), L"small.png", L"", int64_t(0))};
    ASSERT_TRUE(doc->Attachments_Add(items, false, true, true, -1, false));
    std::wstring xml;
    std::map<std::wstring, std::wstring> errors;
    ASSERT_TRUE(doc->StoreToXml(xml, L"<XmlContent><AttachedImages/></XmlContent>", errors));
    XmlCursor cursor(xml);
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/ImageList"));
    cursor.IntoElem();
    std::vector<std::pair<int, int>> sizes;
    while (cursor.FindElem(L"Image")) {
        // Each lookup goes on from the child found before, so the chain also checks that PhotoId,
        // Format, SizeX, SizeY and ImageBits come in this order. A separate cursor for the single
        // Image keeps the outer one in place for the next.
        XmlCursor image(cursor.GetSubDoc());
        image.FindElem();
        ASSERT_TRUE(image.FindChildElem(L"PhotoId"));
        ASSERT_TRUE(image.FindChildElem(L"Format"));
        EXPECT_EQ(image.GetChildData(), L"jpg");
        ASSERT_TRUE(image.FindChildElem(L"SizeX"));
        const int x = std::stoi(image.GetChildData());
        ASSERT_TRUE(image.FindChildElem(L"SizeY"));
        const int y = std::stoi(image.GetChildData());
        sizes.emplace_back(x, y);
        ASSERT_TRUE(image.FindChildElem(L"ImageBits"));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(XmlCursor::DecodeBase64(image.GetChildData(), bytes));
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes[0], 0xFF);  // a JPEG stream
        EXPECT_EQ(bytes[1], 0xD8);
    }
    // The large photograph is fitted into 800 x 800 pixels; the small one keeps its size.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{800, 400}, {40, 20}}));
    // The written images stay in the data folder.
    int written = 0;
    // Counts one file per photograph, although the request has the pixels embedded.
    for (const auto& entry : std::filesystem::directory_iterator(data))
        written += entry.path().extension() == ".jpg";
    EXPECT_EQ(written, 2);
    // The pixels read for the export are released again.
    for (const auto& book : doc->Attachments().Workbooks())
        for (kDrawing* scene : book->GetScenes())
            for (kLayer* layer : scene->GetLayers())
                for (kShape* s : layer->GetShapes().Shapes())
                    if (auto* image = dynamic_cast<kImage*>(s)) {
                        EXPECT_EQ(image->DecodedImage().GetWidth(), 0u);
                    }
    // Photographs that cannot be rendered give no Image; their list stays, empty.
    kEvidLinkHost noRendering;
    // The base class does not render here, so the links write nothing and the empty Image elements
    // are removed again.
    SetEvidLinkHost(&noRendering);
    ASSERT_TRUE(doc->StoreToXml(xml, L"<XmlContent><AttachedImages/></XmlContent>", errors));
    cursor.SetDoc(xml);
    ASSERT_TRUE(cursor.FindElem(L"/Crash/Attachments/ImageList"));
    EXPECT_EQ(cursor.GetElemContent(), L"");
    SetEvidLinkHost(previousLinks);
    SetFormDocumentSource(previousSource);
    SetImageHost(previousImages);
}

} // namespace

namespace {

// A form's evidence-link field is written by the forms walk with the request's options:
// "Delivery" "file" names the written image, anything else embeds it.
TEST_F(XmlContentTest, FormEvidenceLinksDeliverAsTheRequestAsks)
{
    kDocImageHost imageHost;
    kImageHost* const previousImages = SetImageHost(&imageHost);
    XmlTestDocumentSource source;
    kFormDocumentSource* const previousSource = SetFormDocumentSource(&source);
    XmlTestEvidLinks links;
    kEvidLinkHost* const previousLinks = SetEvidLinkHost(&links);
    const std::filesystem::path data = dir / "Data";
    std::filesystem::create_directories(data);
    kAppdataPath::SetDataFolderProvider([data] { return W(data); });
    // Its object is declared after the hosts of this test, so it is destroyed before them and the
    // global pointers do not outlast the objects they point to, even when an assertion ends the
    // test early.
    struct Restore {
        kImageHost* images;
        kFormDocumentSource* source;
        kEvidLinkHost* links;
        ~Restore()
        {
            kAppdataPath::SetDataFolderProvider(nullptr);
            SetEvidLinkHost(links);
            SetFormDocumentSource(source);
            SetImageHost(images);
        }
    } restore{previousImages, previousSource, previousLinks};

    const std::filesystem::path photo = dir / "photo.png";
    CISImageEx image;
    ASSERT_EQ(image.Allocate(40, 20, 24), 0u);
    ASSERT_EQ(image.WriteFile(W(photo), CISImageEx::FormatFromExtension(W(photo))), 0u);
    auto doc = NewCase();
    const auto items =
        std::vector<kFileBrowseItemPtr>{std::make_shared<kFileBrowseItem>(W(photo), L"photo.png", L"", int64_t(0))};
    ASSERT_TRUE(doc->Attachments_Add(items, false, true, true, -1, false));
    ASSERT_EQ(doc->Attachments().Workbooks().size(), 1u);
    const std::wstring guid = doc->Attachments().Workbooks().front()->GetProperty(60);
    kDrawing* form = doc->GetWorkbook()->FindSceneByName(L"Page 1");
    ASSERT_TRUE(form);
    auto* field = new fiEvidLink(WorldRect{0, 100, 100, 0}, L"Photo");
    field->SetProperty(ItemProp::XmlPath, L"Evidence/Photo");
    field->SetProperty(ItemProp::LinkEvidGuid, guid);
    EntryLayer(*form).AddShape(field, false);

    // File with a capital still selects the written file, so case does not count. In the last row
    // the attribute is there too, but the Content elements make the request a list, for which
    // StoreToXml passes on empty delivery options.
    const struct {
        const wchar_t* request;
        const wchar_t* element;
    } rows[] = {
        {L"<XmlContent><Forms/><AttachedImages Delivery='File'/></XmlContent>", L"ImageFile"},
        {L"<XmlContent><Forms/><AttachedImages Delivery='Inline'/></XmlContent>", L"ImageBits"},
        {L"<XmlContent><Forms/></XmlContent>", L"ImageBits"},
        // A list of contents always embeds, whatever else the request holds.
        {L"<XmlContent><Content>Forms</Content><Content>AttachedImages</Content>"
         L"<AttachedImages Delivery='file'/></XmlContent>",
         L"ImageBits"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Unicode::ToUtf8(row.request));
        std::wstring xml;
        std::map<std::wstring, std::wstring> errors;
        ASSERT_TRUE(doc->StoreToXml(xml, row.request, errors));
        XmlCursor cursor;
        ASSERT_TRUE(cursor.SetDoc(xml) && cursor.FindElem(L"/Crash/Evidence/Photo"));
        EXPECT_TRUE(cursor.FindChildElem(L"PhotoId"));
        EXPECT_EQ(cursor.GetChildData(), guid);
        // Starts the child search over, so the check does not depend on where the element stands
        // beside PhotoId.
        cursor.ResetChildPos();
        EXPECT_TRUE(cursor.FindChildElem(row.element));
        if (std::wstring(row.element) == L"ImageFile") {  // stamped with the host's lifetime
            EXPECT_EQ(FileUtil::GetFileName(cursor.GetChildData()).rfind(L"tmp!020000!", 0), 0u)
                << Unicode::ToUtf8(cursor.GetChildData());
        }
        cursor.ResetChildPos();
        EXPECT_FALSE(cursor.FindChildElem(std::wstring(row.element) == L"ImageFile" ? L"ImageBits" : L"ImageFile"));
        if (std::wstring(row.element) == L"ImageBits") {
            EXPECT_EQ(xml.find(L"<ImageFile"), std::wstring::npos);  // attachments too
    }
    // The options belong to the run only.
    EXPECT_EQ(EvidLinkHost().ExportOptions(), L"");
        }
}

} // namespace
