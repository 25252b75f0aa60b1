#include "shell/ombrel_hooks.h"

#include <memory>

#include "ombrel/ombrel.h"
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

void InstallOmbrelHooks(CAppCommon& app)
{
    app.m_initializeOmbrel = [](std::wstring& error) {
        wchar_t* out = nullptr;
        const DRAW_SERVICE_ERROR_CODE code = initializeOmbrel(&out);
        error = out ? std::wstring(out, SysStringLen(out)) : std::wstring();
        SysFreeString(out);
        return code == DRAW_SERVICE_OK;
    };
    app.m_finalizeOmbrel = [] { finalizeOmbrel(); };
    SetLegacyTemplateConverter(std::make_shared<OmbrelTemplateConverter>());
}
