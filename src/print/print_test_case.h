#pragma once
// A case to print, made by hand: diagrams and forms in a workbook owned by a document,
// and helpers that read the PDFs the job writes with other programs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "forms/fi_text.h"
#include "forms/form_test_world.h"
#include "tests/support/temp_dir.h"

namespace print_test {

// Lengths of a form page: 1/100 mm.
constexpr int32_t kInch = 2540;

class PrintCase {
public:
    form_test::FakeGlobals globals;
    form_test::ScopedGlobals scope{&globals};
    kWrkBk* workbook = new kWrkBk;
    std::unique_ptr<CDossekDoc> document = std::make_unique<CDossekDoc>(workbook);

    explicit PrintCase(const std::wstring& printSetup = {})
    {
        if (!printSetup.empty())
            document->SetDocProperty(27, printSetup);
    }

    // A diagram with one rectangle.
    kDrawing* AddDiagram(const std::wstring& name)
    {
        auto* scene = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
        scene->AddLayer(L"Layer 1")->AddShape(new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0})), false);
        workbook->Scenes().AddTail(scene);
        return scene;
    }
    // A form whose frame leaves half an inch around a page of width x height inches;
    // values go down the page one inch apart.
    kDrawing* AddForm(const std::wstring& name, double width, double height, std::initializer_list<std::wstring> values,
                      bool ownPageSize = false)
    {
        auto* form = new kDrawing(name, DgmScale(3, 5, 1.0, 1000));
        form->SetPropertyInt(82, 1);
        if (ownPageSize) {
            form->SetProperty(1010, std::to_wstring(width));
            form->SetProperty(1011, std::to_wstring(height));
        }
        kLayer* layer = form->AddLayer(L"Form Entry");
        const int32_t w = int32_t(width * kInch), h = int32_t(height * kInch);
        layer->AddShape(new kCfWrap(new cfRect(WorldRect{kInch / 2, -kInch / 2, w - kInch / 2, -(h - kInch / 2)})),
                        false);
        int32_t top = -kInch;
        int n = 0;
        for (const std::wstring& v : values) {
            auto* item = new fiText(WorldRect{kInch, top, w - kInch, top - kInch / 2}, L"Field" + std::to_wstring(++n));
            item->SetText(nullptr, {}, v);
            layer->AddShape(item, false);
            top -= kInch;
        }
        workbook->Scenes().AddTail(form);
        return form;
    }
};

// Standard output of a command (no shell: arguments are fixed by the tests).
inline std::string RunForOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline std::string RunPython(const TempDir& dir, const std::string& script, const std::string& argument)
{
    const auto file = dir / "check.py";
    std::ofstream(file) << script;
    return RunForOutput("/usr/bin/python3 " + file.string() + " '" + argument + "'");
}

} // namespace print_test
