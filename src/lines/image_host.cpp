// The image shape's host: defaults and the installed host.
#include "lines/image_host.h"


namespace {

kImageHost g_defaultHost;
kImageHost* g_host = nullptr;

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
