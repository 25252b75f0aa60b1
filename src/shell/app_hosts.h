#pragma once
// Hosts the application installs for the model: diagram views rasterize through the
// application's rasterizer.
#include <memory>
#include <string>

#include "forms/diagram_view.h"

class CAppCommon;
class kMarqueeScope;

class CAppDiagramViewHost : public kDiagramViewHost {
public:
    explicit CAppDiagramViewHost(CAppCommon& app);
    std::string NewRequestId() override;
    // Without a running rasterizer nothing is sent (10).
    int RequestRasterize(const std::string& id, const std::string& svg, const std::string& request) override;
    int GetImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply, std::string& error) override;
    int WaitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply, std::string& error,
                     const std::function<void()>& progress, int timeoutMs) override;
    uint32_t TickCount() override;
    std::string EditorUnitType() override;
    // The case the context draws (its read-only flag, its form document).
    kDocumentServices* DocumentOf(const SDC& dc) override;
    // Message 1894 to the window drawing through dc, by the windows' hook.
    void ImageRequested(SDC& dc) override;
    // The process's marquee dialog with the text, shown once its delay has passed; the
    // callback pumps it.
    std::function<void()> BeginProgress(uint32_t textId, uint32_t delayMs) override;
    void EndProgress() override;
    ~CAppDiagramViewHost() override;

private:
    CAppCommon& m_app;
    std::unique_ptr<kMarqueeScope> m_progress;
};

// How a request sent from an item painted on a context reaches the window drawing
// through it (installed by the windowing layer; empty: nothing is posted).
void SetDiagramViewWindowHook(std::function<void(SDC&)> imageRequested);

// Link symbols of every run: the exhibit label of their target, the desktop's opener
// for linked files and the mode test before a scene link opens (a batch run opens none).
// The windows add what opens targets.
void InstallLinkSymbHost(const CAppCommon& app);
void RemoveLinkSymbHost();

// The layers' resource folder (symbol fill profiles in its "SymbDev" folder): the
// install's system folder.
void InstallLayerResourceFolder(const std::wstring& systemFolder);

// The map keys the options keep in the desktop's secret store: the store's name of a
// [MapSettings] key.
std::wstring MapKeySecretName(const std::wstring& key);
// Credentials the settings read (the web editor's map keys) come from the secret store
// first, then from the settings files.
void InstallSecretCredentials();
void RemoveSecretCredentials();

// The layer's "Insert a DXF file into the drawing." (40810): the DXF importer with the
// drawing's scale, its progress shown through the drawing's user interface.
void InstallDxfImportHook();
// The layer's image import (40809): a picture file placed at the window's centre.
void InstallImageImportHook();
// Icons of a workbook's palette that stand for a drawing drag a one-drawing case: a copy
// of the drawing in a new case document, as the case archive's bytes.
void InstallIconCaseWriter();
// The busy pump steps while an attached file is copied into the case.
void InstallAttachmentCopyPump();
