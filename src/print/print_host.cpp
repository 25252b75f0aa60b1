/*
 * Gives the headless answers to a print job's questions and keeps the one pointer that decides
 * which host answers. GetPrintHost reads it on every call, so an installed host counts from the
 * next call on.
 */
#include "print/print_host.h"

#include "core/desktop_open.h"
#include "document/dossek_doc_host.h"
#include "print/print_info.h"

std::optional<std::wstring> kPrintHost::AskPdfPath(const std::wstring&)
{
    return std::nullopt;
}

std::unique_ptr<kPrintProgress> kPrintHost::OpenProgress(uint32_t)
{
    return nullptr;
}

bool kPrintHost::ShowPrintDialog(kPrintInfo&)
{
    return false;
}

void kPrintHost::ShowStopMessage(const std::wstring& text)
{
    GetDossekDocHost().DisplayMessageBox(text);
}

void kPrintHost::OpenFile(const std::wstring& path)
{
    OpenWithDesktop(path);
}

namespace {
kPrintHost*& InstalledPrintHost()
{
    static kPrintHost* host = nullptr;
    return host;
}
} // namespace

kPrintHost& GetPrintHost()
{
    static kPrintHost headless;
    kPrintHost* host = InstalledPrintHost();
    return host ? *host : headless;
}

// The pointer is not owned: the host must outlive its installation.
kPrintHost* SetPrintHost(kPrintHost* host)
{
    kPrintHost* previous = InstalledPrintHost();
    InstalledPrintHost() = host;
    return previous;
}
