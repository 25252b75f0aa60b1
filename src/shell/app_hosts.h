#pragma once
// Hosts the application installs for the model: diagram views rasterize through the
// application's rasterizer.
#include "forms/diagram_view.h"

class CAppCommon;

class CAppDiagramViewHost : public kDiagramViewHost {
public:
    explicit CAppDiagramViewHost(CAppCommon& app) : m_app(app) {}
    std::string NewRequestId() override;
    // Without a running rasterizer nothing is sent (10).
    int RequestRasterize(const std::string& id, const std::string& svg, const std::string& request) override;
    int GetImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply, std::string& error) override;
    int WaitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply, std::string& error,
                     const std::function<void()>& progress, int timeoutMs) override;
    uint32_t TickCount() override;
    std::string EditorUnitType() override;

private:
    CAppCommon& m_app;
};

// Link symbols of every run: the exhibit label of their target, the desktop's opener
// for linked files and the mode test before a scene link opens (only a run with a user
// interface opens one). The windows add what opens targets.
void InstallLinkSymbHost(const class CGlobalsMgr& globals);
void RemoveLinkSymbHost();

// The layer's "Insert a DXF file into the drawing." (40810): the DXF importer with the
// drawing's scale, its progress shown through the drawing's user interface.
void InstallDxfImportHook();
// The layer's image import (40809): a picture file placed at the window's centre.
void InstallImageImportHook();
