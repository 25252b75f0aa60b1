#pragma once
// The image preparation request: built from stored values or from a request template
// with tokens, run through the image preparation library. Every value inserted into the
// request is XML-escaped, so paths with "&" or "<" still make a well-formed request.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace parvex {

class ErrorClass;

// The image preparation library: runs one request (UTF-8 XML, may be changed in place)
// and returns its result code (0: output written).
class IImagePreparation {
public:
    virtual ~IImagePreparation() = default;
    virtual int32_t ProcessImages(std::string& request) = 0;
};

// Made at first use; throwing makes the result -1. Defaults to our own library.
using ImagePreparationFactory = std::function<std::unique_ptr<IImagePreparation>()>;
void InstallImagePreparation(ImagePreparationFactory factory);

// Our library: result codes 0; 1 request not readable; 2 input not openable; 3 input not
// readable; 4 invalid image; 5 invalid graphic; 6 output not writable (or the same file
// as the input); 7 invalid colour; 8 band text too long.
int32_t OstrimInt_ProcessImages(std::string& request);
std::unique_ptr<IImagePreparation> MakeOstrimLibrary();

std::wstring XmlEscape(std::wstring_view text);

class Ostrim {
public:
    void SetXMLText(std::wstring text) { m_request = std::move(text); }
    void SetScaleStrategy(std::wstring_view v);
    void SetImageFilePathIn(std::wstring_view v);
    void SetImageFilePathOut(std::wstring_view v);
    void SetImageTargetWidth(std::wstring_view v);
    void SetImageTargetHeight(std::wstring_view v);
    void SetImgeBkgndColor(std::wstring_view v);
    void SetImageScaleStrategy(std::wstring_view v);
    void SetFrameBkgndColor(std::wstring_view v);
    void SetTopFrame_SizePct(std::wstring_view v);
    void SetBottomFrame_SizePct(std::wstring_view v);
    void SetLeftFrame_SizePct(std::wstring_view v);
    void SetRightFrame_SizePct(std::wstring_view v);
    void SetFrame_LineMax(std::wstring_view v);
    void SetFrameText(std::wstring_view v);
    void SetFrameTextColor(std::wstring_view v);
    void SetGraphicFilepathIn(std::wstring_view v);
    // "Crop" when the request holds <ScaleStrategy>Crop</ScaleStrategy>, else "None".
    std::wstring GetScaleStrategy() const;
    // Runs the request; 0 when the output image was written.
    int32_t AddClassificationFrame(ErrorClass& log);

    const std::wstring& RequestText() const { return m_request; }
    std::wstring BuildRequest() const;

private:
    void Replace(std::wstring_view token, const std::wstring& value);
    std::wstring m_request, m_scale, m_in, m_out, m_width, m_height, m_imageBkgnd, m_frameBkgnd, m_topPct, m_bottomPct,
        m_leftPct, m_rightPct, m_lineMax, m_text, m_textColor, m_graphic;
};

} // namespace parvex
