// The save entry points of a case: Save, Save As and the framework's save, the choice
// of road (template, XML export, case file) and what follows a save.
#include <chrono>
#include <ctime>
#include <cwchar>
#include <map>
#include <random>

#include "core/file_util.h"
#include "core/log.h"
#include "core/mgrs_convert.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/marquee_scope.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/form_item.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

// Takes a save from the user's command to the road that writes it. DoFileSave and OnFileSaveAs
// both enter DoSave, which gathers the diagrams, checks essential values and may propose a name
// for a new case. FrameworkDoSave then settles the path and calls OnSaveDocument, which chooses
// between template, XML export, mail copy, case storage and plain file. Before a case or plain
// file is written, its GUID and latent-data properties are brought up to date, and a failed
// ordinary save puts the old GUID back. The reason for a failure is passed on in m_errorText.
constexpr uint16_t kPropDossekGuid = 25;
constexpr uint16_t kPropLatentDataXml = 32;
constexpr uint16_t kPropLatentData = 1122;  // form item: its latent-data kind
constexpr uint16_t kPropFirstLatitude = 34;
constexpr uint16_t kPropFirstLongitude = 35;
constexpr uint16_t kPropLocationText = 40;

// The text an item gives for output: a check box its selection value when checked, a
// combo its code or its display text as its settings say, other items their text.
std::wstring LatentValueText(formItem& item)
{
    if (auto* box = dynamic_cast<fiCBox*>(&item))
        return box->IsChecked() ? box->GetProperty(CBoxProp::SelValue) : std::wstring();
    if (auto* combo = dynamic_cast<fiCombo*>(&item)) {
        const std::wstring code = combo->GetCode(), text = combo->GetValueText();
        // Setting 1 gives the code even when it is empty, setting 3 falls back to the display
        // text, and other settings give the text. With no code and the text "North", 1 yields an
        // empty string and 3 yields "North".
        switch (combo->GetPropertyInt(ItemProp::ComboOutVisual)) {
        case 1:
            return code;
        case 3:
            return code.empty() ? text : code;
        default:
            return text;
        }
    }
    return item.GetDataText();
}

// Items of the forms in workbook order, layer by layer.
std::vector<formItem*> LatentCaseFormItems(kWrkBk& workbook)
{
    // The pointers belong to the workbook's shapes and hold only while those shapes exist, so use
    // the list at once and do not store it.
    std::vector<formItem*> items;
    for (uint32_t id : workbook.GetFormIds()) {
        kDrawing* form = workbook.FindSceneById(int(id));
        if (!form)
            continue;
        // Layers are unpacked before they are walked, so that the shapes of a packed form are
        // found as well.
        form->UnpackLayers();
        for (kLayer* layer : form->GetLayers())
            for (kShape* s : layer->GetShapes().Shapes())
                if (auto* item = dynamic_cast<formItem*>(s))
                    items.push_back(item);
    }
    return items;
}

// Pi / 180. Dividing radians by it gives degrees: 1.570796 becomes about 90.
constexpr double kLatentRadiansPerDegree = 0.017453292519943295;

// Degrees as "%f" writes them; a full turn is 0.
std::wstring LatentDegreesText(double degrees)
{
    // Only an exact 360.0 is turned into 0. The text has six decimals, so 12.5 comes out as
    // "12.500000".
    if (degrees == 360.0)
        degrees = 0;
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%f", degrees);
    return buffer;
}
constexpr uint16_t kSaveEntryPropNameFormat = 8;
constexpr uint16_t kPropFormsetDescription = 2;
constexpr uint16_t kPropXmlRootName = 5;
constexpr uint16_t kPropTemplateMetadata = 37;

constexpr uint32_t kStrTemplateFolderOption = 401;
constexpr uint32_t kStrUnableToSaveTemplate = 5144;
constexpr uint32_t kStrNoXmlOutput = 6799;
constexpr uint32_t kStrEssentialValues = 8303;
constexpr uint32_t kStrNotInTemplateFolder = 40835;
constexpr uint32_t kStrUnableToSaveFile = 41001;

uint32_t NowTicks()
{
    using namespace std::chrono;
    // The cut to 32 bits wraps after about 49.7 days, which does no harm here because the ticks
    // only feed a random-looking number.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

std::wstring CaseNameRandomDigits(const std::wstring& hexDigits, uint32_t nowTicks, uint32_t startTicks)
{
    if (hexDigits.empty()) {
        wchar_t buf[16];
        // Each remainder is at most 32766, so the sum is at most 65532 and the padding always
        // gives six characters. Ticks of 40000 and 100 give 7233 + 100, written "007333".
        std::swprintf(buf, 16, L"%06d", int(nowTicks % 32767 + startTicks % 32767));
        return buf;
    }
    std::random_device seed;
    std::mt19937 gen(seed());
    // The early return above guarantees at least one digit; with none, size() - 1 would wrap to a
    // huge upper bound.
    std::uniform_int_distribution<size_t> pick(0, hexDigits.size() - 1);
    std::wstring out;
    for (int k = 0; k < 6; ++k) {
        wchar_t c = hexDigits[pick(gen)];
        // Letters are folded onto 0 to 5, so "C" becomes "2" and the name carries decimal digits
        // only. With evenly spread hex input, 0 to 5 therefore come up twice as often as 6 to 9.
        // Lower-case letters are not folded.
        if (c >= L'A' && c <= L'F')
            c = wchar_t(L'0' + (c - L'A'));
        out += c;
    }
    return out;
}

// Returns false in two ways that DoSave tells apart: with errors empty there is simply no name to
// offer, with errors filled the formula could not be worked out.
bool CDossekDoc::FormatDossekName(const std::wstring& format, std::wstring& name, std::wstring& errors)
{
    name.clear();
    errors.clear();
    DossekDocHost& host = GetDossekDocHost();
    std::wstring fmt = format.empty() ? host.GetFormsetMasterProperty(*this, kSaveEntryPropNameFormat) : format;
    if (fmt.empty())
        return false;
    // A leading "=" marks a formula for the host; other formats are date patterns filled with the
    // local time.
    if (fmt[0] != L'=') {
        wchar_t buf[128];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // wcsftime returns 0 when the result does not fit the buffer. The name is then empty, and
        // the method ends with false.
        const size_t n = std::wcsftime(buf, 128, fmt.c_str(), &local);
        name.assign(buf, n);
    } else if (!host.EvaluateNameFormula(*this, fmt, name, errors)) {
        name.clear();
        return false;
    }
    // One pass can leave new pairs behind, so it repeats: four spaces become two, then one. This
    // has to come before the hyphens, or a run of spaces would turn into a run of hyphens.
    while (name.find(L"  ") != std::wstring::npos)
        name = GlobalUtil::ReplaceAll(name, L"  ", L" ");
    // With the next step, "Case 12:30" becomes "Case-1230".
    name = GlobalUtil::ReplaceAll(name, L" ", L"-");
    name = GlobalUtil::ReplaceAll(name, L":", L"");
    // The digits are drawn once for the whole name, so several &RAND marks get the same six.
    if (name.find(L"&RAND") != std::wstring::npos)
        name = GlobalUtil::ReplaceAll(
            name, L"&RAND",
            CaseNameRandomDigits(GlobalUtil::ReplaceAll(GlobalUtil::NewGuidString(), L"-", L""), NowTicks(),
                                 host.GetStartupTickCount()));
    return !name.empty();
}

bool CDossekDoc::ValidateBeforeSave()
{
    // Essential values are asked of cases only; other document types pass unchecked.
    if (GetDocType() != DocType_Case)
        return true;
    std::vector<kValidationItem> items;
    CollectValidationItems(kValidateEssential, items);
    if (items.empty())
        return true;
    std::wstring text = LoadResString(kStrEssentialValues);
    for (const kValidationItem& item : items)
        text += L"\n" + item.message;
    // The text is both kept and shown, so callers just return false and need not report it again.
    m_errorText = text;
    GetDossekDocHost().DisplayErrorBox(text);
    return false;
}

bool CDossekDoc::FrameworkDoSave(const std::wstring& path, bool replace)
{
    std::wstring target = path;
    bool chosen = false;
    if (target.empty()) {
        std::optional<std::wstring> answer = GetDossekDocHost().AskSaveAsPath(*this, GetTitle());
        // Cancelling the dialog returns false without an error text, as nothing went wrong.
        if (!answer || answer->empty())
            return false;
        target = *answer;
        chosen = true;
    }
    // A file the user picked to be replaced stays as it was when the save fails; only
    // a file this save created goes again.
    const bool existed = FileUtil::FileExists(target);
    if (!OnSaveDocument(target)) {
        if (chosen && !existed && FileUtil::FileExists(target))
            FileUtil::Remove(target, false);
        return false;
    }
    // The path name changes only after the save has succeeded. OnSaveDocument compares the target
    // with GetPathName to see whether the file is a new one, so setting it earlier would make a
    // new name look like the old.
    if (replace)
        SetPathName(target);
    return true;
}

bool CDossekDoc::DoSave(const std::wstring& path, bool replace)
{
    if (m_readOnly) {
        m_errorText = LoadResString(221);
        return false;
    }
    DossekDocHost& host = GetDossekDocHost();
    // Open diagrams are stored before the checks below, so validation and the name formula work on
    // what the user sees.
    if (!GetViews().empty())
        host.StoreAllDiagrams(*this);
    if (GetDocType() == DocType_Case) {
        if (!ValidateBeforeSave())
            return false;
        // A name is proposed only for a case that has never had a path and whose formset master
        // carries a name format.
        if (path.empty() && GetPathName().empty() && !host.GetFormsetMasterProperty(*this, kSaveEntryPropNameFormat).empty()) {
            const std::wstring defaultName = host.GetNewDocumentName();
            // A title that still begins with the default name has not been chosen by the user.
            // With the default "Case", the title "Case1" is replaced and "Harbour" is kept.
            if (!defaultName.empty() && GlobalUtil::StartsWithNoCase(GetTitle(), defaultName)) {
                std::wstring name, errors;
                if (FormatDossekName(L"", name, errors)) {
                    const std::wstring oldTitle = GetTitle();
                    // FrameworkDoSave offers the title in its file dialog, so it has to be set
                    // first. A cancelled or failed save gets the old title back.
                    SetTitle(name);
                    const bool ok = FrameworkDoSave(L"", replace);
                    if (!ok)
                        SetTitle(oldTitle);
                    return ok;
                }
                // A formula error stops the save. Without one there is no usable name, and the
                // save goes on below with the title as it is.
                if (!errors.empty()) {
                    m_errorText = LoadResString(kStrEssentialValues) + L"\n" + errors;
                    host.DisplayErrorBox(m_errorText);
                    return false;
                }
            }
        }
    }
    return FrameworkDoSave(path, replace);
}

bool CDossekDoc::OnFileSaveAs()
{
    LOG_INF(L"Saving document as");
    if (m_readOnly) {
        m_errorText = LoadResString(221);
        return false;
    }
    // The empty path makes FrameworkDoSave ask for a name, and true makes the chosen file the
    // document's own.
    return DoSave(L"", true);
}

bool CDossekDoc::DoFileSave()
{
    if (m_readOnly) {
        m_errorText = LoadResString(221);
        return false;
    }
    // The in-place save does not store the history itself, so it is put into the open root here
    // and goes out with that commit. Clearing the flag keeps the next save from noting the same
    // edits again.
    if (m_rootStorage && !m_editHistory.empty() && HistoryEdited) {
        EditHistoryNoteSave(m_editHistory, EditHistoryUserName(), EditHistoryComputerName());
        std::wstring ignored;
        EditHistoryStore(m_rootStorage.get(), ignored);
        HistoryEdited = false;
    }
    const std::wstring path = GetPathName();
    // A file that is gone or read-only on disk gets a name asked for.
    const bool askName = path.empty() || !FileUtil::FileExists(path) || FileUtil::IsReadOnlyFile(path);
    return DoSave(askName ? std::wstring() : path, true);
}

bool CDossekDoc::OnSaveAsXML(const std::wstring& path)
{
    LOG_INF(L"Document Xml filepath: " + path);
    DossekDocHost& host = GetDossekDocHost();
    // Without a root element name from the formset master no XML can be built, so the export stops
    // before touching the file.
    if (host.GetFormsetMasterProperty(*this, kPropXmlRootName).empty()) {
        m_errorText = GlobalUtil::FormatPlaceholders(LoadResString(kStrNoXmlOutput),
                                                     {host.GetFormsetMasterProperty(*this, kPropFormsetDescription)});
        host.DisplayErrorBox(m_errorText);
        return false;
    }
    // An export does not save the case itself, so the modified flag is put back afterwards
    // whatever the export did to it.
    const bool modified = IsModified();
    // An export that produced no text fails and writes nothing; it has left its reason
    // in the error text. A file that cannot be written is reported here.
    const std::wstring errorBefore = m_errorText;
    // StoreToFile shows whether it left a reason of its own only by changing m_errorText. An
    // unchanged text means the general message with the path is needed.
    const bool ok = StoreToFile(path);
    if (!ok && m_errorText == errorBefore) {
        m_errorText = GlobalUtil::FormatPlaceholders(LoadResString(kStrUnableToSaveFile), {path});
        host.DisplayErrorBox(m_errorText);
    }
    m_bModified = modified;
    return ok;
}

bool CDossekDoc::OnSaveSvgTemplate(const std::wstring& path)
{
    LOG_INF(L"Svg template filepath: " + path);
    // Only the first diagram of the workbook goes into the template file.
    kDrawing* diagram = m_workbook ? m_workbook->GetDiagramAt(0) : nullptr;
    if (!diagram)
        return false;
    XmlCursor xml;
    if (!xml.SetDoc(diagram->GetDiagramSvg()))
        return false;
    const std::wstring metadata = GetDocProperty(kPropTemplateMetadata);
    // The edited metadata replaces an existing template element and is not added when there is
    // none. SaveTemplate therefore runs AddDefaultTemplateMetadata first.
    if (!metadata.empty() && xml.FindElem(L"/svg/metadata/template")) {
        // The edited properties take the element's place: after the element before it,
        // or first when there was none.
        xml.RemoveElem();
        if (xml.GetTagName().empty())
            xml.InsertSubDoc(metadata);
        else
            xml.AddSubDoc(metadata);
    }
    // The diagram takes the new SVG before the file is written, so the edited metadata stays in
    // memory even if writing fails.
    diagram->SetDiagramSvg(xml.GetDoc(), m_workbook.get());
    if (!xml.Save(path)) {
        // The outcome of the write is itself a small XML text; the reason is the msg attribute of
        // its file_error element. Without that, the method fails silently.
        XmlCursor result(xml.GetResult());
        std::wstring message;
        if (result.FindElem(L"file_error"))
            message = result.GetAttrib(L"msg");
        if (!message.empty()) {
            m_errorText = message;
            GetDossekDocHost().DisplayErrorBox(message);
        }
        return false;
    }
    return true;
}

void CDossekDoc::AddDefaultTemplateMetadata(kDrawing& diagram, const std::wstring& group)
{
    XmlCursor xml;
    // Existing template data is left as it is, so saving again does not overwrite the user's group
    // or name.
    if (!xml.SetDoc(diagram.GetDiagramSvg()) || xml.FindElem(L"/svg/metadata/template"))
        return;
    xml.ResetPos();
    if (xml.FindElem(L"/svg/metadata")) {
        xml.IntoElem();
        xml.AddElem(L"template");
    } else {
        xml.ResetPos();
        if (!xml.FindElem(L"/svg"))
            return;
        xml.IntoElem();
        // With no current child, InsertElem places the metadata element first inside the svg
        // element.
        xml.ResetMainPos();
        xml.InsertElem(L"metadata");
        xml.IntoElem();
        xml.AddElem(L"template");
    }
    // Named as the template library names a converted legacy template.
    std::wstring label = diagram.GetProperty(30);
    if (label.empty())
        label = diagram.GetName();
    // The cursor still stands on the template element added in either branch above, so the
    // attributes land there.
    xml.SetAttrib(L"sgroup", group);
    xml.SetAttrib(L"sname", label);
    diagram.SetDiagramSvg(xml.GetDoc(), m_workbook.get());
}

bool CDossekDoc::SaveTemplate(const std::wstring& path, const std::wstring& extension)
{
    DossekDocHost& host = GetDossekDocHost();
    // A template is written as SVG whatever was asked for: "plan.abc" is saved as "plan.svg". From
    // here on svgPath counts and not path.
    const std::wstring svgPath =
        GlobalUtil::EqualsNoCase(extension, L"svg") ? path : FileUtil::ReplaceExtension(path, L".svg");
    // Checked before anything is changed, so a refused folder leaves diagram and disk untouched.
    if (!FileUtil::IsFolderInFolderMap(FileUtil::GetParentPath(svgPath), host.GetTemplateFolders())) {
        m_errorText = LoadResString(kStrNotInTemplateFolder);
        host.DisplayTaskDialog(m_errorText, LoadResString(kStrTemplateFolderOption));
        return false;
    }
    if (kDrawing* diagram = m_workbook ? m_workbook->GetDiagramAt(0) : nullptr)
        AddDefaultTemplateMetadata(*diagram, host.GetTemplateFileGroup(svgPath));
    if (!OnSaveSvgTemplate(svgPath))
        return false;
    // The file holds the user's saved template now: closing keeps it.
    m_sessionWrittenFile.clear();
    // The template file is already written at this point. If the library does not take it, the
    // user is told, but the save still counts as done.
    if (host.PutTemplateFile(svgPath)) {
        host.SendToDocumentFrames(kMsgTemplatesChanged);
    } else {
        m_errorText = LoadResString(kStrUnableToSaveTemplate);
        host.DisplayErrorBox(m_errorText);
    }
    SetModifiedFlag(false);
    return true;
}

std::wstring CDossekDoc::GetLatentDataXml()
{
    if (GetDocType() != DocType_Case || !m_workbook)
        return {};
    // Maps an item's latent-data number to its element. The order here is also the order in the
    // XML, so it is not sorted by number.
    static const std::pair<int, const wchar_t*> kElements[] = {{5, L"IncidentDate"}, {15, L"Location"},
                                                               {10, L"MGRS"},         {20, L"Latitude"},
                                                               {25, L"Longitude"},    {30, L"CompletionDate"}};
    std::map<int, std::wstring> values;
    for (formItem* item : LatentCaseFormItems(*m_workbook)) {
        const std::wstring code = item->GetProperty(kPropLatentData);
        if (code.empty())
            continue;
        // Text that does not start with a number gives 0, which matches no entry, so such an item
        // is skipped.
        const int n = int(std::wcstol(code.c_str(), nullptr, 10));
        for (const auto& [c, name] : kElements)
            if (c == n)
                values[n] = LatentValueText(*item);  // a later item replaces an earlier one
    }
    XmlCursor xml;
    xml.AddElem(L"LatentData");
    xml.IntoElem();
    for (const auto& [code, name] : kElements) {
        auto it = values.find(code);
        // An element is written for each entry, empty when no item gave a value.
        // UpdateLatentDataProperties relies on this, since it fills in elements but does not
        // create them.
        xml.AddElem(name, it == values.end() ? std::wstring() : it->second);
    }
    xml.OutOfElem();
    return GlobalUtil::Trim(xml.GetDoc());
}

void CDossekDoc::UpdateLatentDataProperties()
{
    if (GetDocType() != DocType_Case)
        return;
    const std::wstring fragment = GetLatentDataXml();
    if (fragment.empty())
        return;
    XmlCursor xml;
    if (!xml.SetDoc(fragment))
        return;
    auto text = [&xml](const wchar_t* name) {
        // Each lookup starts again from the top, so the order in which elements are read and
        // filled does not matter.
        xml.ResetPos();
        return xml.FindElem(std::wstring(L"/LatentData/") + name) ? xml.GetData() : std::wstring();
    };
    auto put = [&xml](const wchar_t* name, const std::wstring& value) {
        xml.ResetPos();
        if (xml.FindElem(std::wstring(L"/LatentData/") + name))
            xml.SetData(value);
    };
    std::wstring mgrsLatitude, mgrsLongitude;
    const std::wstring mgrs = text(L"MGRS");
    double latitude = 0, longitude = 0;
    // Texts of 64 characters or more are no reference (the converter's field).
    if (!mgrs.empty() && mgrs.size() < 64 &&
        GeoMgrs::MgrsToGeodetic(Unicode::ToUtf8(mgrs), latitude, longitude) == GeoMgrs::MgrsError::None) {
        // The converter gives radians, while the properties and the XML hold degrees.
        mgrsLatitude = LatentDegreesText(latitude / kLatentRadiansPerDegree);
        mgrsLongitude = LatentDegreesText(longitude / kLatentRadiansPerDegree);
    }
    // Latitude and longitude: the form's value, else the MGRS one; the first kept for good.
    const std::pair<const wchar_t*, uint16_t> coordinates[] = {{L"Latitude", kPropFirstLatitude},
                                                               {L"Longitude", kPropFirstLongitude}};
    for (const auto& [name, firstProperty] : coordinates) {
        const std::wstring own = text(name);
        // Compares the pointers and not the texts: name is the very pointer held in the table, so
        // it equals the first entry only in the latitude round.
        const std::wstring& fromMgrs = name == coordinates[0].first ? mgrsLatitude : mgrsLongitude;
        const std::wstring value = own.empty() ? fromMgrs : own;
        // An empty form field is filled in the XML only; the form item itself is not changed. With
        // no usable MGRS reference the element stays empty.
        if (own.empty())
            put(name, fromMgrs);
        if (GetDocProperty(firstProperty).empty() && !value.empty())
            SetDocProperty(firstProperty, value);
    }
    const std::wstring location = text(L"Location");
    if (location.empty()) {
        // The MGRS text stands in for a missing location as it was entered, even when it could not
        // be converted to coordinates.
        SetDocProperty(kPropLocationText, mgrs);
        put(L"Location", mgrs);
    } else {
        SetDocProperty(kPropLocationText, location);
    }
    // Stored last, so the saved fragment includes the coordinates and location filled in above.
    SetDocProperty(kPropLatentDataXml, GlobalUtil::Trim(xml.GetDoc()));
}

bool CDossekDoc::OnSaveDocument(const std::wstring& path)
{
    if (m_readOnly) {
        // A read-only case is never reported saved.
        m_errorText = LoadResString(221);
        return false;
    }
    kMarqueeScope busy(kCaptionSavingDossek);
    m_errorText.clear();
    // Remembered before anything is assigned, so that a failed save can put back the old GUID, or
    // the lack of one.
    const std::wstring oldGuid = GetDocProperty(kPropDossekGuid);
    // Edits still held in the views are brought into the document before any of the roads below
    // reads it.
    StoreViewEdits();
    const std::wstring extension = FileUtil::GetExtension(path, true);
    if (GetDocType() == DocType_TemplateEdit)
        return SaveTemplate(path, extension);
    BusyPump();
    // The export leaves before GUIDs and properties are touched, so writing XML does not alter the
    // case.
    if (GlobalUtil::EqualsNoCase(extension, L"xml"))
        return OnSaveAsXML(path);
    DossekDocHost& host = GetDossekDocHost();
    if (oldGuid.empty())
        SetDocProperty(kPropDossekGuid, GlobalUtil::NewGuidString());
    UpdateLatentDataProperties();
    if (GetDocType() == DocType_FormsetMaster) {
        AssignGuids(false);
        AssignDocGuid(false);
        AssignFormGuids(false);
    }
    // The plain archive file, as the framework writes it: once written, the document is saved.
    auto savePlainFile = [this](const std::wstring& target) {
        if (!StoreToFile(target))
            return false;
        SetModifiedFlag(false);
        return true;
    };
    const bool otherPath = !GlobalUtil::EqualsNoCase(GetPathName(), path);
    // A mail copy leaves here, before the steps for a new name: the document keeps its own path,
    // so neither a new GUID nor a name change is due.
    if (MailSend)
        return m_pendingDocfile.Root() ? OnSaveDocForMailSend(path) : savePlainFile(path);
    // A plain file under another name is a document of its own and gets a new GUID. With a pending
    // docfile open this is skipped, as the new-name road replaces GUIDs itself once the new file
    // is open.
    if (!GetPathName().empty() && otherPath && !m_pendingDocfile.Root())
        SetDocProperty(kPropDossekGuid, GlobalUtil::NewGuidString());
    // The name change is sent out before the write, so that shapes reacting to it are already up
    // to date in the file.
    if ((GetPathName().empty() || otherPath) && GetDocType() == DocType_Case) {
        if (m_workbook) {
            kBroadcastResources record;
            m_workbook->Ntfy_Broadcast(L"DOCNAME_CHANGE", path, record);
        }
        UpdateAllViews(nullptr, kHintDocNameChanged);
    }
    bool ok;
    if (m_pendingDocfile.Root()) {
        std::wstring errorText;
        ok = OnSaveDocToStorage(path, errorText);
        m_errorText = errorText;
        if (ok) {
            SetModifiedFlag(false);
        } else {
            if (!m_errorText.empty())
                host.DisplayErrorBox(m_errorText);
            // The save did not happen, so a GUID assigned above must not stay with the document.
            SetDocProperty(kPropDossekGuid, oldGuid);
        }
    } else {
        const std::wstring errorBefore = m_errorText;
        ok = savePlainFile(path);
        if (!ok) {
            // A write that left no reason of its own is reported with the file's name.
            if (m_errorText == errorBefore) {
                m_errorText = GlobalUtil::FormatPlaceholders(LoadResString(kStrUnableToSaveFile), {path});
                host.DisplayErrorBox(m_errorText);
            }
            SetDocProperty(kPropDossekGuid, oldGuid);
        }
    }
    if (ok && GlobalUtil::EqualsNoCase(extension, L"zkvt")) {
        // A formset file changed: the loaded formsets are read again on next use.
        host.ClearFormsets();
        host.WriteFormsetGuidReport(*this);
    }
    // The setting counts as off when it is missing or when there are no user settings.
    CSettingsMgr* settings = host.GetUserSettings();
    if (settings && settings->GetProfileIntW(L"Export", L"ExportOnSave", 0) != 0)
        host.ExportDiagramsToImages(path, m_workbook.get(), L"");
    return ok;
}
