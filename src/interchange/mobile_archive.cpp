#include "interchange/mobile_archive.h"

#include <zip.h>

#include <cstdio>
#include <new>
#include <string>

#include "core/appdata_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc_host.h"

void ExtractArchiveExportXml(struct zip* archive, std::wstring& path, std::wstring& error)
{
    if (!archive) {
        error = L"Failed to locate export.xml in archive.";
        return;
    }
    const zip_int64_t index = zip_name_locate(archive, "export.xml", ZIP_FL_NOCASE);
    if (index < 0) {
        error = L"Failed to locate export.xml in archive.";
        return;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size == 0) {
        if (error.empty())
            error = L"export XML is empty";
        return;
    }
    // The whole entry is read before anything is written. The buffer grows with the bytes the
    // entry really holds, never to its declared size up front; a short entry, one with more
    // than its record gives, or one whose check value fails (checked at its end) is damaged.
    std::string bytes;
    bool whole = false;
    try {
        zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (entry) {
            char chunk[1 << 16];
            zip_int64_t got = 0;
            while ((got = zip_fread(entry, chunk, sizeof chunk)) > 0 && bytes.size() + size_t(got) <= stat.size)
                bytes.append(chunk, size_t(got));
            whole = zip_fclose(entry) == 0 && got == 0 && bytes.size() == stat.size;
        }
    } catch (const std::bad_alloc&) {
        error = L"Failure occurred allocating memory for document decompression";
        return;
    }
    if (!whole) {
        error = L"Failure occurred decompressing xml file";
        return;
    }
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    const int64_t lifetime = settings ? settings->GetProfileTimeSpan(L"TempFiles", L"LifetimeHours", 14400) : 14400;
    std::wstring nameError;
    std::FILE* out = nullptr;
    if (kAppdataPath::MakeTempFilePath(path, L"xml", lifetime, nameError))
        out = std::fopen(Unicode::ToUtf8(path).c_str(), "wb");
    // A file cut short by a failed write is left to the temporary-file clean-up.
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (!out || std::fclose(out) != 0 || !written)
        error = L"Failure occurred saving decompressed xml file";
}

void ExtractArchiveExportXml(const std::wstring& archivePath, std::wstring& path, std::wstring& error)
{
    int code = 0;
    zip_t* archive = zip_open(Unicode::ToUtf8(archivePath).c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        error = L"Unable to open document file " + archivePath;
        return;
    }
    ExtractArchiveExportXml(archive, path, error);
    zip_discard(archive);
}
