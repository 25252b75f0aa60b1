// Texts diagram views and buttons read from rasterizer replies, scenes and cases. The
// first byte chooses the reader: 0 a rasterizer reply drawn as a PDF page's links,
// 1 an SVG viewBox, 2 a button's last chosen moment and destination names, 3 a
// destination's Format.
#include <cstdint>
#include <string>

#include "capture/image/is_image.h"
#include "forms/diagram_view.h"
#include "forms/fi_btn.h"
#include "forms/fi_dr_view.h"
#include "forms/form_test_world.h"
#include "platform/win32/unicode.h"
#include "shapes/drawing_context.h"

using namespace form_test;

namespace {

// Answers each request at once with the stored picture and reply, so a draw gets its image without
// a rasterizer or a wait. The callback of WaitForImage is not called.
class ReplyHost : public kDiagramViewHost {
public:
    std::string reply;
    std::vector<uint8_t> png;
    std::string NewRequestId() override { return "r"; }
    int RequestRasterize(const std::string&, const std::string&, const std::string&) override { return 0; }
    int GetImage(const std::string&, std::vector<uint8_t>& bytes, std::string& r, std::string&) override
    {
        bytes = png;
        r = reply;
        return 0;
    }
    int WaitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& r, std::string& e,
                     const std::function<void()>&, int) override
    {
        return GetImage(id, bytes, r, e);
    }
    // The clock stands still, so a run does not depend on how long it takes.
    uint32_t TickCount() override { return 0; }
};

class CountingPdf : public kFormPdfTarget {
public:
    void DrawBitmap(const CBitmap&, int, int, int, int) override {}
    // The view has to drop links with no area or no destination before they get here; one that
    // arrives traps. The position is not checked.
    void AddLink(int, int, int w, int h, const std::wstring& d) override
    {
        if (w <= 0 || h <= 0 || d.empty())
            __builtin_trap();
    }
};

// The members from form to dest are initialized through world, so world has to stay declared
// before them.
struct Fixed {
    World world;
    ReplyHost host;
    CountingPdf pdf;
    kDrawing* form = world.AddForm(L"F");
    kDrawing* scene = nullptr;
    fiDrView* view = world.Add<fiDrView>(form, L"V");
    fiBtn* button = world.Add<fiBtn>(form, L"B");
    fiText* dest = world.Add<fiText>(form, L"D");
    SDC dc;

    Fixed()
    {
        SetDiagramViewHost(&host);
        scene = new kDrawing(L"S", DgmScale(2, 2, 48.0, 100));
        world.workbook.Scenes().AddTail(scene);
        scene->SetDiagramSvg(L"<svg viewBox='0 0 10 10'/>");
        view->SetProperty(ItemProp::LinkScene, L"S");
        // A real PNG of 2 by 2 pixels, so that the picture itself decodes and only the reply
        // varies between inputs.
        CISImageEx image;
        image.Allocate(2, 2, 24);
        image.SaveToPngBuffer(host.png);
        dc.SetScaleRecord(form->GetScale());
        dc.m_workbook = &world.workbook;
        dc.m_sceneId = form->GetId();
        dc.m_pdfTarget = &pdf;
        button->SetPropertyInt(BtnProp::Action, 11);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built at the first input and kept for the process, which saves the set-up on later inputs;
    // property values therefore carry over from one input to the next.
    static Fixed* f = new Fixed;
    if (size < 1)
        return 0;
    // The first byte is the selector, so the size test above has to come before both this
    // subtraction and data[0].
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::wstring text = Unicode::FromUtf8Escaped(bytes);
    switch (data[0] % 4) {
    case 0:
        f->host.reply = bytes;
        f->view->Draw(f->dc);
        break;
    case 1: {
        // Only a crash counts here; neither the result nor the four numbers are looked at.
        double box[4];
        ParseSvgViewBox(text, box);
        break;
    }
    case 2: {
        // The first line is the moment and the rest names the destination. Without a line break
        // cut is npos, so substr takes the whole text as the moment and the destination falls back
        // to D, the text item of the fixture.
        const size_t cut = text.find(L'\n');
        f->button->SetProperty(BtnProp::LastSelected, text.substr(0, cut));
        f->button->SetProperty(BtnProp::DestDateFull, cut == std::wstring::npos ? L"D" : text.substr(cut + 1));
        f->button->SetProperty(BtnProp::DestTime, L"D (+1:30)");
        f->button->Exec_SetDateTimeFormats(f->world.Res(f->form));
        break;
    }
    default:
        f->dest->SetProperty(ItemProp::Format, text);
        // Moment and destination are fixed, so the Format is the one thing that varies in this
        // case.
        f->button->SetProperty(BtnProp::LastSelected, L"20240101T000000.0");
        f->button->SetProperty(BtnProp::DestDateFull, L"D");
        f->button->Exec_SetDateTimeFormats(f->world.Res(f->form));
        break;
    }
    return 0;
}
