#pragma once
// What form items ask of the layers above the model: the globals manager (settings,
// code tables, editing rules, the formset master, colours, strings) and the case
// document. The application installs its implementations at start-up; without them
// every question gets the empty or default answer.
#include <cstdint>
#include <memory>
#include <string>

#include "drawing/drawing.h"
#include "platform/win32/win_types.h"

class kDocumentServices;
class kDrawing;
class kEditTable;
class kParentResources;
class kWrkBk;
class XmlCursor;
class formItem;

// Form-entry colours of the [Colors] settings (COLORREF; -1 means no fill).
enum class kFormColor {
    BgActive,
    BgRequiredNo,
    BgRequiredYes,
    BgValidationErr,
    BgIfInvalidWarning,
    BgIfInvalidError,
    BgRequiredForSave,
    FgPrompt,
};
// The defaults the globals manager uses when a colour is not set.
int32_t DefaultFormColor(kFormColor which);

// The case document as form items see it (reached from kParentResources::document).
class kFormDocument {
public:
    virtual ~kFormDocument() = default;
    // Document kind: 1 formset master, 6 template, 7 case.
    virtual int32_t GetDocType() { return 7; }
    virtual std::wstring GetFilePath() { return {}; }
    // The case's main workbook.
    virtual kWrkBk* GetMainWorkbook() { return nullptr; }
    // The attachment workbook whose Guid (60) is the text; null when none.
    virtual kWrkBk* FindAttachmentWorkbook(const std::wstring& guid)
    {
        (void)guid;
        return nullptr;
    }
    // The exhibit label of an attachment.
    virtual std::wstring GetExhibitLabel(const std::wstring& guid)
    {
        (void)guid;
        return {};
    }
    // Runs the item's "validate" handler on the form of resources: 1 valid, 0 invalid
    // (message set), -1 when the document has no script manager.
    virtual int ValidateItem(formItem& item, const kParentResources* resources, const std::wstring& handler,
                             std::wstring& message)
    {
        (void)item, (void)resources, (void)handler, (void)message;
        return -1;
    }
    // The case XML being read came from the mobile product.
    virtual bool IsFromMobile() { return false; }
    // The main frame of the document's first view has a ready web editor for the scene.
    virtual bool HasReadyDiagramEditor(int32_t sceneId)
    {
        (void)sceneId;
        return false;
    }
    // Sets a numbered document property (38: the formset holds diagram-view body rows).
    virtual void SetDocProperty(int32_t id, const std::wstring& text) { (void)id, (void)text; }
};
// Document property 38: the formset holds diagram-view body rows.
inline constexpr int32_t kDocPropLassoViewsSupported = 38;

class kFormGlobals {
public:
    virtual ~kFormGlobals() = default;

    // ---- user settings store
    virtual std::wstring GetProfileString(const std::wstring& section, const std::wstring& key,
                                          const std::wstring& def)
    {
        (void)section, (void)key;
        return def;
    }
    virtual void WriteProfileString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& value)
    {
        (void)section, (void)key, (void)value;
    }
    // [SystemForm_Label] of the key (user settings, locale file, built-ins).
    virtual std::wstring GetSystemFormLabel(const std::wstring& key)
    {
        (void)key;
        return {};
    }
    virtual int32_t GetFormColor(kFormColor which) { return DefaultFormColor(which); }

    // ---- strings and tables
    virtual std::wstring GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                            const std::wstring& def)
    {
        (void)section, (void)key;
        return def;
    }
    // The caption of a property id; ids above 34464 are formset values.
    virtual std::wstring GetPropertyDisplayName(uint16_t id);
    // The caption of a flag-table row by its caption string id (empty for 0).
    virtual std::wstring GetFlagCaption(int32_t captionId)
    {
        (void)captionId;
        return {};
    }
    // A named code table for the case of the context; the table stays the globals
    // manager's. Null when there is none.
    virtual const kEditTable* GetEditTableByName(const kParentResources* context, const std::wstring& name)
    {
        (void)context, (void)name;
        return nullptr;
    }
    // The system code table a numbered property's values come from; null when none.
    virtual const kEditTable* GetSystemTableByProperty(uint16_t id)
    {
        (void)id;
        return nullptr;
    }
    // Whether a numbered property names a system code table (found or not).
    virtual bool PropertyHasSystemTable(uint16_t id)
    {
        (void)id;
        return false;
    }

    // ---- formset
    // Loads the named rule of the formset's "Edit Rules" into `rule`, positioned on the
    // rule element; false when there is none.
    virtual bool GetEditingRule(kFormDocument* document, const std::wstring& name, XmlCursor& rule)
    {
        (void)document, (void)name, (void)rule;
        return false;
    }
    // A document property of the formset master (empty when none).
    virtual std::wstring GetFormsetMasterProperty(kFormDocument* document, int32_t id)
    {
        (void)document, (void)id;
        return {};
    }
    // A copy of the named form of the formset master; null when there is none.
    virtual std::unique_ptr<kDrawing> CloneFormsetMasterForm(kFormDocument* document, const std::wstring& name)
    {
        (void)document, (void)name;
        return nullptr;
    }
    // The attachment filter type of the implicit XML export ("formOnly": no diagrams).
    virtual std::wstring GetAttachmentFilterType() { return {}; }
    // The workbook of the formset master, kept by the globals (callers only read it and
    // never free it); null when there is no master.
    virtual kWrkBk* GetFormsetMasterWorkbook(kFormDocument* document)
    {
        (void)document;
        return nullptr;
    }
};

// Installs the globals (null: the defaults); returns the previous one.
kFormGlobals* SetFormGlobals(kFormGlobals* globals);
kFormGlobals& FormGlobals();

// The form view of a case document whose own type does not provide one; installed by
// the application.
class kFormDocumentSource {
public:
    virtual ~kFormDocumentSource() = default;
    virtual kFormDocument* FormDocumentFor(kDocumentServices& document) = 0;
};
// Installs the source (null: none); returns the previous one.
kFormDocumentSource* SetFormDocumentSource(kFormDocumentSource* source);

// The document of a context, when it is a form document (itself or through the
// installed source).
kFormDocument* FormDocumentOf(const kParentResources* context);
