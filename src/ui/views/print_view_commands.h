#pragma once
// The commands every case view offers: Print (with the print dialog), Print Direct,
// Print Preview (the backstage's Print page), Print Setup, Create PDF and Paste
// Attachment, over the frame's case. A view puts this target ahead of its own map.
#include <optional>

#include "platform/cmd/msg_target.h"
#include "print/print_area.h"

class CCmdUI;
class wxPrintData;
class CDossekDoc;
struct kPrinterRecord;

namespace ui {

class CFrameCommon;

class CDossekViewPrint : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kCmdPrintSetup = 57606, kCmdPrint = 57607, kCmdPrintDirect = 57608,
                          kCmdPrintPreview = 57609, kCmdCreatePdf = 40011, kCmdPasteAttachment = 40060;
    explicit CDossekViewPrint(CFrameCommon& frame) : m_frame(frame) {}

    // The application's current printer, which the case's activation chose; without the
    // application, the case's printer (its print setup, property 27) when that printer
    // exists, else the system's default printer; false when there is none.
    static bool CasePrinter(CDossekDoc& document, kPrinterRecord& record);

    // The next print (57607 or 57608) prints this lasso area of a diagram instead of
    // the whole case, once.
    void SetPrintArea(const kPrintArea& area) { m_area = area; }
    const std::optional<kPrintArea>& GetPrintArea() const { return m_area; }

    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void OnFilePdfCreate();
    // The picture on the clipboard, written as a JPEG file, becomes an attachment of
    // the case; the file is removed afterwards. Any failure adds nothing, silently.
    void OnPasteAttachment();

private:
    void OnUpdatePasteAttachment(CCmdUI* ui);
    void Print(bool prompt);
    // The printer of the toolkit's settings stored in the case and for its formset.
    void KeepPrinter(CDossekDoc& document, const wxPrintData& data);
    void OnUpdateHasCase(CCmdUI* ui);
    CFrameCommon& m_frame;
    std::optional<kPrintArea> m_area;
};

} // namespace ui
