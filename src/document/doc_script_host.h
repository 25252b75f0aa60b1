#pragma once
// The script host of one case document as the document and the model see it. The
// scripting library implements it; the application installs the factory that makes
// one per case at start-up. Without a factory a case has no script host.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDossekDoc;
class kParentResources;
class kShape;

class kDocScriptHost {
public:
    virtual ~kDocScriptHost() = default;
    // Prepares the scripts (formset name, script folder) or, with reraise, raises the
    // ready event again; true when the scripts are ready.
    virtual bool DossekScriptEnsureReady(const std::wstring& formset, const std::wstring& folder, bool reraise) = 0;
    virtual bool HasScriptObject() const = 0;
    virtual bool IsBusy() const = 0;
    virtual void RaiseFormReady(std::shared_ptr<kParentResources> form) = 0;
    virtual void RaiseFormPrint(std::shared_ptr<kParentResources> form) = 0;
    // The case's location changed (the web editor): the script's UpdateLoc for the form.
    virtual void RaiseUpdateLoc(std::shared_ptr<kParentResources> form) = 0;
    // The handler's text; empty when no handler ran.
    virtual std::wstring RaiseItemEvent(int32_t code, std::shared_ptr<kParentResources> form, kShape& item,
                                        const std::wstring& handler) = 0;
    // The validation code (0 undefined, 1 valid, 2 warning, 3 error).
    virtual int ValidateItem(std::shared_ptr<kParentResources> form, kShape& item, const std::wstring& handler,
                             std::wstring& message) = 0;
    // The table XML the script builds for the name (without "+").
    virtual std::wstring GetTable(std::shared_ptr<kParentResources> form, const std::wstring& name) = 0;
    // The case-management event (101) to every form that registered a handler.
    virtual void DispatchCaseManagementEvent() = 0;
};

using DocScriptFactory = std::function<std::unique_ptr<kDocScriptHost>(CDossekDoc& doc)>;
// Installs the factory (empty: none); returns the previous one.
DocScriptFactory SetDocScriptFactory(DocScriptFactory factory);
const DocScriptFactory& GetDocScriptFactory();
