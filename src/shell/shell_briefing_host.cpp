/*
 * Answers the briefing writer's questions by passing them to the application's globals, settings,
 * document template and rasterizer service. It keeps nothing of its own but the reference to the
 * application, so every call sees the current state. Only RasterizeBriefingView does more than
 * forward: it builds a PNG request, adds fields to its JSON and hands it to the rasterizer.
 */
#include "shell/shell_briefing_host.h"

#include "core/json_util.h"
#include "document/dossek_doc_host.h"
#include "platform/win32/unicode.h"
#include "rasterizer/rasterizer_proxy.h"
#include "rasterizer/rasterizer_service.h"
#include "shell/app_common.h"
#include "shell/doc_template.h"
#include "shell/globals_mgr.h"

std::wstring CShellBriefingHost::ProgramFolder() { return m_app.GetGlobalsMgr().GetAppInstallFolder(); }

std::wstring CShellBriefingHost::StringFile() { return m_app.GetGlobalsMgr().GetLocalizedStringsFile(); }

std::wstring CShellBriefingHost::UtilFolder() { return m_app.GetGlobalsMgr().GetUtilFolder(); }

CSettingsMgr* CShellBriefingHost::Settings() { return &m_app.GetSettingsMgr(); }

int64_t CShellBriefingHost::TempLifetime() { return m_app.GetGlobalsMgr().tempLifetimeMedium; }

std::wstring CShellBriefingHost::DecimalSeparator() { return m_app.GetGlobalsMgr().numberFormat.decimalSep; }

int CShellBriefingHost::RasterizeBriefingView(const std::wstring& svg, const std::wstring& pngPath, int viewKey,
                                              bool includeFieldMeasurements, std::string& reply, std::string& error,
                                              const std::function<void()>& progress)
{
    Rasterizer::RasterizerService* service = m_app.GetRasterizer();
    // Without a service the caller gets the same code and text as for a general rasterizer error,
    // and reply is left untouched.
    if (!service) {
        error = Rasterizer::GetRasterizerErrorText(Rasterizer::kRasterizerError);
        return Rasterizer::kRasterizerError;
    }
    const std::string base = Rasterizer::CSvgRasterizerProxy::BuildPngRequest(
        "Powerpoint", true, includeFieldMeasurements, 2000, 1500, 1,
        Unicode::ToUtf8(m_app.GetSettingsMgr().GetEditorUnitType()), 150, -1);
    // The request as built is the fallback: should its JSON not parse, it is sent without the two
    // added fields.
    std::string request = base;
    JsonDocument doc;
    if (JsonUtil::ParseJson(Unicode::FromUtf8(base), doc)) {
        JsonUtil::SetNamedValue(doc, L"trim", true, doc.GetAllocator());
        // A key of zero or less means no view key, and the field is then left out.
        if (viewKey > 0)
            JsonUtil::SetNamedValue(doc, L"viewKey", int32_t(viewKey), doc.GetAllocator());
        request = Unicode::ToUtf8(JsonUtil::ToJsonString(doc));
    }
    return service->Proxy().diagramRasterize(Unicode::ToUtf8(svg), Unicode::ToUtf8(pngPath), request, reply, error,
                                             progress, 30000);
}

CDossekDoc* CShellBriefingHost::FormsetMaster(CDossekDoc& doc)
{
    // Can return null; callers have to check.
    return m_app.GetGlobalsMgr().GetFormsetMaster(doc, false);
}

std::wstring CShellBriefingHost::FormsetMasterSetting(CDossekDoc& doc, const std::wstring& name)
{
    return m_app.GetGlobalsMgr().GetFormsetMasterSetting(doc, name);
}

void CShellBriefingHost::StepProgress() { GetDossekDocHost().TickBusy(); }

void CShellBriefingHost::OpenDocumentFile(const std::wstring& path)
{
    // Without a document template nothing is opened and nothing is reported.
    if (CDossekDocTemplate* documents = m_app.GetDossekDocTemplate())
        documents->OpenDocumentFile(path, true);
}
