/*
 * Adapts the rendering library's C-style calls, with BSTR arguments and error codes, to the
 * standard strings and callbacks the application uses. InstallOmbrelHooks has to run before the
 * application calls its start and stop hooks or asks for the template converter.
 */
#include "shell/ombrel_hooks.h"

#include <memory>

#include "ombrel/ombrel.h"
#include "platform/win32/unicode.h"
#include "shell/app_common.h"
#include "templates/template_host.h"

namespace {

class OmbrelTemplateConverter : public ILegacyTemplateConverter {
public:
    int ConverLegacyTemplateToSvgTemplate(const std::wstring& legacyPath, const std::wstring& svgPath,
                                          const std::wstring& group) override
    {
        return SvgUtil::ConverLegacyTemplateToSvgTemplate(legacyPath.c_str(), svgPath.c_str(), group.c_str());
    }
};

} // namespace

std::string ConvertLegacyDiagramText(const std::string& documentText)
{
    std::wstring text = Unicode::FromUtf8(documentText);
    BSTR in = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    if (!in)
        return {};
    wchar_t* out = nullptr;
    const DRAW_SERVICE_ERROR_CODE code = convertLegacyDiagram(in, &out);
    // The length comes from the BSTR itself, and the text is copied out before the buffer is freed
    // below.
    std::string svg = code == DRAW_SERVICE_OK && out ? Unicode::ToUtf8(std::wstring(out, SysStringLen(out))) : std::string();
    // SysFreeString accepts null, so a call that returned no text needs no special case.
    SysFreeString(out);
    SysFreeString(in);
    return svg;
}

void InstallOmbrelHooks(CAppCommon& app)
{
    app.m_initializeOmbrel = [](std::wstring& error) {
        wchar_t* out = nullptr;
        const DRAW_SERVICE_ERROR_CODE code = initializeOmbrel(&out);
        // Replaces the caller's old text even when the library reports none.
        error = out ? std::wstring(out, SysStringLen(out)) : std::wstring();
        SysFreeString(out);
        return code == DRAW_SERVICE_OK;
    };
    app.m_finalizeOmbrel = [] { finalizeOmbrel(); };
    SetLegacyTemplateConverter(std::make_shared<OmbrelTemplateConverter>());
}
