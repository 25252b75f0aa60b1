// Adding files to a case as attachments and taking them out again. An add either
// completes (workbook in the collection, sub-storage with "Contents" in the pending
// docfile) or leaves nothing behind.
#include <algorithm>
#include <climits>
#include <fstream>
#include <optional>

#include "capture/image/is_extended.h"
#include "core/file_util.h"
#include "core/settings_mgr.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/dossek_storage.h"
#include "document/marquee_scope.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "figures/bitmap_shape.h"
#include "figures/closed_figures.h"
#include "lines/image.h"
#include "drawing/workbook_coll.h"
#include "platform/win32/unicode.h"
#include "core/fs_path.h"

namespace {

// Numbers 0 to 999 are tried, which keeps the %04d part of a name at four digits.
constexpr int kMaxNameNumber = 1000;

// Replaces each '!', a character that compound file element names may not contain, with a dot.
std::wstring Bangless(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'!')
            c = L'.';
    return name;
}

// Candidate sub-storage names: number < 0 gives the plain one.
std::wstring CandidateName(const kResourcePath& path, int number)
{
    // The cuts keep a name within the 31 characters a compound file allows: 25 + 1 + 4 = 30 for
    // the plain form and 20 + 1 + 4 + 1 + 4 = 30 for the numbered one. Title "Photo", extension
    // "jpeg" and number 7 give "Photo_0007.jpeg".
    const std::wstring ext = path.GetExtension().substr(0, 4);
    if (number < 0)
        return Bangless(path.GetTitle().substr(0, 25) + L"." + ext);
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%04d", number);
    return Bangless(path.GetTitle().substr(0, 20) + L"_" + digits + L"." + ext);
}

// Returns false when the file cannot be opened. An empty file counts as read and gives an empty
// vector.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(std::filesystem::path(Unicode::ToUtf8(path)), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The image page: inch on inch, 1 : 1, 14400 world units an inch.
DgmScale ImagePageScale()
{
    return DgmScale(2, 4, 1.0, 14400);
}

constexpr int32_t kPageMargin = 14400;  // 1440 twips
constexpr int32_t kPageWidth = 93600;   // 9360 twips
constexpr uint32_t kNoDeleteFlag = 0x1000000;
constexpr uint32_t kTextCalcPending = 0x1;  // drawing flag group 2

// The image's frame becomes the rectangle r: centre, width and height, unrotated.
void SetImageFrame(kImage& image, const WorldRect& r)
{
    // World y falls towards the bottom of the page, so top is greater than bottom; abs keeps the
    // height positive whichever way round the two come.
    const SPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    image.SetFigure(new cfRect(centre, std::abs(r.right - r.left), std::abs(r.top - r.bottom), 0.0));
    image.ReleaseTransient();
}

// The drawing's text height from [Fonts] ImageTextHeight (image pages) or TextHeight.
void ApplyDefaultTextHeight(kDrawing& drawing, bool imagePage)
{
    // Used as it stands when there are no user settings, and passed as the default when the entry
    // is looked up.
    std::wstring text = L"10 pts";
    if (CSettingsMgr* settings = GetDossekDocHost().GetUserSettings())
        text = settings->GetProfileStringW(L"Fonts", imagePage ? L"ImageTextHeight" : L"TextHeight", L"10 pts");
    drawing.SetFontHeight(text, drawing.GetScale());
}

} // namespace

// Goes by the extension alone, in any case of letters. Whether the content is a picture shows only
// in MakeImagePage, and Attachments_Add falls back to a plain file when it is not.
bool CDossekDoc::IsAttachImageFile(const std::wstring& path)
{
    static const wchar_t* const kImageExtensions[] = {L"bmp", L"wbmp", L"wbm", L"tga", L"jpeg", L"jpg",
                                                      L"tif", L"tiff", L"pcx", L"gif", L"png", L"psd"};
    const std::wstring ext = GlobalUtil::ToLower(FileUtil::FromFsPath(FileUtil::FsPathOf(path).extension()));
    // The extension includes its dot, so fewer than two characters means there is nothing to
    // compare.
    if (ext.size() < 2)
        return false;
    // The comparison skips the dot and runs to the end of the text, so "jpgx" does not match
    // "jpg".
    for (const wchar_t* e : kImageExtensions)
        if (ext.compare(1, std::wstring::npos, e) == 0)
            return true;
    return false;
}

// Fits the image to the full page width and derives the height from its proportions. 200 by 100
// pixels gives a ratio of 2 and a height of 46800, so the rectangle runs from 14400, -14400 to
// 108000, -61200. Both arguments must be positive, since each is part of a divisor; callers check
// this first.
WorldRect CDossekDoc::ImagePageRect(int32_t width, int32_t height)
{
    const double t = double(kPageWidth) / (double(width) / double(height));
    // A very narrow image would overflow int32_t: 1 by 100000 pixels gives 9360000000. Half of
    // INT32_MAX as the limit leaves room to add the margin on the next line.
    const int32_t h = int32_t(std::clamp(t, 0.0, double(INT32_MAX / 2)));
    return WorldRect{kPageMargin, -kPageMargin, kPageMargin + kPageWidth, -(kPageMargin + h)};
}

// Builds a page with one layer holding one locked image. The size comes from the thumbnail reader
// if it can supply one, otherwise from the decoded picture. Returns null when the file does not
// load as a picture; on success image points to the shape inside the returned page and lives only
// as long as that page.
std::unique_ptr<kDrawing> CDossekDoc::MakeImagePage(const kFileBrowseItem& item, bool convertImages,
                                                    const kImageConversionSettings& options, kImage*& image)
{
    // Cleared first because Attachments_Add later tests this pointer to choose how to store the
    // item, and the null return must leave it null.
    image = nullptr;
    const bool converting = options.m_sizeMode != 0;
    std::unique_ptr<kImage> shape;
    std::unique_ptr<kBM> icon;
    std::optional<WorldRect> rect;
    std::wstring error;
    kISImageExtended thumbnail;
    int32_t pixels[2] = {0, 0};
    // Zero means success for both LoadThumbnail and ToDIB. The icon and the size are taken
    // separately, so a thumbnail that gives no DIB can still supply the pixel size.
    if (thumbnail.LoadThumbnail(item.sourcePath, pixels) == 0) {
        std::vector<uint8_t> dib;
        if (thumbnail.ToDIB(dib) == 0)
            icon = std::make_unique<kBM>(WorldRect{0, 0, 100, 100}, dib, true);
        if (pixels[0] >= 1 && pixels[1] >= 1) {
            rect = ImagePageRect(pixels[0], pixels[1]);
            shape = std::make_unique<kImage>(item.sourcePath, *rect, error,
                                             converting && convertImages ? &options : nullptr);
            // A failed first try drops the shape but keeps rect, so the second try below can still
            // use the size already found.
            if (!error.empty())
                shape.reset();
        }
    }
    if (!shape) {
        // With no size known yet, a square of the page width stands in until the decoded picture
        // gives the real proportions.
        shape = std::make_unique<kImage>(item.sourcePath, rect.value_or(WorldRect{0, 0, kPageWidth, -kPageWidth}),
                                         error, converting ? &options : nullptr);
        if (!error.empty())
            return nullptr;  // not a picture: attached as a file
        // The height must be checked before ImagePageRect, which divides by it.
        if (shape->LoadFromDocument(this, error) && shape->DecodedImage().GetHeight() > 0) {
            rect = ImagePageRect(int32_t(shape->DecodedImage().GetWidth()), int32_t(shape->DecodedImage().GetHeight()));
            SetImageFrame(*shape, *rect);
        }
    }
    shape->Exec_FlagSet(1, kImage::PositionLocked | kImage::SizeLocked | kNoDeleteFlag, true);

    auto page = std::make_unique<kDrawing>(item.displayName, ImagePageScale());
    page->SetProperty(82, std::to_wstring(SceneType_Image));
    ApplyDefaultTextHeight(*page, true);
    page->DrawingFlags &= ~kTextCalcPending;
    auto layer = std::make_unique<kLayer>(L"Image");
    layer->GetStyle().ClearFill();
    // Taken before release() hands the shape to the layer, which in turn goes to the page.
    image = shape.get();
    layer->AddShape(shape.release(), false);
    layer->InheritStyle(page->GetStyle());
    page->Layers().AddTail(layer.release());
    // The thumbnail is preferred as icon; without one the image makes its own bitmap. Property 83
    // takes the change counter after the icon is set, so a change counted while setting it is
    // included.
    if (icon) {
        page->SetIconShape(nullptr);
        page->SetProperty(83, L"");
        page->SetIconShape(std::move(icon));
        page->SetProperty(83, std::to_wstring(page->GetChangeCounter()));
    } else if (kBM* made = image->CreateBitmapShape(this)) {
        page->SetIconShape(std::unique_ptr<kShape>(made));
        page->SetProperty(83, std::to_wstring(page->GetChangeCounter()));
    }
    image->UncacheImage();  // the decoded pixels; the bytes stay until they are stored
    return page;
}

// Chooses the form by the workbook's property 82, which must therefore be set before the call:
// master property 16 names the form for pictures, 17 the one for everything else. Returns null
// when the formset names no form.
kDrawing* CDossekDoc::CreateAttachmentMetadataForm(kWrkBk& workbook)
{
    DossekDocHost& host = GetDossekDocHost();
    const bool picture = workbook.GetProperty(82) == std::to_wstring(SceneType_Image);
    const std::wstring formName = host.GetFormsetMasterProperty(*this, picture ? 16 : 17);
    if (formName.empty())
        return nullptr;
    return workbook.AddAttachmentMetadataForm(
        host.CloneFormsetMasterForm(*this, formName),
        [&](const std::wstring& table, const std::wstring& code) { return host.GetSystemTableText(table, code); });
}

// Tries the plain name, then _0000 to _0999, and returns an empty string when all are used. Either
// storage may be null and is then skipped.
std::wstring CDossekDoc::FindFreeAttachmentName(const kResourcePath& path, IStorage* savedAttachments,
                                                IStorage* pendingAttachments)
{
    std::wstring name = CandidateName(path, -1);
    int n = 0;
    for (IStorage* storage : {savedAttachments, pendingAttachments}) {
        if (!storage)
            continue;
        // In the pending pass each new number is checked against the saved storage too, as it was
        // not seen in the first pass. With Photo.jpg saved and Photo_0000.jpg pending, the first
        // pass moves on to Photo_0000.jpg and the second to Photo_0001.jpg, which must be free in
        // both.
        while (DossekStorage::SubStorageExists(storage, name) ||
               (storage == pendingAttachments && savedAttachments &&
                DossekStorage::SubStorageExists(savedAttachments, name))) {
            if (n >= kMaxNameNumber)
                return {};
            name = CandidateName(path, n++);
        }
    }
    return name;
}

// Each item becomes a scene in a workbook of its own, is written to the pending docfile if there
// is one, and only then joins the collection. A failing item is skipped and the rest go on, so
// true means that at least one was added. The attachmentKey is set just for the items that were;
// callers read the new guid from it.
bool CDossekDoc::Attachments_Add(const std::vector<kFileBrowseItemPtr>& items, bool showErrors,
                                 bool convertImages, bool appendAtEnd, int position, bool customList)
{
    const DgmScale pageScale = ImagePageScale();
    kImageConversionSettings options;
    if (CSettingsMgr* settings = GetDossekDocHost().GetUserSettings())
        options.LoadSettings(*settings, L"ImageConversion_OnAttach", GlobalUtil::ToLower(GetDocProperty(1)), L"", 0, 24);
    kMarqueeScope busy(kCaptionAddingAttachments);
    std::wstring error;
    StoragePtr pendingAttachments;
    // Stays null without a pending docfile; items then skip the storage step and are kept in
    // memory.
    if (IStorage* pending = GetPendingDocfile())
        pendingAttachments = DossekStorage::OpenStorage(pending, kAttachmentsStorageName, error);
    // Opened for reading because it serves only to avoid names already used in the saved document.
    StoragePtr savedAttachments;
    if (m_rootStorage && DossekStorage::SubStorageExists(m_rootStorage.get(), kAttachmentsStorageName))
        savedAttachments = DossekStorage::OpenStorage(m_rootStorage.get(), kAttachmentsStorageName, error,
                                                      DossekStorage::kModeRead);
    int added = 0;
    for (const kFileBrowseItemPtr& item : items) {
        if (!item)
            continue;
        BusyPump();
        // The same GUID goes into property 60 of the workbook as text and onto the sub-storage as
        // its class. Attachments_Remove relies on this pair to get from one to the other.
        const std::wstring guid = GlobalUtil::NewGuidString();
        GUID clsid{};
        if (guid.empty() || !DossekStorage::GuidFromText(guid, clsid)) {
            LOG_ERR(L"Unable to make an attachment GUID for " + item->sourcePath);
            continue;
        }
        kImage* image = nullptr;
        std::unique_ptr<kDrawing> scene;
        if (IsAttachImageFile(item->sourcePath))
            scene = MakeImagePage(*item, convertImages, options, image);
        int sceneType = SceneType_Image;
        std::vector<uint8_t> bytes;
        kStrmWrapDrawing* wrapped = nullptr;
        // Reached for files without an image extension and for those MakeImagePage gave up on,
        // such as a damaged jpg.
        if (!scene) {
            kResult result(1);
            auto wrap = std::make_unique<kStrmWrapDrawing>(item->displayName, pageScale, item->sourcePath, result);
            if (!result.Succeeded()) {
                if (showErrors && !result.GetMessageText().empty())
                    GetDossekDocHost().DisplayErrorBox(result.GetMessageText());
                LOG_ERR(result.GetLogText());
                continue;
            }
            sceneType = customList ? SceneType_CustomList : SceneType_File;
            wrap->SetProperty(82, std::to_wstring(sceneType));
            // Read even when a docfile is pending and the bytes go unused, so an unreadable file
            // is turned down before any storage is created.
            if (!ReadFileBytes(item->sourcePath, bytes)) {
                LOG_ERR(L"Unable to read attachment file " + item->sourcePath);
                continue;
            }
            // Kept for the storing step below; the object itself passes to scene and then to the
            // workbook.
            wrapped = wrap.get();
            scene = std::move(wrap);
        }
        // Owned here until InsertAt, so each continue below also frees the workbook and its scene.
        auto workbook = std::make_unique<kWrkBk>();
        workbook->SetProperty(8, item->sourcePath);
        workbook->SetProperty(17, item->displayName);
        workbook->SetProperty(60, guid);
        workbook->SetProperty(82, std::to_wstring(sceneType));
        workbook->Scenes().AddTail(scene.release());
        // Must follow the setting of property 82, which decides the form. The result is not
        // needed: an attachment without a form is still added.
        if (GetDocPropertyInt(22) == DocType_Case)
            CreateAttachmentMetadataForm(*workbook);
        if (pendingAttachments) {
            kResourcePath parsed;
            if (!parsed.SetPath(item->sourcePath)) {
                LOG_ERR(L"Invalid document specified: " + item->sourcePath);
                continue;
            }
            const std::wstring name = FindFreeAttachmentName(parsed, savedAttachments.get(), pendingAttachments.get());
            if (name.empty()) {
                LOG_ERR(L"No free attachment storage name for " + item->sourcePath);
                continue;
            }
            // Captures by reference, which is sound because WriteAttachmentStorage calls it before
            // returning, while name, guid and the scene still exist.
            const auto writer = [&](IStorage& sub) -> HRESULT {
                if (image)
                    return image->StoreToAttachmentStorage(sub, guid, L"") ? S_OK : STG_E_WRITEFAULT;
                // A wrapped file moves into the storage itself (and reports and logs a failure).
                if (wrapped) {
                    kResult linked(1);
                    wrapped->ConvertToLinkedStream(linked, &sub, name);
                    // Success also requires the link to carry the chosen name. Otherwise the write
                    // counts as failed and the sub-storage is removed, rather than leaving a
                    // workbook that points elsewhere.
                    return linked.Succeeded() && wrapped->GetLinkedName() == name ? S_OK : STG_E_WRITEFAULT;
                }
                StreamPtr contents;
                HRESULT hr = sub.CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, contents);
                if (SUCCEEDED(hr))
                    hr = contents->WriteAll(bytes.data(), bytes.size());
                return hr;
            };
            if (!WriteAttachmentStorage(pendingAttachments.get(), name, clsid, writer, error)) {
                LOG_ERR(error);
                continue;
            }
        } else if (wrapped) {
            // With no storage to move into, the wrapped file keeps its content in memory.
            wrapped->SetContent(std::move(bytes));
        }
        // Counted anew for each item, since the ones before it have already gone in. Without
        // appendAtEnd a position of -1 means the front.
        const int count = int(m_attachments.Workbooks().size());
        m_attachments.InsertAt(workbook.release(), appendAtEnd ? count : (position == -1 ? 0 : position));
        ++added;
        item->attachmentKey = guid;
    }
    SetModifiedFlag(true);
    if (added > 0 && (StateFlags & kScriptReady))
        StateFlags |= kScriptRefresh;
    return added > 0;
}

// Creates the sub-storage, stamps its class, lets the writer fill it and commits. The first
// failing step stops the rest, and errorText then holds the name and the code.
bool CDossekDoc::WriteAttachmentStorage(IStorage* attachments, const std::wstring& name, const GUID& clsid,
                                        const std::function<HRESULT(IStorage&)>& writer, std::wstring& errorText)
{
    bool ok = false;
    {
        // The enclosing block ends the life of sub before DestroyElement is called, so the element
        // is no longer held open by this function when it is removed.
        StoragePtr sub = DossekStorage::CreateStg(attachments, name, errorText);
        if (!sub)
            return false;
        HRESULT hr = sub->SetClass(clsid);
        if (SUCCEEDED(hr))
            hr = writer(*sub);
        if (SUCCEEDED(hr))
            hr = sub->Commit();
        ok = SUCCEEDED(hr);
        if (!ok)
        {
            // Eight hex digits with the prefix take 10 characters, which fit in 16;
            // STG_E_WRITEFAULT shows as 0x8003001D.
            wchar_t code[16];
            std::swprintf(code, 16, L"0x%08X", unsigned(hr));
            errorText = L"Unable to store attachment " + name + L" (" + code + L")";
        }
    }
    if (!ok)
        attachments->DestroyElement(name);
    return ok;
}

// Returns 1 when added and 0 when not, and sets guid only on success. Here a position of -1 means
// the end, because it is turned into appendAtEnd; in Attachments_Add alone it would mean the
// front.
int CDossekDoc::Attachments_AddSingleItem(const std::wstring& path, std::wstring& guid, int position, bool customList)
{
    kResourcePath parsed;
    if (!parsed.SetPath(path)) {
        LOG_ERR(L"Invalid document specified: " + path);
        return 0;
    }
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    auto item = std::make_shared<kFileBrowseItem>(path, description.name, description.typeName, description.size);
    if (Attachments_Add({item}, true, true, position == -1, position, customList)) {
        guid = item->attachmentKey;
        return 1;
    }
    LOG_ERR(L"Unable to add document to dossek: " + path);
    return 0;
}

// Takes the workbook out of the collection first, then its stored data. A guid not in the
// collection changes nothing in storage, and 1 is returned in that case as well.
int CDossekDoc::Attachments_Remove(const std::wstring& guid, std::wstring& neighbourGuid)
{
    if (!m_attachments.RemoveWorkbookByProperty(60, guid, neighbourGuid))
        return 1;
    GUID clsid{};
    // Storage names are made from file names and say nothing of the guid, so the sub-storage is
    // looked up by the class Attachments_Add gave it.
    if (IStorage* pending = GetPendingDocfile(); pending && DossekStorage::GuidFromText(guid, clsid)) {
        std::wstring error, name;
        StoragePtr attachments = DossekStorage::OpenStorage(pending, kAttachmentsStorageName, error);
        if (attachments && DossekStorage::FindSubStorageByClsid(clsid, attachments.get(), name)) {
            ConsolidateOnCommit = true;
            if (SUCCEEDED(attachments->DestroyElement(name)))
                return 1;
        }
    }
    // Reached when the data was not destroyed in the pending docfile: there is none, the guid does
    // not parse, no sub-storage has that class, or the destroy failed. The guid is then noted as
    // deleted.
    m_attachState.deleted.push_back(guid);
    return 1;
}

// Adds the file at the front as an ordinary attachment and then changes the workbook's type. Since
// the change comes last, any metadata form has already been chosen by the ordinary type, and the
// scene's own property 82 keeps that type too.
bool CDossekDoc::Attachments_AddCustomImage(const std::wstring& path, bool showErrors, std::wstring& guid)
{
    kResourcePath parsed;
    if (!parsed.SetPath(path))
        return false;
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    auto item = std::make_shared<kFileBrowseItem>(path, description.name, description.typeName, description.size);
    if (!Attachments_Add({item}, showErrors, false, false, -1, false))
        return false;
    guid = item->attachmentKey;
    kWrkBk* workbook = nullptr;
    // Attachments_Add hands back only the key, so the new workbook has to be found again by its
    // guid.
    if (m_attachments.FindByProperty(60, guid, workbook))
        workbook->SetProperty(82, std::to_wstring(SceneType_CustomImage));
    return true;
}

// Works only on a document with neither a root storage nor a pending docfile, so the logo is held
// in memory. An existing first attachment is replaced and its display name carried over to the new
// file; "logo" is used when there is none.
int CDossekDoc::Attachments_AddLogo(const std::wstring& path)
{
    if (m_rootStorage || GetPendingDocfile())
        return 0;
    // The file is checked first: a logo that cannot be read does not take the old one away.
    kResourcePath parsed;
    if (!parsed.SetPath(path) || !FileUtil::FileExists(path))
        return 0;
    std::wstring name = L"logo";
    if (!m_attachments.Workbooks().empty()) {
        // The name must be read before the removal, which takes away the workbook it comes from.
        name = m_attachments.Workbooks().front()->GetProperty(17);
        std::wstring neighbour;
        m_attachments.RemoveWorkbookByProperty(17, name, neighbour);
    }
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    auto item = std::make_shared<kFileBrowseItem>(path, name, description.typeName, description.size);
    // Errors are shown, image conversion is not asked for, and the logo goes to the end of the
    // collection.
    return Attachments_Add({item}, true, false, true, -1, false) ? 1 : 0;
}
