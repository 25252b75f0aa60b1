#pragma once
// The application as the briefing writer and the export commands see it: its folders,
// settings, decimal separator, the rasterizer service and the formset masters.
#include "interchange/briefing_export.h"

class CAppCommon;

class CShellBriefingHost : public BriefingHost {
public:
    explicit CShellBriefingHost(CAppCommon& app) : m_app(app) {}
    std::wstring ProgramFolder() override;
    std::wstring StringFile() override;
    std::wstring UtilFolder() override;
    CSettingsMgr* Settings() override;
    int64_t TempLifetime() override;
    std::wstring DecimalSeparator() override;
    int RasterizeBriefingView(const std::wstring& svg, const std::wstring& pngPath, int viewKey,
                              bool includeFieldMeasurements, std::string& reply, std::string& error,
                              const std::function<void()>& progress) override;
    CDossekDoc* FormsetMaster(CDossekDoc& doc) override;
    std::wstring FormsetMasterSetting(CDossekDoc& doc, const std::wstring& name) override;
    void StepProgress() override;
    void OpenDocumentFile(const std::wstring& path) override;

private:
    CAppCommon& m_app;
};
