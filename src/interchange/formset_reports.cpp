/*
 * Lists the GUIDs of a formset's forms and form items, as tab-separated text or as an HTML page
 * that also names errors. Both reports first load a second copy of the document from its saved
 * path through FormsetReportSource, whose form pointers lead into that copy and last no longer
 * than it does. They then go form by form, taking the items from FormsetReportItems. The HTML
 * report carries one map of GUIDs through the whole run, so a repeat is found across forms too.
 */
#include "interchange/formset_reports.h"

#include <fstream>
#include <map>

#include "core/fs_path.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/form_item.h"

namespace {

constexpr uint16_t kGuidReportFormGuidProp = 114;
constexpr uint32_t kGuidReportFormIgnoreMask = 0x80;  // flag group 2
constexpr uint32_t kStrGuidReportUnsaved = 5054;

// Writes UTF-8 text with CR LF line ends.
void WriteReportLine(std::ofstream& out, std::wstring_view text)
{
    out << GlobalUtil::ToUtf8(text) << "\r\n";
}

// A form keeps its ignore mark in flag group 2, an item in group 1, so the two tests cannot be
// merged.
bool FormIgnored(const kDrawing& form) { return form.Qry_Flag(2, kGuidReportFormIgnoreMask) != 0; }
bool ItemIgnored(const formItem& item) { return item.Qry_Flag(1, ItemShapeFlag::IgnoreItem) != 0; }

// The error of a GUID text and whether it is a valid GUID seen first here; the map
// keeps the first owner of every valid GUID.
std::wstring GuidReportError(const std::wstring& guid, const std::wstring& owner,
                             std::map<std::wstring, std::wstring>& seen, bool& duplicate)
{
    // Cleared on every call, so a caller can reuse one variable through its loop.
    duplicate = false;
    // Empty and malformed texts never enter the map, so two items without a GUID are both reported
    // as empty and not as duplicates.
    if (!GlobalUtil::IsGuidString(guid))
        return guid.empty() ? L"GUID is Empty" : L"Invalid GUID";
    auto [it, inserted] = seen.emplace(guid, owner);
    duplicate = !inserted;
    // For a repeat, the message is the first owner's name. That name may be empty, so the
    // duplicate flag is what tells a repeat from a valid GUID.
    return inserted ? std::wstring() : it->second;
}

} // namespace

std::unique_ptr<FormsetReportSource> FormsetReportSource::Load(CDossekDoc& doc, uint32_t unsavedMessage)
{
    if (doc.GetDocType() != DocType_FormsetMaster)
        return nullptr;
    // Zero skips this test. The text report passes zero and so lists the last saved state even
    // while edits are pending; the HTML report passes a message and stops instead.
    if (unsavedMessage != 0 && doc.IsModified()) {
        GetDossekDocHost().DisplayErrorBox(LoadResString(unsavedMessage));
        return nullptr;
    }
    auto source = std::make_unique<FormsetReportSource>();
    // The reports work on this copy, so readying rows and unpacking layers does not touch the open
    // document.
    source->copy = LoadDrawingDocFromFile(doc.GetPathName(), true);
    if (!source->copy)
        return nullptr;
    kWrkBk* workbook = source->copy->GetWorkbook();
    // Each form's rows are readied as for display before its items are listed.
    for (uint32_t id : workbook->GetFormIds())
        if (kDrawing* form = workbook->FindSceneById(int32_t(id))) {
            // The hook is optional. It also runs for "Formset Tables", which is then left out of
            // the list, whatever its letter case.
            if (kDrawing::FormHooks().prepareRows)
                kDrawing::FormHooks().prepareRows(*form);
            if (!GlobalUtil::EqualsNoCase(form->GetName(), L"Formset Tables"))
                source->forms.push_back(form);
        }
    return source;
}

// Items come in layer order, then shape order, and shapes of other classes are passed over. The
// pointers are borrowed from the form, so the source must outlive the list.
std::vector<formItem*> FormsetReportItems(kDrawing& form)
{
    std::vector<formItem*> items;
    form.UnpackLayers();
    for (kLayer* layer : form.GetLayers())
        for (kShape* s : layer->GetShapes().Shapes())
            if (auto* item = dynamic_cast<formItem*>(s))
                items.push_back(item);
    return items;
}

std::wstring FormsetGuidTextReportPath(const std::wstring& formsetPath)
{
    std::wstring stem = formsetPath;
    // Cuts at the last dot: "Crash.v2.zkvt" gives "Crash.v2_GUID_Report.txt". A path without a dot
    // just gets the ending added.
    const size_t dot = stem.rfind(L'.');
    if (dot != std::wstring::npos)
        stem.erase(dot);
    return stem + L"_GUID_Report.txt";
}

bool WriteFormsetGuidTextReport(CDossekDoc& doc, const kReportEnvironment& env)
{
    std::unique_ptr<FormsetReportSource> source = FormsetReportSource::Load(doc, 0);
    if (!source)
        return false;
    // Opened after the load has succeeded, so a failed load leaves an earlier report in place;
    // from here on its content is replaced.
    std::ofstream out(FileUtil::ToFsPath(FormsetGuidTextReportPath(doc.GetPathName())),
                      std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::wstring created = ReportTimeText(L"This report was created on %x at %X\n\n");
    // The stream is binary and does no translation, so the line feeds are widened to CR LF here to
    // match WriteReportLine.
    if (!created.empty())
        out << GlobalUtil::ToUtf8(GlobalUtil::ReplaceAll(created, L"\n", L"\r\n"));
    WriteReportLine(out, L"Type\tName\tLabel\tGUID\tIgnore");
    for (size_t i = 0; i < source->forms.size(); ++i) {
        // Called before each form with a zero-based index: three forms report 0, 1 and 2 of 3.
        if (env.progress)
            env.progress(i, source->forms.size());
        kDrawing& form = *source->forms[i];
        // Forms put a single blank in the Label column, which keeps their rows at the five columns
        // of the header.
        WriteReportLine(out, L"Form\t" + form.GetName() + L"\t \t" + form.GetProperty(kGuidReportFormGuidProp) + L"\t" +
                                 (FormIgnored(form) ? L"YES" : L"NO"));
        for (formItem* item : FormsetReportItems(form))
            WriteReportLine(out, item->GetTypeName() + L"\t" + item->GetProperty(ItemProp::Name) + L"\t" +
                                     item->GetProperty(ItemProp::Label) + L"\t" +
                                     item->GetProperty(ItemProp::FormItemGUID) + L"\t" +
                                     (ItemIgnored(*item) ? L"YES" : L"NO"));
    }
    // A write that failed earlier leaves the stream in an error state, so this one result covers
    // the whole file.
    return bool(out.flush());
}

bool CreateFormsetGuidReport(CDossekDoc& doc, const kReportEnvironment& env)
{
    std::unique_ptr<FormsetReportSource> source = FormsetReportSource::Load(doc, kStrGuidReportUnsaved);
    if (!source)
        return false;
    HtmlReportFile report(env);
    if (!report.Open(L"<div class=\"content\">\n",
                     L"<p><h3>GUID report for formset: " + HtmlReportFile::Escape(doc.GetDocProperty(1)) +
                         L"</h3></p>"))
        return false;
    // Lives outside the loop, so an item that repeats a GUID from an earlier form is caught and
    // shown with the first owner's name.
    std::map<std::wstring, std::wstring> seen;
    for (size_t i = 0; i < source->forms.size(); ++i) {
        if (env.progress)
            env.progress(i, source->forms.size());
        kDrawing& form = *source->forms[i];
        const std::wstring guid = form.GetProperty(kGuidReportFormGuidProp);
        bool duplicate = false;
        // The form's GUID enters the map before its items, so an item that shares it counts as the
        // duplicate.
        const std::wstring formError = GuidReportError(guid, form.GetName(), seen, duplicate);
        report.Write(L"<p><h3>Form name: " + HtmlReportFile::Escape(form.GetName()) + L"\tGUID: " +
                     HtmlReportFile::Escape(guid) + L"\t" + HtmlReportFile::Escape(formError) + L"</h3></p>");
        for (const wchar_t* line : {L"<table border=\"1\">", L"<tr>", L"<th>Type</th>", L"<th>Name</th>",
                                    L"<th>Label</th>", L"<th>GUID</th>", L"<th>Error Message</th>", L"</tr>"})
            report.Write(line);
        for (formItem* item : FormsetReportItems(form)) {
            const std::wstring itemGuid = item->GetProperty(ItemProp::FormItemGUID);
            const std::wstring error = GuidReportError(itemGuid, item->GetProperty(ItemProp::Name), seen, duplicate);
            // The flag is needed beside the text: if the first owner has no name, the error cell
            // is empty but the row must still be red.
            const bool red = !error.empty() || duplicate;
            // Red wins over blue, so an ignored item with a GUID error still stands out as an
            // error.
            report.Write(red                 ? L"<tr style=\"color:red;\" >"
                         : ItemIgnored(*item) ? L"<tr style=\"color:blue;\" >"
                                              : L"<tr  >");
            for (const std::wstring& cell : {item->GetTypeName(), item->GetProperty(ItemProp::Name),
                                             item->GetProperty(ItemProp::Label), itemGuid, error})
                report.Write(L"<td>" + HtmlReportFile::Escape(cell) + L"</td>");
            report.Write(L"</tr>");
        }
        report.Write(L"</table>");
        report.Write(L"<hr>");
    }
    report.Close();
    return true;
}
