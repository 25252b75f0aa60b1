/*
 * Writes an HTML validation report on a case: the formset master's forms and settings, the dossek
 * name formula, the issues of each form and the margins of the printed forms. ValidateDossekReport
 * runs these checks in turn, and the helpers write to the one report and return whether they found
 * something. Those results are joined to decide on the closing line that no errors were found. The
 * case is exported to XML before the forms are checked, because that fills the item map handed to
 * them. The return value says whether a report was written, not whether the case passed.
 */
#include "interchange/case_reports.h"

#include <cwchar>
#include <map>

#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/shape_property_table.h"

namespace {

// Looked up by exactly these names in the master's workbook; each one that is absent gets its own
// error line.
constexpr const wchar_t* kCaseReportRequiredForms[] = {L"Formset Tables", L"Image Metadata", L"Attachment Metadata",
                                                      L"Diagram Page", L"Other Attachments"};

// The master's checks; true when any failed.
bool WriteFormsetMasterChecks(HtmlReportFile& report, CDossekDoc& master)
{
    using E = HtmlReportFile;
    kWrkBk* book = master.GetWorkbook();
    bool failed = false;
    for (const wchar_t* name : kCaseReportRequiredForms)
        if (!book->FindSceneByName(name)) {
            report.Write(std::wstring(L"<p><b>Error:</b> Required form ") + name + L" is not present in this formset</p>");
            failed = true;
        }
    // These two forms are named by the master itself and are checked besides the fixed list, so a
    // missing form named in both places is reported twice.
    const std::wstring imageMeta = master.GetDocProperty(16), attachMeta = master.GetDocProperty(17);
    if (!book->FindSceneByName(imageMeta)) {
        report.Write(L"<p><b>Error:</b> image metadata form " + E::Escape(imageMeta) + L" is not present in this formset</p>");
        failed = true;
    }
    if (!book->FindSceneByName(attachMeta)) {
        report.Write(L"<p><b>Error:</b> attachment metadata form " + E::Escape(attachMeta) +
                     L" is not present in this formset</p>");
        failed = true;
    }
    const std::wstring custom = master.GetDocProperty(9);
    // Empty settings are accepted; only text that is present has to load and be well formed.
    if (!custom.empty()) {
        XmlCursor xml;
        if (!xml.SetDoc(custom) || !xml.IsWellFormed()) {
            report.Write(L"<p><b>Error:</b> Formset Custom Settings XML is invalid</p>");
            failed = true;
        }
    }
    // Property 10 selects which property holds the name of the image output form, so the name is
    // read in two steps.
    const std::wstring output = master.GetDocProperty(ImageOutputFormProperty(master.GetDocProperty(10)));
    if (!book->FindSceneByName(output)) {
        report.Write(L"<p>Error: image output form " + E::Escape(output) + L" is not present in this formset</p>");
        report.Write(L"<br><hr>");
        failed = true;
    } else if (failed) {
        report.Write(L"<br><hr>");
    }
    return failed;
}

// The form's issues; true when it had any.
bool WriteFormIssues(HtmlReportFile& report, CDossekDoc& doc, kDrawing& form, std::map<std::wstring, std::wstring>& map)
{
    using E = HtmlReportFile;
    // The cursor is moved inside a root element so that issues added during the broadcast become
    // its children, where the loops below look for them. The record only points to these locals
    // and is of use during the broadcast alone.
    XmlCursor issues;
    issues.SetDoc(L"<root/>");
    issues.FindElem();
    issues.IntoElem();
    kBroadcastResources record;
    record.document = &doc;
    record.workbook = doc.GetWorkbook();
    record.issues = &issues;
    record.secondMap = &map;
    form.Ntfy_Broadcast(std::wstring(BroadcastCode::FormValidateProperties), L"", record);

    bool heading = false, any = false;
    // Writes the heading once, at the first issue, so a form without issues leaves no trace in the
    // report.
    const auto writeHeading = [&] {
        if (!heading)
            report.Write(L"<h3>Form: " + E::Escape(form.GetProperty(1003)) + L"</h3>");
        heading = true;
    };
    issues.ResetMainPos();
    while (issues.FindElem(L"FormIssue")) {
        writeHeading();
        report.Write(L"<p>   " + E::Escape(issues.GetData()) + L"</p>\n");
        any = true;
    }
    // FindElem moves forward only, so the position is reset to find item issues that stand before
    // the last form issue.
    issues.ResetMainPos();
    bool table = false;
    while (issues.FindElem(L"ItemIssue")) {
        if (!table) {
            writeHeading();
            for (const wchar_t* line : {L"<table border=\"1\">\n", L"<tr>\n", L"<th>Severity</th>\n",
                                        L"<th>Qualified Name</th>\n", L"<th>Short Name</th>\n", L"<th>Item Type</th>\n",
                                        L"<th>Property/Flag</th>\n", L"<th>Value</th>\n", L"<th>Indication</th>\n",
                                        L"</tr>\n"})
                report.Write(line);
            table = true;
        }
        report.Write(L"<tr>\n");
        // The attributes have to keep the order of the seven column headings above.
        for (const wchar_t* attribute :
             {L"Severity", L"QualifiedName", L"ShortName", L"ItemType", L"PropertyOrFlag", L"Value", L"Indication"})
            report.Write(L"<td>\n" + E::Escape(issues.GetAttrib(std::wstring_view(attribute))) + L"</td>\n");
        report.Write(L"</tr>\n");
    }
    if (table) {
        report.Write(L"</table>\n");
        any = true;
    }
    return any;
}

} // namespace

namespace {

// A form laid out in rows: a form layout on its "Form Rows" layer, or, without that
// layer, a form row anywhere.
bool HasFormRows(kDrawing& form)
{
    if (const kLayer* rows = form.FindLayer(L"Form Rows")) {
        for (const kShape* s : rows->GetShapes().Shapes())
            if (IsKindOfNamed(*s, "kFormLayout"))
                return true;
        // A Form Rows layer settles the answer by itself: without a form layout on it, rows on
        // other layers are not looked for.
        return false;
    }
    for (const kLayer* layer : form.GetLayers())
        for (const kShape* s : layer->GetShapes().Shapes())
            if (IsKindOfNamed(*s, "fiFormRow"))
                return true;
    return false;
}

// Printed forms whose content comes closer than a quarter inch to the top or bottom
// edge of their page; true when one does.
bool WriteMarginIssues(HtmlReportFile& report, kWrkBk& book)
{
    bool errors = false;
    for (uint32_t id : book.GetFormIds()) {
        kDrawing* form = book.FindSceneById(int32_t(id));
        if (!form || (form->FlagWord & ShapeFlag::SuppressPrint))
            continue;
        const WorldRect bounds = form->GetBounds();
        const std::wstring name = HtmlReportFile::Escape(form->GetProperty(1003));
        // Positions below the page's top edge are negative, hence the sign. With 1440 twips to the
        // inch, a top at -288 is 0.2 inch and an error, while -360 is exactly 0.25 and passes.
        if (-form->GetScale().LuToTwips(bounds.top) / 1440.0 < 0.25) {
            report.Write(L"<p><b>Error:</b> margin at top of form " + name + L" should be 1/4 inch or greater</p>");
            errors = true;
        }
        // Forms laid out in rows are checked at the top only.
        if (HasFormRows(*form))
            continue;
        // The page height in inches. Empty or non-numeric text gives 0, which is replaced by 11.
        double height = std::wcstod(form->GetProperty(1011).c_str(), nullptr);
        if (height == 0)
            height = 11.0;
        // The bottom is negative too, so the sum is the space left: with height 11, a bottom at
        // -15480 twips leaves 0.25 inch and passes.
        if (height + form->GetScale().LuToTwips(bounds.bottom) / 1440.0 < 0.25) {
            report.Write(L"<p><b>Error:</b> margin at bottom of form " + name + L" should be 1/4 inch or greater</p>");
            errors = true;
        }
    }
    return errors;
}

} // namespace

// The master may be null, which skips its checks. False comes back for a document that is not a
// case or a report that cannot be opened.
bool ValidateDossekReport(CDossekDoc& doc, CDossekDoc* master, const kReportEnvironment& env)
{
    if (doc.GetDocType() != DocType_Case) {
        LOG_ERR(L"ValidateDossek called when document type is not a dossek - Exiting.");
        return false;
    }
    HtmlReportFile report(env);
    if (!report.Open(L"<div class=\"content\">",
                     L"<p><h3>Validation report for a dossek based on formset " +
                         HtmlReportFile::Escape(doc.GetDocProperty(1)) + L"</h3></p>"))
        return false;
    // The XML export fills the item map the property checks read (the text is dropped).
    std::map<std::wstring, std::wstring> itemMap;
    {
        std::wstring exported;
        doc.StoreToXml(exported, L"", itemMap);
    }
    bool errors = false;
    if (master)
        errors = WriteFormsetMasterChecks(report, *master);
    const std::wstring nameFormat = GetDossekDocHost().GetFormsetMasterProperty(doc, 8);
    if (!nameFormat.empty()) {
        std::wstring name, nameErrors;
        // Only the errors of the formula matter here; the formatted name is dropped.
        doc.FormatDossekName(nameFormat, name, nameErrors);
        if (!nameErrors.empty()) {
            report.Write(L"<p><b>Error:</b> dossek name formula construction error: " +
                         HtmlReportFile::Escape(nameErrors) + L"</p>");
            errors = true;
        }
    }
    kWrkBk* workbook = doc.GetWorkbook();
    // The operator |= evaluates its right side each time, so forms after the first faulty one are
    // still reported.
    for (uint32_t id : workbook->GetFormIds())
        if (kDrawing* form = workbook->FindSceneById(int32_t(id)))
            errors |= WriteFormIssues(report, doc, *form, itemMap);
    report.Write(L"<hr>");
    // Margins are checked on a separate print workbook, which is freed after the check. Without a
    // callback, or when it returns null, the check is skipped.
    if (std::unique_ptr<kWrkBk> book = env.printBook ? env.printBook(doc) : nullptr)
        errors |= WriteMarginIssues(report, *book);
    if (!errors) {
        report.Write(L"<p>No errors found.");
        report.Write(L"<hr>");
    }
    report.Write(L"</div>\n");
    report.Close();
    return true;
}
