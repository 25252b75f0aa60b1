/*
 * Prints a document by writing its pages as a PDF to a temporary file and handing that file to
 * CUPS as one job. The destination is looked up first, so an unknown printer is reported before a
 * page is rendered. From then on each way out has to free the destination, while the working file
 * goes with its object.
 */
#include "print/print_queue.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "platform/win32/unicode.h"
#include "print/print_context.h"

namespace {

kResult QueueFailure(const std::wstring& text)
{
    // A result made from 0 counts as failed; the default one returned at the end of
    // PrintCaseToQueue counts as success.
    kResult failed = KRESULT(0);
    failed.AddMessageText(text);
    return failed;
}

// A new empty file in the temporary folder, removed when the object goes.
class QueueWorkingPdf {
public:
    QueueWorkingPdf()
    {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
        std::string pattern = (folder / "vistrel-print-XXXXXX.pdf").string();
        // Replaces the six X's in place and creates the file in the same step, so no other process
        // can take the name. The 4 is the length of ".pdf", which has to stay behind the X's.
        const int fd = mkstemps(pattern.data(), 4);
        // On failure the path stays empty, which PrintCaseToQueue checks and which leaves the
        // destructor nothing to remove.
        if (fd >= 0) {
            ::close(fd);
            m_path = pattern;
        }
    }
    ~QueueWorkingPdf()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
        }
    }
    // A copy would remove the file while the other object still names it.
    QueueWorkingPdf(const QueueWorkingPdf&) = delete;
    QueueWorkingPdf& operator=(const QueueWorkingPdf&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

kResult PrintCaseToQueue(CDossekDoc& document, const std::wstring& queue, int* jobId)
{
    if (jobId)
        *jobId = 0;
    const std::string wanted = Unicode::ToUtf8(queue);
    // "name/instance" names an instance of a queue.
    std::string name = wanted, instance;
    // Only the first slash splits: "Lab/draft" gives the queue "Lab" and the instance "draft".
    if (const size_t slash = wanted.find('/'); slash != std::string::npos) {
        name = wanted.substr(0, slash);
        instance = wanted.substr(slash + 1);
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                                         instance.empty() ? nullptr : instance.c_str());
    if (!dest)
        return QueueFailure(queue.empty() ? std::wstring(L"There is no default printer.")
                                          : L"The printer '" + queue + L"' is not known to the printing system.");
    // Copied because the texts below still need the name after the destination is freed.
    const std::string destName = dest->name ? dest->name : "";

    QueueWorkingPdf pdf;
    if (pdf.Path().empty()) {
        cupsFreeDests(1, dest);
        return QueueFailure(L"No working file could be made for the print job.");
    }
    kPrintContext job(nullptr, &document, document.GetWorkbook());
    std::wstring error;
    if (!job.PrintToPdf(Unicode::FromUtf8(pdf.Path()), false, false, error)) {
        cupsFreeDests(1, dest);
        return QueueFailure(error);
    }
    std::wstring title = FileUtil::GetFileName(document.GetPathName());
    if (title.empty())
        title = L"Vistrel";
    // The instance's own options (copies, sides...) go with the job.
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, destName.c_str(), pdf.Path().c_str(),
                                  Unicode::ToUtf8(title).c_str(), dest->num_options, dest->options);
    cupsFreeDests(1, dest);
    if (id <= 0) {
        const char* why = cupsLastErrorString();
        return QueueFailure(L"The printer '" + Unicode::FromUtf8(destName) + L"' did not take the job: " +
                            Unicode::FromUtf8(why ? why : "no answer"));
    }
    if (jobId)
        *jobId = id;
    LOG_INF(L"Printed " + std::to_wstring(job.GetPageCount()) + L" pages on " + Unicode::FromUtf8(destName) +
            L" as job " + std::to_wstring(id));
    return kResult();
}
