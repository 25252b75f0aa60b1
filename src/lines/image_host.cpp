// The image shape's host: defaults, the installed host and the linked-file opener.
#include "lines/image_host.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/win32/unicode.h"

extern char** environ;

namespace {

kImageHost g_defaultHost;
kImageHost* g_host = nullptr;
std::mutex g_openerLock;
std::string g_opener = "xdg-open";

} // namespace

bool kImageHost::ReadAttachmentStream(CDossekDoc*, const std::wstring& guid, const std::wstring& stream,
                                      std::vector<uint8_t>& out, std::wstring& error)
{
    out.clear();
    error = L"Unable to open " + guid + L"\\" + stream;
    return false;
}

std::vector<ImageExportFilter> kImageHost::ExportFilters() const
{
    // The application's list; metafiles come last.
    return {
        {6670, L"JPEG (*.jpg)", L"*.jpg"},
        {6671, L"Portable Network Graphics (*.png)", L"*.png"},
        {6672, L"Windows Bitmap (*.bmp)", L"*.bmp"},
        {6673, L"Tagged Image File (*.tif)", L"*.tif"},
        {6674, L"Graphics Interchange Format (*.gif)", L"*.gif"},
        {6675, L"PC Paintbrush (*.pcx)", L"*.pcx"},
        {6678, L"Truevision Targa (*.tga)", L"*.tga"},
        {6676, L"Windows Metafile (*.wmf)", L"*.wmf"},
        {6677, L"Enhanced Metafile (*.emf)", L"*.emf"},
    };
}

kImageHost* SetImageHost(kImageHost* host)
{
    kImageHost* old = g_host;
    g_host = host;
    return old;
}

kImageHost& ImageHost()
{
    return g_host ? *g_host : g_defaultHost;
}

void SetLinkOpener(std::string program)
{
    std::lock_guard lock(g_openerLock);
    g_opener = program.empty() ? std::string("xdg-open") : std::move(program);
}

bool OpenLinkedFile(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::string file = Unicode::ToUtf8(path);
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return false;
    if (file[0] == '-')
        file = "./" + file;  // never read as an option
    std::string program;
    {
        std::lock_guard lock(g_openerLock);
        program = g_opener;
    }
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
