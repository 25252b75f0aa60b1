// The formset validation report over a fresh copy of the saved formset master.
#include "interchange/formset_validation.h"

#include <cwctype>
#include <wctype.h>
#include <map>
#include <memory>

#include "core/ctype_locale.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_item.h"
#include "interchange/formset_reports.h"
#include "platform/richtext/rtf.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

// Checks the saved copy of a formset master and writes the outcome as an HTML report.
// ValidateFormsetReport refuses other document kinds and unsaved changes, loads the copy, exports
// it to XML, and then reports the fixed forms that are missing. For each form it sends a broadcast
// that collects issues, and ItemErrors joins those with its own checks to fill the last cell of
// the item's row. One GUID map runs through all the forms and their items, so the order of the
// forms decides which holder counts as the first.
constexpr uint32_t kStrFormsetValidateUnsaved = 5033;
constexpr uint16_t kValidateFormGuidProp = 114;
constexpr const wchar_t* kValidateRequiredForms[] = {L"Formset Tables", L"Image Metadata", L"Attachment Metadata",
                                                    L"Diagram Page", L"Other Attachments"};

std::wstring ValidateClassName(const kShape& s)
{
    // Without a runtime class the name is empty and matches none of the class names compared here.
    const CRuntimeClass* cls = s.GetRuntimeClass();
    return cls ? GlobalUtil::FromUtf8(cls->m_lpszClassName) : std::wstring();
}

bool IsValueItemClass(const std::wstring& cls)
{
    return cls == L"fiText" || cls == L"fiCombo" || cls == L"fiRichText" || cls == L"fiCBox";
}

// wcstol stops at the first character that is no digit, so "64" gives 64, while an empty or
// non-numeric property gives 0 and counts as not set.
int ValidateIntOf(const std::wstring& text) { return int(std::wcstol(text.c_str(), nullptr, 10)); }

// The plain text of the first rich-text item of "Formset Tables"; error set when the RTF
// gives no text.
std::wstring FormsetTableText(kWrkBk& workbook, std::wstring& error)
{
    // A missing form gives an empty text and no error here; the required forms check reports it.
    kDrawing* tables = workbook.FindSceneByName(L"Formset Tables");
    if (!tables)
        return {};
    for (formItem* item : FormsetReportItems(*tables))
        if (ValidateClassName(*item) == L"fiRichText") {
            const std::wstring rtf = item->GetText();
            std::wstring plain = richtext::PlainTextOf(rtf);
            // Only an RTF that is present but yields nothing is an error. An item with no RTF at
            // all just leaves the table text empty, so every combo that names a plain table is
            // then reported.
            if (!rtf.empty() && plain.empty())
                error = L"(Error: Unable to convert table data RTF to Text)";
            return plain;
        }
    return {};
}

bool FormHasItemNamed(kDrawing& form, const std::wstring& name)
{
    // The layers are unpacked before the lookup by name; a form without "Form Entry" counts as not
    // having the item.
    form.UnpackLayers();
    kLayer* entry = form.FindLayer(L"Form Entry");
    if (!entry)
        return false;
    for (kShape* s : entry->GetShapes().Shapes())
        if (dynamic_cast<formItem*>(s) && GlobalUtil::EqualsNoCase(s->GetProperty(ItemProp::Name), name))
            return true;
    return false;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void ReplaceAllText(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (size_t p = text.find(from); p != std::wstring::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

// Holds references to locals of ValidateFormsetReport, so it must not outlive that call.
// ItemErrors adds to guids as it goes; the table text is only read.
struct FormsetValidationContext {
    kWrkBk& workbook;
    const std::wstring& tableText;
    std::map<std::wstring, std::wstring>& guids;
};

std::vector<std::wstring> ItemErrors(formItem& item, kDrawing& form, const std::vector<formItem*>& items,
                                     XmlCursor& issues, FormsetValidationContext& ctx)
{
    std::vector<std::wstring> errors;
    const std::wstring name = item.GetProperty(ItemProp::Name);
    const std::wstring cls = ValidateClassName(item);
    // The cursor is shared by all items of the form and stands wherever the previous item left it,
    // so each item starts again from the root. Issues are matched to the item by its exact name,
    // with regard to case.
    issues.ResetPos();
    if (issues.FindElem()) {
        issues.IntoElem();
        while (issues.FindElem(L"ItemIssue"))
            if (issues.GetAttrib(L"QualifiedName") == name)
                errors.push_back(issues.GetAttrib(L"Indication"));
    }
    if (IsValueItemClass(cls)) {
        if (name.empty())
            errors.push_back(L"Name property is empty");
        // The label is only required when the validation rule or the briefing output is a number
        // above 0: a rule of "64" with an empty label is an error, an empty rule is not.
        if (item.GetProperty(ItemProp::Label).empty() &&
            (ValidateIntOf(item.GetProperty(ItemProp::ValidationRule)) > 0 ||
             ValidateIntOf(item.GetProperty(ItemProp::BriefingOutput)) > 0))
            errors.push_back(L"Label property is empty");
    }
    // Items that need no XML path of their own: linked ones, read-only ones whose formula starts
    // with "=", those on four named forms, and those whose name ends in "SlideSelector" (13
    // characters).
    const bool exempt = !item.GetProperty(ItemProp::LinkItem).empty() ||
                        (item.Qry_Flag(ItemFlag::kGroup, ItemFlag::ReadOnly) &&
                         item.GetProperty(ItemProp::Formula).rfind(L"=", 0) == 0) ||
                        GlobalUtil::EqualsNoCase(form.GetName(), L"Other Attachments") ||
                        GlobalUtil::EqualsNoCase(form.GetName(), L"Formset Tables") ||
                        GlobalUtil::EqualsNoCase(form.GetName(), L"Edit Rules") ||
                        GlobalUtil::EqualsNoCase(form.GetName(), L"FM Print") ||
                        (name.size() >= 13 && GlobalUtil::EqualsNoCase(name.substr(name.size() - 13), L"SlideSelector"));
    // fiCBox is left out here, although it takes part in the name and label checks above.
    if (item.GetProperty(ItemProp::XmlPath).empty() && !exempt && item.IsOutputEnabled() &&
        (cls == L"fiText" || cls == L"fiCombo" || cls == L"fiRichText"))
        errors.push_back(L"XML Path property is empty");
    const std::wstring guid = item.GetProperty(ItemProp::FormItemGUID);
    // The first holder of a GUID stays in the map, and each later one is reported with that
    // holder's name. Forms are in the same map, so the name may be a form's. An empty GUID is
    // stored too but never reported.
    if (auto it = ctx.guids.find(guid); it != ctx.guids.end()) {
        if (!guid.empty())
            errors.push_back(L"Duplicate GUID (" + guid + L")\n" + it->second);
    } else {
        ctx.guids[guid] = name;
    }
    if (IsValueItemClass(cls) && !name.empty() && !GlobalUtil::EqualsNoCase(name, L"SlideSelector")) {
        // Each item scans the whole form, so both partners of a pair are reported, "Street" and
        // "street" alike. The break keeps it to one message however many namesakes there are. A
        // fiCBox with property 52 set may share its name.
        for (formItem* other : items)
            if (other != &item && GlobalUtil::EqualsNoCase(other->GetProperty(ItemProp::Name), name)) {
                if (!(cls == L"fiCBox" && !item.GetProperty(52).empty()))
                    errors.push_back(L"Duplicate Name");
                break;
            }
    }
    if (cls == L"fiCombo") {
        const std::wstring table = GlobalUtil::Trim(item.GetProperty(ItemProp::EditTable));
        const size_t bang = table.find(L'!');
        // Two notations are told apart: "*Form!Item" takes the choices from an item on another
        // form, and any other text names a table in "Formset Tables".
        if (table.empty()) {
            errors.push_back(L"Combo box edit table name property is blank");
        } else if (bang != std::wstring::npos && table[0] == L'*') {
            // With "*Persons!Name[]" the bang is at 8, so the form is "Persons" and the item
            // "Name[]", which is looked up as "Name[0]".
            const std::wstring formPart = table.substr(1, bang - 1);
            std::wstring itemPart = table.substr(bang + 1);
            ReplaceAllText(itemPart, L"[]", L"[0]");
            kDrawing* target = ctx.workbook.FindSceneNear(formPart, 0);
            if (!target)
                errors.push_back(L"Combo references dynamic form " + formPart + L" which does not exist");
            else if (!FormHasItemNamed(*target, itemPart))
                errors.push_back(L"Combo references item " + itemPart + L" on form " + formPart +
                                 L". Form exists; item does not.");
        } else if (ctx.tableText.find(L"[" + table + L"]") == std::wstring::npos) {
            // Table names are searched in their brackets, as in "[Colors]", so a name that is only
            // part of a longer one does not match. This comparison regards case.
            errors.push_back(L"Combo references table " + table + L" which does not exist");
        }
    }
    if (!name.empty()) {
        // Letters of every script count, whatever locale the process runs in.
        const locale_t letters = FixedCtypeLocale();
        // Each illegal character is listed once, in order of first appearance: "Item#1 (x)" gives
        // "#()", as the space is allowed.
        std::wstring illegal;
        for (wchar_t c : name)
            if (!::iswdigit_l(wint_t(c), letters) && !::iswalpha_l(wint_t(c), letters) &&
                std::wstring_view(L" -_[]:").find(c) == std::wstring_view::npos &&
                illegal.find(c) == std::wstring::npos)
                illegal.push_back(c);
        if (!illegal.empty())
            errors.push_back(L"Item name contains illegal characters: " + illegal);
    }
    return errors;
}

} // namespace

bool ValidateFormsetReport(CDossekDoc& doc, const kReportEnvironment& env)
{
    using E = HtmlReportFile;
    if (doc.GetDocType() != DocType_FormsetMaster) {
        LOG_ERR(L"ValidateFormset called when document type is not a formset - Exiting.");
        return false;
    }
    // The report reads the saved file, so unsaved changes would be missing from it without any
    // sign.
    if (doc.IsModified()) {
        GetDossekDocHost().DisplayErrorBox(LoadResString(kStrFormsetValidateUnsaved));
        return false;
    }
    // Loading the copy is the slow part: the cursor shows from here on.
    struct WaitCursor {
        // The destructor ends the wait cursor on every return below, also when the copy cannot be
        // loaded. Being declared before the source, it outlives the copy and the report.
        WaitCursor() { DrawingUi().BeginWaitCursor(); }
        ~WaitCursor() { DrawingUi().EndWaitCursor(); }
    } wait;
    std::unique_ptr<FormsetReportSource> source = FormsetReportSource::Load(doc, 0);
    if (!source)
        return false;
    // Both references point into source, which has to live until the report is finished.
    CDossekDoc& copy = *source->copy;
    kWrkBk& workbook = *copy.GetWorkbook();
    // The XML export of the copy fills the item map that the items' property checks read.
    std::map<std::wstring, std::wstring> itemMap;
    // The exported text itself is not used; the call is made for itemMap and has to come before
    // the broadcasts below.
    std::wstring exported;
    copy.StoreToXml(exported, L"", itemMap);

    std::wstring tableError;
    const std::wstring tableText = FormsetTableText(workbook, tableError);
    HtmlReportFile report(env);
    if (!report.Open(L"<div class=\"content\">",
                     L"<p><h3>Validation report for formset: " + E::Escape(doc.GetDocProperty(1)) + L"</h3></p>"))
        return false;
    if (!tableError.empty())
        report.Write(L"<p><b>Error:</b> Edit Tables -- " + tableError + L" -- End of Edit Tables</p>");

    // Decides only whether a rule is drawn below the fixed checks. Missing forms neither stop the
    // report nor change the return value.
    bool failed = false;
    for (const wchar_t* name : kValidateRequiredForms)
        if (!workbook.FindSceneByName(name)) {
            report.Write(std::wstring(L"<p><b>Error:</b> Required form ") + name + L" is not present in this formset</p>");
            failed = true;
        }
    const std::wstring imageMeta = copy.GetDocProperty(16), attachMeta = copy.GetDocProperty(17);
    if (!workbook.FindSceneByName(imageMeta)) {
        report.Write(L"<p><b>Error:</b> Image metadata form " + E::Escape(imageMeta) +
                     L" (referenced in Formset Master) is not found in this formset</p>");
        failed = true;
    }
    if (!workbook.FindSceneByName(attachMeta)) {
        report.Write(L"<p><b>Error:</b> Attachment metadata form " + E::Escape(attachMeta) +
                     L" (referenced in Formset Master) is not found in this formset</p>");
        failed = true;
    }
    // Property 10 selects which property names the output form: "4 up" is read as 4 and leads to
    // property 13.
    const std::wstring output = copy.GetDocProperty(ImageOutputFormProperty(copy.GetDocProperty(10)));
    if (!workbook.FindSceneByName(output)) {
        report.Write(L"<p>Error: Image output form " + E::Escape(output) +
                     L" (referenced in Formset Master) is not found in this formset</p>");
        report.Write(L"<br><hr>");
    } else if (failed) {
        report.Write(L"<br><hr>");
    }

    std::map<std::wstring, std::wstring> guids;
    FormsetValidationContext ctx{workbook, tableText, guids};
    for (size_t i = 0; i < source->forms.size(); ++i) {
        // Called before the work on the form with an index from 0, so the last call passes the
        // count less one.
        if (env.progress)
            env.progress(i, source->forms.size());
        kDrawing& form = *source->forms[i];
        const std::wstring guid = form.GetProperty(kValidateFormGuidProp);
        // A form's GUID is entered before its items are checked, so an item that carries its own
        // form's GUID is reported as a duplicate.
        if (auto it = guids.find(guid); it != guids.end()) {
            if (!guid.empty())
                report.Write(L"<p>Duplicate: GUID is the same as in formset: " + E::Escape(it->second) + L"</p>");
        } else {
            guids[guid] = form.GetName();
        }
        // A new list for each form keeps issues from reaching a namesake on another form. The
        // cursor is placed inside the root before it is handed over.
        XmlCursor issues;
        issues.SetDoc(L"<root/>");
        issues.FindElem();
        issues.IntoElem();
        kBroadcastResources record;
        record.document = &copy;
        record.workbook = &workbook;
        record.issues = &issues;
        record.secondMap = &itemMap;
        // Has to run before the rows are written, since ItemErrors reads what it leaves in issues.
        form.Ntfy_Broadcast(std::wstring(BroadcastCode::FormValidateProperties), L"", record);
        report.Write(L"<p><h3>Form name: " + E::Escape(form.GetName()) + L"</h3></p>");
        for (const wchar_t* line : {L"<table border=\"1\">", L"<tr>", L"<th>Type</th>", L"<th>Name</th>",
                                    L"<th>Label</th>", L"<th>Link Form</th>", L"<th>Link Item</th>",
                                    L"<th>XML Path</th>", L"<th>Validation Errors</th>", L"</tr>"})
            report.Write(line);
        // The list also serves as the range for duplicate names, so equal names on different forms
        // are allowed.
        const std::vector<formItem*> items = FormsetReportItems(form);
        for (formItem* item : items) {
            report.Write(L"<tr>");
            for (const std::wstring& cell :
                 {item->GetTypeName(), item->GetProperty(ItemProp::Name), item->GetProperty(ItemProp::Label),
                  item->GetProperty(ItemProp::LinkScene), item->GetProperty(ItemProp::LinkItem),
                  item->GetProperty(ItemProp::XmlPath)})
                report.Write(L"<td>" + E::Escape(cell) + L"</td>\n");
            const std::vector<std::wstring> errors = ItemErrors(*item, form, items, issues, ctx);
            if (errors.empty()) {
                report.Write(L"<td/>");
            } else {
                // Messages carry item names and table names from the formset, so each one is
                // escaped before it goes into the cell.
                std::wstring joined;
                for (const std::wstring& e : errors)
                    joined += (joined.empty() ? L"" : L"\n") + E::Escape(e); // stored as CR LF
                report.Write(L"<td style=\"color:red;\">" + joined + L"</td>");
            }
            report.Write(L"</tr>");
        }
        report.Write(L"</table>\n");
    }
    report.Close();
    return true;
}
