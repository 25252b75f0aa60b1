#pragma once
// The application's side of the print book: the temporary print document, the formset
// master's page templates, the case's images, other attachments and custom lists, and
// the [PrintMeasurements] settings, pages composed from the master's templates.
// The print document runs the case's formset scripts: each form copied for print gets
// their FormPrint event.
#include "drawing/print_book_host.h"

class CAppCommon;

class CShellPrintBookHost : public kPrintBookHost {
public:
    explicit CShellPrintBookHost(CAppCommon& app) : m_app(app) {}
    std::unique_ptr<kPrintDocument> MakePrintDocument(CDossekDoc* caseDocument, std::unique_ptr<kWrkBk> book) override;
    kDocumentServices* CaseServices(CDossekDoc* caseDocument) override;
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc* caseDocument, const std::wstring& name) override;
    std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(kPrintDocument& printDocument, const std::wstring& pageName,
                                                           const std::wstring& xml, WorldRect& content) override;
    std::vector<std::wstring> GetImageGuids(CDossekDoc* caseDocument) override;
    std::wstring UpdatePhotoForm(kWrkBk& book, CDossekDoc* caseDocument) override;
    kWrkBk* GetFormsetMasterWorkbook(CDossekDoc* caseDocument) override;
    bool WriteOtherAttachmentsIndex(CDossekDoc* caseDocument, XmlCursor& xml) override;
    std::vector<kEvidenceLogList> GetCustomLists(CDossekDoc* caseDocument) override;
    int GetPrintMeasurementSetting(const std::wstring& key) override;
    void RaiseFormPrint(kPrintDocument& printDocument, kDrawing& page) override;
    int WriteFieldMeasurementTables(kDrawing& diagram, const std::wstring& caption, XmlCursor& xml,
                                    const std::function<void()>& progress) override;

private:
    CAppCommon& m_app;
};
