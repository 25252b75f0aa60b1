// The attachments section of the case XML: every attachment with its file contents
// (inline Base64, or files in a work folder), its metadata form and, for images, the
// annotation drawing; and the reader that adds them to a new case.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/appdata_path.h"
#include "core/custom_list.h"
#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/res_string.h"
#include "core/safe_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fe_item.h"
#include "forms/form_services.h"
#include "interchange/case_xml.h"
#include "interchange/xml_reader_writer.h"
#include "platform/archive/archive.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace fs = std::filesystem;

namespace {

// Moves attachments between a case and its XML in both directions. On export, the filter type
// selects GUIDs by kind, image and other files are copied out of the case into a work folder, and
// from there they are embedded as Base64 or left on disk for an external export. On import, bits
// are decoded into a work folder, attached to the case under a new GUID, and followed by metadata
// and annotations, which need that new attachment to exist. A state struct per direction carries
// the document, the shared context and the folders through the helpers. Failures of single
// attachments are noted in the state while the remaining ones go on.
constexpr uint64_t kAttachmentBase64Limit = 100000000;

fs::path AttachFsPath(const std::wstring& path) { return fs::path(Unicode::ToUtf8(path)); }
std::wstring AttachWidePath(const fs::path& path) { return Unicode::FromUtf8(path.string()); }

// Characters of the Base64 text of n bytes in the kit's line layout, line breaks counted.
uint64_t Base64LayoutLength(uint64_t n)
{
    // Without this an empty file would still be counted as 2 characters by the sum below.
    if (n == 0)
        return 0;
    // Three bytes give four characters and a partial group counts as a whole one. For n = 100 this
    // is 34 * 4 = 136 characters, so 2 full lines of 64. The total is 2 + 136 + 4 = 142, and since
    // 8 characters remain and 100 is no multiple of 3, 2 more are added, giving 144.
    const uint64_t chars = (n + 2) / 3 * 4;
    const uint64_t fullLines = chars / 64;
    uint64_t total = 2 + chars + 2 * fullLines;
    if (chars % 64 != 0 && n % 3 != 0)
        total += 2;  // a shorter last line ending in padding
    return total;
}

// The final component of a file name taken from the XML, at "\" or "/"; empty for
// names that are no file name.
std::wstring BareAttachmentName(const std::wstring& name)
{
    return FileUtil::ReduceToFileName(name);
}

int64_t TempLifetime()
{
    // The default of 14400 serves twice: when there are no user settings and when the settings
    // lack the entry.
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    return settings ? settings->GetProfileTimeSpan(L"TempFiles", L"LifetimeHours", 14400) : 14400;
}

// A new folder of the temporary-name scheme in the data folder.
bool MakeAttachmentWorkFolder(fs::path& folder)
{
    // The empty extension can leave a dot at the end of the generated name. It is stripped before
    // the name becomes a folder.
    std::wstring path, error;
    if (!kAppdataPath::MakeTempFilePath(path, L"", TempLifetime(), error))
        return false;
    while (!path.empty() && path.back() == L'.')
        path.pop_back();
    folder = AttachFsPath(path);
    std::error_code ec;
    // create_directories returns true when it really made a folder, so a folder that exists
    // already counts as failure here and its contents are not mixed with ours.
    return fs::create_directories(folder, ec) && !ec;
}

// Removes the folder with everything in it. An empty path is ignored, and the error code overload
// keeps a failed delete from throwing out of an export or import that is otherwise done.
void RemoveWorkFolder(const fs::path& folder)
{
    std::error_code ec;
    if (!folder.empty())
        fs::remove_all(folder, ec);
}

std::wstring LowerExtension(const std::wstring& name)
{
    // The last dot decides and is left out of the result: "Scene.01.JPG" gives "jpg", while a name
    // without a dot, or ending in one, gives an empty string.
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : GlobalUtil::ToLower(name.substr(dot + 1));
}

// The work folder plus the file name; when a file of that name is there already, a new
// temporary name with the file's extension in the work folder (empty when none can be made).
fs::path FreeTarget(const fs::path& folder, const std::wstring& fileName)
{
    fs::path target = folder / AttachFsPath(fileName);
    std::error_code ec;
    // Two attachments can carry the same file name. In an external export both files stay in the
    // folder, so the second must not overwrite the first.
    if (!fs::exists(target, ec))
        return target;
    const size_t dot = fileName.rfind(L'.');
    std::wstring temp, error;
    if (!kAppdataPath::MakeTempFilePath(temp, dot == std::wstring::npos ? L"" : fileName.substr(dot + 1),
                                        TempLifetime(), error))
        return {};
    while (!temp.empty() && temp.back() == L'.')
        temp.pop_back();
    // Just the last component of the generated path is used, because that path lies outside the
    // work folder.
    return folder / AttachFsPath(temp).filename();
}

// Shared by the write helpers for one export. It is filled as an aggregate, so the order of the
// first five members must match the initializer in StoreAttachmentListToImplicitXml. A helper
// clears allWritten when a file's contents could not be copied out, and that becomes the export's
// return value.
struct AttachmentWriteState {
    CDossekDoc& doc;
    CXmlWriter& writer;
    kBroadcastResources& context;
    fs::path folder;
    // True when the files stay in the folder and the XML holds their names instead of their bytes.
    bool external = false;
    bool warned = false;  // the user asked to skip further size warnings
    bool allWritten = true;
};

// Writes the named form scene of the attachment as an XML fragment at the writer's current
// position. An attachment without that scene gets no metadata element.
void WriteMetadataForm(AttachmentWriteState& s, kWrkBk& attachment, const wchar_t* sceneName)
{
    kDrawing* form = attachment.FindSceneByName(sceneName);
    if (!form)
        return;
    // The form belongs to the attachment's own workbook and not to the case's, so the context
    // points there during the conversion. The earlier value must come back, because the same
    // context serves everything written afterwards.
    kWorkbookServices* previous = s.context.workbook;
    s.context.workbook = &attachment;
    XmlCursor fragment;
    StoreFormToImplicitXml(*form, fragment, s.context, s.writer.Options);
    s.writer.Fragment(fragment);
    s.context.workbook = previous;
}

// The image scene of an attachment: the scene named after its file, else after its title.
kDrawing* FindImageScene(kWrkBk& attachment, const std::wstring& fileName)
{
    if (kDrawing* scene = attachment.FindSceneByName(fileName))
        return scene;
    // The title is taken as the file name up to its last dot, so "photo.jpg" is looked up as
    // "photo". A name without a dot has no second candidate.
    const size_t dot = fileName.rfind(L'.');
    return dot == std::wstring::npos ? nullptr : attachment.FindSceneByName(fileName.substr(0, dot));
}

// The image scene serialised as a drawing, without its icon shape; the icon and its stamp
// (property 83) are put back after.
void WriteAnnotations(AttachmentWriteState& s, kWrkBk& attachment, const std::wstring& fileName)
{
    kDrawing* image = FindImageScene(attachment, fileName);
    if (!image)
        return;
    const std::wstring stamp = image->GetProperty(83);
    // Cloned before the icon is cleared below, so that there is a copy to put back.
    std::unique_ptr<kShape> icon(image->GetIconShape() ? image->GetIconShape()->Clone() : nullptr);
    // True when there was no icon or the clone succeeded. If an icon exists but could not be
    // cloned, the scene is serialised with it and left unchanged, since it could not be restored
    // afterwards.
    const bool withoutIcon = icon || !image->GetIconShape();
    if (withoutIcon) {
        image->SetIconShape(nullptr);
        image->SetProperty(83, L"");
    }
    // The exception is caught here so that the restore below still runs. The attachment is then
    // written without annotations and the export continues.
    try {
        CArchive ar;
        image->Serialize(ar);
        const std::vector<uint8_t> bytes = ar.TakeStoredBytes();
        if (!bytes.empty())
            s.writer.Elem(L"annotations", Base64::EncodeLinesW(bytes.data(), bytes.size()));
    } catch (const std::exception& e) {
        LOG_ERR(L"The annotations of an attachment could not be written: " + Unicode::FromUtf8(e.what()));
    }
    if (withoutIcon) {
        image->SetIconShape(std::move(icon));
        image->SetProperty(83, stamp);
    }
}

// One image or other file: its bytes copied out of the case, then written.
void WriteFileAttachment(AttachmentWriteState& s, const std::wstring& guid, bool image)
{
    // A GUID that no longer resolves to an attachment, or an attachment whose property 8 yields no
    // file name, is left out without an error.
    kWrkBk* attachment = s.doc.Attachments().FindByGuid(guid);
    if (!attachment)
        return;
    GetDossekDocHost().TickBusy();
    const std::wstring fileName = BareAttachmentName(attachment->GetProperty(8));
    if (fileName.empty())
        return;
    const fs::path target = FreeTarget(s.folder, fileName);
    std::wstring error;
    {
        // Cleared so that a stale value from an earlier call is not reported as the reason. If
        // FreeTarget gave an empty path, open is not called, errno stays 0 and ENOENT is reported.
        errno = 0;
        std::ofstream out;
        if (!target.empty())
            out.open(target, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            const int cause = errno ? errno : ENOENT;
            kResult r = KRESULT(0);
            r.AddMessage(5195).ReplaceArg(AttachWidePath(target));
            r.AddMessageText(FileUtil::FileErrorReason(cause), false);
            r.Log(Log::EXC);
            s.allWritten = false;
            return;
        }
        // The flush is part of the test because a full disk may show up only when buffered bytes
        // are written. The enclosing block then closes the stream, so the size and the read
        // further down see the complete file.
        if (!s.doc.OpenLinkedAttachmentStream(guid, L"Contents", out, error) || !out.flush()) {
            LOG_ERR(L"The contents of attachment " + guid + L" could not be read: " + error);
            s.allWritten = false;
            return;
        }
    }
    std::error_code ec;
    const uint64_t size = fs::file_size(target, ec);
    // An empty file is logged, but its Attachment element is still written with empty bits.
    if (!s.external && (ec || size == 0)) {
        kResult r = KRESULT(0);
        r.AddMessage(41033);
        r.Log(Log::ERR);
    }
    // The limit applies to the encoded text, not the file: 48 bytes become 64 characters and a
    // line break, so it is reached near 72.7 million bytes. External exports are exempt because
    // their bytes do not enter the XML.
    if (!s.external && Base64LayoutLength(size) >= kAttachmentBase64Limit) {
        // The answer is kept in the state, so after a yes later oversized files are skipped with a
        // log line alone. Such a skip leaves allWritten as it is and does not by itself make the
        // export return false.
        if (!s.warned)
            s.warned = GetDossekDocHost().AskYesNo(GlobalUtil::FormatPlaceholders(LoadResString(8308), {fileName}));
        LOG_WRN(L"Attachment too large to export as XML: " + fileName);
        return;
    }
    // Text that is not a number gives 0, which is treated as an ordinary scene type.
    const int sceneType = int(std::wcstol(attachment->GetProperty(82).c_str(), nullptr, 10));
    s.writer.StartElem(L"Attachment");
    s.writer.Attrib(L"guid", guid);
    // FreeTarget may have chosen another name on disk, and the reader joins this attribute to
    // parentDir to find the file. An embedded file keeps its own name.
    s.writer.Attrib(L"filename", s.external ? AttachWidePath(target.filename()) : fileName);
    if (sceneType == 12)
        s.writer.Attrib(L"customImageTag", attachment->GetProperty(17));
    s.writer.StartElem(image ? L"image" : L"nonimage");
    s.writer.StartElem(L"bits");
    s.writer.Attrib(L"format", LowerExtension(fileName));
    if (!s.external) {
        // The block closes the input before the file is removed at the end.
        std::ifstream in(target, std::ios::binary);
        s.writer.Base64(in);
    }
    s.writer.EndElem();
    WriteMetadataForm(s, *attachment, image ? L"Image Metadata" : L"Attachment Metadata");
    if (image)
        WriteAnnotations(s, *attachment, fileName);
    s.writer.EndElem();
    s.writer.EndElem();
    // Removing the copy right after use keeps disk usage low and frees the name for a later
    // attachment. An external file must stay, as the XML refers to it.
    if (!s.external)
        fs::remove(target, ec);
}

// Writes a custom list as nested XML instead of Base64. The stored contents are read into memory
// and parsed first, so that text which is not well formed cannot break the surrounding document.
void WriteCustomListAttachment(AttachmentWriteState& s, const std::wstring& guid)
{
    kWrkBk* attachment = s.doc.Attachments().FindByGuid(guid);
    if (!attachment)
        return;
    GetDossekDocHost().TickBusy();
    std::ostringstream out;
    std::wstring error;
    if (!s.doc.OpenLinkedAttachmentStream(guid, L"Contents", out, error))
        return;
    XmlCursor list;
    if (!list.SetDocUtf8(out.str()) || !list.IsWellFormed()) {
        LOG_ERR(L"The custom list of attachment " + guid + L" is not well formed");
        return;
    }
    s.writer.StartElem(L"Attachment");
    s.writer.Attrib(L"guid", guid);
    s.writer.Attrib(L"filename", BareAttachmentName(attachment->GetProperty(8)));
    s.writer.StartElem(L"customList");
    s.writer.StartElem(L"bits");
    s.writer.Attrib(L"format", LowerExtension(attachment->GetProperty(8)));
    s.writer.Fragment(list);
    s.writer.EndElem();
    WriteMetadataForm(s, *attachment, L"Attachment Metadata");
    s.writer.EndElem();
    s.writer.EndElem();
}

// ---- reading ----

struct AttachmentReadState {
    CDossekDoc& doc;
    kBroadcastResources& context;
    fs::path workFolder;     // files this reader decodes
    fs::path externalFolder; // read only
    int fileCount = 0;
    std::wstring& errorText;
};

// Decodes the bits of the main element into a file of the work folder (or takes the
// external file when they are empty) and attaches it; the new GUID, or empty.
std::wstring ProcessBits(AttachmentReadState& s, XmlCursor& xml, const std::wstring& fileName)
{
    std::wstring text = xml.GetData();
    fs::path path;
    bool own = false;
    if (!GlobalUtil::Trim(text).empty()) {
        std::vector<uint8_t> bytes;
        if (!Base64::Decode(text, bytes)) {
            LOG_ERR(L"The bits of attachment " + fileName + L" are not valid Base64");
            return {};
        }
        // A numbered subfolder per file lets equal names coexist without renaming: two files
        // called photo.jpg become 1/photo.jpg and 2/photo.jpg, and each is attached under its real
        // name.
        const fs::path folder = s.workFolder / std::to_string(++s.fileCount);
        std::error_code ec;
        fs::create_directories(folder, ec);
        path = folder / AttachFsPath(fileName);
        // Reset after create_directories, whose error is not checked separately: when the folder
        // is missing, opening the file fails and is reported below.
        errno = 0;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())) ||
            !out.flush()) {
            const int cause = errno ? errno : ENOENT;
            kResult r = KRESULT(0);
            r.AddMessage(5195).ReplaceArg(AttachWidePath(path));
            r.AddMessageText(FileUtil::FileErrorReason(cause), false);
            r.Log(Log::EXC);
            return {};
        }
        // Marks a file this reader made. It is deleted after attaching, while a file in the
        // external folder is left in place.
        own = true;
    } else if (!s.externalFolder.empty()) {
        path = s.externalFolder / AttachFsPath(fileName);
    } else {
        // Empty bits without an external folder leave nothing to attach, and the caller turns the
        // empty result into an error.
        return {};
    }
    std::error_code ec;
    // Catches an external file that is missing or is a folder, before the document is asked to
    // attach it.
    if (!fs::is_regular_file(path, ec))
        return {};
    // Attached quietly at the end: an import shows no message box for a file.
    const std::wstring wide = AttachWidePath(path);
    kResourcePath parsed;
    bool added = false;
    // Created up front so that the return below can use it even when the path is not accepted.
    auto item = std::make_shared<kFileBrowseItem>();
    if (parsed.SetPath(wide)) {
        kResourcePath::FileDescription description;
        parsed.GetFileDescription(description);
        item = std::make_shared<kFileBrowseItem>(wide, description.name, description.typeName, description.size);
        // The document receives the same shared item, and the new attachment's key is read back
        // from it at the return.
        added = s.doc.Attachments_Add({item}, false, false, true, -1, false);
    }
    if (own)
        fs::remove(path, ec);
    return added ? item->attachmentKey : std::wstring();
}

// Loads the first child element into the named form of the attachment. Nothing happens while
// current is null, so metadata placed before the bits in the XML is ignored.
void FillMetadataForm(AttachmentReadState& s, XmlCursor& xml, kWrkBk* current, const wchar_t* sceneName)
{
    kDrawing* form = current ? current->FindSceneByName(sceneName) : nullptr;
    if (!form)
        return;
    kWorkbookServices* previous = s.context.workbook;
    s.context.workbook = current;
    // IntoElem and OutOfElem are paired even when there is no child, which keeps the caller's loop
    // at the right depth.
    xml.IntoElem();
    if (xml.FindElem())
        LoadFormFromImplicitXml(*form, xml, nullptr, form, s.context, 0);
    xml.OutOfElem();
    s.context.workbook = previous;
}

// Files written by earlier builds hold the scene as an archived object: its class record
// ("kDrawing" under a new-class tag) comes first.
bool IsArchivedDrawing(const std::vector<uint8_t>& bytes)
{
    constexpr std::string_view kName = "kDrawing";
    // The layout tested is FF FF, two bytes that are not checked, the name length as 08 00, then
    // the eight letters. That header takes 14 bytes, and more must follow, so anything shorter
    // than 15 bytes is read as a plain drawing.
    return bytes.size() > 6 + kName.size() && bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[4] == kName.size() &&
           bytes[5] == 0 && std::string_view(reinterpret_cast<const char*>(bytes.data() + 6), kName.size()) == kName;
}

// Replaces the image scene of the new attachment with the drawing held in the annotations.
// Missing, blank or undecodable text leaves the scene made on attaching as it is.
void ReadAnnotations(AttachmentReadState& s, XmlCursor& xml, kWrkBk* current, const std::wstring& newGuid)
{
    std::vector<uint8_t> bytes;
    const std::wstring text = xml.GetData();
    if (!current || GlobalUtil::Trim(text).empty() || !Base64::Decode(text, bytes))
        return;
    // The first scene whose type is not 1 is taken as the image, so the scene's name does not
    // matter here.
    kDrawing* image = nullptr;
    for (kDrawing* scene : current->GetScenes())
        if (scene->GetSceneType() != 1) {
            image = scene;
            break;
        }
    if (!image)
        return;
    try {
        CArchive ar{std::span<const uint8_t>(bytes)};
        std::unique_ptr<kDrawing> drawing;
        if (IsArchivedDrawing(bytes)) {
            drawing = ar.ReadObject<kDrawing>();
            if (!drawing)
                return;
            drawing->SetName(newGuid);
        } else {
            // Read into a drawing of the new GUID and the image's scale; what the archive holds wins.
            drawing = std::make_unique<kDrawing>(newGuid, image->GetScale());
            drawing->Serialize(ar);
        }
        // The old scene is removed only after the new drawing has been read completely and the
        // broadcast is done. An exception before that point leaves the attachment with its
        // original image.
        drawing->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", s.context);
        // The unique_ptr takes over the removed scene and deletes it at the end of the block, so
        // image must not be used after this line.
        std::unique_ptr<kShape> old(current->Scenes().RemoveById(image->GetId()));
        current->Scenes().AddHead(drawing.release());
    } catch (const std::exception& e) {
        LOG_ERR(L"Unreadable <annotations> skipped: " + Unicode::FromUtf8(e.what()));
    }
}

// Handles the children of an image or nonimage element in document order. The bits create the
// attachment and set current and newGuid, which the metadata and annotations branches then use, so
// the bits have to come first.
void ReadFileAttachment(AttachmentReadState& s, XmlCursor& xml, const std::wstring& oldGuid, const std::wstring& fileName,
                        const std::wstring& customImageTag, bool image)
{
    kWrkBk* current = nullptr;
    std::wstring newGuid;
    xml.IntoElem();
    while (xml.FindElem()) {
        GetDossekDocHost().TickBusy();
        const std::wstring tag = xml.GetTagName();
        if (tag == L"bits") {
            newGuid = ProcessBits(s, xml, fileName);
            if (newGuid.empty()) {
                s.errorText = LoadResString(40996);
                // Without an attachment the remaining children have nothing to apply to. The break
                // still reaches OutOfElem, so the caller can go on with the next attachment.
                break;
            }
            // Records which new GUID replaced the one in the file, so that references using the
            // old GUID can be translated.
            if (s.context.guidMap)
                (*s.context.guidMap)[oldGuid] = newGuid;
            current = s.doc.Attachments().FindByGuid(newGuid);
            // Restores what the writer stored as customImageTag: type 12 in property 82 and the
            // tag in property 17.
            if (current && image && !customImageTag.empty()) {
                current->SetProperty(82, L"12");
                current->SetProperty(17, customImageTag);
            }
        } else if (tag == (image ? L"ImageMetadata" : L"AttachmentMetadata")) {
            FillMetadataForm(s, xml, current, image ? L"Image Metadata" : L"Attachment Metadata");
        } else if (image && tag == L"annotations") {
            ReadAnnotations(s, xml, current, newGuid);
        }
    }
    xml.OutOfElem();
}

// Counterpart of WriteCustomListAttachment. The bits must hold an ImportList element as their
// first child, and the first list in it becomes the attachment. As with files, metadata is applied
// only once the list has been added.
void ReadCustomListAttachment(AttachmentReadState& s, XmlCursor& xml, const std::wstring& oldGuid,
                              const std::wstring& fileName)
{
    kWrkBk* current = nullptr;
    xml.IntoElem();
    while (xml.FindElem()) {
        GetDossekDocHost().TickBusy();
        const std::wstring tag = xml.GetTagName();
        if (tag == L"bits") {
            xml.IntoElem();
            if (xml.FindElem() && xml.GetTagName() == L"ImportList") {
                std::wstring error;
                std::shared_ptr<kCustomListColl> lists = CustomListMgr::ImportCustomListFromXml(xml.GetSubDoc(), error);
                if (!error.empty())
                    s.errorText = error;
                std::wstring newGuid;
                if (!lists || lists->lists.empty() || !lists->lists.front() ||
                    !s.doc.Attachments_AddCustomList(*lists->lists.front(), newGuid, fileName) || newGuid.empty()) {
                    s.errorText = LoadResString(40996);
                    // The break bypasses the OutOfElem at the end of this branch, so the cursor
                    // leaves the bits here. The call after the loop then leaves the customList
                    // element.
                    xml.OutOfElem();
                    break;
                }
                if (s.context.guidMap)
                    (*s.context.guidMap)[oldGuid] = newGuid;
                current = s.doc.Attachments().FindByGuid(newGuid);
            } else {
                LOG_ERR(L"Missing XML element was found under <bits>: " + xml.GetTagName());
            }
            xml.OutOfElem();
        } else if (tag == L"AttachmentMetadata") {
            FillMetadataForm(s, xml, current, L"Attachment Metadata");
        }
    }
    xml.OutOfElem();
}

} // namespace

bool StoreAttachmentListToImplicitXml(CDossekDoc& doc, CXmlWriter& writer, kBroadcastResources& context, bool external)
{
    // An empty filter exports everything handled below. "imagesOnly" keeps kinds 10 and 12,
    // "customImagesOnly" keeps kind 12, and "formOnly" writes no attachmentList element at all.
    const std::wstring filter = FormGlobals().GetAttachmentFilterType();
    if (filter == L"formOnly")
        return true;
    AttachmentWriteState s{doc, writer, context, {}, external};
    writer.StartElem(L"attachmentList");
    if (!MakeAttachmentWorkFolder(s.folder)) {
        LOG_ERR(L"No work folder for the attachments could be made");
        return false;
    }
    if (external) {
        // These attributes belong to the attachmentList start tag, so they must be written before
        // the first Attachment child.
        writer.Attrib(L"storage", L"external");
        writer.Attrib(L"parentDir", AttachWidePath(s.folder));
    }
    kAttachColl& attachments = doc.Attachments();
    std::vector<std::wstring> images;
    if (filter.empty() || filter == L"imagesOnly")
        images = attachments.GetOrderedGuids(10);
    if (filter.empty() || filter == L"imagesOnly" || filter == L"customImagesOnly")
        for (const std::wstring& g : attachments.GetOrderedGuids(12))
            images.push_back(g);
    for (const std::wstring& guid : images)
        WriteFileAttachment(s, guid, true);
    if (filter.empty()) {
        for (const std::wstring& guid : attachments.GetOrderedGuids(11))
            WriteFileAttachment(s, guid, false);
        for (const std::wstring& guid : attachments.GetOrderedGuids(13))
            WriteCustomListAttachment(s, guid);
    }
    writer.EndElem();
    // An external export keeps the folder, because parentDir names it and the importer reads from
    // it.
    if (!external)
        RemoveWorkFolder(s.folder);
    return s.allWritten;
}

void LoadAttachmentListFromImplicitXml(CDossekDoc& doc, XmlCursor& xml, kBroadcastResources& context,
                                       std::wstring& errorText)
{
    LOG_INF(L"BEGIN");
    AttachmentReadState s{doc, context, {}, {}, 0, errorText};
    // An external list is useless without its folder, so a missing parentDir ends the import
    // before anything is attached.
    if (GlobalUtil::EqualsNoCase(xml.GetAttrib(L"storage"), L"external")) {
        const std::wstring parent = xml.GetAttrib(L"parentDir");
        if (parent.empty()) {
            errorText = LoadResString(41032);
            return;
        }
        s.externalFolder = AttachFsPath(parent);
    }
    // Needed for an external list too, since an attachment in it may still carry inline bits, and
    // ProcessBits prefers those.
    if (!MakeAttachmentWorkFolder(s.workFolder)) {
        errorText = LoadResString(40996);
        return;
    }
    kWrkBk* workbook = doc.GetWorkbook();
    xml.IntoElem();
    while (xml.FindElem()) {
        GetDossekDocHost().TickBusy();
        const std::wstring tag = xml.GetTagName();
        if (tag != L"Attachment") {
            LOG_ERR(L"An unrecognized Xml element was found under <attachmentList>: " + tag);
            continue;
        }
        const std::wstring oldGuid = xml.GetAttrib(L"guid"), tagText = xml.GetAttrib(L"customImageTag");
        const std::wstring fileName = BareAttachmentName(xml.GetAttrib(L"filename"));
        if (fileName.empty()) {
            LOG_ERR(L"The [filename] attribute is required but was empty or missing");
            continue;
        }
        // A scene already named after this GUID means the case has the item, so it is not attached
        // as well.
        if (workbook && !oldGuid.empty() && workbook->FindSceneByName(oldGuid))
            continue;
        xml.IntoElem();
        while (xml.FindElem()) {
            const std::wstring kind = xml.GetTagName();
            if (kind == L"image" || kind == L"nonimage")
                ReadFileAttachment(s, xml, oldGuid, fileName, tagText, kind == L"image");
            else if (kind == L"customList")
                ReadCustomListAttachment(s, xml, oldGuid, fileName);
            else
                LOG_ERR(L"An unrecognized Xml element was found under <Attachment>: " + kind);
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
    // Whatever is left of the decoded copies goes with the folder. The external folder is not
    // touched.
    RemoveWorkFolder(s.workFolder);
}
