/*
 * Opens a compound file read-only and turns every failure into one log line and a null pointer.
 */
#include "core/compound_file_open.h"

#include <filesystem>

#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/storage/compound_file.h"

std::shared_ptr<IStorage> OpenCompoundFile(std::wstring_view path)
{
    StoragePtr storage;
    // This starting value sends an empty path, for which no open is tried, through the same
    // failure branch as a missing file.
    HRESULT hr = STG_E_FILENOTFOUND;
    if (!path.empty())
        hr = StgOpenStorageEx(std::filesystem::path(GlobalUtil::ToUtf8(FileUtil::NormalizePath(path))),
                              STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_DOCFILE, 0, nullptr, storage);
    if (FAILED(hr) || !storage) {
        LOG_ERR(GlobalUtil::FormatText(L"Unable to open compound file %s: %s (0x%08X)", path,
                                       kResult::StorageErrorText(hr), uint32_t(hr)));
        return nullptr;
    }
    return storage;
}
