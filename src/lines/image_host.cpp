// The image shape's host: defaults and the installed host.
#include "lines/image_host.h"

#include "core/res_string.h"
#include "core/text_util.h"

namespace {

// Gives the image shape its host: the one last installed, or a default object while none is. The
// base class's longer default answers, for attachment streams and export filters, are here too.
kImageHost g_defaultHost;
kImageHost* g_host = nullptr;

} // namespace

bool kImageHost::ReadAttachmentStream(CDossekDoc*, const std::wstring& guid, const std::wstring& stream,
                                      std::vector<uint8_t>& out, std::wstring& error)
{
    // Emptied even though the call fails, so a caller's old bytes cannot pass for the stream.
    out.clear();
    error = GlobalUtil::ReplaceAll(LoadResString(6787), L"%1", guid + L"\\" + stream);
    return false;
}

std::vector<ImageExportFilter> kImageHost::ExportFilters() const
{
    // The application's list; metafiles come last.
    std::vector<ImageExportFilter> filters = {
        {6671, {}, L"*.jpg"}, {6675, {}, L"*.png"}, {6670, {}, L"*.bmp"}, {6672, {}, L"*.tif"}, {6678, {}, L"*.gif"},
        {6673, {}, L"*.pcx"}, {6674, {}, L"*.tga"}, {6676, {}, L"*.wmf"}, {6677, {}, L"*.emf"},
    };
    for (ImageExportFilter& f : filters)
        f.description = LoadResString(uint32_t(f.stringId));
    return filters;
}

std::wstring ImageExportFormat::DisplayName() const { return LoadResString(stringId).substr(0, 59); }

// Returns the previous host so the caller can reinstall it; null brings back the default.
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
