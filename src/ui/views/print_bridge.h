#pragma once
// CPrintBridge: a print job's pages on the toolkit's print loop. The job gives the page
// range; each page is drawn by the job on our device context over the printer page's
// cairo context.
#include <map>
#include <string>

#include <wx/cmndata.h>
#include <wx/print.h>

class kPrintContext;
struct kPrinterRecord;

namespace ui {

class CPrintBridge : public wxPrintout {
public:
    CPrintBridge(kPrintContext& job, const wxString& title);

    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void OnBeginPrinting() override;

    // The toolkit's settings of the running print, whose print operation the bridge
    // tells the job's whole page count (a page range is then kept as chosen).
    void SetPrintData(wxPrintData* data) { m_data = data; }

    int PagesPrinted() const { return m_printed; }

private:
    kPrintContext& m_job;
    wxPrintData* m_data = nullptr;
    int m_printed = 0;
};

// The printer record as the toolkit's print settings (printer, orientation, paper,
// source), plus any further GTK print settings given (an output file, say).
void ApplyPrinterRecord(const kPrinterRecord& record, wxPrintData& data,
                        const std::map<std::string, std::string>& extra = {});
// The printer the toolkit's settings name, read back into a record.
void ReadPrinterRecord(const wxPrintData& data, kPrinterRecord& record);

// Prints the job: with prompt the toolkit's print dialog first. False when cancelled or
// when printing failed.
bool RunPrintJob(wxWindow* parent, kPrintContext& job, wxPrintData& data, bool prompt);

} // namespace ui
