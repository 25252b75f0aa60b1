/*
 * Collects what a case offers for a presentation into an in-memory control file, saves it once at
 * the end and writes the pictures, videos and rich texts it refers to as separate temporary files.
 * One BriefingRun passes through the steps in a fixed order: logo, diagrams, attachments, form
 * items. Diagrams and attachments record their section names in its link map, and the form items
 * look their links up there, so they have to come last. Texts come from the workbooks themselves:
 * a broadcast lets their items append entries to an XML list, which is then sorted into sections
 * by output type. A picture that cannot be produced is left out without stopping the run.
 */
#include "interchange/briefing_export.h"

#include <cmath>
#include <cstdio>
#include <chrono>
#include <cwctype>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "capture/image/is_extended.h"
#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/diagram_views.h"
#include "forms/fi_dr_view.h"
#include "forms/form_item.h"
#include "interchange/presentation_control_file.h"
#include "lines/image.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

BriefingHost g_defaultBriefingHost;
// Null means the default host. The pointer is not owned, so an installed host must stay alive
// until it is replaced.
BriefingHost* g_briefingHost = nullptr;

constexpr uint16_t kBriefingDescriptionProp = 19;
constexpr uint16_t kBriefingWorkbookName = 17;
constexpr uint16_t kBriefingWorkbookGuid = 60;

// One run of the writer: the file, the link map and the section counters.
struct BriefingRun {
    CDossekDoc& doc;
    BriefingHost& host;
    PresentationControlFile file;
    std::map<std::wstring, std::wstring> links; // view name or attachment GUID -> section
    std::vector<std::wstring> linkTargets;      // image and other attachments, in order
    // Raised at the moment a section name is formed, after the steps that can fail. The sections
    // are thus numbered from 1 without gaps and the counters can be written as the totals.
    int diagrams = 0, photos = 0, customImages = 0, videos = 0;
    std::function<void()> progress;

    int SettingInt(const wchar_t* section, const wchar_t* key, int def)
    {
        CSettingsMgr* s = host.Settings();
        return s ? s->GetProfileIntW(section, key, def) : def;
    }
    bool TempPath(std::wstring& path, std::wstring_view suffix)
    {
        // The error text is dropped here; callers take false as a reason to leave out the item at
        // hand.
        std::wstring error;
        return kAppdataPath::MakeTempFilePath(path, suffix, host.TempLifetime(), error);
    }
};

std::wstring BriefingItemAttr(const XmlCursor& xml, const wchar_t* name) { return xml.GetAttrib(name); }

// Puts the cursor before the first item of the list.
void EnterBriefingList(XmlCursor& list)
{
    // Rewinds to the root and steps inside, so the next FindElem gives the first item wherever the
    // cursor stood before, be it after the last appended entry or after an earlier search.
    list.ResetPos();
    list.FindElem();
    list.IntoElem();
}

// The briefing items the workbook's items give for the broadcast codes, in order.
void CollectBriefingItems(BriefingRun& run, kWrkBk& workbook, std::initializer_list<std::wstring_view> codes,
                          XmlCursor& list)
{
    list.SetDoc(L"<Briefing/>");
    list.FindElem();
    list.IntoElem();
    // The record points at the list, whose cursor already stands inside the root, so the
    // workbook's items add their entries there. The codes are sent one after the other, which puts
    // the entries of the first code ahead of those of the second.
    kBroadcastResources record(nullptr, &list);
    record.document = &run.doc;
    for (std::wstring_view code : codes)
        workbook.Ntfy_Broadcast(std::wstring(code), L"", record);
    EnterBriefingList(list);
}

// ---- logo ----

bool DrawAnnotated(CDossekDoc& doc, kWrkBk& workbook, CISImageEx& buffer, SIZE limit, std::wstring& error)
{
    kDrawing* scene = nullptr;
    kShape* shape = nullptr;
    if (!FindAnnotatedImage(workbook, scene, shape))
        return false;
    auto* image = dynamic_cast<kImage*>(shape);
    if (!image)
        return false;
    const bool ok = image->Exec_CreateAnnotatedImage(&doc, scene, buffer, limit, error);
    // The decoded picture is released whether or not the drawing succeeded, so that pictures do
    // not pile up in memory over a long export.
    image->UncacheImage();
    return ok;
}

void WriteLogo(BriefingRun& run, std::wstring& logoPath, std::wstring& errorText)
{
    // The case's own logo goes first: the first workbook named "*logo". If there is none or it
    // cannot be drawn, the first workbook of the formset's master is tried. Without either, no
    // logo section is written and logoPath keeps the caller's value.
    CISImageEx buffer;
    bool made = false;
    for (const auto& w : run.doc.Attachments().Workbooks())
        if (w->GetProperty(kBriefingWorkbookName) == L"*logo") {
            made = DrawAnnotated(run.doc, *w, buffer, SIZE{0, 0}, errorText);
            break;
        }
    if (!made) {
        // Starts the second attempt with an empty buffer, whatever the first one left in it.
        buffer.FreeImage();
        CDossekDoc* master = run.host.FormsetMaster(run.doc);
        if (master && !master->Attachments().Workbooks().empty())
            made = DrawAnnotated(*master, *master->Attachments().Workbooks().front(), buffer, SIZE{0, 0}, errorText);
    }
    if (!made)
        return;
    std::wstring path;
    if (!run.TempPath(path, L"png"))
        return;
    if (!buffer.IsEmpty())
        buffer.WriteFile(path, CISImageEx::FormatFromExtension(L"x.png"));
    run.file.WriteInt(L"logo", L"width", buffer.GetWidth());
    run.file.WriteInt(L"logo", L"height", buffer.GetHeight());
    run.file.Write(L"logo", L"path", path);
    logoPath = path;
}

// ---- diagrams ----

// "%f" with the application's decimal separator; the fixed text "1.0" without a height.
std::wstring BriefingRatio(int width, int height, const std::wstring& separator)
{
    // Avoids a division by zero; this fixed text keeps its dot whatever the separator is.
    if (height <= 0)
        return L"1.0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", double(width) / double(height));
    std::wstring text = Unicode::FromUtf8(buffer);
    // With "," as separator, 1200 by 800 turns from "1.500000" into "1,500000". The search goes on
    // behind the inserted text, so a separator that itself contains a dot cannot loop forever.
    if (separator != L".")
        for (size_t at = text.find(L'.'); at != std::wstring::npos; at = text.find(L'.', at + separator.size()))
            text.replace(at, 1, separator);
    return text;
}

int JsonIntOr(const JsonValue& object, const wchar_t* name, int def)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsNumber())
        return def;
    const double d = it->value.GetDouble();
    // The range is checked before the cast because converting a double outside the range of int is
    // undefined. The bounds lie one beyond the limits, so 2147483647.5 still passes and is cut to
    // 2147483647. NaN fails both comparisons and gives the default.
    return d > -2147483649.0 && d < 2147483648.0 ? int(d) : def;
}

bool EqualsNoCaseText(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

void WriteDiagramView(BriefingRun& run, kDrawing& diagram, const DiagramViewEntry& view, const std::wstring& hostForm,
                      const std::wstring& classCode, const std::wstring& classification, bool withMarkers)
{
    // The picture comes first and the section after it: until the file exists, no number is used
    // and no link recorded. The rasterizer's reply is JSON with the real picture size and the
    // positions of the attachment marks.
    std::wstring png;
    if (!run.TempPath(png, L"png"))
        return;
    std::string reply, error;
    if (run.host.RasterizeBriefingView(diagram.GetDiagramSvg(), png, view.key, withMarkers, reply, error,
                                       run.progress) != 0) {
        LOG_SCOPE(Log::ERR, "CDossekDoc::ExportToLegacyIni",
                  L"Could not export diagram to image " + Unicode::FromUtf8(error));
        return;
    }
    if (!FileUtil::FileExists(png))
        return;
    const std::wstring section = L"Diagram" + std::to_wstring(++run.diagrams);
    std::wstring name = diagram.GetName();
    // View 0 keeps the diagram's plain name, view 2 of "Scene" becomes "Scene-2". The same text is
    // the key of the link map, so a form item has to name the view in this form to be linked.
    if (view.key > 0)
        name += L"-" + std::to_wstring(view.key);
    run.links[name] = section;
    PresentationControlFile& f = run.file;
    f.Write(section, L"path", png);
    f.Write(section, L"name", name);
    f.Write(section, L"descrip", diagram.GetProperty(kBriefingDescriptionProp));
    f.Write(section, L"hostform", hostForm);
    if (!classCode.empty())
        f.Write(section, L"classificationCode", classCode);
    if (!classification.empty())
        f.Write(section, L"classification", classification);
    JsonDocument json;
    // A reply that cannot be parsed ends the section after its text keys; the diagram still counts
    // and can be linked to.
    if (!JsonUtil::ParseJson(Unicode::FromUtf8(reply), json))
        return;
    // A reply of another type has none of the members: the defaults apply.
    if (!json.IsObject())
        json.SetObject();
    int width = 1200, height = 1200;
    if (auto size = json.FindMember(L"actualImageSize"); size != json.MemberEnd() && size->value.IsObject()) {
        width = JsonIntOr(size->value, L"width", 1200);
        height = JsonIntOr(size->value, L"height", 1200);
    }
    f.WriteInt(section, L"width", width);
    f.WriteInt(section, L"height", height);
    f.Write(section, L"whr", BriefingRatio(width, height, run.host.DecimalSeparator()));
    f.Write(section, L"linkcount", L"0");
    int k = 0;
    if (auto positions = json.FindMember(L"attachmentPositions"); positions != json.MemberEnd())
        JsonUtil::ForEachArrayElement(positions->value, [&](const JsonValue& e) {
            if (!e.IsObject())
                return;
            auto id = e.FindMember(L"id");
            if (id == e.MemberEnd() || !id->value.IsString())
                return;
            // The length is passed along so that the text is taken whole, without relying on a
            // terminator.
            const std::wstring guid(id->value.GetString(), id->value.GetStringLength());
            if (guid.empty())
                return;
            // Just positions of known image and file attachments become links, and k rises for
            // these alone. With positions for A, an unknown GUID and B the section gets link1 and
            // link2 and a linkcount of 2. Each value reads "guid,left,top,right,bottom", with 0
            // for a missing coordinate. The break keeps it to one link per position.
            for (const std::wstring& target : run.linkTargets)
                if (EqualsNoCaseText(guid, target)) {
                    wchar_t numbers[64];
                    std::swprintf(numbers, 64, L"%d,%d,%d,%d", JsonIntOr(e, L"left", 0), JsonIntOr(e, L"top", 0),
                                  JsonIntOr(e, L"right", 0), JsonIntOr(e, L"bottom", 0));
                    f.Write(section, L"link" + std::to_wstring(++k), guid + L"," + numbers);
                    break;
                }
        });
    f.WriteInt(section, L"linkcount", k);
}

void WriteDiagrams(BriefingRun& run)
{
    // Diagrams are found through the forms: each form's "Form Entry" layer is searched for diagram
    // views, and each view of a linked diagram becomes a section. The form's name and the item's
    // classification go along, so a diagram shown on two forms is written for both.
    kWrkBk* workbook = run.doc.GetWorkbook();
    if (!workbook)
        return;
    const bool withMarkers = run.SettingInt(L"PrintMeasurements", L"InclFmMarkers", 0) != 0;
    for (uint32_t id : workbook->GetFormIds()) {
        kDrawing* form = workbook->FindSceneById(int(id));
        if (!form)
            continue;
        const std::wstring hostForm = form->GetProperty(ItemProp::NameInFormset);
        kLayer* entry = form->FindLayer(L"Form Entry");
        if (!entry)
            continue;
        kParentResources resources(&run.doc, workbook, form, nullptr, nullptr);
        for (kShape* s : entry->GetShapes().Shapes()) {
            auto* item = dynamic_cast<fiDrView*>(s);
            if (!item)
                continue;
            // Only a view that links its diagram itself: one shown through an intermediary
            // item repeats that item's diagram.
            kDrawing* diagram = item->Qry_LinkedScene(resources, true);
            // The rasterizer works from the SVG text, so a diagram without one has nothing to
            // draw.
            if (!diagram || diagram->GetDiagramSvg().empty())
                continue;
            const std::wstring classification = item->GetProperty(ItemProp::Classification);
            const std::wstring classCode = item->GetProperty(ItemProp::ClassCode);
            for (const DiagramViewEntry& view : DiagramViews::GetViews(*diagram, &resources))
                WriteDiagramView(run, *diagram, view, hostForm, classCode, classification, withMarkers);
        }
    }
}

// ---- attachments ----

// The briefing keys of an attachment section (descrip and the metadata items).
void WriteAttachmentItems(BriefingRun& run, kWrkBk& workbook, const std::wstring& section, XmlCursor* collected)
{
    // With a null list the items are collected here. The video writer passes a list it has already
    // searched, which is why the cursor is put back to the start in both cases.
    XmlCursor own;
    XmlCursor& list = collected ? *collected : own;
    if (!collected)
        CollectBriefingItems(run, workbook, {BroadcastCode::BriefingItemsGet}, list);
    EnterBriefingList(list);
    int k = 0;
    while (list.FindElem(L"Item")) {
        const std::wstring name = BriefingItemAttr(list, L"Name"), type = BriefingItemAttr(list, L"ItemType"),
                           label = BriefingItemAttr(list, L"Label"), text = BriefingItemAttr(list, L"Text");
        const int output = std::wcstol(BriefingItemAttr(list, L"OutputType").c_str(), nullptr, 10);
        // Type 20 is the description, 21 a metadata item, 22 a metadata item that also gives the
        // section its classification. A missing or non-numeric type reads as 0 and is passed over.
        if (output == 20) {
            run.file.Write(section, L"descrip", text);
        } else if ((output == 21 || output == 22) && (!label.empty() || !text.empty())) {
            // The four keys of an item share one number, so MetaItem2 belongs to Text2. An item
            // with neither label nor text takes no number.
            const std::wstring n = std::to_wstring(++k);
            run.file.Write(section, L"MetaItem" + n, name);
            run.file.Write(section, L"Type" + n, type);
            run.file.Write(section, L"Label" + n, label);
            run.file.Write(section, L"Text" + n, text);
            if (output == 22) {
                run.file.Write(section, L"classificationMetaitem", L"MetaItem" + n);
                run.file.Write(section, L"classification", text);
            }
        }
    }
    if (k >= 1)
        run.file.WriteInt(section, L"ItemCount", k);
}

bool IsBriefingVideo(const std::wstring& extension)
{
    // The entries have no leading dot, so the extension has to be passed without one.
    static const wchar_t* const kVideo[] = {L"asf", L"avi", L"mp4", L"m4v", L"mov", L"mpg", L"mpeg", L"swf", L"wmv"};
    for (const wchar_t* v : kVideo)
        if (EqualsNoCaseText(extension, v))
            return true;
    return false;
}

void WriteImageAttachment(BriefingRun& run, kWrkBk& workbook, const std::wstring& guid, bool photo)
{
    // Both results start as null, so a workbook without an annotated image fails the cast below
    // and is left alone.
    kDrawing* scene = nullptr;
    kShape* shape = nullptr;
    FindAnnotatedImage(workbook, scene, shape);
    auto* image = dynamic_cast<kImage*>(shape);
    if (!image)
        return;
    // The briefing's conversion settings (depth 8, 800 pixels, "jpg" unless set).
    kImageConversionSettings options;
    options.m_resolutionPixels = 800;
    if (CSettingsMgr* settings = run.host.Settings()) {
        std::wstring formset = run.doc.GetFormsetFileName();
        for (auto& c : formset)
            c = wchar_t(std::towlower(wint_t(c)));
        // The formset's name was brought to lower case above, so its spelling in the case makes no
        // difference to the settings lookup.
        options.LoadSettings(*settings, L"ImageConversion_Ppt", formset, L"jpg", 800, 8);
    } else if (const ImageFormatRow* row = CISImageEx::FindFormat("jpg", 8)) {
        options.m_formatCode = int(row->code);
        options.m_formatExtension = L"jpg";
    }
    const int limitPixels = options.m_resolutionPixels;
    // Only larger images are reduced: the limit is dropped for one that fits it.
    SIZE limit{0, 0};
    if (limitPixels >= 1) {
        limit = SIZE{limitPixels, limitPixels};
        std::wstring loadError;
        image->LoadFromDocument(&run.doc, loadError);
        if (image->EnsureDecoded(loadError)) {
            const CISImageEx& decoded = image->DecodedImage();
            // At a limit of 800, a 640 by 480 picture is drawn at its own size with the limit 0 by
            // 0, while one of 1000 by 600 keeps the limit because a single side exceeds it. A
            // picture that could not be decoded here keeps it as well.
            if (decoded.GetWidth() <= uint32_t(limitPixels) && decoded.GetHeight() <= uint32_t(limitPixels))
                limit = SIZE{0, 0};
        }
    }
    CISImageEx buffer;
    std::wstring error, path;
    const bool drawn = image->Exec_CreateAnnotatedImage(&run.doc, scene, buffer, limit, error);
    // Without a format of its own the picture keeps its source's, or else becomes a JPEG.
    uint32_t formatCode = uint32_t(options.m_formatCode);
    std::wstring extension = options.m_formatExtension;
    if (formatCode == 0) {
        // JPEG is set first as the fallback. If the buffer carries a format found in the table,
        // that format's code and lower-case extension replace it, so the temporary file's name
        // agrees with its content.
        const ImageFormatRow* jpeg = CISImageEx::FindFormat("jpg", 0);
        formatCode = jpeg ? jpeg->code : 0;
        extension = L"jpg";
        for (const ImageFormatRow& row : ImageFormatTable)
            if (buffer.m_formatCode != 0 && row.code == buffer.m_formatCode) {
                formatCode = row.code;
                extension.clear();
                for (const char* c = row.extension; *c; ++c)
                    extension.push_back(wchar_t(std::tolower(static_cast<unsigned char>(*c))));
                break;
            }
    }
    // The order of the conditions matters: a temporary path is requested after a successful
    // drawing, and the section begins once WriteFile has returned 0. A failed picture therefore
    // leaves no number, keys or link behind.
    if (drawn && run.TempPath(path, extension) && !buffer.IsEmpty() &&
        buffer.WriteFile(path, formatCode) == 0) {
        const std::wstring section = photo ? L"Photo" + std::to_wstring(++run.photos)
                                           : L"CustomImage" + std::to_wstring(++run.customImages);
        run.links[guid] = section;
        run.file.WriteInt(section, L"width", buffer.GetWidth());
        run.file.WriteInt(section, L"height", buffer.GetHeight());
        run.file.Write(section, L"path", path);
        run.file.Write(section, L"name", scene->GetName());
        run.file.Write(section, L"guid", guid);
        // Custom images get no metadata items; those belong to the photo sections.
        if (photo)
            WriteAttachmentItems(run, workbook, section, nullptr);
    }
    // Reached with or without a written file, so the decoded picture is released either way.
    image->UncacheImage();
}

void WriteVideoAttachment(BriefingRun& run, kWrkBk& workbook, kStrmWrapDrawing& wrapped, const std::wstring& guid)
{
    kResourcePath parts;
    if (!parts.SetPath(wrapped.GetPath()) || !IsBriefingVideo(parts.GetExtension()))
        return;
    CDossekDoc& doc = run.doc;
    // The wrapped drawing may need streams that the case holds under another attachment. The
    // reader fetches them from the document, which it captures by reference, so it must not be
    // kept beyond this call.
    const kStrmWrapDrawing::LinkedStreamReader reader = [&doc](std::wstring_view linked, std::wstring_view stream,
                                                               std::ostream& out, std::wstring& error) {
        return doc.OpenLinkedAttachmentStream(linked, stream, out, error);
    };
    std::wstring copy;
    if (wrapped.ExportToFile(reader, true, copy) == 0 || copy.empty())
        return;
    XmlCursor list;
    CollectBriefingItems(run, workbook, {BroadcastCode::BriefingItemsGet}, list);
    // A video whose workbook offers no briefing item gets no section. The search moves the cursor,
    // and WriteAttachmentItems rewinds the list before it reads it.
    if (!list.FindElem(L"Item"))
        return;
    const std::wstring section = L"Video" + std::to_wstring(++run.videos);
    run.links[guid] = section;
    run.file.Write(section, L"path", copy);
    run.file.Write(section, L"name", L"video");
    run.file.Write(section, L"guid", guid);
    WriteAttachmentItems(run, workbook, section, &list);
}

void WriteAttachments(BriefingRun& run)
{
    // Marks where the link targets end in the joined list. With three targets and two custom
    // images, positions 0 to 2 are written as photos and 3 and 4 as custom images.
    const size_t linkable = run.linkTargets.size();
    std::vector<std::wstring> all = run.linkTargets;
    for (const std::wstring& g : run.doc.Attachments().GetOrderedGuids(SceneType_CustomImage))
        all.push_back(g);
    for (size_t p = 0; p < all.size(); ++p) {
        if (run.progress)
            run.progress();
        kWrkBk* workbook = nullptr;
        if (!run.doc.Attachments().FindByProperty(kBriefingWorkbookGuid, all[p], workbook) || !workbook)
            continue;
        kDrawing* scene = nullptr;
        kShape* image = nullptr;
        // The image test goes first and the loop moves on after it, so a workbook is written
        // either as a picture or as a video, not as both.
        if (FindAnnotatedImage(*workbook, scene, image)) {
            WriteImageAttachment(run, *workbook, all[p], p < linkable);
            continue;
        }
        if (auto* wrapped = dynamic_cast<kStrmWrapDrawing*>(workbook->GetSceneAt(0)))
            WriteVideoAttachment(run, *workbook, *wrapped, all[p]);
    }
}

// ---- cover page and form items ----

void WriteFormItems(BriefingRun& run)
{
    kWrkBk* workbook = run.doc.GetWorkbook();
    if (!workbook)
        return;
    XmlCursor list;
    // The title items are requested first, so their headers and labels get the lower numbers on
    // the cover page.
    CollectBriefingItems(run, *workbook, {BroadcastCode::TitlePptBriefingItemsGet, BroadcastCode::BriefingItemsGet},
                         list);
    PresentationControlFile& f = run.file;
    int k = 0, j = 0, i = 0;
    while (list.FindElem(L"Item")) {
        const std::wstring name = list.GetAttrib(L"Name"), label = list.GetAttrib(L"Label"),
                           text = BriefingLineBreaks(list.GetAttrib(L"Text")),
                           code = list.GetAttrib(L"ClassificationCode"),
                           classText = list.GetAttrib(L"ClassificationText"), type = list.GetAttrib(L"ItemType");
        const int output = std::wcstol(list.GetAttrib(L"OutputType").c_str(), nullptr, 10);
        // The output type decides the place: 10 is a header line of the cover page, 15 a label and
        // text pair there, 5 a form item with a section of its own. Each kind has its own counter,
        // and an entry without content takes no number, so the generator can read from 1 up to the
        // count.
        if (output == 10) {
            if (!text.empty())
                f.Write(L"CoverPage", L"Header" + std::to_wstring(++k), text);
        } else if (output == 15) {
            if (!label.empty() || !text.empty()) {
                const std::wstring n = std::to_wstring(++j);
                f.Write(L"CoverPage", L"Label" + n, label);
                f.Write(L"CoverPage", L"Text" + n, text);
            }
        } else if (output == 5 && !name.empty()) {
            const std::wstring section = L"FormItem" + std::to_wstring(++i);
            f.Write(section, L"Name", name);
            f.Write(section, L"Value", text);
            f.Write(section, L"Type", type);
            f.Write(section, L"Label", label);
            if (!code.empty())
                f.Write(section, L"ClassificationCode", code);
            if (!classText.empty())
                f.Write(section, L"Classification", classText);
            // The link is looked up as exact text, here and for the child links. One whose diagram
            // or attachment got no section is not in the map and is left out.
            if (const std::wstring link = list.GetAttrib(L"LinkId"); !link.empty())
                if (auto at = run.links.find(link); at != run.links.end())
                    f.Write(section, L"LinkReference", at->second);
            int l = 0;
            // The links are children of the item. OutOfElem must follow the loop: it returns the
            // cursor to the item, whose attributes are still read below and from which the outer
            // loop moves on.
            list.IntoElem();
            while (list.FindElem(L"DgmLink"))
                if (auto at = run.links.find(list.GetData()); at != run.links.end())
                    f.Write(section, L"LinkReference" + std::to_wstring(++l), at->second);
            list.OutOfElem();
            if (l >= 1)
                f.WriteInt(section, L"LinkReferenceCount", l);
            // Rich text goes into a temporary file of its own and the section just names its path.
            if (const std::wstring rtf = list.GetAttrib(L"RichText"); !rtf.empty()) {
                std::wstring path;
                if (run.TempPath(path, L"rtf")) {
                    std::ofstream out(Unicode::ToUtf8(path), std::ios::binary | std::ios::trunc);
                    out << Unicode::ToUtf8(rtf);
                    out.close();
                    // Tested after the close, so a failure while flushing the last bytes also
                    // keeps the path out of the section.
                    if (out)
                        f.Write(section, L"DataPath", path);
                }
            }
            const std::wstring row = list.GetAttrib(L"Row"), column = list.GetAttrib(L"Column"),
                               table = list.GetAttrib(L"TableName");
            // A table position needs both the row and the table's name; the column may be missing.
            if (!row.empty() && !table.empty()) {
                f.Write(section, L"Row", row);
                if (!column.empty())
                    f.Write(section, L"Column", column);
                f.Write(section, L"TableName", table);
            }
        }
    }
    if (k >= 1)
        f.WriteInt(L"CoverPage", L"HeaderCount", k);
    if (j >= 1)
        f.WriteInt(L"CoverPage", L"ItemCount", j);
    if (i >= 1)
        f.WriteInt(L"FormText", L"ItemCount", i);
}

} // namespace

void BriefingHost::StepProgress() { BusyPump(); }

BriefingHost& GetBriefingHost() { return g_briefingHost ? *g_briefingHost : g_defaultBriefingHost; }

// Returns the pointer that was installed, null for the default, so that a caller can put it back
// later.
BriefingHost* SetBriefingHost(BriefingHost* host)
{
    BriefingHost* previous = g_briefingHost;
    g_briefingHost = host;
    return previous;
}

int ExportToLegacyIni(CDossekDoc& doc, std::wstring& controlPath, std::wstring& logoPath, std::wstring& errorText,
                      std::wstring outputPath)
{
    // An empty controlPath is filled with a new temporary path, a given one is used as it is. The
    // result is 1 when the control file was saved and 0 otherwise; a missing logo or diagram does
    // not change it.
    BriefingHost& host = GetBriefingHost();
    if (controlPath.empty() && !kAppdataPath::MakeTempFilePath(controlPath, L"ini", host.TempLifetime(), errorText))
        return 0;
    {
        // Creating the file before the long work makes an unwritable path fail at once. The two
        // bytes are the UTF-16 little-endian byte order mark, and older content is cut off.
        std::ofstream create(Unicode::ToUtf8(controlPath), std::ios::binary | std::ios::trunc);
        if (!create)
            return 0;
        create << "\xFF\xFE";
    }
    // The values follow the order of the members: the four zeros are the counters, and the last
    // one is the progress function set further down.
    BriefingRun run{doc, host, {}, {}, {}, 0, 0, 0, 0, {}};
    PresentationControlFile& f = run.file;
    f.Write(L"HostApp", L"ProgramFolder", host.ProgramFolder());
    std::wstring strings = host.StringFile();
    // A string file that does not exist is written as an empty value, so the generator is not sent
    // to a missing path.
    if (!strings.empty() && !FileUtil::FileExists(strings))
        strings.clear();
    f.Write(L"HostApp", L"StringFile", strings);
    f.Write(L"HostApp", L"PPPFileName", outputPath);
    for (const wchar_t* key : {L"diagrams", L"photos", L"customImages", L"videos"})
        f.Write(L"Counts", key, L"0");
    // Images first, then other files. The list must be filled before the diagrams are written,
    // since they check their link positions against it, and it also sets the order of the
    // attachments.
    run.linkTargets = doc.Attachments().GetOrderedGuids(SceneType_Image);
    for (const std::wstring& g : doc.Attachments().GetOrderedGuids(SceneType_File))
        run.linkTargets.push_back(g);
    kMarqueeScope marquee(kCaptionProcessing);
    // Set before the first step that calls it: the rasterizer and the attachment loop report
    // through it during the long work.
    run.progress = [&host] { host.StepProgress(); };
    WriteLogo(run, logoPath, errorText);
    WriteDiagrams(run);
    WriteAttachments(run);
    f.WriteInt(L"Counts", L"diagrams", run.diagrams);
    f.WriteInt(L"Counts", L"photos", run.photos);
    f.WriteInt(L"Counts", L"customImages", run.customImages);
    f.WriteInt(L"Counts", L"videos", run.videos);
    WriteFormItems(run);
    run.progress();
    const bool saved = f.Save(controlPath);
    // The finished marquee stays up a moment before it goes.
    if (marquee.Opened() && kMarqueeSlot::Default().GetDialog())
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // One save holds every key: a failed save leaves nothing for the generator to read.
    return saved ? 1 : 0;
}
