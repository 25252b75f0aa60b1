#pragma once
// What the print book asks of the layers above the drawing: the temporary print
// document, the formset master's page templates, the case's attachments and custom
// lists, composed supplemental pages, field-measurement tables and scripts. The
// application installs its host; without one, templates, composed pages and scripts
// answer "none".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shapes/world_rect.h"

class CDossekDoc;
class kDocumentServices;
class kDrawing;
class kWrkBk;
class XmlCursor;

// The case document the pages are prepared in: it holds the print book while it is
// built and hands it over at the end.
class kPrintDocument {
public:
    virtual ~kPrintDocument() = default;
    // The document the pages' items see (null: none).
    virtual kDocumentServices* Services() = 0;
    virtual kWrkBk& Book() = 0;
    virtual std::unique_ptr<kWrkBk> TakeBook() = 0;
};

// One custom list of the case as its evidence log shows it.
struct kEvidenceLogList {
    std::wstring name;
    struct Item {
        std::wstring id, code, name, description;
    };
    std::vector<Item> items;
};

class kPrintBookHost {
public:
    virtual ~kPrintBookHost() = default;
    // A print document (document kind 7, the case's formset) around book.
    virtual std::unique_ptr<kPrintDocument> MakePrintDocument(CDossekDoc* caseDocument, std::unique_ptr<kWrkBk> book);
    // The case document as the drawing's services see it; null when unknown.
    virtual kDocumentServices* CaseServices(CDossekDoc* caseDocument)
    {
        (void)caseDocument;
        return nullptr;
    }
    // A copy of the formset master's scene of that name; null when there is none.
    virtual std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc* caseDocument, const std::wstring& name)
    {
        (void)caseDocument, (void)name;
        return nullptr;
    }
    // The page template filled from xml, with the rectangle its content occupies; null
    // when the page cannot be composed.
    virtual std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(kPrintDocument& printDocument,
                                                                   const std::wstring& pageName,
                                                                   const std::wstring& xml, WorldRect& content)
    {
        (void)printDocument, (void)pageName, (void)xml, (void)content;
        return nullptr;
    }
    // Raises the script's FormPrint event for a page of the print document.
    virtual void RaiseFormPrint(kPrintDocument& printDocument, kDrawing& page) { (void)printDocument, (void)page; }
    // The field-measurement tables of the diagram under "AllForm" (caption heading the
    // first table); the number of tables written, 0 when there are none.
    virtual int WriteFieldMeasurementTables(kDrawing& diagram, const std::wstring& caption, XmlCursor& xml,
                                            const std::function<void()>& progress)
    {
        (void)diagram, (void)caption, (void)xml, (void)progress;
        return 0;
    }
    // The workbook of the case's formset master; null when there is none.
    virtual kWrkBk* GetFormsetMasterWorkbook(CDossekDoc* caseDocument)
    {
        (void)caseDocument;
        return nullptr;
    }
    // Refreshes the case's photo form in book (the case's workbook) from its images; the
    // form's name, empty when there is none.
    virtual std::wstring UpdatePhotoForm(kWrkBk& book, CDossekDoc* caseDocument)
    {
        (void)book, (void)caseDocument;
        return {};
    }
    // The GUIDs of the case's images, in attachment order.
    virtual std::vector<std::wstring> GetImageGuids(CDossekDoc* caseDocument)
    {
        (void)caseDocument;
        return {};
    }
    // The index of the case's other attachments; false when it lists none.
    virtual bool WriteOtherAttachmentsIndex(CDossekDoc* caseDocument, XmlCursor& xml)
    {
        (void)caseDocument, (void)xml;
        return false;
    }
    // The custom lists of the case, in order.
    virtual std::vector<kEvidenceLogList> GetCustomLists(CDossekDoc* caseDocument)
    {
        (void)caseDocument;
        return {};
    }
    // [PrintMeasurements] key (0 when unset).
    virtual int GetPrintMeasurementSetting(const std::wstring& key) { (void)key; return 0; }
};

// Installs the host (null: the defaults); returns the previous one.
kPrintBookHost* SetPrintBookHost(kPrintBookHost* host);
kPrintBookHost& PrintBookHost();
