#pragma once
// kPrintContext: one print, preview or PDF job over a case. It has the case workbook
// build a print book (copies of the case's pages prepared for printing), then prints,
// previews or writes its pages. The paper comes from the case's print setup (document
// property 27), letter when none is set; a form page with its own page size (properties
// 1010 and 1011) keeps it.
#include <memory>
#include <string>
#include <vector>

#include "core/k_result.h"
#include "platform/archive/runtime_class.h"
#include "print/paper.h"
#include "print/print_area.h"

class CDC;
class CDossekDoc;
class kDrawing;
class kWrkBk;
struct kPrintInfo;

// The view a job prints for: the print loop's own preparation.
class kPrintView {
public:
    virtual ~kPrintView() = default;
    virtual bool DoPreparePrinting(kPrintInfo& info) = 0;
};

// One step of a PDF outline: 1 an entry one level deeper, 0 one at the same level, -1
// (no text) back one level.
struct kPrintOutlineStep {
    int levelStep = 0;
    std::wstring text;
    friend bool operator==(const kPrintOutlineStep&, const kPrintOutlineStep&) = default;
};

class kPrintContext : public CObject {
public:
    static constexpr int kOutputPrint = 0;
    static constexpr int kOutputPdf = 4;
    // Resolution of PDF pages (device pixels per inch).
    static constexpr int kPdfDpi = 600;

    // The whole case, pages first..last (from 1; 0 and 0: all pages).
    kPrintContext(kPrintView* view, CDossekDoc* document, kWrkBk* workbook, int firstPage = 0, int lastPage = 0);
    // The lasso area of one diagram.
    kPrintContext(kPrintView* view, CDossekDoc* document, kWrkBk* workbook, const kPrintArea& area);
    ~kPrintContext() override;

    const kPaperSize& GetPaper() const { return m_paper; }
    int GetOutputMode() const { return m_outputMode; }
    void SetOutputMode(int mode) { m_outputMode = mode; }
    bool IsAbandoned() const { return m_abandoned; }

    // Builds the pages when needed. On failure shows why (stop icon), marks the job
    // abandoned and answers false. Preview and direct printing set the page count and
    // run the view's preparation; otherwise the program's print dialog is shown.
    bool PreparePrinting(kPrintInfo& info);
    // Builds the print book (busy caption 5449); failure carries the reason.
    void BuildPrintBook(kResult& result);
    bool HasPrintBook() const { return m_book != nullptr; }
    // Hands the built print book over (its pages are dropped); null when none was built.
    std::unique_ptr<kWrkBk> TakePrintBook()
    {
        m_pages.clear();
        m_outline.clear();
        return std::move(m_book);
    }

    // Pages of the job: the print book's pages that print, within the page range.
    int GetPageCount() const { return int(m_pages.size()); }
    kDrawing* GetPage(int index) const;
    kPaperSize GetPageSize(int index) const;
    const std::vector<kPrintOutlineStep>& GetOutlineSteps(int index) const;

    // Print loop: PreparePage readies the device context, PrintPage draws info.curPage.
    void PreparePage(CDC& dc, kPrintInfo& info);
    void PrintPage(CDC& dc, kPrintInfo& info);
    // Draws a page (index from 0) on a device context whose page is that page's size.
    // pdf: the context is a PDF page (pictures and links go to the PDF as such).
    void DrawPage(CDC& dc, int index, bool pdf);

    // Writes the job's pages as a PDF file. An empty path is asked for (save dialog);
    // false with the reason in errorText.
    bool PrintToPdf(std::wstring path, bool showProgress, bool openAfter, std::wstring& errorText);

    CDossekDoc* GetDocument() const { return m_document; }

private:
    void CollectPages();

    kPrintView* m_view = nullptr;
    CDossekDoc* m_document = nullptr;
    kWrkBk* m_workbook = nullptr;
    int m_firstPage = 0;
    int m_lastPage = 0;
    kPrintArea m_area;
    kPaperSize m_paper;
    int m_outputMode = kOutputPrint;
    bool m_abandoned = false;
    std::unique_ptr<kWrkBk> m_book;
    std::vector<kDrawing*> m_pages;
    std::vector<std::vector<kPrintOutlineStep>> m_outline;
};

// Writes a case as a PDF file at target (the batch action and scripts): its print book,
// no dialogs. Failure carries one text naming the step: the print book ("Failure
// occurred preparing print book for PDF export (target) error is: ...") or the PDF
// ("Failure occurred exporting dossek to PDF file (caseName) error is: ..."). caseName is
// the input as the caller was given it (a case read from a wrapped or text form has no
// path of its own).
kResult WriteCasePdf(CDossekDoc& document, const std::wstring& target, const std::wstring& caseName);
