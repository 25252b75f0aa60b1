// The forms section of the case XML: FormGroupList, its groups and forms, and the form
// level of the row writer and reader (forms with a row tree, and forms of dynamic-row
// regions, whose region elements are read back band by band).
#include <algorithm>

#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "interchange/case_xml.h"
#include "interchange/xml_reader_writer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

// Read from the form that opens a group and written as the guid attribute of the group's element.
constexpr uint16_t kPropFormGuid = 114;
// Tested on the form that opens a group; when the flag is set, the group's element gets aeIgnore
// as "yes".
constexpr uint32_t kFormIgnoreMask = 0x80;

// The name in the formset comes first because an imported form is itself named by a fresh GUID;
// the form's own name serves when no formset name is stored. An empty result makes
// StoreFormToImplicitXml skip the form.
std::wstring FormElementName(kDrawing& form)
{
    std::wstring name = form.GetProperty(ItemProp::NameInFormset);
    if (name.empty())
        name = form.GetName();
    return GlobalUtil::MakeXmlElementName(name);
}

// Text without a leading number parses as 0, so forms that carry no group id all fall into group
// 0. A null form gives -1.
int FormGroupIdOf(kDrawing* form)
{
    return form ? int(std::wcstol(form->GetProperty(RowProp::FormGroupId).c_str(), nullptr, 10)) : -1;
}

// The temporary root of a form's row tree.
std::unique_ptr<fiFormRow> MakeFormRoot()
{
    auto root = std::make_unique<fiFormRow>(WorldRect{}, L"AllForm");
    // AllForm is the tag the group reader looks for inside a form element. The root goes into no
    // layer and is destroyed with the caller's pointer.
    root->SetProperty(RowProp::FormsetName, L"AllForm");
    return root;
}

// The result is compared with the datatype attribute, fiText for example. An item without a
// runtime class gives an empty string.
std::wstring ClassNameOfItem(const kShape& s)
{
    const CRuntimeClass* cls = s.GetRuntimeClass();
    return cls ? GlobalUtil::FromUtf8(cls->m_lpszClassName) : std::wstring();
}

// Fills the items of one dynamic-row band from the children of the main element.
void LoadBandItems(XmlCursor& xml, kFormRowHelper& band, kDrawing& form, const kParentResources& context)
{
    const std::vector<formItem*> items = band.Items(form);
    xml.IntoElem();
    while (xml.FindElem()) {
        GetDossekDocHost().TickBusy();
        const std::wstring name = xml.GetTagName();
        for (formItem* item : items) {
            // The implicit XML name wins over the item's own name, which is first turned into a
            // legal element name so that it can equal a tag.
            std::wstring own = item->GetImplicitXmlName();
            if (own.empty())
                own = GlobalUtil::MakeXmlElementName(item->GetName());
            if (!GlobalUtil::EqualsNoCase(own, name))
                continue;
            const std::wstring datatype = xml.GetAttrib(L"datatype"), cls = ClassNameOfItem(*item);
            if (datatype == cls)
                item->LoadImplicitXml(xml, &context);
            else
                LOG_SCOPE(Log::WRN, "LoadFormFromImplicitXml",
                          L"Xml/Form datatype mismatch for: " + name + L" Xml datatype is: " + datatype +
                              L" and Form datatype is: " + cls);
            // The first item of that name settles the element, even when its datatype did not
            // match: a later item of the same name is not tried.
            break;
        }
    }
    xml.OutOfElem();
}

// A form written band by band: headers and footers by their rectangle's name, content
// rows in order, new rows added while the XML holds more of them.
void LoadRegionsFromImplicitXml(kDrawing& form, XmlCursor& xml, const kParentResources& context)
{
    kFormHelper helper(form);
    helper.Build();
    // Counts the DYNROWCONTENT elements met so far; the nth element belongs to the nth content
    // row.
    size_t content = 0;
    xml.IntoElem();
    while (xml.FindElem()) {
        GetDossekDocHost().TickBusy();
        const std::wstring name = xml.GetTagName();
        kFormRowHelper* band = nullptr;
        if (GlobalUtil::EqualsNoCase(name, L"DYNROWCONTENT")) {
            // With one row in the form and two elements in the XML, the first finds content 0
            // below size 1 and fills row 0; the second finds 1 >= 1, adds a row and fills row 1.
            // In a form that cannot grow, the surplus elements are passed over.
            if (content >= helper.Rows().size() && helper.CanAddRow())
                helper.AddRow(context);
            if (content < helper.Rows().size())
                band = helper.Rows()[content].get();
            ++content;
        } else {
            // The tag is compared with the name of each band's rectangle, and the first match ends
            // the search. An element that matches no band is skipped without an error.
            for (int32_t code : {DynBand::PageHeader, DynBand::InitialHeader, DynBand::RowHeader, DynBand::RowFooter,
                                 DynBand::PageFooter})
                if (kFormRowHelper* b = helper.Band(code)) {
                    kShape* rect = b->GetRowShape(form);
                    if (rect && GlobalUtil::EqualsNoCase(rect->GetProperty(ItemProp::Name), name)) {
                        band = b;
                        break;
                    }
                }
        }
        if (band)
            LoadBandItems(xml, *band, form, context);
    }
    xml.OutOfElem();
}

// The element of a form's group in case XML: its group name, "FormGroup" for a form of
// no named group (on writing and reading alike).
std::wstring FormGroupElementName(kDrawing& form)
{
    const std::wstring name = GlobalUtil::MakeXmlElementName(form.GetProperty(RowProp::FormGroupName));
    return name.empty() ? L"FormGroup" : name;
}

} // namespace

// Takes over the form, which callers hand in as a released pointer; null is ignored. The insertion
// gets a fresh record with just the document and the workbook, so the drawing and layer set in the
// caller's context do not reach it.
void InsertFormByPriority(kWrkBk& workbook, kDrawing* form, kBroadcastResources& context)
{
    if (!form)
        return;
    kBroadcastResources record;
    record.document = context.document;
    record.workbook = &workbook;
    workbook.InsertNewForm(form, &record);
    // The case's forms changed: the script's tables are rebuilt before it next runs.
    if (auto* doc = dynamic_cast<CDossekDoc*>(context.document))
        doc->StateFlags |= CDossekDoc::kScriptRefresh;
}

// For the time of the call the context points at this form and its parent resources; each exit
// clears both, so nothing refers to the form afterwards. The form element is added at the cursor's
// current level, and the cursor is back on that level at the end.
void StoreFormToImplicitXml(kDrawing& form, XmlCursor& xml, kBroadcastResources& context, uint32_t options)
{
    context.drawing = &form;
    context.ResetParentResources();
    const kParentResources* parent = context.parentResources.get();
    const std::wstring name = FormElementName(form);
    if (name.empty()) {
        context.drawing = nullptr;
        context.parentResources.reset();
        return;
    }
    xml.AddElem(name);
    xml.IntoElem();
    // The layers are unpacked before the row helper is built and "Form Entry" is looked up, since
    // both work on the form's shapes.
    form.UnpackLayers();
    kFormHelper helper(form);
    helper.Build();
    if (helper.UsesDynamicRows()) {
        for (int32_t code : {DynBand::PageHeader, DynBand::InitialHeader, DynBand::RowHeader})
            if (kFormRowHelper* band = helper.Band(code))
                band->StoreToImplicitXml(xml, form, parent, options);
        // Empty rows may be left out just where the reader can add rows. In a form with a fixed
        // number of rows the position counts: with rows A, empty, C, dropping the middle one would
        // bring C back in the second row.
        const bool canAdd = helper.CanAddRow();
        for (auto& row : helper.Rows()) {
            GetDossekDocHost().TickBusy();
            if (canAdd && row->IsRowEmpty(form))
                continue;
            row->StoreToImplicitXml(xml, form, parent, options);
        }
        for (int32_t code : {DynBand::RowFooter, DynBand::PageFooter})
            if (kFormRowHelper* band = helper.Band(code))
                band->StoreToImplicitXml(xml, form, parent, options);
    } else if (kLayer* entry = form.FindLayer(L"Form Entry")) {
        context.layer = entry;
        std::vector<kShape*> rows, items;
        entry->GetFormRowsAndItems(rows, items);
        std::unique_ptr<fiFormRow> root = MakeFormRoot();
        root->StoreRowToImplicitXml(xml, parent, rows, {}, items, options);
        context.layer = nullptr;
    }
    xml.OutOfElem();
    context.parentResources.reset();
    context.drawing = nullptr;
}

// Writes the forms in the order of GetFormIds and starts a new group element whenever the group id
// differs from that of the form before. Ids 1, 1, 2 give two groups, while 1, 2, 1 give three, so
// forms of one group need to stand together.
void StoreFormGroupListToImplicitXml(kWrkBk& workbook, CXmlWriter& writer, kBroadcastResources& context)
{
    context.workbook = &workbook;
    writer.StartElem(L"FormGroupList");
    const std::vector<uint32_t> ids = workbook.GetFormIds();
    int current = -1;
    // Kept apart from current, because a form's stored id could itself be -1.
    bool groupOpen = false;
    for (size_t i = 0; i < ids.size(); ++i) {
        GetDossekDocHost().TickBusy();
        kDrawing* form = workbook.FindSceneById(int(ids[i]));
        if (!form)
            continue;
        const int group = FormGroupIdOf(form);
        if (!groupOpen || group != current) {
            if (groupOpen) {
                // The first call closes FormList, the second the group element.
                writer.EndElem();
                writer.EndElem();
            }
            current = group;
            // Name, guid and aeIgnore come from the first form of the run; those of the later
            // forms in it are not looked at.
            writer.StartElem(FormGroupElementName(*form));
            writer.Attrib(L"guid", form->GetProperty(kPropFormGuid));
            writer.Attrib(L"aeIgnore", form->Qry_Flag(2, kFormIgnoreMask) ? L"yes" : L"no");
            writer.StartElem(L"FormList");
            groupOpen = true;
        }
        // Each form is built in a cursor of its own, as the row writers work on an XmlCursor, and
        // then passed to the streaming writer.
        XmlCursor fragment;
        StoreFormToImplicitXml(*form, fragment, context, writer.Options);
        writer.Fragment(fragment);
    }
    if (groupOpen) {
        writer.EndElem();
        writer.EndElem();
    }
    writer.EndElem();
    context.workbook = nullptr;
}

// The cursor's position picks the way of reading: on AllForm the row tree is read, on the form
// element itself the regions. The rows are prepared in both cases, and also when the form has no
// "Form Entry" layer.
void LoadFormFromImplicitXml(kDrawing& form, XmlCursor& xml, kWrkBk*, kDrawing* templateForm,
                             kBroadcastResources& context, uint32_t options)
{
    context.drawing = &form;
    context.ResetParentResources();
    // A share of its own keeps the resources alive through the whole read, whatever happens to the
    // pointer in the context.
    std::shared_ptr<kParentResources> parent = context.parentResources;
    form.UnpackLayers();
    kLayer* entry = form.FindLayer(L"Form Entry");
    if (parent && entry) {
        if (GlobalUtil::EqualsNoCase(xml.GetTagName(), L"AllForm")) {
            entry->LinkFormRows(parent.get());
            std::vector<kShape*> rows, items;
            entry->GetFormRowsAndItems(rows, items);
            std::unique_ptr<fiFormRow> root = MakeFormRoot();
            xml.IntoElem();
            root->LoadRowFromImplicitXml(xml, templateForm, *parent, rows, items, options);
            xml.OutOfElem();
            // Linked a second time because reading can add occurrences of repeating rows that the
            // first pass could not know.
            entry->LinkFormRows(parent.get());
        } else {
            // The cursor stands on the form element: its children are the regions.
            LoadRegionsFromImplicitXml(form, xml, *parent);
        }
    }
    FormRowUtil::PrepareRows(form);
    context.parentResources.reset();
    context.drawing = nullptr;
}

// Expects the cursor on FormGroupList and leaves it there, on failure too. For each group element
// the matching forms of the formset are cloned, then the elements of FormList claim clones in
// turn, and the clones not claimed go in unfilled. A failure is reported through errorText alone;
// forms inserted before it stay in the workbook.
void LoadFormGroupListFromImplicitXml(kWrkBk& workbook, XmlCursor& xml, CDossekDoc& formsetMaster,
                                      kBroadcastResources& context, std::wstring& errorText, uint32_t options)
{
    DossekDocHost& host = GetDossekDocHost();
    context.workbook = &workbook;
    kWrkBk* source = formsetMaster.GetWorkbook();
    std::vector<std::unique_ptr<kDrawing>> clones;
    auto addUnfilled = [&](std::unique_ptr<kDrawing> clone) { InsertFormByPriority(workbook, clone.release(), context); };
    xml.IntoElem();
    while (xml.FindElem()) {
        host.TickBusy();
        const std::wstring groupName = xml.GetTagName();
        // One id for each group element: its clones share it, and two elements of the same name
        // become two groups.
        const int groupId = workbook.AllocateFormGroupId();
        clones.clear();
        if (source)
            for (kDrawing* scene : source->GetScenes()) {
                // Both sides go through the writer's naming, so the group "Incident Report"
                // answers to IncidentReport and a form of no named group to FormGroup.
                if (scene->GetSceneType() != 1 || !GlobalUtil::EqualsNoCase(FormGroupElementName(*scene), groupName))
                    continue;
                host.TickBusy();
                std::unique_ptr<kDrawing> clone(dynamic_cast<kDrawing*>(scene->Clone()));
                if (!clone)
                    continue;
                clone->SetProperty(RowProp::FormGroupName, scene->GetProperty(RowProp::FormGroupName));
                clone->SetPropertyInt(RowProp::FormGroupId, groupId);
                // The formset name is saved before the clone is renamed. It is what later matches
                // the form element, finds the template form and names the element on export, while
                // the GUID keeps repeated copies apart.
                clone->SetProperty(ItemProp::NameInFormset, scene->GetName());
                clone->SetName(GlobalUtil::NewGuidString());
                clones.push_back(std::move(clone));
            }
        xml.IntoElem();
        if (xml.FindElem(L"FormList")) {
            xml.IntoElem();
            while (xml.FindElem()) {
                host.TickBusy();
                const std::wstring formName = xml.GetTagName();
                xml.IntoElem();
                const bool hasAllForm = xml.FindElem(L"AllForm");
                // The probe for AllForm moved the cursor; the reset lets the form's children be
                // searched from the start again.
                xml.ResetMainPos();
                const auto named = [&](const std::unique_ptr<kDrawing>& clone) {
                    return GlobalUtil::EqualsNoCase(
                        GlobalUtil::MakeXmlElementName(clone->GetProperty(ItemProp::NameInFormset)), formName);
                };
                // A form of regions has no AllForm; it is read band by band. Any other form
                // without it ends the reading before more clones go in.
                bool regionForm = false;
                // The probe needs a clone of that name. For an unknown form there is none, so
                // regionForm stays false and the missing AllForm counts as an error.
                if (!hasAllForm) {
                    const auto it = std::find_if(clones.begin(), clones.end(), named);
                    if (it != clones.end()) {
                        kFormHelper probe(**it);
                        probe.Build();
                        regionForm = probe.UsesDynamicRows();
                    }
                }
                if (!hasAllForm && !regionForm) {
                    errorText = GlobalUtil::FormatPlaceholders(LoadResString(138), {L"AllForm"});
                    // Four levels are left: the form, FormList, the group and FormGroupList.
                    xml.OutOfElem();
                    xml.OutOfElem();
                    xml.OutOfElem();
                    xml.OutOfElem();
                    context.workbook = nullptr;
                    return;
                }
                std::unique_ptr<kDrawing> matched;
                // Clones are used up from the front. With Driver and Crash in the formset and just
                // Crash in the XML, Driver goes in unfilled and Crash is filled. Form elements
                // must therefore follow the formset's order: one that names a form already passed
                // finds no clone.
                while (!clones.empty() && !matched) {
                    std::unique_ptr<kDrawing> clone = std::move(clones.front());
                    clones.erase(clones.begin());
                    if (named(clone))
                        matched = std::move(clone);
                    else
                        addUnfilled(std::move(clone));
                }
                if (matched) {
                    // Taken before release(), which leaves matched empty.
                    kDrawing* form = matched.get();
                    InsertFormByPriority(workbook, matched.release(), context);
                    host.PrepareFormRows(*static_cast<CDossekDoc*>(context.document));
                    kDrawing* templateForm = source ? source->FindSceneByName(form->GetProperty(ItemProp::NameInFormset))
                                                    : nullptr;
                    if (templateForm) {
                        if (hasAllForm) {
                            xml.FindElem(L"AllForm");
                            LoadFormFromImplicitXml(*form, xml, source, templateForm, context, options);
                        } else {
                            // The region reader enters the form element itself, so the cursor
                            // steps out first and back in afterwards; that keeps the OutOfElem
                            // after the branch balanced for both kinds of form.
                            xml.OutOfElem();
                            LoadFormFromImplicitXml(*form, xml, source, templateForm, context, options);
                            xml.IntoElem();
                        }
                    }
                    if (auto* doc = static_cast<CDossekDoc*>(context.document))
                        doc->SetModifiedFlag(true);
                }
                xml.OutOfElem();
            }
            xml.OutOfElem();
            // What is left after the last form element goes in unfilled, so an empty FormList
            // brings the whole group.
            for (auto& clone : clones)
                addUnfilled(std::move(clone));
        }
        // A group without FormList adds none of its forms.
        clones.clear();
        xml.OutOfElem();
    }
    xml.OutOfElem();
    context.workbook = nullptr;
}
