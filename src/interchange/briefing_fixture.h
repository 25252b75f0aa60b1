/*
 * Supplies cases backed by real picture and data files in the test's folder, and a host that
 * answers the writer from plain fields. SetUp installs the host and TearDown restores the former
 * one, so a test only fills the fields before the export and reads the recorded keys and steps
 * after it. The static helpers put items and diagrams on a form; the attachment helpers also write
 * the files they refer to.
 */
#pragma once
// Fixture of the briefing tests: a case with a form of briefing items, a diagram with
// three views, a photo, a custom image and a video, and a briefing host whose
// rasterizer is scripted (it writes a real PNG and answers with the next reply).
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "capture/image/is_image.h"
#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "interchange/briefing_export.h"
#include "lines/image.h"
#include "tests/support/string_table.h"

namespace briefing_test {

inline bool WriteTestPng(const std::filesystem::path& path, uint32_t width, uint32_t height)
{
    CISImageEx image;
    if (image.Allocate(width, height, 24) != 0)
        return false;
    // RowSize counts bytes, not pixels, so the pattern fills whole rows. The mask wraps it: byte
    // 40 of row 2 is 286, stored as 30.
    for (uint32_t y = 0; y < height; ++y)
        for (size_t x = 0; x < image.RowSize(); ++x)
            image.Row(y)[x] = uint8_t((x * 7 + y * 3) & 0xFF);
    // The format is looked up from a fixed name, so the result is a PNG whatever extension the
    // path has.
    return image.WriteFile(path.wstring(), CISImageEx::FormatFromExtension(L"x.png")) == 0;
}

// The settings and master pointers are borrowed. A test that points them at local objects sets
// them back to null before those objects go.
struct ScriptedBriefingHost : BriefingHost {
    std::filesystem::path install, util;
    std::wstring separator = L".";
    std::wstring templatesSetting;
    std::optional<std::wstring> stringFile; // unset: install/Locale/strings.ini
    std::vector<std::string> replies; // by call; past the end: 2000 by 1500
    std::vector<int> keys;
    int steps = 0;
    CSettingsMgr* settings = nullptr;
    CDossekDoc* master = nullptr;
    CSettingsMgr* Settings() override { return settings; }
    CDossekDoc* FormsetMaster(CDossekDoc&) override { return master; }
    std::wstring ProgramFolder() override { return install.wstring(); }
    std::wstring StringFile() override
    {
        return stringFile ? *stringFile : (install / "Locale" / "strings.ini").wstring();
    }
    std::wstring UtilFolder() override { return util.wstring(); }
    std::wstring DecimalSeparator() override { return separator; }
    std::wstring FormsetMasterSetting(CDossekDoc&, const std::wstring& name) override
    {
        return name == L"PptTemplateFolder" ? templatesSetting : std::wstring();
    }
    // Counts without pumping, so tests can check that progress was reported without a dialog.
    void StepProgress() override { ++steps; }
    int RasterizeBriefingView(const std::wstring&, const std::wstring& png, int viewKey, bool, std::string& reply,
                              std::string& error, const std::function<void()>& progress) override
    {
        // The number of keys recorded so far is the index of this call, so it has to be taken
        // before the new key is added.
        const size_t call = keys.size();
        keys.push_back(viewKey);
        if (progress)
            progress();
        reply = call < replies.size() ? replies[call] : R"({"actualImageSize":{"width":2000,"height":1500}})";
        if (reply == "fail") {
            error = "scripted failure";
            return 3;
        }
        // The picture is 40 by 30 whatever the reply claims. A width of 2000 in the control file
        // therefore comes from the reply and not from the image.
        return WriteTestPng(std::filesystem::path(png), 40, 30) ? 0 : 1;
    }
};

class BriefingTest : public doc_test::CaseTest {
protected:
    ScriptedBriefingHost briefing;
    BriefingHost* previous = nullptr;
    std::optional<test_strings::ScopedStringTable> strings;

    void SetUp() override
    {
        // The base class goes first, since the paths below are built on its folder. Only the
        // install folder is created; util is just a path.
        CaseTest::SetUp();
        strings.emplace();
        briefing.install = dir / "install";
        briefing.util = dir / "util";
        std::filesystem::create_directories(briefing.install);
        previous = SetBriefingHost(&briefing);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, while the briefing host still exists.
        SetBriefingHost(previous);
        strings.reset();
        CaseTest::TearDown();
    }

    // Reuses the form's entry layer or adds it on first use, so items added one after another
    // share a single layer in the order of the calls.
    static kLayer& EntryOf(kDrawing& form)
    {
        if (kLayer* l = form.FindLayer(L"Form Entry"))
            return *l;
        auto* layer = new kLayer(L"Form Entry");
        form.Layers().AddTail(layer);
        return *layer;
    }
    // The output number is stored as text and decides where the export puts the item. The item is
    // returned so that a test can set further properties.
    static fiText* AddItem(kDrawing& form, const std::wstring& name, const std::wstring& label,
                           const std::wstring& text, int output)
    {
        auto* item = new fiText(WorldRect{0, 100, 100, 0}, name);
        item->SetProperty(ItemProp::Label, label);
        item->SetProperty(ItemProp::BriefingOutput, std::to_wstring(output));
        item->SetText(nullptr, {}, text);
        EntryOf(form).AddShape(item, false);
        return item;
    }
    // A diagram scene with SVG text and stored views (keys 3 and 7 besides the primary).
    static kDrawing* AddDiagram(CDossekDoc& doc, kDrawing& form, const std::wstring& name)
    {
        // A diagram takes two objects: the scene with the drawing, and a view item on the form
        // whose LinkScene holds the scene's name. The classification is set on the view item, the
        // description on the scene.
        auto* diagram = new kDrawing(name, DgmScale());
        diagram->SetProperty(82, L"3");
        diagram->SetProperty(19, L"Looking north");
        diagram->SetDiagramSvg(L"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
        // The exported names come from the keys and not from these names: key 3 of "Scene A" is
        // written as "Scene A-3", the primary view as "Scene A".
        diagram->SetProperty(1026, L"[{\"key\":0,\"isPrimary\":true,\"name\":\"Main\"},{\"key\":3,\"name\":\"A\"},"
                                   L"{\"key\":7,\"name\":\"B\"}]");
        doc.GetWorkbook()->Scenes().AddTail(diagram);
        auto* view = new fiDrView(WorldRect{0, 100, 100, 0}, L"dgmView");
        view->SetProperty(ItemProp::LinkScene, name);
        view->SetProperty(ItemProp::Classification, L"Unclassified");
        view->SetProperty(ItemProp::ClassCode, L"U");
        EntryOf(form).AddShape(view, false);
        return diagram;
    }
    // An image attachment (scene type 10, or 12 for a custom image) of a real picture.
    kWrkBk* AddImageAttachment(CDossekDoc& doc, const std::wstring& guid, int sceneType, const std::string& file)
    {
        const std::filesystem::path png = dir / file;
        EXPECT_TRUE(WriteTestPng(png, 64, 48));
        auto* attachment = new kWrkBk();
        attachment->SetProperty(60, guid);
        // The type is set on the attachment. The scene inside keeps 10 even for a custom image.
        attachment->SetProperty(82, std::to_wstring(sceneType));
        auto* scene = new kDrawing(L"Image " + guid, DgmScale());
        scene->SetProperty(82, L"10");
        auto* layer = new kLayer(L"Image");
        scene->Layers().AddTail(layer);
        layer->AddShape(new kImage(png.wstring(), WorldRect{0, 48, 64, 0}), false);
        attachment->Scenes().AddTail(scene);
        // The index lies beyond the few attachments of a test, so they are meant to stay in the
        // order of the calls, which the logo test needs for the master's first one.
        doc.Attachments().InsertAt(attachment, 99);
        return attachment;
    }
    kWrkBk* AddFileAttachment(CDossekDoc& doc, const std::wstring& guid, const std::string& file)
    {
        // The content is 64 filler bytes, so only the file name can mark it as a video. The
        // temporary stream is closed before the wrapper below is given the path.
        std::ofstream(dir / file, std::ios::binary) << std::string(64, 'v');
        auto* attachment = new kWrkBk();
        attachment->SetProperty(60, guid);
        attachment->SetProperty(82, L"11");
        kResult r;
        attachment->Scenes().AddTail(
            new kStrmWrapDrawing(Unicode::FromUtf8(file), DgmScale(), (dir / file).wstring(), r));
        doc.Attachments().InsertAt(attachment, 99);
        return attachment;
    }
};

} // namespace briefing_test
