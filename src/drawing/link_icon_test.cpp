// Attachment link icons built from the links file's icon scenes.
#include <gtest/gtest.h>

#include <set>

#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer_tools.h"
#include "platform/win32/unicode.h"
#include "shapes/drawing_context.h"
#include "shapes/cmd_machine.h"
#include "shapes/text_style.h"
#include "tests/support/string_table.h"

// Stands in for the symbol family's link icon, which the sizing looks for by class name.
class kLinkSymb : public tQuad {
    DECLARE_SERIAL(kLinkSymb)
public:
    kLinkSymb() = default;
    kLinkSymb(int32_t l, int32_t t, int32_t r, int32_t b) : tQuad(l, t, r, b) {}
};
IMPLEMENT_SERIAL(kLinkSymb, tQuad, 1)

namespace {

class LinkIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        kLayer::SetLinkSceneSource([this](const std::wstring& name) -> std::unique_ptr<kDrawing> {
            asked.push_back(name);
            if (!available.count(name))
                return nullptr;
            auto d = std::make_unique<kDrawing>(name, DgmScale(2, 2, 20.0, 100));
            d->AddLayer(L"Symbol")->AddShape(new tQuad(0, 100, 100, 0), false);
            return d;
        });
        kDrawing::SetSymbolShapeBuilder([](kLayer& l, const DgmScale&, kDrawing&) {
            return std::unique_ptr<kShape>(l.GetShapes().Shapes().front()->Clone());
        });
        kLayer::SetLinkSymbolMaker([](const kShape& s, const std::wstring& link) {
            std::unique_ptr<kShape> copy(s.Clone());
            copy->SetProperty(17, link);
            return copy;
        });
    }
    void TearDown() override
    {
        kLayer::SetLinkSceneSource(nullptr);
        kLayer::SetLinkSymbolMaker(nullptr);
        kDrawing::SetSymbolShapeBuilder(nullptr);
    }
    std::vector<std::wstring> asked;
    std::set<std::wstring> available{L"CAMERA", L"CAMERA_P", L"ARROW_C"};
};

TEST_F(LinkIcons, VariantsBySceneType)
{
    kDrawing vehicle(L"Car", DgmScale(2, 2, 20.0, 100));
    vehicle.SetProperty(82, L"5");
    kLayer* l = vehicle.AddLayer(L"Symbols");
    l->AddShape(new tQuad(0, 4000, 8000, 0), false);
    std::unique_ptr<kShape> icon = l->CreateLinkIcon(vehicle, L"CAMERA", L"photo-guid");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(asked.back(), L"CAMERA_P");
    EXPECT_EQ(icon->GetProperty(17), L"photo-guid");
    // Sized to a twentieth of the larger side of the content: 8000 / 20.
    EXPECT_EQ(icon->GetBounds().right - icon->GetBounds().left, 400);
    EXPECT_NE(icon->GetStyle().FindText(), nullptr);
    EXPECT_EQ(l->CreateLinkIcon(vehicle, L"ARROW", L"x"), nullptr);  // no ARROW_P scene

    kDrawing incident(L"Scene", DgmScale(2, 2, 20.0, 100));
    incident.SetProperty(82, L"3");
    kLayer* il = incident.AddLayer(L"Symbols");
    il->AddShape(new tQuad(0, 4000, 8000, 0), false);
    icon = il->CreateLinkIcon(incident, L"CAMERA", L"p");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(asked.back(), L"CAMERA");
    EXPECT_EQ(icon->GetBounds().right - icon->GetBounds().left, 100);  // kept its size
}

// Circuit and Vehicle drawings size the icon to a divisor-th of the larger side of their
// content (the first layer without its link icons, else the whole drawing); other
// kinds, and a divisor of 0, keep the icon's own size (100 wide in the links file).
TEST_F(LinkIcons, SizedAgainstTheDrawingsContent)
{
    struct Case {
        const wchar_t* type;
        int divisor;  // 0: the setting is absent
        bool onlyIconsInFirstLayer;
        int32_t width;
    } cases[] = {
        {L"5", 0, false, 400},   // 8000 / 20
        {L"5", 10, false, 800},  // 8000 / 10
        {L"4", -1, false, 100},  // no sizing
        {L"4", 0, true, 200},    // whole drawing: 4000 / 20
        {L"2", 0, false, 100},
        {L"3", 10, false, 100},
    };
    available.insert(L"CAMERA_C");
    const DgmScaleEnvironment previous = DgmScale::Environment();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << Unicode::ToUtf8(c.type) << " divisor " << c.divisor);
        CSettingsMgr store;
        if (c.divisor != 0)
            store.WriteProfileStringW(L"Symbols", L"CameraIconSizingDivisor", std::to_wstring(c.divisor));
        DgmScaleEnvironment env = previous;
        env.userSettings = &store;
        DgmScale::SetEnvironment(env);
        kDrawing target(L"Scene", DgmScale(2, 2, 20.0, 100));
        target.SetProperty(82, c.type);
        kLayer* first = target.AddLayer(L"Symbols");
        if (c.onlyIconsInFirstLayer) {
            first->AddShape(new kLinkSymb(0, 100, 100, 0), false);
            target.AddLayer(L"Labels")->AddShape(new tQuad(0, 2000, 4000, 0), false);
        } else {
            first->AddShape(new tQuad(0, 4000, 8000, 0), false);
        }
        std::unique_ptr<kShape> icon = first->CreateLinkIcon(target, L"CAMERA", L"guid");
        DgmScale::SetEnvironment(previous);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetBounds().right - icon->GetBounds().left, c.width);
    }
}

// The icon goes where the pointer is (not to the event's point, which a drop leaves at
// the origin), as one step; nothing when the pointer cannot be read, and a message
// instead of an icon on the field-measurement layer.
TEST_F(LinkIcons, PlacedAtThePointerAsOneStep)
{
    struct Frame : kDrawingUi {
        bool pointer = true;
        std::vector<std::wstring> texts;
        bool GetCursorClientPos(void*, POINT& at) override
        {
            at = POINT{30, 40};
            return pointer;
        }
        void ShowMessage(const std::wstring& t, uint32_t) override { texts.push_back(t); }
    } ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* l = d.AddLayer(L"Symbols");
    d.SetActiveLayer(L"Symbols", nullptr);
    SDC dc;
    kToolContext ctx;
    ctx.dc = &dc;
    event_cmd e(&ctx, 40015, L"", L"", L"photo-guid", L"", L"CAMERA");
    e.point = SPoint(1000, 1000);
    d.RouteCommand(e);
    ASSERT_EQ(l->GetShapes().Shapes().size(), 1u);
    SPoint at(30, 40);
    dc.DeviceToWorld(at);
    EXPECT_EQ(l->GetShapes().Shapes().front()->GetCenter(), at);
    EXPECT_EQ(d.History().Count(), 1u);

    ui.pointer = false;
    d.RouteCommand(e);
    EXPECT_EQ(l->GetShapes().Shapes().size(), 1u);
    ui.pointer = true;

    kLayer* fm = d.AddLayer(L"Field Measurements");
    d.SetActiveLayer(L"Field Measurements", nullptr);
    {
        test_strings::ScopedStringTable table({{5223, L"no icons here"}});
        d.RouteCommand(e);
    }
    SetDrawingUi(old);
    EXPECT_TRUE(fm->GetShapes().Shapes().empty());
    ASSERT_EQ(ui.texts.size(), 1u);
    EXPECT_EQ(ui.texts[0], L"no icons here");
}

// A file that comes with the image command goes into the case (the frame's 1775) and
// shows as a camera, or for other files an arrow, at the pointer; a file picked in the
// dialog or a DXF file does not, nor does anything when the pointer cannot be read or
// the case did not take the file.
TEST_F(LinkIcons, ImportedFilesBecomeAttachmentsShownAtThePointer)
{
    available.insert(L"ARROW");
    struct Frame : kDrawingUi {
        bool pointer = true, takes = true;
        std::vector<std::wstring> attached;
        bool GetCursorClientPos(void*, POINT& at) override
        {
            at = POINT{30, 40};
            return pointer;
        }
        std::wstring AttachFileToCase(void*, const std::wstring& path) override
        {
            attached.push_back(path);
            return takes ? L"guid-" + std::to_wstring(attached.size()) : L"";
        }
        bool ChooseOpenFile(const std::wstring&, const std::wstring&, std::wstring& path) override
        {
            path = L"/cases/picked.jpg";
            return true;
        }
    } frame;
    kDrawingUi* old = SetDrawingUi(&frame);
    std::vector<std::wstring> imported;
    const ImportHook before = GetImportHook(40809) ? *GetImportHook(40809) : ImportHook();
    SetImportHook(40809, [&](int32_t, const std::wstring& path, kLayer&, kToolContext&, std::wstring&) -> kShape* {
        imported.push_back(path);
        return new tQuad(0, 10, 10, 0);
    });
    const struct {
        const wchar_t* text; // the event's file; empty: the dialog picks one
        bool pointer, takes;
        const wchar_t* icon;      // the icon scene asked for, or "" for none placed
        const wchar_t* attached;  // the file given to the frame, or ""
        const wchar_t* imported;  // the file the image importer got, or ""
    } cases[] = {
        {L"/cases/photo.JPG", true, true, L"CAMERA", L"/cases/photo.JPG", L""},
        {L"/cases/notes.txt", true, true, L"ARROW", L"/cases/notes.txt", L""},
        {L"/cases/photo.jpg", true, false, L"", L"/cases/photo.jpg", L""},
        {L"/cases/photo.jpg", false, true, L"", L"", L"/cases/photo.jpg"},
        {L"", true, true, L"", L"", L"/cases/picked.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << Unicode::ToUtf8(c.text) << " pointer " << c.pointer << " takes " << c.takes);
        kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
        kLayer* l = d.AddLayer(L"Symbols");
        d.SetActiveLayer(L"Symbols", nullptr);
        SDC dc;
        kToolContext ctx;
        ctx.dc = &dc;
        frame.pointer = c.pointer;
        frame.takes = c.takes;
        frame.attached.clear();
        imported.clear();
        asked.clear();
        event_cmd e(&ctx, 40809, c.text, L"", L"", L"", L"CAMERA");
        d.RouteCommand(e);
        EXPECT_EQ(frame.attached, *c.attached ? std::vector<std::wstring>{c.attached} : std::vector<std::wstring>{});
        EXPECT_EQ(imported, *c.imported ? std::vector<std::wstring>{c.imported} : std::vector<std::wstring>{});
        EXPECT_EQ(asked, *c.icon ? std::vector<std::wstring>{c.icon} : std::vector<std::wstring>{});
        if (*c.icon) {
            ASSERT_EQ(l->GetShapes().Shapes().size(), 1u);
            kShape* icon = l->GetShapes().Shapes().front();
            EXPECT_EQ(icon->GetProperty(17), L"guid-1");
            SPoint at(30, 40);
            dc.DeviceToWorld(at);
            EXPECT_EQ(icon->GetCenter(), at);
            EXPECT_EQ(d.History().Count(), 1u);
        } else {
            EXPECT_EQ(l->GetShapes().Shapes().size(), *c.imported ? 1u : 0u);
        }
    }
    SetImportHook(40809, before);
    SetDrawingUi(old);
}

} // namespace
