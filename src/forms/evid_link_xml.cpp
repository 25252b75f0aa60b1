// The XML export of an evidence-link item: the linked image converted with the
// formset's settings, named by path or carried inline in Base64, and the metadata of
// the attachment's metadata form below the item's element.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>

#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/read_file_base64.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_evid_link.h"
#include "forms/form_services.h"
#include "forms/form_temp_items.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "core/fs_path.h"

using GlobalUtil::EqualsNoCase;

namespace {

constexpr uint16_t kTempFormItemXmlProp = 504;

// Answers true only for the attribute value "file", in any case. Empty options, text that does not
// parse and a missing element all mean that the image is carried inline.
bool FileDelivery(const std::wstring& options)
{
    if (options.empty())
        return false;
    XmlCursor xml;
    if (!xml.SetDoc(options) || !xml.FindElem(L"/XmlContent/AttachedImages"))
        return false;
    return EqualsNoCase(xml.GetAttrib(L"Delivery"), L"file");
}

int SettingInt(const std::wstring& section, const wchar_t* key, int def)
{
    const std::wstring v = FormGlobals().GetProfileString(section, key, std::to_wstring(def));
    wchar_t* end = nullptr;
    const long n = wcstol(v.c_str(), &end, 10);
    return end == v.c_str() ? def : int(std::clamp<long>(n, INT_MIN, INT_MAX));
}

// The settings' format at their colour depth (the image format table); else the buffer's
// own format; else JPEG.
std::wstring FormatName(const std::wstring& wanted, int colorBits, const CISImageEx& image, uint32_t& code)
{
    // A negative depth becomes 0, since it would turn into a huge number as an unsigned value.
    const ImageFormatRow* row = CISImageEx::FindFormat(Unicode::ToUtf8(wanted), uint32_t(std::max(colorBits, 0)));
    if (!row && image.m_formatCode != 0)
        for (const ImageFormatRow& r : ImageFormatTable)
            if (r.code == image.m_formatCode) {
                row = &r;
                break;
            }
    if (!row) {
        code = 1;
        return L"jpg";
    }
    // Code and name come from the same row, so the file's encoding, its extension and the "Format"
    // element agree.
    code = row->code;
    std::wstring name;
    // Going through uint8_t keeps the argument of tolower from being negative, which would be
    // undefined.
    for (const char* p = row->extension; *p; ++p)
        name += wchar_t(std::tolower(uint8_t(*p)));
    return name;
}

// The copy of a metadata form whose property 504 lists temporary output items: added to
// the case workbook under a unique name with those items, and taken out again at the end.
class MetadataCopy {
public:
    // Null when no copy was needed or it could not be made; the caller then writes the original
    // form.
    kDrawing* form = nullptr;

    MetadataCopy(kFormDocument* document, kDrawing* meta)
    {
        m_book = document ? document->GetMainWorkbook() : nullptr;
        if (!m_book || !meta || meta->GetProperty(kTempFormItemXmlProp).empty())
            return;
        form = static_cast<kDrawing*>(meta->Clone());
        if (!form)
            return;
        form->SetName(m_book->MakeUniqueSceneName(form->GetName()));
        // A return of 0 means that the workbook did not take the form, so it is still owned here
        // and has to be deleted.
        if (m_book->Scenes().AddTail(form) == 0) {
            delete form;
            form = nullptr;
            return;
        }
        const kParentResources resources(dynamic_cast<kDocumentServices*>(document), m_book, form, nullptr, nullptr);
        CreateTempOutputItems(m_tempIds, *form, resources);
    }
    ~MetadataCopy()
    {
        if (!form)
            return;
        // The temporary items go first, while the form is still in the workbook. RemoveById then
        // hands the form back to be deleted.
        RemoveTempOutputItems(m_tempIds, *form);
        delete m_book->Scenes().RemoveById(form->GetId());
    }
    MetadataCopy(const MetadataCopy&) = delete;
    MetadataCopy& operator=(const MetadataCopy&) = delete;

private:
    kWrkBk* m_book = nullptr;
    std::vector<int32_t> m_tempIds;
};

} // namespace

void fiEvidLink::WriteXmlValue(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const kParentResources*,
                               kXmlErrorMap* errors)
{
    StoreDataToXml(xml, document, drawing, EvidLinkHost().ExportOptions(), errors);
}

// Converts the image to a temporary file first and writes the elements only afterwards. Each early
// return comes before the first change to xml, so a failed conversion leaves the item's element as
// it was.
void fiEvidLink::StoreDataToXml(XmlCursor& xml, kFormDocument* document, kDrawing*, const std::wstring& context,
                                kXmlErrorMap* errors)
{
    const bool fileDelivery = FileDelivery(context);
    const std::wstring guid = GetProperty(ItemProp::LinkEvidGuid);
    if (!document || guid.empty())
        return;
    kWrkBk* attachment = nullptr;
    for (kWrkBk* wb : EvidLinkHost().Attachments(document))
        if (wb && wb->GetProperty(ItemProp::Guid) == guid) {
            attachment = wb;
            break;
        }
    if (!attachment) {
        attachment = document->FindAttachmentWorkbook(guid);
        // The document's own search can answer with a workbook of another guid, so the guid is
        // checked again and only an exact match counts.
        if (attachment && attachment->GetProperty(ItemProp::Guid) != guid)
            attachment = nullptr;
    }
    if (!attachment)
        return;
    kDrawing* imageScene = nullptr;
    kShape* image = nullptr;
    if (!FindAnnotatedImage(*attachment, imageScene, image))
        return;

    // Each formset has its own section: the file name "Abc" reads from "ImageConversion_Xml_abc".
    const std::wstring section =
        L"ImageConversion_Xml_" + GlobalUtil::ToLower(EvidLinkHost().FormsetFileName(document));
    const std::wstring formatSetting = FormGlobals().GetProfileString(section, L"Format", L"jpg");
    const int box = SettingInt(section, L"ResolutionPixels", 800);
    const int quality = SettingInt(section, L"Quality", 75);
    const int colorBits = SettingInt(section, L"ColorBits", 8);

    // The picture's pixels are released again whatever happens below.
    struct Release {
        kShape& picture;
        ~Release() { EvidLinkHost().ReleasePicturePixels(picture); }
    } release{*image};
    // A picture larger than the box, or one whose pixels cannot be read, is fitted into it.
    bool resample = false;
    // A box below 1 switches the limit off. With 800, a picture of 1600 x 1200 is fitted into 800
    // x 800, while one of 640 x 480 is passed on with the limit 0 x 0.
    if (box >= 1) {
        SIZE pixels{};
        resample = !EvidLinkHost().LoadPicturePixels(document, *image, pixels) || pixels.cx > box || pixels.cy > box;
    }
    CISImageEx buffer;
    std::wstring error;
    const SIZE limit = resample ? SIZE{box, box} : SIZE{0, 0};
    if (!EvidLinkHost().CreateAnnotatedImage(document, *imageScene, *image, limit, buffer, error) || buffer.IsEmpty())
        return;
    uint32_t formatCode = 0;
    const std::wstring format = FormatName(formatSetting, colorBits, buffer, formatCode);

    std::wstring path, errorText;
    if (!kAppdataPath::MakeTempFilePath(path, format, EvidLinkHost().ExportTempLifetime(), errorText))
        return;
    buffer.m_jpegQuality = uint32_t(std::clamp(quality, 1, 100));
    ISDest dest(path);
    // Close is checked as well as the write, since the last bytes may fail only there, and the
    // file has to be complete before it is read back below.
    if (buffer.WriteToDest(dest, formatCode) != 0 || dest.Close() != 0)
        return;

    std::wstring imageText;
    if (fileDelivery) {
        imageText = path;
    } else {
        std::ifstream in(FileUtil::FsPathOf(path), std::ios::binary);
        if (!in) {
            // Saved at once, because the calls that follow may overwrite errno.
            const int error = errno;
            kResult r(0, "fiEvidLink::StoreDataToXml", __FILE__, __LINE__);
            r.AddMessage(5195).ReplaceArg(path, 1);
            r.AddException(FileUtil::SystemErrorText(error));
            LOG_SCOPE(Log::EXC, "fiEvidLink::StoreDataToXml", r.GetLogText());
            return;
        }
        ReadFileToString(in, imageText);
        in.close();
        // The written file stays in the data folder, whose clean-up removes it in time.
    }
    if (imageText.empty())
        return;

    xml.IntoElem();
    xml.AddElem(L"PhotoId", attachment->GetProperty(ItemProp::Guid));
    xml.AddElem(L"Format", format);
    xml.AddElem(L"FileName", image->GetProperty(EvidProp::File));
    // A fixed point to come back to. Each metadata item starts its path from here, and so do the
    // size and image elements at the end.
    xml.SavePos(L"evidFileName");

    // Metadata items at their XmlPath below the item's element.
    kDrawing* meta = attachment->FindSceneByName(L"Image Metadata");
    if (!meta)
        meta = attachment->FindSceneByName(L"Attachment Metadata");
    // A metadata form with temporary output items is written through a copy in the case
    // workbook that carries them.
    MetadataCopy copy(document, meta);
    if (copy.form)
        meta = copy.form;
    kLayer* layer = meta ? meta->FindLayer(L"Form Entry") : nullptr;
    if (layer)
        for (kShape* s : layer->GetShapes().Shapes()) {
            auto* item = dynamic_cast<formItem*>(s);
            if (!item)
                continue;
            const std::wstring itemPath = GlobalUtil::Trim(item->GetProperty(ItemProp::XmlPath), L"/");
            if (itemPath.empty())
                continue;
            std::vector<std::wstring> steps;
            // Cuts the path at its slashes: "Case/Officer/Name" gives three steps, the last of
            // which is the element that holds the value.
            for (size_t at = 0;;) {
                const size_t slash = itemPath.find(L'/', at);
                steps.push_back(itemPath.substr(at, slash == std::wstring::npos ? std::wstring::npos : slash - at));
                if (slash == std::wstring::npos)
                    break;
                at = slash + 1;
            }
            xml.RestorePos(L"evidFileName");
            int depth = 0;
            for (size_t i = 0; i + 1 < steps.size(); ++i) {
                // Keeps the cursor as it was before the search, so that a failed search cannot
                // shift the place where the new element goes. A step that is found is reused:
                // "Case/Officer" and "Case/Unit" share one "Case".
                XmlCursor probe = xml;
                if (xml.FindElem(steps[i])) {
                    xml.IntoElem();
                } else {
                    xml = probe;
                    xml.AddElem(steps[i]);  // after the current position
                    xml.IntoElem();
                }
                ++depth;
                // Clears the position inside the new level, so that the next step is searched from
                // its first child.
                xml.ResetMainPos();
            }
            // The last step goes at the end of the level.
            while (xml.FindElem()) {
            }
            // The last step is added without a search, so two items with the same path give two
            // elements.
            xml.AddElem(steps.back());
            // The workbook named here is the attachment, even when meta is the copy placed in the
            // case workbook.
            kParentResources metaRes(nullptr, attachment, meta, nullptr, nullptr);
            item->WriteXmlValue(xml, document, meta, &metaRes, errors);
            // Leaves as many levels as were entered: a path of three steps went down two.
            while (depth-- > 0)
                xml.OutOfElem();
        }
    // New elements go in after the current position, so the sizes and the image follow "FileName"
    // directly and stand ahead of the metadata written before them.
    xml.RestorePos(L"evidFileName");
    // The size of the converted image, which is smaller than the original when it was fitted into
    // the box.
    xml.AddElem(L"SizeX", std::to_wstring(buffer.GetWidth()));
    xml.AddElem(L"SizeY", std::to_wstring(buffer.GetHeight()));
    if (fileDelivery) {
        xml.AddElem(L"ImageFile", imageText);
    } else {
        xml.AddElem(L"ImageBits", imageText);
        xml.SetAttrib(L"encoding", L"base64");
    }
    // Matches the IntoElem ahead of "PhotoId" and puts the cursor back on the item's element for
    // the caller.
    xml.OutOfElem();
}
