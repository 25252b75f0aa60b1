// Print and print to from the command line: the case is loaded without a window and its
// pages go to the printing system as one job; the case file is not changed.
#include <memory>

#include "core/log.h"
#include "core/prt_settings.h"
#include "document/dossek_doc.h"
#include "document/load_drawing_doc.h"
#include "print/print_queue.h"
#include "shell/dossek_app.h"

namespace {
constexpr const char* kPrintCommandScope = "CDossekApp::ProcessPrintShellCommand";
} // namespace

bool CDossekApp::ProcessPrintShellCommand()
{
    const bool printTo = m_shellCmd.command == ShellCommandInfo::FilePrintTo;
    if (printTo && m_shellCmd.printerName.empty()) {
        LOG_SCOPE(Log::ERR, kPrintCommandScope, L"No printer was named to print to: " + m_shellCmd.fileName);
        return false;
    }
    if (m_shellCmd.fileName.empty()) {
        LOG_SCOPE(Log::ERR, kPrintCommandScope, L"No case was named to print.");
        return false;
    }
    std::unique_ptr<CDossekDoc> doc = LoadDrawingDocFromFile(m_shellCmd.fileName, false);
    if (!doc) {
        LOG_SCOPE(Log::ERR, kPrintCommandScope, L"Failed to load document for printing: " + m_shellCmd.fileName);
        return false;
    }
    // Print goes to the default printer whatever printer the case remembers: the
    // user's default print setup when its printer exists, else the system's default.
    std::wstring queue = m_shellCmd.printerName;
    if (!printTo) {
        if (m_globals.defaultPrintSetup.empty())
            InitDefaultPrintSetup(m_globals.defaultPrintSetup);
        kPrtSettingsEx defaults;
        if (!m_globals.defaultPrintSetup.empty() && defaults.FromString(m_globals.defaultPrintSetup))
            queue = defaults.printerName;
    }
    int job = 0;
    const kResult printed = PrintCaseToQueue(*doc, queue, &job);
    if (printed.Failed()) {
        LOG_SCOPE(Log::ERR, kPrintCommandScope,
                  L"The case was not printed: " + m_shellCmd.fileName + L": " + printed.GetMessageText());
        return false;
    }
    LOG_SCOPE(Log::INF, kPrintCommandScope,
              L"Printed " + m_shellCmd.fileName + L" as job " + std::to_wstring(job) +
                  (queue.empty() ? std::wstring() : L" on " + queue));
    return true;
}
