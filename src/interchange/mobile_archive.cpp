#include "interchange/mobile_archive.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <vector>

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
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    const int64_t lifetime = settings ? settings->GetProfileTimeSpan(L"TempFiles", L"LifetimeHours", 14400) : 14400;
    std::wstring nameError;
    if (!kAppdataPath::MakeTempFilePath(path, L"xml", lifetime, nameError)) {
        path.clear();
        error = L"Failure occurred saving decompressed xml file";
        return;
    }
    const std::string target = Unicode::ToUtf8(path);
    auto giveUp = [&](const wchar_t* reason) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(target), ec);
        path.clear();
        error = reason;
    };
    zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!entry) {
        giveUp(L"Failure occurred decompressing xml file");
        return;
    }
    std::FILE* out = std::fopen(target.c_str(), "wxb");
    if (!out) {
        zip_fclose(entry);
        giveUp(L"Failure occurred saving decompressed xml file");
        return;
    }
    // Streamed in chunks: the declared size is never allocated up front.
    std::vector<char> buffer(1 << 16);
    zip_uint64_t total = 0;
    bool ok = true, writeOk = true;
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += zip_uint64_t(got);
        if (total > stat.size || std::fwrite(buffer.data(), 1, size_t(got), out) != size_t(got)) {
            writeOk = total <= stat.size;
            ok = writeOk;
            break;
        }
    }
    // The entry's check value is verified at its end; a short or long entry is damaged.
    const bool closedEntry = zip_fclose(entry) == 0;
    const bool closedFile = std::fclose(out) == 0;
    if (!ok || !closedEntry || total != stat.size)
        giveUp(L"Failure occurred decompressing xml file");
    else if (!writeOk || !closedFile)
        giveUp(L"Failure occurred saving decompressed xml file");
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
