#pragma once
// What the case document asks of the application above it: the product's name and
// version text, reader mode, the browser's modified state, the busy indicator, the
// installed formset master's version and the template's read-only request. The shell
// installs its implementation; without one the defaults below answer.
#include <cstdint>
#include <optional>
#include <string>

#include "document/formset_master.h"

class CDossekDoc;

class DossekDocHost {
public:
    virtual ~DossekDocHost() = default;
    virtual std::wstring GetProductName() const;
    virtual std::wstring GetVersionText() const { return L"8.1"; }
    virtual bool IsReaderMode() const { return false; }
    virtual bool HasUserInterface() const { return false; }
    // The document template asked for a read-only open of the file being opened.
    virtual bool TemplateRequestsReadOnly(const CDossekDoc& doc) const
    {
        (void)doc;
        return false;
    }
    // Tells the embedded browser whether any open document is modified.
    virtual void UpdateBrowserDocumentState() {}
    // Writes the text to the log as a message box without a user interface would.
    virtual void DisplayMessageBox(const std::wstring& text);
    // One tick of the busy indicator when one is showing (the process's busy pump).
    virtual void TickBusy();
    // Lifetime of the pending docfile ([TempFiles] LifetimeDays), in seconds.
    virtual int64_t GetPendingDocfileLifetime() const { return 172800; }
    // Versions of the formset master embedded in the case or of the installed one;
    // nothing when that master cannot be had.
    virtual std::optional<kFormsetVersion> GetFormsetMasterVersion(CDossekDoc& doc, bool embedded)
    {
        (void)doc;
        (void)embedded;
        return std::nullopt;
    }
    // The folder of the installed formset files.
    virtual std::wstring GetFormsetsFolder() const { return {}; }
    // Formset version number (property 38) of the installed formset master of the
    // document's formset; 0 when there is none.
    virtual int GetInstalledFormsetVersion(CDossekDoc& doc)
    {
        (void)doc;
        return 0;
    }
    // Whether the template file at path may be edited and has a legacy twin beside it.
    virtual bool TemplateHasEditableLegacyTwin(const std::wstring& path)
    {
        (void)path;
        return false;
    }
    // A case has closed (its storages released): the application counts the open
    // cases, ends or closes frames and tells the other case frames.
    virtual void DocumentClosed(CDossekDoc& doc) { (void)doc; }
};

// The installed host (a default one when none is installed). Not owned.
DossekDocHost& GetDossekDocHost();
void SetDossekDocHost(DossekDocHost* host);
