// The search of one case file on disk: loaded into this scratch document without the
// formset masters or anything else shared, then searched form by form and attachment by
// attachment. Runs on the case-search thread.
#include "core/fs_path.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/search_data.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"

namespace {
constexpr uint32_t kStrSearchActivityFailed = 6795;
constexpr uint32_t kStrSearchAccessDenied = 135;
} // namespace

void CDossekDoc::SearchLoadedDossek(kSearchData& data, const std::wstring& location)
{
    if (m_workbook)
        for (kDrawing* scene : m_workbook->GetScenes())
            scene->Search(data, location + L"|Forms");
    m_attachments.Search(data, location);
}

int CDossekDoc::Exec_SearchDossek(kSearchData& data, const std::wstring& location, std::wstring& error)
{
    const std::filesystem::path native = FileUtil::ToFsPath(data.path);
    if (StgIsStorageFile(native) != S_OK) {
        if (!LoadFromFile(data.path, error))
            return 0;
        SearchLoadedDossek(data, location);
        return 1;
    }
    StoragePtr root;
    const HRESULT hr =
        StgOpenStorageEx(native, STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, &StorageOptions(), root);
    if (FAILED(hr) || !root) {
        kResult res = KRESULT(0);
        res.AddMessage(kStrSearchActivityFailed)
            .ReplaceArg(L"StgOpenStorage", 1)
            .ReplaceArg(data.path, 2)
            .AddStorageError(hr, data.path, L"StgOpenStorage");
        res.Log(Log::ERR);
        error = res.GetMessageText();
        if (hr == STG_E_ACCESSDENIED || hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION)
            error = GlobalUtil::ReplaceAll(LoadResString(kStrSearchAccessDenied), L"%1", data.path);
        return 0;
    }
    FileReadability code = FR_Unknown;
    {
        StreamPtr stream;
        CDossekDocHdr header;
        if (SUCCEEDED(root->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream)) && stream)
            code = header.CheckFileReadable(*stream, data.path);
    }
    if (code != FR_Readable)
        return 0;
    // Contents that do not load leave the document empty (the loader logs why); the
    // attachments are read only after good contents, as an open reads them.
    m_listsStayInContents = true;
    const bool loaded = LoadContentsStream(root.get(), error);
    m_listsStayInContents = false;
    if (loaded && StoredAttachmentsToLoad())
        AttachmentWorkbooksLoad(root.get(), false, error);
    SearchLoadedDossek(data, location);
    return 1;
}
