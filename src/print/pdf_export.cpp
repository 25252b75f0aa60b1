/*
 * Writes one PDF document at a time through a CDC placed on a hidden working file. BeginDoc
 * creates that file and the CDC, the page calls work on the CDC while m_inPage is set, and EndDoc
 * finishes the PDF and renames it over the target. Failures after the working file is recorded go
 * through Discard, which drops the CDC and removes the file; Finalize and the destructor use the
 * same route.
 */
#include "print/pdf_export.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_util.h"

#include "platform/gdi/device_context.h"
#include "platform/win32/unicode.h"

namespace {
std::wstring PdfErrnoText(int error)
{
    return Unicode::FromUtf8(std::strerror(error));
}
} // namespace

int CPDFExport::Bind()
{
    // With no write function cairo discards the output, so the probe touches no file. A failed
    // creation still returns a surface object carrying the error status, which can be destroyed
    // normally.
    cairo_surface_t* probe = cairo_pdf_surface_create_for_stream(nullptr, nullptr, 72, 72);
    const bool pdf = cairo_surface_status(probe) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(probe);
    if (!pdf)
        return kNotLoadable;
    // Outlines and tags arrived with cairo 1.16.
    return cairo_version() >= CAIRO_VERSION_ENCODE(1, 16, 0) ? kUsable : kNotUsable;
}

CPDFExport::CPDFExport()
{
    m_bindResult = Bind();
    m_loaded = m_bindResult == kUsable;
}

CPDFExport::~CPDFExport()
{
    Finalize();
}

bool CPDFExport::InitializeEx(std::wstring_view creator)
{
    if (!m_loaded)
        return false;
    m_engine = true;
    m_creator = creator;
    return true;
}

bool CPDFExport::BeginDoc(const std::wstring& path)
{
    m_error.clear();
    // An existing m_dc means a document is still open, and a second one is refused without
    // disturbing it.
    if (!m_engine || m_dc) {
        m_error = L"The PDF engine is not ready.";
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path target = fs::path(Unicode::ToUtf8(path));
    std::error_code ec;
    if (target.empty() || !target.has_filename() || fs::is_directory(target, ec)) {
        m_error = L"'" + path + L"' is not a file name.";
        return false;
    }
    // A working file in the target's folder, so the final rename cannot cross file systems.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    if (target.parent_path().empty())
        pattern = "." + target.filename().string() + ".XXXXXX";
    // mkstemp replaces the X's inside pattern itself, so afterwards pattern holds the name of the
    // file created.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        m_error = L"Cannot create a file in the folder of '" + path + L"': " + PdfErrnoText(errno);
        return false;
    }
    // The finished file gets the permissions a newly created file would have.
    fchmod(fd, 0666 & ~mode_t(FileUtil::ProcessUmask()));
    close(fd);
    // Recorded before CreatePdfDC, so that Discard can remove the file if that call fails.
    m_working = pattern;
    m_target = target.string();
    m_dc = std::make_unique<CDC>();
    // Letter size is just a starting value; StartPageEx sets the size of each page, the first
    // included.
    if (!m_dc->CreatePdfDC(m_working, 8.5, 11.0, m_dpi)) {
        m_error = L"Cannot write the file '" + path + L"'.";
        Discard();
        return false;
    }
    m_dc->SetPdfMetadata(m_creator, std::wstring());
    m_pagesStarted = 0;
    return true;
}

bool CPDFExport::StartPageEx(int widthPoints, int heightPoints)
{
    if (!m_dc || m_inPage)
        return false;
    // A new document already has its first page open, so three pages need two NewPage calls.
    if (m_pagesStarted > 0)
        m_dc->NewPage();
    ++m_pagesStarted;
    m_inPage = m_dc->SetPdfPageSize(widthPoints, heightPoints);
    return m_inPage;
}

bool CPDFExport::Outline(int levelStep, std::wstring_view text)
{
    return m_dc && m_inPage && m_dc->AddPdfOutline(levelStep, text);
}

CDC* CPDFExport::DC()
{
    if (!m_dc || !m_inPage)
        return nullptr;
    m_dc->SetMapMode(MM_HIMETRIC);
    return m_dc.get();
}

bool CPDFExport::EndPage()
{
    if (!m_inPage)
        return false;
    m_inPage = false;
    return true;
}

bool CPDFExport::EndDoc(int pages)
{
    if (!m_dc || m_inPage || pages <= 0 || m_pagesStarted == 0) {
        m_error = L"The document has no pages.";
        Discard();
        return false;
    }
    // Output errors must be known before the rename, while an existing target is still untouched.
    const bool written = m_dc->FinishPdf();
    m_dc.reset();
    if (!written) {
        m_error = L"Writing the file '" + Unicode::FromUtf8(m_target) + L"' failed.";
        Discard();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(m_working, m_target, ec);
    if (ec) {
        m_error = L"Cannot replace '" + Unicode::FromUtf8(m_target) + L"': " + Unicode::FromUtf8(ec.message());
        Discard();
        return false;
    }
    // An empty name tells the later Discard from Finalize that there is no working file left to
    // remove.
    m_working.clear();
    return true;
}

void CPDFExport::Discard()
{
    // Also runs when no document was begun: the reset does nothing and an empty m_working skips
    // the removal.
    m_dc.reset();
    m_inPage = false;
    if (!m_working.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_working, ec);
        m_working.clear();
    }
}

void CPDFExport::Finalize()
{
    Discard();
    m_engine = false;
}
