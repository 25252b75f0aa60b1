/*
 * Builds an XML request for framing an image and runs it through the image preparation library.
 * Most setters escape their value, save it in a field and put it in place of a token in m_request,
 * while SetScaleStrategy rebuilds the whole text from the saved fields. AddClassificationFrame
 * sends m_request as UTF-8, stores the returned text over it and logs failures. The library object
 * is created on first use and shared by every Ostrim.
 */
#include "parvex/ostrim/ostrim.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/main_module.h"
#include "parvex/driver/vb.h"

#include "core/text_util.h"

namespace parvex {

namespace {

// A local static is set up on first call, so a factory can be installed even while other globals
// are still being initialised.
ImagePreparationFactory& Factory()
{
    static ImagePreparationFactory factory = MakeOstrimLibrary;
    return factory;
}

std::unique_ptr<IImagePreparation>& Library()
{
    static std::unique_ptr<IImagePreparation> library;
    return library;
}

} // namespace

void InstallImagePreparation(ImagePreparationFactory factory)
{
    Factory() = std::move(factory);
    // Drops the current library so that the next AddClassificationFrame creates one from the new
    // factory. An empty factory is accepted here and shows up there as error 429.
    Library().reset();
}

// Works one character at a time on the source, so the ampersand of an entity it has just added is
// not escaped again. Both quote marks are covered, so the result also fits inside an attribute
// value.
std::wstring XmlEscape(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'\'': out += L"&apos;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Changes each occurrence of the token in the current text. Once a token has been replaced, a
// later call of the same setter normally finds nothing there; the new value then waits in its
// field, where it has one, for the next BuildRequest.
void Ostrim::Replace(std::wstring_view token, const std::wstring& value) { m_request = ReplaceAll(m_request, token, value); }

void Ostrim::SetScaleStrategy(std::wstring_view v)
{
    m_scale = XmlEscape(v);
    // Starts again from the saved fields, so whatever stands only in m_request is lost, including
    // text that AddClassificationFrame stored after a run.
    m_request = BuildRequest();
}
void Ostrim::SetImageFilePathIn(std::wstring_view v) { m_in = XmlEscape(v); Replace(L"Image_ImageFilepathIn", m_in); }
void Ostrim::SetImageFilePathOut(std::wstring_view v) { m_out = XmlEscape(v); Replace(L"Image_ImageFilepathOut", m_out); }
void Ostrim::SetImageTargetWidth(std::wstring_view v) { m_width = XmlEscape(v); Replace(L"Image_TargetWidth", m_width); }
void Ostrim::SetImageTargetHeight(std::wstring_view v) { m_height = XmlEscape(v); Replace(L"Image_TargetHeight", m_height); }
void Ostrim::SetImgeBkgndColor(std::wstring_view v) { m_imageBkgnd = XmlEscape(v); Replace(L"Image_BkgndColor", m_imageBkgnd); }
// Keeps no field: the value lives only in m_request and does not survive a later SetScaleStrategy.
void Ostrim::SetImageScaleStrategy(std::wstring_view v) { Replace(L"Image_ScaleStrategy", XmlEscape(v)); }
void Ostrim::SetFrameBkgndColor(std::wstring_view v)
{
    m_frameBkgnd = XmlEscape(v);
    // "255,0,0" is a literal colour rather than a named token, so wherever that text stands in the
    // request it takes the frame colour too.
    for (const wchar_t* token : {L"Frame_BkgndColor", L"255,0,0", L"FrameLeft_BkgndColor", L"FrameRight_BkgndColor",
                                 L"FrameBottom_BkgndColor"})
        Replace(token, m_frameBkgnd);
}
void Ostrim::SetTopFrame_SizePct(std::wstring_view v) { m_topPct = XmlEscape(v); Replace(L"TopFrame_SizePct", m_topPct); }
void Ostrim::SetBottomFrame_SizePct(std::wstring_view v) { m_bottomPct = XmlEscape(v); Replace(L"TopFrame_SizePct", m_bottomPct); }
void Ostrim::SetLeftFrame_SizePct(std::wstring_view v) { m_leftPct = XmlEscape(v); Replace(L"TopFrame_SizePct", m_leftPct); }
void Ostrim::SetRightFrame_SizePct(std::wstring_view v) { m_rightPct = XmlEscape(v); Replace(L"TopFrame_SizePct", m_rightPct); }
void Ostrim::SetFrame_LineMax(std::wstring_view v) { m_lineMax = XmlEscape(v); Replace(L"Frame_LineMax", m_lineMax); }
void Ostrim::SetFrameText(std::wstring_view v) { m_text = XmlEscape(v); Replace(L"Frame_Text", m_text); }
void Ostrim::SetFrameTextColor(std::wstring_view v) { m_textColor = XmlEscape(v); }
void Ostrim::SetGraphicFilepathIn(std::wstring_view v) { m_graphic = XmlEscape(v); Replace(L"Frame_GraphicFilepathIn", m_graphic); }

std::wstring Ostrim::GetScaleStrategy() const
{
    // Reads the request text, not m_scale, so it reflects what is in m_request now. The element
    // must match exactly; a strategy other than Crop is reported as None.
    return m_request.find(L"<ScaleStrategy>Crop</ScaleStrategy>") != std::wstring::npos ? L"Crop" : L"None";
}

// Joins the fields as they are, because the setters have already escaped them; escaping again here
// would turn an escaped ampersand into visible entity text.
std::wstring Ostrim::BuildRequest() const
{
    std::wstring r = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                     L"<Ostrim xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     L"xsi:noNamespaceSchemaLocation=\"Ostrim.xsd\">"
                     L"<ShowProgress>false</ShowProgress><OpenExplorer>false</OpenExplorer><ImageList><Image>";
    r += L"<ImageFilepathIn>" + m_in + L"</ImageFilepathIn>";
    r += L"<ImageFilepathOut>" + m_out + L"</ImageFilepathOut>";
    r += L"<FilepathUsesImageName>0</FilepathUsesImageName><WriteMode>Overwrite</WriteMode>";
    r += L"<TargetWidth>" + m_width + L"</TargetWidth>";
    r += L"<TargetHeight>" + m_height + L"</TargetHeight>";
    r += L"<ScaleStrategy>" + m_scale + L"</ScaleStrategy>";
    r += L" <ScaleDirection>Always</ScaleDirection><ScaleIncludesFrame>true</ScaleIncludesFrame><DPI>72</DPI>"
         L"<BkgndColor>0,0,0</BkgndColor><Watermark />";
    // Of the four frames, the top one alone carries the text and the graphic; the others give
    // colour and size.
    r += L"<Frame><Location>Top</Location><GraphicFilepathIn>" + m_graphic +
         L"</GraphicFilepathIn><GraphicPosition>Right</GraphicPosition><BkgndColor>" + m_frameBkgnd +
         L"</BkgndColor><LineMax>1</LineMax><SizePct>" + m_topPct +
         L"</SizePct><SizePxlMin>0</SizePxlMin><SizePxlMax>0</SizePxlMax><TruncType>EllipseChar</TruncType><Text>" +
         m_text +
         L"</Text><MarginPct>10</MarginPct><TextColor>255,255,255</TextColor><HorizOrientation>Center</"
         L"HorizOrientation><VertOrientation>Center</VertOrientation></Frame>";
    r += L"<Frame><Location>Bottom</Location><GraphicPosition>None</GraphicPosition><BkgndColor>" + m_frameBkgnd +
         L"</BkgndColor><LineMax>1</LineMax><SizePct>" + m_bottomPct +
         L"</SizePct><SizePxlMin>0</SizePxlMin><SizePxlMax>0</SizePxlMax><TruncType>EllipseChar</TruncType>"
         L"<MarginPct>0</MarginPct><TextColor>255,255,255</TextColor><HorizOrientation>Center</HorizOrientation>"
         L"<VertOrientation>Center</VertOrientation></Frame>";
    for (const wchar_t* side : {L"Left", L"Right"})
        r += std::wstring(L"<Frame><Location>") + side + L"</Location><BkgndColor>" + m_frameBkgnd +
             L"</BkgndColor><LineMax>1</LineMax><SizePct>" + m_bottomPct +
             L"</SizePct><SizePxlMin>0</SizePxlMin><SizePxlMax>0</SizePxlMax><TruncType>EllipseChar</TruncType>"
             L"</Frame>";
    r += L"</Image></ImageList></Ostrim>";
    return r;
}

int32_t Ostrim::AddClassificationFrame(ErrorClass& log)
{
    int32_t result;
    try {
        if (!Library()) {
            if (!Factory())
                Raise(vberr::kCannotCreateObject);
            // If the factory throws or returns null, the library stays empty and the next call
            // tries again.
            Library() = Factory()();
            if (!Library())
                Raise(vberr::kCannotCreateObject);
        }
        std::string buffer = GlobalUtil::ToUtf8(m_request);
        result = Library()->ProcessImages(buffer);
        // Takes back whatever the buffer holds after the call. If ProcessImages throws, this is
        // skipped and m_request keeps the text that was sent.
        m_request = GlobalUtil::FromUtf8(buffer);
    } catch (const std::exception& e) {
        const VbError* vb = dynamic_cast<const VbError*>(&e);
        // A VbError keeps its own number and source, as in "429 (Parvex)"; another exception is
        // logged as error 5 of Ostrim.DLL. The line is given as 0 in both cases.
        log.LogProcessError(vb ? std::to_string(vb->number) + " (" + vb->source + ") " + vb->description + "Error Line: 0"
                               : std::string("5 (Ostrim.DLL) ") + e.what() + "Error Line: 0");
        return -1;
    }
    // Runs after m_request has been overwritten, so the log shows the text as it came back.
    if (result != 0)
        log.LogProcessError(GlobalUtil::ToUtf8(m_request));
    static const char* const texts[] = {" Error Creating Stream", " Stream Operation Error", " Invalid Image.",
                                        " Invalid Graphic: ", " Error Writing Output Image: ", " Invalid RBG",
                                        " Text Too Long: "};
    // The table starts at code 2: 2 picks the first text and 8 the seventh and last. Another
    // nonzero code, such as 1 or 9, logs the request alone. A text added to the table needs the
    // upper bound raised with it.
    if (result >= 2 && result <= 8)
        log.LogProcessError(std::to_string(result) + " (Ostrim.DLL) " + texts[result - 2]);
    return result;
}

} // namespace parvex
