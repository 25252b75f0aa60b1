// What form items get from the application: its settings and colours while it lives,
// and the value of a form item named in an indirect table name.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "shell/dossek_app.h"
#include "shell/shell_form_globals.h"

TEST(ShellFormGlobals, InstalledWhileTheApplicationLives)
{
    kFormGlobals* before = &FormGlobals();
    {
        CDossekApp app;
        kFormGlobals& globals = FormGlobals();
        ASSERT_NE(&globals, before);
        globals.WriteProfileString(L"Forms", L"Last", L"Driver");
        EXPECT_EQ(app.GetSettingsMgr().GetProfileStringW(L"Forms", L"Last", L""), L"Driver");
        EXPECT_EQ(globals.GetProfileString(L"Forms", L"Missing", L"def"), L"def");
        app.GetGlobalsMgr().formItemColors.bgActive = 0x123456;
        EXPECT_EQ(globals.GetFormColor(kFormColor::BgActive), 0x123456);
        SetResStringLoader([](uint32_t id) { return id == 9001 ? std::wstring(L"Locked") : std::wstring(); });
        EXPECT_EQ(globals.GetFlagCaption(9001), L"Locked");
        EXPECT_EQ(globals.GetFlagCaption(0), L"");
        SetResStringLoader({});
        EXPECT_EQ(globals.GetEditTableByName(nullptr, L"Colors"), nullptr);
    }
    EXPECT_EQ(&FormGlobals(), before);
}

TEST(ShellFormGlobals, ItemValueOnTheNamedFormOrTheCurrentOne)
{
    kWrkBk workbook;
    auto form = [&](const wchar_t* name, const wchar_t* item, const wchar_t* text) {
        auto* f = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
        f->SetPropertyInt(82, 1);
        f->AddLayer(L"Form Entry");
        auto* i = new fiText(WorldRect{0, 1000, 4000, 0}, item);
        i->SetText(nullptr, {}, text);
        f->FindLayer(L"Form Entry")->AddShape(i, false);
        workbook.Scenes().AddTail(f);
        return f;
    };
    kDrawing* driver = form(L"Driver", L"State", L"TX");
    form(L"Vehicle", L"Color", L"RED");
    kParentResources context(nullptr, &workbook, driver, nullptr, nullptr);
    const struct {
        const wchar_t *form, *item;
        bool found;
        const wchar_t* value;
    } cases[] = {{L"", L"state", true, L"TX"}, {L"Vehicle", L"COLOR", true, L"RED"},
                 {L"Vehicle", L"State", false, L""}, {L"Nowhere", L"Color", false, L""}};
    for (const auto& c : cases) {
        std::wstring value;
        EXPECT_EQ(FormItemValueNear(context, c.form, c.item, value), c.found) << c.form << c.item;
        EXPECT_EQ(value, c.value);
    }
}
