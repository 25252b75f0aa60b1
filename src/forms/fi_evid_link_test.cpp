// Evidence-link items: linking with undo, form-entry mouse and keys, attachment
// broadcasts, the open-attachment message that owns its GUID, and the XML export
// (Base64 layout and image checked in Python, file delivery, metadata paths).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/workbook_coll.h"
#include "figures/closed_figures.h"
#include "forms/diagram_view.h"
#include "forms/fi_combo.h"
#include "forms/fi_evid_link.h"
#include "forms/form_test_world.h"
#include "platform/cmd/msg_target.h"
#include "shapes/broadcast.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "tests/support/temp_dir.h"

using namespace form_test;

namespace {

// A photograph shape as the image scenes hold it (the export looks for the class name).
class kImage : public kCfWrap {
    DECLARE_DYNAMIC(kImage)
public:
    explicit kImage(const WorldRect& r) : kCfWrap(r) {}
};
IMPLEMENT_DYNAMIC(kImage, kCfWrap)

class FakeHost : public kEvidLinkHost {
public:
    // Borrowed pointers: a scene puts the address of a workbook it owns itself in here, so that
    // workbook has to outlive the last look-up through the host.
    std::vector<kWrkBk*> attachments;
    std::vector<std::wstring> added;
    WinHandle frame;
    std::wstring options;
    std::vector<kWrkBk*> Attachments(kFormDocument*) override { return attachments; }
    std::vector<kWrkBk*> master;
    std::vector<kWrkBk*> MasterAttachments(kFormDocument*) override { return master; }
    // Touches no file. The path is only noted, so a scene can name images that do not exist and
    // still check the exact location the field built; the fixed GUID is what the field is then
    // expected to link to.
    std::wstring AddAttachment(kFormDocument*, const std::wstring& path) override
    {
        added.push_back(path);
        return L"NEW-GUID";
    }
    std::vector<std::wstring> customAdded;
    std::wstring customGuid;  // the GUID a custom image is added under, empty: not added
    // The path is noted even when customGuid is empty. That keeps an attempt to add (counted in
    // customAdded) apart from a successful add (a GUID handed back).
    std::wstring AddCustomImage(kFormDocument*, const std::wstring& path) override
    {
        customAdded.push_back(path);
        return customGuid;
    }
    WinHandle FrameOf(kToolContext*) override { return frame; }
    std::wstring ExportOptions() override { return options; }
    // Null until a scene sets it. The scenes that draw a linked attachment point it at the world's
    // document first, because drawing has only the device context from which to ask for the
    // document.
    kFormDocument* document = nullptr;
    kFormDocument* DocumentOf(const SDC&) override { return document; }
    std::wstring FormsetFolder() override { return L"/formsets/"; }
    bool readOnly = false;
    bool IsReadOnly(kFormDocument*) override { return readOnly; }
    // Annotated pictures: the limits asked for; each picture is twice as wide as high.
    std::vector<SIZE> limits;
    bool fitToLimit = false;  // fit the picture into a limit asked for
    // The limit is noted before anything can fail. The picture is 200 x 100 at 24 bits and keeps
    // that size unless fitToLimit is set and the limit's width is at least 1, so a scene can check
    // the limit asked for and the size exported separately.
    bool CreateAnnotatedImage(kFormDocument*, kDrawing&, kShape&, SIZE limit, CISImageEx& out,
                              std::wstring&) override
    {
        limits.push_back(limit);
        if (out.Allocate(200, 100, 24) != 0)
            return false;
        return !fitToLimit || limit.cx < 1 || out.ResizeToFit(uint32_t(limit.cx), uint32_t(limit.cy)) == 0;
    }
    // The photograph's own pixels: their size, or none to be had; releases counted.
    std::optional<SIZE> pixels = SIZE{4000, 3000};
    int released = 0;
    // With no pixels to be had, size is left untouched and false is returned. The two outcomes let
    // a scene tell a photograph that fits its box from one whose size is not known.
    bool LoadPicturePixels(kFormDocument*, kShape&, SIZE& size) override
    {
        if (pixels)
            size = *pixels;
        return pixels.has_value();
    }
    void ReleasePicturePixels(kShape&) override { ++released; }
};

// Installs a host for as long as the object lives. It keeps the pointer SetEvidLinkHost returned
// and puts it back in the destructor, which also runs when an ASSERT leaves a test early, so one
// test's host does not reach the next.
class ScopedEvidLinkHost {
public:
    explicit ScopedEvidLinkHost(kEvidLinkHost* h) : m_previous(SetEvidLinkHost(h)) {}
    ~ScopedEvidLinkHost() { SetEvidLinkHost(m_previous); }

private:
    kEvidLinkHost* m_previous;
};

// A form with one evidence-link field plus the fake host the field asks for its surroundings. The
// order of members matters: host comes before scope, which takes its address on construction and,
// being destroyed first, uninstalls it while it still exists. form likewise has to come before
// field, whose initialiser uses it.
struct EvidWorld : World {
    FakeHost host;
    ScopedEvidLinkHost scope{&host};
    kDrawing* form = AddForm(L"Photos");
    fiEvidLink* field = Add<fiEvidLink>(form, L"Photo");
    kToolContext ctx;
    SDC dc;

    // ctx points into this very object, so a copied or moved world would still refer to the first
    // one's dc. The assignment is made in the body because dc is declared after ctx.
    EvidWorld() { ctx.dc = &dc; }

    // An attachment workbook with an image scene (and its metadata form when asked).
    std::unique_ptr<kWrkBk> MakeAttachment(const std::wstring& guid)
    {
        auto wb = std::make_unique<kWrkBk>();
        wb->SetProperty(ItemProp::Guid, guid);
        auto* scene = new kDrawing(L"Photo", DgmScale(2, 2, 48.0, 100));
        // Property 82 decides how the scene is treated: 10 stands for an image scene here, and
        // later scenes set it to 3 to turn the same attachment into a diagram.
        scene->SetPropertyInt(82, 10);
        scene->AddLayer(L"Image")->AddShape(new kImage(WorldRect{0, 3000, 4000, 0}), false);
        auto* photo = scene->FindLayer(L"Image")->GetShapes().Shapes().front();
        photo->SetProperty(EvidProp::File, L"C:\\photos\\dsc001.jpg");
        wb->Scenes().AddTail(scene);
        // The document receives only the raw address while the returned unique_ptr owns the
        // workbook. A caller has to hold on to the result for as long as the field may look the
        // GUID up; dropping it would leave a dangling entry.
        document.attachments[guid] = wb.get();
        return wb;
    }
    // The attachment's "Image Metadata" form, with an empty "Form Entry" layer.
    static kDrawing* AddMetadataForm(kWrkBk& attachment)
    {
        auto* meta = new kDrawing(L"Image Metadata", DgmScale(2, 2, 48.0, 100));
        meta->SetPropertyInt(82, 1);
        meta->AddLayer(L"Form Entry");
        // Appended behind the image scene, which therefore stays the first scene of the
        // attachment. The export depends on that position.
        attachment.Scenes().AddTail(meta);
        return meta;
    }
    // Belongs to the latest Send only; the next call overwrites it, so it has to be read straight
    // away.
    bool rowRecalc = false;
    // Runs one handler of the field against a fresh command machine and returns how many commands
    // it recorded, which is the number of undo steps. The layer id is pushed before the item id,
    // giving the path from the form down to the field. The event parameter is unused here, as the
    // callable captures its own event. Reads field, so it cannot be called once that item is
    // deleted.
    size_t Send(kEvent&, const std::function<void(kCmdMachine&)>& deliver)
    {
        kCmdMachine m(form);
        m.PushId(World::LayerId(form));
        m.PushId(uint32_t(field->GetId()));
        deliver(m);
        rowRecalc = m.HasPostCommand();
        return m.CommandCount();
    }
};

} // namespace

TEST(EvidenceLink, LinkAndUnlinkRecordOneStepOnlyWhereAllowed)
{
    EvidWorld w;
    // The second argument is the phase of the drag: 2 for the drop itself, 1 while the pointer
    // only moves over the field. text1 carries the command word and text2 the GUID to link.
    event_OLEDrag drop(&w.ctx, 2, SPoint(10, 10));
    drop.text1 = L"LINKEV";
    drop.text2 = L"G-1";
    EXPECT_EQ(w.Send(drop, [&](kCmdMachine& m) { w.field->Exec_ContextCommand(drop, m); }), 1u);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"G-1");

    event_OLEDrag hover(&w.ctx, 1, SPoint(10, 10));  // not a drop
    hover.text1 = L"LINKEV";
    hover.text2 = L"G-2";
    EXPECT_EQ(w.Send(hover, [&](kCmdMachine& m) { w.field->Exec_ContextCommand(hover, m); }), 0u);
    // Without this flag the same drop that was accepted above records nothing. The flag is set
    // again afterwards because the row check below needs an accepted drop.
    w.field->ItemFlags &= ~ItemFlag::MouseResponsive;
    EXPECT_EQ(w.Send(drop, [&](kCmdMachine& m) { w.field->Exec_ContextCommand(drop, m); }), 0u);
    w.field->ItemFlags |= ItemFlag::MouseResponsive;
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"G-1");

    // In a row the link also recalculates the rows.
    w.field->SetProperty(ItemProp::RowKey, L"2");
    // The field already holds G-1, so this also shows that linking the same GUID again still
    // records a step. The recalculation arrives as a post command of the machine, which is what
    // rowRecalc reports.
    EXPECT_EQ(w.Send(drop, [&](kCmdMachine& m) { w.field->Exec_ContextCommand(drop, m); }), 1u);
    EXPECT_TRUE(w.rowRecalc);
    // Taking the field out of the row again matters for the Delete check below, where a leftover
    // key would ask for a recalculation and rowRecalc could not be expected to be false.
    w.field->SetProperty(ItemProp::RowKey, L"");

    // Delete outside form entry does not unlink; inside it unlinks, also when empty.
    event_keyboard del(&w.ctx, 0, 46, 1, 0);
    w.Send(del, [&](kCmdMachine& m) { w.field->Ntfy_keyboard(del, m); });
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"G-1");
    w.dc.m_formEntry = 1;
    EXPECT_EQ(w.Send(del, [&](kCmdMachine& m) { w.field->Ntfy_keyboard(del, m); }), 1u);
    EXPECT_FALSE(w.rowRecalc);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"");
    // The remove command is sent to a field that is already empty and is still expected to record
    // one step.
    event_cmd remove(&w.ctx, 36001);
    EXPECT_EQ(w.Send(remove, [&](kCmdMachine& m) { w.field->Ntfy_event(remove, m); }), 1u);
    EXPECT_TRUE(w.field->IsValueEmpty());

    // The GUID is empty at this point. A master attachment name together with the custom-logo
    // setting is enough for the field to count as filled.
    w.globals.settings[{L"Logo", L"UseCustomLogo"}] = L"1";
    w.field->SetProperty(EvidProp::MasterAttachment, L"LOGO");
    EXPECT_FALSE(w.field->IsValueEmpty());
}

namespace {

// Stands for the window that opens attachments. The text is kept only when the payload really is
// an OpenAttachmentPayload, so a message sent with another kind of payload leaves opened empty and
// the comparison fails.
class Frame : public CMsgTarget {
public:
    std::wstring opened;
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload* payload) override
    {
        if (msg == kMsgOpenAttachment)
            if (auto* p = dynamic_cast<OpenAttachmentPayload*>(payload))
                opened = p->value;
        return 0;
    }
};

} // namespace

// The double click posts its message rather than sending it, so the handler runs later, in
// DrainMessages. Deleting the field between the two proves that the message carries its own copy
// of the GUID: a pointer into the item would be dead by then.
TEST(EvidenceLink, DoubleClickPostsAnOwnedCopyOfTheGuid)
{
    EvidWorld w;
    Frame frame;
    w.host.frame = frame.GetSafeHandle();
    w.dc.m_formEntry = 1;
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"G-7");
    event_mouse dbl(&w.ctx, MouseKind::LeftDouble, 0, SPoint(1, 1), SPoint(1, 1));
    w.Send(dbl, [&](kCmdMachine& m) { w.field->Ntfy_mouse(dbl, m); });
    // The item goes before the frame handles the message.
    delete w.form->FindLayer(L"Form Entry")->RemoveShape(w.field->GetId());
    DrainMessages();
    EXPECT_EQ(frame.opened, L"G-7");

    // From here on w.field points to a deleted item. That is why a second field is added and given
    // its own command machine instead of going through Send, which would read the id of the first
    // field.
    auto* second = w.Add<fiEvidLink>(w.form, L"Second");
    second->SetProperty(ItemProp::LinkEvidGuid, L"G-8");
    event_mouse right(&w.ctx, MouseKind::RightUp, 0, SPoint(5, 6), SPoint(5, 6));
    kCmdMachine m(w.form);
    second->Ntfy_mouse(right, m);
    EXPECT_EQ(w.ctx.contextMenu, 2575u);
    // The form-entry numbering (21 = right up) reads the same.
    w.ctx.contextMenu = 0;
    event_mouse entryRight(&w.ctx, 21, 0, SPoint(5, 6), SPoint(5, 6));
    second->Ntfy_mouse(entryRight, m);
    EXPECT_EQ(w.ctx.contextMenu, 2575u);
}

TEST(EvidenceLink, AttachmentBroadcasts)
{
    EvidWorld w;
    // One record serves all the broadcasts below. The values set on it stay for the following
    // calls, and guidMap only borrows the local map, which has to live until the last broadcast
    // that reads it.
    kBroadcastResources record;
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"abc-1");
    w.field->Ntfy_Broadcast(L"ATTACH_DELETE", L"ABC-2", record);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"abc-1");
    w.field->Ntfy_Broadcast(L"ATTACH_DELETE", L"ABC-1", record);  // case ignored
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"");

    // A replacement that is empty leaves the link as it was, so "old" survives, while "older"
    // becomes "newer". As "old" is the beginning of "older", the pair also shows that the whole
    // GUID is compared.
    std::map<std::wstring, std::wstring> map{{L"old", L""}, {L"older", L"newer"}};
    record.guidMap = &map;
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"old");
    w.field->Ntfy_Broadcast(L"GUIDS_ATTACH_REPLACED", L"", record);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"old");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"older");
    w.field->Ntfy_Broadcast(L"GUIDS_ATTACH_REPLACED", L"", record);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"newer");

    // A button without a tag leaves untagged fields and their own links alone.
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PHOTO-1");
    // The broadcast's empty tag equals the field's unset tag. Comparing the two texts alone would
    // therefore match each untagged field and overwrite PHOTO-1; an empty tag has to count as no
    // match, whether or not the broadcast brings a GUID.
    record.firstText = L"";
    record.secondText = L"/tmp/untagged.png";
    w.field->Ntfy_Broadcast(L"CUSTOM_IMAGE_ATTACHED", L"CUST-0", record);
    w.field->Ntfy_Broadcast(L"CUSTOM_IMAGE_ATTACHED", L"", record);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"PHOTO-1");

    w.field->SetProperty(EvidProp::CustomImageTag, L"Sketch");
    // The tag is compared without regard to case, so "sketch" reaches the field tagged "Sketch". A
    // match takes over both the GUID and the file path.
    record.firstText = L"sketch";
    record.secondText = L"/tmp/sketch.png";
    w.field->Ntfy_Broadcast(L"CUSTOM_IMAGE_ATTACHED", L"CUST-1", record);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"CUST-1");
    EXPECT_EQ(w.field->GetProperty(EvidProp::File), L"/tmp/sketch.png");

    // First use attaches a default raster image only to an unlinked field.
    w.field->SetProperty(EvidProp::DefaultImage, L"logo.png");
    w.field->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
    EXPECT_TRUE(w.host.added.empty());
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"");
    w.field->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
    ASSERT_EQ(w.host.added.size(), 1u);
    EXPECT_EQ(w.host.added[0], L"/formsets/logo.png");
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"NEW-GUID");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"");
    // A .wmf is not attached although the field is unlinked again: the count stays at the one
    // image added before.
    w.field->SetProperty(EvidProp::DefaultImage, L"logo.wmf");
    w.field->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
    EXPECT_EQ(w.host.added.size(), 1u);
}

TEST(EvidenceLink, DefaultImageOutsideTheFormsetFolderAttachesNothing)
{
    EvidWorld w;
    kBroadcastResources record;
    // The names leave the formset folder in different ways: parent steps with either kind of
    // slash, an absolute path, a drive letter, and a path that first goes down. For
    // img/../../x.png, one step down and two up end one level above the folder, so looking only at
    // how the name begins would miss it.
    for (const wchar_t* name : {L"../../home/u/secret.png", L"img\\..\\..\\x.png", L"/etc/photo.png",
                                L"C:\\Users\\a.png", L"img/../../x.png"}) {
        w.field->SetProperty(EvidProp::DefaultImage, name);
        w.field->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
        EXPECT_TRUE(w.host.added.empty()) << name;
        EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"") << name;
    }
    // The counterpart that must still work: a subfolder written with a backslash is accepted, and
    // the path handed to the host has forward slashes throughout.
    w.field->SetProperty(EvidProp::DefaultImage, L"img\\logo.png");
    w.field->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
    ASSERT_EQ(w.host.added.size(), 1u);
    EXPECT_EQ(w.host.added[0], L"/formsets/img/logo.png");
}

// RememberValue stores with 0 and restores with 1, using the section and the field's name as the
// key. The restore is run twice with the same remembered path, first with nothing to find and then
// with a matching attachment at hand.
TEST(EvidenceLink, RememberedCustomImageWithoutFileOrAttachmentChangesNothing)
{
    EvidWorld w;
    w.field->SetProperty(EvidProp::CustomImageTag, L"Sketch");
    w.field->SetProperty(EvidProp::File, L"/gone/sketch.png");
    const kParentResources res = w.Res(w.form);
    w.field->RememberValue(0, L"RememberMe_x", L"Photo", &res);
    EXPECT_EQ((w.globals.settings[{L"RememberMe_x", L"Photo"}]), L"/gone/sketch.png");
    // Cleared so that the restore has to fill it again. The remembered file does not exist and the
    // host has no attachments, so the file path must not come back on its own, without an image to
    // go with it.
    w.field->SetProperty(EvidProp::File, L"");
    w.field->RememberValue(1, L"RememberMe_x", L"Photo", &res);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"");
    EXPECT_EQ(w.field->GetProperty(EvidProp::File), L"");

    kWrkBk custom;
    // An attachment is recognised as a custom image by its name, an asterisk followed by the tag
    // in lower case: the tag "Sketch" looks for "*sketch". The match supplies both GUID and path,
    // so the field ends with /kept/sketch.png although the settings still say /gone/sketch.png.
    custom.SetProperty(ItemProp::Name, L"*sketch");
    custom.SetProperty(ItemProp::Guid, L"C-9");
    custom.SetProperty(EvidProp::File, L"/kept/sketch.png");
    w.host.attachments = {&custom};
    w.field->RememberValue(1, L"RememberMe_x", L"Photo", &res);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"C-9");
    EXPECT_EQ(w.field->GetProperty(EvidProp::File), L"/kept/sketch.png");
}

TEST(EvidenceLink, RememberedCustomImageMustBeAFileLocation)
{
    EvidWorld w;
    w.field->SetProperty(EvidProp::CustomImageTag, L"Sketch");
    const kParentResources res = w.Res(w.form);
    TempDir dir;
    std::ofstream(dir / "sketch.png") << "png";
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder is moved to where sketch.png lies, so the bare name would be found if it
    // were simply opened. Only then does the first case prove that a name without a folder is
    // refused for its form and not because the file is missing.
    std::filesystem::current_path(dir.path());
    const struct {
        std::wstring remembered;
        bool attached;
    } cases[] = {
        {L"sketch.png", false},  // no folder: not a location, though the working folder has it
        {L"./sketch.png", true},
        {GlobalUtil::FromUtf8((dir / "sketch.png").string()), true},
        {GlobalUtil::FromUtf8((dir / "none.png").string()), false},
    };
    for (const auto& c : cases) {
        // The host's customGuid stays empty, so no add succeeds and the field is not linked by an
        // earlier case. What is counted is whether the field tried to add the file.
        w.host.customAdded.clear();
        w.globals.settings[{L"RememberMe_x", L"Photo"}] = c.remembered;
        w.field->RememberValue(1, L"RememberMe_x", L"Photo", &res);
        EXPECT_EQ(w.host.customAdded.size(), c.attached ? 1u : 0u) << c.remembered;
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow, and before dir goes out of scope.
    std::filesystem::current_path(before);
}

TEST(EvidenceLink, RestoredCustomImageIsNamedByItsLowerCaseTag)
{
    EvidWorld w;
    w.field->SetProperty(EvidProp::CustomImageTag, L"Sketch");
    const kParentResources res = w.Res(w.form);
    TempDir dir;
    std::ofstream(dir / "sketch.png") << "png";
    // Starts without a name. The host answers with C-1, the document resolves that GUID to this
    // workbook, and the restore is then expected to name it; without the entry in the document
    // there would be nothing to name.
    kWrkBk added;
    added.SetProperty(ItemProp::Guid, L"C-1");
    added.SetProperty(EvidProp::File, L"sketch.png");
    w.document.attachments[L"C-1"] = &added;
    w.host.customGuid = L"C-1";
    w.globals.settings[{L"RememberMe_x", L"Photo"}] = GlobalUtil::FromUtf8((dir / "sketch.png").string());
    w.field->RememberValue(1, L"RememberMe_x", L"Photo", &res);
    EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"C-1");
    // The name every look-up of the custom image uses (drawing, forgetting, the image button).
    EXPECT_EQ(added.GetProperty(ItemProp::Name), L"*sketch");
    EXPECT_EQ(FindCustomImageAttachment({&added}, L"Sketch"), &added);
}

namespace {

// Runs one complete export in its constructor and keeps the resulting XML for questions. The
// export writes below the Photo element, so the cursor is reset and set on that element again;
// Children and Child then look at whatever element the cursor stands on, which after IntoElem is
// the inner one.
struct ExportRun {
    XmlCursor xml;
    explicit ExportRun(EvidWorld& w)
    {
        xml.AddElem(L"Photo");
        w.field->StoreDataToXml(xml, &w.document, w.form, w.host.options, nullptr);
        xml.ResetPos();
        xml.FindElem();
    }
    std::vector<std::wstring> Children()
    {
        std::vector<std::wstring> names;
        xml.ResetChildPos();
        while (xml.FindChildElem())
            names.push_back(xml.GetChildTagName());
        return names;
    }
    // Gives an empty text both for a missing child and for one without content. Where the
    // difference matters, the tests call FindChildElem themselves.
    std::wstring Child(const std::wstring& name)
    {
        xml.ResetChildPos();
        return xml.FindChildElem(name) ? xml.GetChildData() : L"";
    }
};

// Lets a second implementation judge the output, so the encoder is not checked by its own decoder.
// The input is written in binary mode to keep each CR LF as it is. If the script cannot start or
// stops with an error, the expected line is missing from the returned text and the caller's
// comparison fails.
std::string RunPython(const TempDir& dir, const std::string& script, const std::string& input)
{
    std::ofstream(dir / "in.txt", std::ios::binary) << input;
    std::ofstream(dir / "check.py") << script;
    std::string out;
    const std::string cmd = "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "in.txt").string();
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

} // namespace

TEST(EvidenceLink, ExportInlineBase64AndMetadataPaths)
{
    TempDir data;
    // The provider refers to the local data by reference, so it is taken away again at the end,
    // before the folder goes. The data folder is where the export writes its picture files.
    kAppdataPath::SetDataFolderProvider([&] { return data.File(); });
    EvidWorld w;
    auto attachment = w.MakeAttachment(L"PH-1");
    kDrawing* meta = w.AddMetadataForm(*attachment);
    // The paths cover the forms an item can have: plain, with slashes at both ends, and a lone
    // slash. The first two share one Location element; the lone slash names no element, so "Skip"
    // must not appear in the output.
    for (auto [name, path, value] : {std::tuple{L"Lat", L"Location/Latitude", L"52.1"},
                                     std::tuple{L"Lon", L"/Location/Longitude/", L"4.3"},
                                     std::tuple{L"Skip", L"/", L"x"}}) {
        auto* t = new fiText(WorldRect{0, 100, 100, 0}, name);
        t->SetProperty(ItemProp::XmlPath, path);
        t->SetText(nullptr, {}, value);
        meta->FindLayer(L"Form Entry")->AddShape(t, false);
    }

    ExportRun none(w);  // no link: nothing
    EXPECT_TRUE(none.Children().empty());

    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-1");
    w.globals.settings[{L"ImageConversion_Xml_", L"ResolutionPixels"}] = L"64";
    // The fake now obeys the limit, so the 200 x 100 picture has to come out with its longer side
    // at 64 or less.
    w.host.fitToLimit = true;
    ExportRun run(w);
    EXPECT_EQ(run.Children(), (std::vector<std::wstring>{L"PhotoId", L"Format", L"FileName", L"SizeX", L"SizeY",
                                                          L"ImageBits", L"Location"}));
    EXPECT_EQ(run.Child(L"PhotoId"), L"PH-1");
    EXPECT_EQ(run.Child(L"Format"), L"jpg");
    EXPECT_EQ(run.Child(L"FileName"), L"C:\\photos\\dsc001.jpg");
    const int sx = std::stoi(run.Child(L"SizeX")), sy = std::stoi(run.Child(L"SizeY"));
    EXPECT_LE(std::max(sx, sy), 64);
    EXPECT_GT(std::min(sx, sy), 0);
    run.xml.ResetChildPos();
    ASSERT_TRUE(run.xml.FindChildElem(L"ImageBits"));
    EXPECT_EQ(run.xml.GetChildAttrib(L"encoding"), L"base64");
    run.xml.ResetChildPos();
    ASSERT_TRUE(run.xml.FindChildElem(L"Location"));
    // Moves the cursor into Location so that Children and Child describe its content. OutOfElem
    // below has to undo this before ImageBits is looked up again on the outer level.
    run.xml.IntoElem();
    EXPECT_EQ(run.Children(), (std::vector<std::wstring>{L"Latitude", L"Longitude"}));
    EXPECT_EQ(run.Child(L"Latitude"), L"52.1");
    run.xml.OutOfElem();

    // The Base64 text: CR LF first and after every 64 characters; a JPEG inside.
    const std::string b64 = Unicode::ToUtf8(run.Child(L"ImageBits"));
    // Because the text begins and ends with CR LF, splitting it leaves an empty entry at both
    // ends. lines[1:-2] are then the full lines and lines[-2] is the last one, which may be
    // shorter: 132 characters give lines of 64, 64 and 4. With validate on, a character outside
    // the Base64 alphabet raises an error instead of being skipped.
    const std::string script = R"(
import sys, base64
t = open(sys.argv[1], 'rb').read().decode()
lines = t.split('\r\n')
ok = t.startswith('\r\n') and t.endswith('\r\n') and all(len(l) == 64 for l in lines[1:-2]) and 0 < len(lines[-2]) <= 64
raw = base64.b64decode(''.join(lines), validate=True)
print('layout' if ok else 'bad-layout', 'jpeg' if raw[:3] == b'\xff\xd8\xff' else 'not-jpeg')
)";
    EXPECT_EQ(RunPython(data, script, b64), "layout jpeg\n");
    // Inline delivery leaves its written file to the data folder's clean-up.
    size_t files = 0;
    // The export of the unlinked field wrote no picture, so the single .jpg found here comes from
    // the inline export.
    for (const auto& e : std::filesystem::recursive_directory_iterator(data.path()))
        files += e.path().extension() == ".jpg";
    EXPECT_EQ(files, 1u);

    // File delivery (any case) names the kept file.
    w.host.options = L"<XmlContent><AttachedImages Delivery='FILE'/></XmlContent>";
    ExportRun file(w);
    const std::wstring path = file.Child(L"ImageFile");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path))) << Unicode::ToUtf8(path);
    file.xml.ResetChildPos();
    EXPECT_FALSE(file.xml.FindChildElem(L"ImageBits"));
    kAppdataPath::SetDataFolderProvider({});
}

// The formset's format is taken at its colour depth (8 bits unless set); a format the
// table does not know at that depth gives JPEG for a buffer of no known format.
TEST(EvidenceLink, ExportWritesTheFormatAtTheSettingsColourDepth)
{
    TempDir data;
    kAppdataPath::SetDataFolderProvider([&] { return data.File(); });
    EvidWorld w;
    auto attachment = w.MakeAttachment(L"PH-4");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-4");
    // File delivery is chosen because the XML does not state the colour depth; the picture has to
    // be read back from the path in ImageFile to learn it.
    w.host.options = L"<XmlContent><AttachedImages Delivery='file'/></XmlContent>";
    struct Case {
        const wchar_t* format;
        const wchar_t* bits;  // null: not set
        const wchar_t* name;
        uint32_t depth;
    };
    // With no depth set, png and bmp are written at 8 bits. PNG in capitals at 24 bits is still
    // reported as "png". bmp at 16 bits falls back to jpg, and jpg comes out at 24 bits even
    // though no depth was set.
    const Case cases[] = {
        {L"png", nullptr, L"png", 8}, {L"PNG", L"24", L"png", 24}, {L"bmp", nullptr, L"bmp", 8},
        {L"bmp", L"16", L"jpg", 24},  {L"jpg", nullptr, L"jpg", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.format) + "/" + (c.bits ? Unicode::ToUtf8(c.bits) : "-"));
        w.globals.settings[{L"ImageConversion_Xml_", L"Format"}] = c.format;
        // The key is erased when a case has no depth. Otherwise the 24 set for PNG would still be
        // there for the bmp case after it, which expects the default of 8.
        if (c.bits)
            w.globals.settings[{L"ImageConversion_Xml_", L"ColorBits"}] = c.bits;
        else
            w.globals.settings.erase({L"ImageConversion_Xml_", L"ColorBits"});
        ExportRun run(w);
        EXPECT_EQ(run.Child(L"Format"), c.name);
        CISImageEx written;
        ASSERT_EQ(written.ReadFile(run.Child(L"ImageFile")), 0u);
        EXPECT_EQ(written.GetBitsPerPixel(), c.depth);
    }
    kAppdataPath::SetDataFolderProvider({});
}

// The photograph is fitted into the box only when its own pixels exceed it (or cannot
// be read), never with a box below 1; its pixels are released after every export.
TEST(EvidenceLink, ExportFitsOnlyPicturesLargerThanTheBox)
{
    TempDir data;
    kAppdataPath::SetDataFolderProvider([&] { return data.File(); });
    EvidWorld w;
    auto attachment = w.MakeAttachment(L"PH-3");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-3");
    // box is the setting as text, pixels the photograph's own size, and limit the side the host
    // should be asked for, where 0 means no limit.
    struct Case {
        const wchar_t* box;
        std::optional<SIZE> pixels;
        LONG limit;
    };
    // In a box of 64, a picture of 50 x 64 just fits and gets no limit, while 65 x 10 is over on
    // one side only and is fitted. Unknown pixels are treated as too large. A box of 0 is no box
    // at all, so even 4000 x 3000 is left alone.
    const Case cases[] = {
        {L"64", SIZE{4000, 3000}, 64}, {L"64", SIZE{50, 64}, 0}, {L"64", SIZE{65, 10}, 64},
        {L"64", std::nullopt, 64},     {L"0", SIZE{4000, 3000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.box));
        w.globals.settings[{L"ImageConversion_Xml_", L"ResolutionPixels"}] = c.box;
        w.host.pixels = c.pixels;
        w.host.limits.clear();
        w.host.released = 0;
        ExportRun run(w);
        ASSERT_EQ(w.host.limits.size(), 1u);
        EXPECT_EQ(w.host.limits[0].cx, c.limit);
        EXPECT_EQ(w.host.limits[0].cy, c.limit);
        // One release is expected in each case, including the one where the pixels could not be
        // loaded.
        EXPECT_EQ(w.host.released, 1);
        // The fake ignores the limit here because fitToLimit is off, so the size reported in the
        // XML is that of the picture it returned and not of the box.
        EXPECT_EQ(run.Child(L"SizeX"), L"200");
    }
    kAppdataPath::SetDataFolderProvider({});
}

// The photograph is the image of the attachment's first scene: an image scene behind
// another scene is not the attachment's picture.
TEST(EvidenceLink, ExportTakesThePictureOfTheFirstSceneOnly)
{
    TempDir data;
    kAppdataPath::SetDataFolderProvider([&] { return data.File(); });
    EvidWorld w;
    auto attachment = w.MakeAttachment(L"PH-5");
    kDrawing* photo = attachment->GetSceneAt(0);
    // Taken out of the list without being deleted, which the check of the returned pointer
    // confirms. It is appended again after the metadata form has taken the first place, so both
    // scenes exist and only their order is different.
    ASSERT_EQ(attachment->Scenes().RemoveById(photo->GetId()), photo);
    w.AddMetadataForm(*attachment);
    ASSERT_NE(attachment->Scenes().AddTail(photo), 0);
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-5");

    ExportRun run(w);
    EXPECT_TRUE(run.Children().empty());
    // The field gives up before it asks for a picture; an image that was made and then thrown away
    // would show as an entry in limits.
    EXPECT_TRUE(w.host.limits.empty());
    kAppdataPath::SetDataFolderProvider({});
}

TEST(EvidenceLink, ExportWritesTheTemporaryItemsOfTheMetadataForm)
{
    TempDir data;
    kAppdataPath::SetDataFolderProvider([&] { return data.File(); });
    EvidWorld w;
    auto attachment = w.MakeAttachment(L"PH-2");
    kDrawing* meta = w.AddMetadataForm(*attachment);
    // Property 504 describes an item that is not on the form itself. Its formula refers to the
    // item Lat, so exporting it needs a working copy of the form in which the formula can be
    // calculated: Copy receives Lat's 52.1.
    meta->SetProperty(504, L"<Items><Item Name=\"Copy\"><Property ID=\"XmlPath\">Location/Copy</Property>"
                           L"<Property ID=\"Formula\">=Lat</Property></Item></Items>");
    auto* lat = new fiText(WorldRect{0, 100, 100, 0}, L"Lat");
    lat->SetProperty(ItemProp::XmlPath, L"Location/Latitude");
    lat->SetText(nullptr, {}, L"52.1");
    meta->FindLayer(L"Form Entry")->AddShape(lat, false);
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-2");
    // Counted before the export, so that a working copy left behind in the workbook would show as
    // a difference afterwards.
    const size_t scenes = w.workbook.GetSceneCount();

    ExportRun run(w);
    run.xml.ResetChildPos();
    ASSERT_TRUE(run.xml.FindChildElem(L"Location"));
    run.xml.IntoElem();
    EXPECT_EQ(run.Children(), (std::vector<std::wstring>{L"Latitude", L"Copy"}));
    EXPECT_EQ(run.Child(L"Copy"), L"52.1");
    // The copy and its items are gone again; the form keeps its one item.
    EXPECT_EQ(w.workbook.GetSceneCount(), scenes);
    EXPECT_EQ(w.workbook.FindSceneByName(L"Image Metadata"), nullptr);
    EXPECT_EQ(meta->FindLayer(L"Form Entry")->GetShapes().GetCount(), 1u);
    kAppdataPath::SetDataFolderProvider({});
}

TEST(EvidenceLink, FormEntryShowsPromptOrAKeptPreview)
{
    EvidWorld w;
    w.host.document = &w.document;
    SDC dc;
    dc.SetScaleRecord(w.form->GetScale());
    dc.m_formEntry = 1;
    // The prompt is not the field's own value. Giving the field a text first shows that drawing
    // the prompt does not replace it for good.
    w.field->SetText(nullptr, {}, L"kept");
    w.field->Draw(dc);  // nothing linked: the prompt is drawn, the text comes back
    EXPECT_EQ(w.field->GetText(), L"kept");
    EXPECT_EQ(w.field->GetPreview(), nullptr);

    auto attachment = w.MakeAttachment(L"PH-2");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-2");
    w.field->Draw(dc);
    const kDrawing* preview = w.field->GetPreview();
    ASSERT_NE(preview, nullptr);
    // Scaled into the field and centred on it.
    const WorldRect fb = w.field->GetBounds(), pb = const_cast<kDrawing*>(preview)->GetBounds();
    EXPECT_NEAR((pb.left + pb.right) / 2.0, (fb.left + fb.right) / 2.0, 2);
    EXPECT_LE(pb.right - pb.left, fb.right - fb.left + 2);
    w.field->Draw(dc);
    EXPECT_EQ(w.field->GetPreview(), preview);  // reused while the scene is unchanged
    w.field->Offset(100, 0);                    // moving drops it
    EXPECT_EQ(w.field->GetPreview(), nullptr);
    w.field->Draw(dc);
    // Compared with null only. The earlier preview has been dropped, and a new object may well be
    // created at the same address, so comparing with the old pointer would prove nothing.
    EXPECT_NE(w.field->GetPreview(), nullptr);

    // A custom image of the field's tag wins over the linked GUID.
    auto custom = w.MakeAttachment(L"CU-1");
    custom->SetProperty(ItemProp::Name, L"*sketch");
    w.host.attachments = {custom.get()};
    w.field->SetProperty(EvidProp::CustomImageTag, L"Sketch");
    EXPECT_EQ(w.field->FindLinkedScene(&w.document, nullptr), custom->GetSceneAt(0));
}

// The preview is moved by the field's centre less the centre of the scene's bounds
// scaled as points are (edges rounded first, then halved).
TEST(EvidenceLink, PreviewCentresTheScaledSceneBounds)
{
    const int32_t widths[] = {3, 6};  // the scale (202/302) makes the rounded half differ
    for (int32_t width : widths) {
        SCOPED_TRACE(width);
        EvidWorld w;
        w.host.document = &w.document;
        w.field->SetFigure(new cfRect(SPoint(0, 0), 400, 200, 0.0));
        auto wb = std::make_unique<kWrkBk>();
        wb->SetProperty(ItemProp::Guid, L"PV-1");
        auto* scene = new kDrawing(L"Photo", DgmScale(2, 2, 48.0, 100));
        scene->SetPropertyInt(82, 10);
        scene->AddLayer(L"Image")->AddShape(new kImage(WorldRect{0, 300, width, 0}), false);
        wb->Scenes().AddTail(scene);
        w.document.attachments[L"PV-1"] = wb.get();
        w.field->SetProperty(ItemProp::LinkEvidGuid, L"PV-1");
        SDC dc;
        dc.SetScaleRecord(w.form->GetScale());
        dc.m_formEntry = 1;
        w.field->Draw(dc);
        kDrawing* preview = const_cast<kDrawing*>(w.field->GetPreview());
        ASSERT_NE(preview, nullptr);

        const WorldRect fb = w.field->GetBounds(), sb = scene->GetBounds();
        // The smaller ratio is used so that the scene fits both ways. The field is more than 400
        // wide and the scene only a few units, so it is the heights that decide: 202 / 302.
        const double s = std::min(double(fb.right - fb.left) / (sb.right - sb.left),
                                  double(fb.top - fb.bottom) / (sb.top - sb.bottom));
        SPoint lo(sb.left, sb.bottom), hi(sb.right, sb.top);
        lo.Scale(s);
        hi.Scale(s);
        // The expected place is worked out on a separate clone scaled by the same factor, so the
        // linked scene itself is not altered and the rounding of the scaled shapes enters both
        // sides of the comparison alike.
        std::unique_ptr<kShape> copy(scene->Clone());
        auto* scaled = dynamic_cast<kDrawing*>(copy.get());
        ASSERT_NE(scaled, nullptr);
        scaled->Scale(s);
        // Both centres are found as the lower edge plus half the extent in whole numbers. Scaling
        // the exact centre instead could differ by one unit, which is why the two scaled edges are
        // rounded before halving.
        const int32_t dx = fb.left + (fb.right - fb.left) / 2 - (lo.x + (hi.x - lo.x) / 2);
        EXPECT_EQ(preview->GetBounds().left, scaled->GetBounds().left + dx);
    }
}

// A turned field offers "Closed Shape" and its drop outline turns with it.
TEST(EvidenceLink, TurnedFieldConvertsAndPreviewsTurned)
{
    EvidWorld w;
    struct Case {
        double rotation;
        bool closedShape;
    };
    const Case cases[] = {{0.0, false}, {0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        w.field->SetFigure(new cfRect(SPoint(0, 0), 400, 200, c.rotation));
        EXPECT_EQ(w.field->Qry_CommandEnabled(40097), c.closedShape);
        event_OLEDrag over(&w.ctx, 1, SPoint(0, 0));
        over.text1 = L"LINKEV";
        // The caller owns the feedback shape. It has to hold a figure of its own, as the last
        // check shows, because a figure shared with the field would have two owners.
        std::unique_ptr<kShape> feedback(w.field->CreateDropFeedback(over));
        auto* wrap = dynamic_cast<kCfWrap*>(feedback.get());
        ASSERT_NE(wrap, nullptr);
        auto* rect = dynamic_cast<const cfRect*>(wrap->GetFigure());
        ASSERT_NE(rect, nullptr);
        EXPECT_DOUBLE_EQ(rect->GetRotation(), c.rotation);
        EXPECT_EQ(rect->GetWidth(), 400);
        EXPECT_NE(static_cast<const kFigure*>(rect), static_cast<const kFigure*>(w.field->GetFigure()));
    }
}

TEST(EvidenceLink, TurnedFieldTakesDropsOnlyOnItsRectangle)
{
    EvidWorld w;
    // 400 x 200 about the origin, turned by half a radian: (215, 170) lies within the
    // axis-aligned bounds of the turned rectangle but outside the rectangle itself.
    w.field->SetFigure(new cfRect(SPoint(0, 0), 400, 200, 0.5));
    struct Case {
        const wchar_t* word;
        SPoint point;
        bool accepted;
    };
    // Turned back by half a radian, (215, 170) lies about 270 from the centre along the long side,
    // where the rectangle ends at 200; the axis-aligned bounds reach about 223 and 183. The last
    // case uses the centre, so there it is the unknown word that is refused and not the place.
    const Case cases[] = {{L"LINKEV", SPoint(0, 0), true}, {L"LINKEV", SPoint(215, 170), false},
                          {L"LINKEV", SPoint(-215, -170), false}, {L"OTHER", SPoint(0, 0), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x);
        EXPECT_EQ(w.field->Qry_AcceptsContextCommand(c.word, c.point) != nullptr, c.accepted);
    }
}

TEST(EvidenceLink, CustomImageRedrawsOnlyInTheWindowShowingTheBroadcastsDrawing)
{
    // Counts redraw requests in place of a real window.
    struct CountingWindow : kViewWindow {
        int invalidated = 0;
        void InvalidateDeviceRect(const RECT&, bool) override { ++invalidated; }
    };
    enum Shown { None, Same, Other };
    for (Shown shown : {None, Same, Other}) {
        SCOPED_TRACE(int(shown));
        EvidWorld w;
        kDrawing* other = w.AddForm(L"Other");
        CountingWindow window;
        w.ctx.window = &window;
        // ctx.drawing is what the window shows, and record.drawing is the form the broadcast is
        // about. Only when they are the same drawing may the field ask for a redraw, since its
        // place means nothing in another one.
        w.ctx.drawing = shown == None ? nullptr : shown == Same ? w.form : other;
        w.field->SetProperty(EvidProp::CustomImageTag, L"Sketch");
        kBroadcastResources record;
        record.firstText = L"SKETCH";
        record.toolContext = &w.ctx;
        record.drawing = w.form;
        w.field->Ntfy_Broadcast(L"CUSTOM_IMAGE_ATTACHED", L"CUST-1", record);
        // The link is taken over in all three cases; what the window shows affects the redraw
        // alone.
        EXPECT_EQ(w.field->GetProperty(ItemProp::LinkEvidGuid), L"CUST-1");
        EXPECT_EQ(window.invalidated > 0, shown == Same);
    }
}

namespace {

class LinkPdf : public kFormPdfTarget {
public:
    int images = 0;
    std::vector<std::wstring> links;
    // The right and bottom members hold a width and a height here, not edges, and the checks below
    // read them that way.
    RECT placed{};  // left, top, width, height of the last picture
    void DrawBitmap(const CBitmap&, int x, int y, int w, int h) override
    {
        ++images;
        placed = RECT{x, y, w, h};
    }
    // Only the destination is kept. The tests expect it to be the GUID of the linked attachment.
    void AddLink(int, int, int, int, const std::wstring& d) override { links.push_back(d); }
};

} // namespace

TEST(EvidenceLink, PdfLinksPhotographsOnlyFromPhotoPagesAndDiagramsAlways)
{
    EvidWorld w;
    w.host.document = &w.document;
    auto attachment = w.MakeAttachment(L"PH-3");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-3");
    w.field->SetFigure(new cfRect(WorldRect{2540, -2540, 2540 * 3, -2540 * 3}));
    LinkPdf pdf;
    SDC dc;
    dc.SetScaleRecord(w.form->GetScale());
    dc.m_pdfTarget = &pdf;
    // The workbook and the scene id tell the field which form is being drawn. The photo-page flag
    // tested below sits on that form.
    dc.m_workbook = &w.workbook;
    dc.m_sceneId = w.form->GetId();
    w.field->Draw(dc);
    EXPECT_EQ(pdf.images, 1);
    EXPECT_TRUE(pdf.links.empty());
    w.form->FlagWord |= 0x2000;  // a photo page
    w.field->Draw(dc);
    EXPECT_EQ(pdf.links, std::vector<std::wstring>{L"PH-3"});

    attachment->GetSceneAt(0)->SetPropertyInt(82, 3);  // not an image scene
    w.form->FlagWord &= ~0x2000u;
    w.field->Draw(dc);
    // The target keeps counting over the three draws: one picture each, but a link only from the
    // second and third. With the photo-page flag cleared again, the last link comes from the
    // attachment now being a diagram.
    EXPECT_EQ(pdf.images, 3);
    EXPECT_EQ(pdf.links.size(), 2u);
}

namespace {

// A shape that notes the attachments of each context it is drawn in.
class AttachmentsProbe : public kShape {
public:
    // Shared by all instances, because the scene may be drawn from a clone and a list inside the
    // added probe would then stay empty. For the same reason it has to be cleared before use.
    static inline std::vector<const kAttachColl*> seen;
    WorldRect GetBounds() const override { return WorldRect{0, 3000, 4000, 0}; }
    bool HitTest(const SPoint&, int) const override { return false; }
    void Offset(int32_t, int32_t) override {}
    kShape* Clone() const override { return new AttachmentsProbe; }
    void Draw(SDC& dc) override { seen.push_back(dc.m_attachments); }
};

} // namespace

// A linked scene drawn on a PDF page is drawn with the page's attachments, so its link
// symbols show their exhibit labels.
TEST(EvidenceLink, PdfSceneIsDrawnWithThePagesAttachments)
{
    EvidWorld w;
    w.host.document = &w.document;
    auto attachment = w.MakeAttachment(L"PH-3");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-3");
    w.field->SetFigure(new cfRect(WorldRect{2540, -2540, 2540 * 3, -2540 * 3}));
    kDrawing* scene = attachment->GetSceneAt(0);
    scene->SetPropertyInt(82, 3);  // not an image scene: the scene's own rendering
    scene->AddLayer(L"Probe")->AddShape(new AttachmentsProbe, false);
    kAttachColl attachments;
    LinkPdf pdf;
    SDC dc;
    dc.SetScaleRecord(w.form->GetScale());
    dc.m_pdfTarget = &pdf;
    dc.m_workbook = &w.workbook;
    dc.m_sceneId = w.form->GetId();
    dc.m_attachments = &attachments;
    AttachmentsProbe::seen.clear();
    w.field->Draw(dc);
    EXPECT_EQ(pdf.images, 1);
    // Stops here when the probe was not drawn, since back() on an empty vector is undefined.
    ASSERT_FALSE(AttachmentsProbe::seen.empty());
    EXPECT_EQ(AttachmentsProbe::seen.back(), &attachments);
}

// The field's place on the page in points: a form laid out down from the origin counts
// hundredths of a millimetre (as an output in that map mode does); a field above the
// origin goes through the page's mapping, as the page's diagram views do.
TEST(EvidenceLink, PdfPlacementFollowsTheOutputMapMode)
{
    EvidWorld w;
    w.host.document = &w.document;
    auto attachment = w.MakeAttachment(L"DG-1");
    attachment->GetSceneAt(0)->SetPropertyInt(82, 3);  // a diagram: drawn over the whole field
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"DG-1");
    struct Case {
        int mapMode;
        bool aboveOrigin;
    };
    // A field below the origin is expected at the same place in both map modes, because its units
    // are then taken as hundredths of a millimetre whatever the mode. Only the field above the
    // origin depends on the mapping of the page.
    for (const Case& c : {Case{MM_HIMETRIC, false}, Case{MM_TEXT, false}, Case{MM_TEXT, true}}) {
        SCOPED_TRACE(testing::Message() << c.mapMode << c.aboveOrigin);
        w.field->SetFigure(new cfRect(c.aboveOrigin ? WorldRect{2540, 2540 * 4, 2540 * 3, 2540}
                                                    : WorldRect{2540, -2540, 2540 * 3, -2540 * 4}));
        const WorldRect b = w.field->GetBounds();  // the figure and its border
        LinkPdf pdf;
        CDC page;
        ASSERT_TRUE(page.CreateImageDC(100, 100));
        SDC dc(&page, nullptr, 1);
        dc.SetScaleRecord(w.form->GetScale());
        dc.SetMapMode(c.mapMode);
        dc.m_pdfTarget = &pdf;
        dc.m_workbook = &w.workbook;
        dc.m_sceneId = w.form->GetId();
        // Worked out before drawing, so that nothing Draw does to the context can influence the
        // expected place.
        RECT want{};
        if (c.aboveOrigin) {
            // The corners go to device pixels first and from there to points, 72 to the inch. Each
            // edge is cut to a whole number before the width and height are taken as differences.
            POINT p[2] = {{b.left, b.top}, {b.right, b.bottom}};
            dc.LPtoDP(p, 2);
            const double dx = dc.GetDeviceCaps(LOGPIXELSX), dy = dc.GetDeviceCaps(LOGPIXELSY);
            const LONG x = LONG(p[0].x * 72.0 / dx), y = LONG(p[0].y * 72.0 / dy);
            want = {x, y, LONG(p[1].x * 72.0 / dx) - x, LONG(p[1].y * 72.0 / dy) - y};
        } else {
            // 2540 hundredths of a millimetre are one inch or 72 points, so an edge at 7620 lies
            // at 216. Each edge is truncated by itself and the size is their difference; dividing
            // the width directly could be off by one. abs is needed because y runs negative below
            // the origin.
            const LONG x = b.left * 72 / 2540, y = std::abs(b.top * 72 / 2540);
            want = {x, y, b.right * 72 / 2540 - x, std::abs(b.bottom * 72 / 2540) - y};
        }
        w.field->Draw(dc);
        ASSERT_EQ(pdf.images, 1);
        EXPECT_EQ(pdf.placed.left, want.left);
        EXPECT_EQ(pdf.placed.top, want.top);
        EXPECT_EQ(pdf.placed.right, want.right);
        EXPECT_EQ(pdf.placed.bottom, want.bottom);
    }
}

// Printed, off-screen and PDF pictures of an image scene are its annotated picture at
// the output's size; a read-only case draws inactive layers ungreyed.
TEST(EvidenceLink, OutputPicturesAreAnnotatedImagesAtTheOutputsSize)
{
    EvidWorld w;
    w.host.document = &w.document;
    auto attachment = w.MakeAttachment(L"PH-5");
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-5");
    w.field->SetFigure(new cfRect(WorldRect{2540, -2540, 2540 + 1440 * 2, -2540 - 1440 * 2}));
    const WorldRect b = w.field->GetBounds();
    enum Output { Pdf, Print, Offscreen };
    struct Case {
        Output output;
        bool readOnly;
    };
    for (const Case& c : {Case{Pdf, false}, Case{Print, true}, Case{Offscreen, false}}) {
        SCOPED_TRACE(int(c.output));
        w.host.limits.clear();
        w.host.readOnly = c.readOnly;
        LinkPdf pdf;
        CDC page;
        ASSERT_TRUE(page.CreateImageDC(100, 100));
        SDC dc(&page, nullptr, 1);
        dc.SetScaleRecord(w.form->GetScale());
        dc.m_workbook = &w.workbook;
        dc.m_sceneId = w.form->GetId();
        dc.m_pdfTarget = c.output == Pdf ? &pdf : nullptr;
        dc.m_bPrinting = c.output == Print;
        dc.m_offscreen = c.output == Offscreen;
        // Set before each draw, so that a 0 afterwards can only come from the field. It is
        // expected to clear the setting in the caller's own context when the case is read-only.
        dc.m_grayInactiveLayers = 1;
        w.field->Draw(dc);
        EXPECT_EQ(dc.m_grayInactiveLayers, c.readOnly ? 0 : 1);
        ASSERT_EQ(w.host.limits.size(), 1u);
        const SIZE asked = w.host.limits[0];
        const int twW = dc.GetScale().LuToTwips(b.right - b.left), twH = dc.GetScale().LuToTwips(b.top - b.bottom);
        RECT device{b.left, b.top, b.right, b.bottom};
        dc.LPtoDP(&device);
        const int dw = std::abs(int(device.right - device.left)), dh = std::abs(int(device.bottom - device.top));
        switch (c.output) {
        case Pdf:
            // A PDF picture is asked for at 200 pixels to the inch: the size in twips over 1440
            // gives inches, so 1440 twips ask for 200 pixels.
            EXPECT_EQ(asked.cx, int(std::lround(twW / 1440.0 * 200)));
            EXPECT_EQ(asked.cy, int(std::lround(twH / 1440.0 * 200)));
            // The 2:1 picture fitted into the placement and centred in it.
            ASSERT_EQ(pdf.images, 1);
            {
                // In points (the field lies down from the origin): as wide as the field,
                // half as high, centred.
                const LONG x = b.left * 72 / 2540, y = std::abs(b.top * 72 / 2540);
                const LONG pw = b.right * 72 / 2540 - x, ph = std::abs(b.bottom * 72 / 2540) - y;
                EXPECT_EQ(pdf.placed.right, pw);
                // The picture is twice as wide as high and the field is square, so the full width
                // is used, half the height is filled, and the rest is split evenly above and
                // below.
                EXPECT_EQ(pdf.placed.bottom, pw / 2);
                EXPECT_EQ(pdf.placed.top, y + (ph - pw / 2) / 2);
            }
            break;
        case Print:
            // The longer side becomes [Image] PrtResizeMax.
            EXPECT_EQ(asked.cx, 2100);
            // The other side follows in proportion to the field's size on the device, not to the
            // picture's own shape, which at this point has not been made.
            EXPECT_EQ(asked.cy, int(std::lround(double(dh) * 2100 / dw)));
            break;
        case Offscreen:
            EXPECT_EQ(asked.cx, dw);
            EXPECT_EQ(asked.cy, dh);
            break;
        }
    }
}

// The source file's name shows in small type along the bottom of the field, and the
// picture takes the area above it.
TEST(EvidenceLink, CaptionRunsAlongTheBottom)
{
    EvidWorld w;
    w.host.document = &w.document;
    auto attachment = w.MakeAttachment(L"PH-6");
    attachment->SetProperty(EvidProp::File, L"C:\\photos\\dsc001.jpg");
    attachment->GetSceneAt(0)->SetPropertyInt(82, 3);  // drawn over the whole picture area
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"PH-6");
    w.field->ItemFlags |= ItemFlag::ShowSrcName;
    const WorldRect world{0, 2880, 4320, 0};
    w.field->SetFigure(new cfRect(world));
    // Without a border line, ink in the image can only come from the caption.
    w.field->GetStyle().SetLineColor(viColor(viColor::kNone));
    // 4320 x 2880 twips are 3 x 2 inches, which at 96 pixels to the inch make 288 x 192.
    const int width = 4320 * 96 / 1440, height = 2880 * 96 / 1440;
    SDC dc;
    ASSERT_TRUE(dc.CreateImageDC(width, height));
    dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));  // world units are twips
    RECT device{0, 0, width, height};
    dc.FitWorldToDevice(device, world, 0);
    // The linked picture goes to this target while the caption is drawn into the image, so the two
    // can be checked separately.
    LinkPdf pdf;
    dc.m_pdfTarget = &pdf;
    w.field->Draw(dc);
    // Counts the pixels that are not white in the rows from y0 up to but not including y1.
    auto inked = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x)
                n += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(inked(height - 20, height), 20);
    EXPECT_EQ(inked(0, height / 2), 0);
    ASSERT_EQ(pdf.images, 1);
    // The caption's lines come off the picture's place.
    LinkPdf without;
    // The same field is drawn again without its caption for comparison. Its picture must then be
    // higher, which shows that the caption's space is taken from the picture and not laid over it.
    dc.m_pdfTarget = &without;
    w.field->ItemFlags &= ~ItemFlag::ShowSrcName;
    w.field->Draw(dc);
    ASSERT_EQ(without.images, 1);
    EXPECT_LT(pdf.placed.bottom, without.placed.bottom);
}

// The linked scene: the field's GUID with the source's file name as caption, or the
// formset master's attachment named by property 95, where the GUID plays no part.
TEST(EvidenceLink, LinkedSceneByGuidOrFromTheFormsetMaster)
{
    EvidWorld w;
    auto linked = w.MakeAttachment(L"EV-1");
    w.host.attachments = {linked.get()};
    auto logo = w.MakeAttachment(L"MA-1");
    logo->SetProperty(ItemProp::Name, L"LOGO");
    auto other = w.MakeAttachment(L"MA-2");
    other->SetProperty(ItemProp::Name, L"logo");
    // The names differ only in case, and "logo" stands first. A search that ignored case would
    // return it for "LOGO" as well.
    w.host.master = {other.get(), logo.get()};
    w.field->SetProperty(ItemProp::LinkEvidGuid, L"EV-1");
    w.field->ItemFlags |= ItemFlag::ShowSrcName;

    // The caption is the file name of the source as a location; a bare name is none.
    for (const auto& [file, expected] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"C:\\photos\\dsc001.jpg", L"dsc001.jpg"},
             {L"http://host/cases/p7.png", L"p7.png"},
             {L"dsc001.jpg", L""},
             {L"", L""}}) {
        linked->SetProperty(EvidProp::File, file);
        std::wstring caption;
        EXPECT_EQ(w.field->FindLinkedScene(&w.document, &caption), linked->GetSceneAt(0));
        EXPECT_EQ(caption, expected) << file.size();
    }
    std::wstring caption;

    struct Case {
        const wchar_t* master;
        kWrkBk* book;
    };
    // "Logo" matches neither name and must give no scene at all, although the field is still
    // linked to EV-1. Once a master attachment is named, the GUID is no fallback.
    for (const Case& c : {Case{L"LOGO", logo.get()}, Case{L"logo", other.get()}, Case{L"Logo", nullptr}}) {
        w.field->SetProperty(EvidProp::MasterAttachment, c.master);
        caption.clear();
        kDrawing* scene = w.field->FindLinkedScene(&w.document, &caption);
        EXPECT_EQ(scene, c.book ? c.book->GetSceneAt(0) : nullptr) << std::wstring(c.master).size();
        EXPECT_TRUE(caption.empty());
    }
}

// An attachment without scenes gives the form-entry prompt and nothing anywhere else,
// not even its caption; a diagram attachment prints nothing.
TEST(EvidenceLink, NothingButTheFormEntryPromptWithoutAPictureScene)
{
    EvidWorld w;
    w.host.document = &w.document;
    kWrkBk empty;
    empty.SetProperty(ItemProp::Guid, L"NO-SCENE");
    // The file name and the flag set below would be enough for a caption. An image without ink
    // therefore means it was held back, not that there was nothing to show.
    empty.SetProperty(EvidProp::File, L"C:\\photos\\dsc001.jpg");
    w.document.attachments[L"NO-SCENE"] = &empty;
    auto diagram = w.MakeAttachment(L"DIAGRAM");
    diagram->GetSceneAt(0)->SetPropertyInt(82, 3);
    w.field->ItemFlags |= ItemFlag::ShowSrcName;
    const WorldRect world{0, 2880, 4320, 0};
    w.field->SetFigure(new cfRect(world));
    w.field->GetStyle().SetLineColor(viColor(viColor::kNone));
    enum Output { FormEntry, Print, Offscreen, Pdf };
    struct Case {
        const wchar_t* guid;
        Output output;
        bool inked;
    };
    // The diagram has no PDF case because it does appear there as a picture; it is missing only
    // from print and off-screen output.
    for (const Case& c : {Case{L"NO-SCENE", FormEntry, true}, Case{L"NO-SCENE", Print, false},
                          Case{L"NO-SCENE", Offscreen, false}, Case{L"NO-SCENE", Pdf, false},
                          Case{L"DIAGRAM", Print, false}, Case{L"DIAGRAM", Offscreen, false}}) {
        // Puts attachment and output into one number: 80 to 83 for NO-SCENE with its 8 letters, 71
        // and 72 for DIAGRAM with 7, the last digit being the output.
        SCOPED_TRACE(std::wstring(c.guid).size() * 10 + int(c.output));
        w.field->SetProperty(ItemProp::LinkEvidGuid, c.guid);
        w.host.limits.clear();
        const int width = 4320 * 96 / 1440, height = 2880 * 96 / 1440;
        SDC dc;
        ASSERT_TRUE(dc.CreateImageDC(width, height));
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));
        RECT device{0, 0, width, height};
        dc.FitWorldToDevice(device, world, 0);
        LinkPdf pdf;
        dc.m_formEntry = c.output == FormEntry;
        dc.m_bPrinting = c.output == Print;
        dc.m_offscreen = c.output == Offscreen;
        dc.m_pdfTarget = c.output == Pdf ? &pdf : nullptr;
        w.field->Draw(dc);
        int inked = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                inked += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_EQ(inked > 0, c.inked) << inked;
        EXPECT_EQ(pdf.images, 0);
        EXPECT_TRUE(w.host.limits.empty());
        // The form-entry prompt is drawn but must not stay behind as the field's text, where it
        // would pass for an entry.
        EXPECT_EQ(w.field->GetText(), L"");
    }
}
