#pragma once
// A script host for tests: counts what the document asks of it.
#include "document/doc_script_host.h"

struct CountingScriptHost : kDocScriptHost {
    int prepares = 0;   // set-ups from a folder
    int reraises = 0;   // reloads of the ready host
    int dispatches = 0; // case-management events
    bool DossekScriptEnsureReady(const std::wstring&, const std::wstring&, bool reraise) override
    {
        ++(reraise ? reraises : prepares);
        return true;
    }
    bool HasScriptObject() const override { return true; }
    bool IsBusy() const override { return false; }
    void RaiseFormReady(std::shared_ptr<kParentResources>) override {}
    void RaiseFormPrint(std::shared_ptr<kParentResources>) override {}
    void RaiseUpdateLoc(std::shared_ptr<kParentResources>) override {}
    std::wstring RaiseItemEvent(int32_t, std::shared_ptr<kParentResources>, kShape&, const std::wstring&) override
    {
        return {};
    }
    int ValidateItem(std::shared_ptr<kParentResources>, kShape&, const std::wstring&, std::wstring&) override
    {
        return 0;
    }
    std::wstring GetTable(std::shared_ptr<kParentResources>, const std::wstring&) override { return {}; }
    void DispatchCaseManagementEvent() override { ++dispatches; }
};
