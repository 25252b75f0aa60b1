#pragma once
// What evidence-link items ask of the case: its attachments, adding and removing them,
// the formset master's attachments, the formset folder and file name. The members that
// need windows or an output run keep their defaults; the frame lookup is the windows'.
#include <functional>

#include "forms/fi_evid_link.h"

class CGlobalsMgr;

class CShellEvidLinkHost : public kEvidLinkHost {
public:
    explicit CShellEvidLinkHost(CGlobalsMgr& globals) : m_globals(globals) {}
    std::vector<kWrkBk*> Attachments(kFormDocument* document) override;
    std::wstring AddAttachment(kFormDocument* document, const std::wstring& path) override;
    std::wstring AddCustomImage(kFormDocument* document, const std::wstring& path) override;
    bool RemoveAttachment(kFormDocument* document, const std::wstring& guid) override;
    std::vector<kWrkBk*> MasterAttachments(kFormDocument* document) override;
    std::wstring FormsetFolder() override;
    std::wstring FormsetFileName(kFormDocument* document) override;
    int64_t ExportTempLifetime() override;
    kFormDocument* DocumentOf(const SDC& dc) override;
    bool IsReadOnly(kFormDocument* document) override;
    bool CreateAnnotatedImage(kFormDocument* document, kDrawing& scene, kShape& picture, SIZE limit,
                              CISImageEx& out, std::wstring& error) override;
    bool LoadPicturePixels(kFormDocument* document, kShape& picture, SIZE& size) override;
    void ReleasePicturePixels(kShape& picture) override;
    WinHandle FrameOf(kToolContext* window) override { return m_frameOf ? m_frameOf(window) : WinHandle{}; }
    void SetFrameLookup(std::function<WinHandle(kToolContext*)> lookup) { m_frameOf = std::move(lookup); }

private:
    CGlobalsMgr& m_globals;
    std::function<WinHandle(kToolContext*)> m_frameOf;
};
