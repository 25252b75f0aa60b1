// The case XML schema of a formset: item types, the case root with its Metadata, one
// declaration per shown form group and form, and the attachment list.
#include "interchange/case_schema.h"

#include <ctime>
#include <memory>
#include <vector>

#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fe_item.h"
#include "forms/fi_cbox.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "platform/xml/xml_cursor.h"

namespace {

// These numbers belong to different objects: 3 and 5 are read from the document, 82 is set on a
// scratch workbook, and 17, 19 and 52 are read from shapes. The mask is tested against a form's
// DrawingFlags.
constexpr uint16_t kSchemaPropXmlRoot = 5;
constexpr uint16_t kSchemaPropFormsetVersionText = 3;
constexpr uint16_t kSchemaPropSceneType = 82;
constexpr uint16_t kSchemaPropDescription = 19;
constexpr uint16_t kSchemaPropGroup = 52;
constexpr uint16_t kSchemaPropName = 17;
constexpr uint32_t kSchemaShowInManagerMask = 0x2;

// The runtime class name serves both to choose which items are declared and as their type in the
// schema. It must therefore match a type name written by WriteFormsetSchema.
std::wstring SchemaClassName(const kShape& s)
{
    const CRuntimeClass* cls = s.GetRuntimeClass();
    return cls ? GlobalUtil::FromUtf8(cls->m_lpszClassName) : std::wstring();
}

// Zero or less means no limit, so 3 gives "3" and an unset count gives "unbounded".
std::wstring OccursText(int n) { return n > 0 ? std::to_wstring(n) : std::wstring(L"unbounded"); }

// Reads the leading number only: "3 copies" gives 3, and empty or non-numeric text gives 0.
int SchemaIntOf(const std::wstring& text) { return int(std::wcstol(text.c_str(), nullptr, 10)); }

// xs:element with the name and, where given, type and occurrences; the cursor stays on it.
void AddXsdElement(XmlCursor& xsd, const std::wstring& name, const std::wstring& type = {},
                   const std::wstring& minOccurs = {}, const std::wstring& maxOccurs = {})
{
    xsd.AddElem(L"xs:element");
    xsd.SetAttrib(L"name", name);
    // Empty arguments leave the attribute out. For minOccurs and maxOccurs XSD then assumes 1.
    if (!type.empty())
        xsd.SetAttrib(L"type", type);
    if (!minOccurs.empty())
        xsd.SetAttrib(L"minOccurs", minOccurs);
    if (!maxOccurs.empty())
        xsd.SetAttrib(L"maxOccurs", maxOccurs);
}

// Steps into the element at the cursor and opens complexType/sequence.
void OpenXsdSequence(XmlCursor& xsd)
{
    // Three levels are entered here, the element, its complexType and the sequence, and
    // CloseXsdSequence must leave the same three.
    xsd.IntoElem();
    xsd.AddElem(L"xs:complexType");
    xsd.IntoElem();
    xsd.AddElem(L"xs:sequence");
    xsd.IntoElem();
}

// Leaves sequence, complexType and element, so the cursor is back on the element itself and the
// next AddElem writes its sibling. Call it once for each opened sequence, or everything after it
// lands at the wrong depth.
void CloseXsdSequence(XmlCursor& xsd)
{
    xsd.OutOfElem();
    xsd.OutOfElem();
    xsd.OutOfElem();
}

// extra names one more attribute, such as use or fixed. When it is null, extraValue is ignored.
void AddXsdAttribute(XmlCursor& xsd, const std::wstring& name, const std::wstring& type, const wchar_t* extra = nullptr,
                     const std::wstring& extraValue = {})
{
    xsd.AddElem(L"xs:attribute");
    xsd.SetAttrib(L"name", name);
    xsd.SetAttrib(L"type", type);
    if (extra)
        xsd.SetAttrib(extra, extraValue);
}

// Declares one form item with its class name as type. Items of classes not handled here, and items
// whose name yields no XML name, are left out without a message.
void WriteItemXsdElement(formItem& item, XmlCursor& xsd, kLayer* layer)
{
    const std::wstring cls = SchemaClassName(item);
    bool declare = cls == L"fiText" || cls == L"fiRichText" || cls == L"fiEvidLink" || cls == L"fiDrView" ||
                   cls == L"fiCombo";
    if (cls == L"fiCBox") {
        const std::wstring group = item.GetProperty(kSchemaPropGroup);
        // Check boxes that share a group form one field, so only the group's leader is declared. A
        // box without a group stands for itself.
        declare = group.empty() || fiCBox::FindGroupLeader(group, layer) == &item;
    } else if (cls == L"fiBtn") {
        // Buttons are declared only for action 10; other buttons add nothing to the schema.
        declare = item.GetPropertyInt(ItemProp::BtnAction) == 10;
    }
    const std::wstring name = GlobalUtil::MakeXmlElementName(item.GetName());
    if (declare && !name.empty())
        AddXsdElement(xsd, name, cls);
}

// Gives a row an element name that differs from its siblings'. Names are compared after conversion
// to XML names, since that is where they would clash. Every row of a clash gets its key appended:
// two rows "Item" with keys 4 and 7 become Item4 and Item7.
std::wstring RowXsdName(const fiFormRow& row, const std::vector<fiFormRow*>& siblings)
{
    const std::wstring name = GlobalUtil::MakeXmlElementName(row.GetName());
    for (const fiFormRow* other : siblings)
        if (other != &row && GlobalUtil::MakeXmlElementName(other->GetName()) == name)
            return name + row.GetProperty(RowProp::RowKey);
    return name;
}

// Declares a row and, by recursion, the rows inside it. Items are looked up only for rows without
// child rows, so the innermost rows carry the item elements.
void WriteRowXsdElement(fiFormRow& row, XmlCursor& xsd, kLayer* layer, const std::vector<kShape*>& rows,
                        const std::vector<fiFormRow*>& siblings, const std::vector<kShape*>& items)
{
    // A repeating row must occur at least once, up to RowOccursMax, where 0 means unbounded. Other
    // rows get no occurrence attributes and so occur exactly once.
    if (row.IsRepeating())
        AddXsdElement(xsd, RowXsdName(row, siblings), {}, L"1",
                      OccursText(row.GetPropertyInt(RowProp::RowOccursMax)));
    else
        AddXsdElement(xsd, RowXsdName(row, siblings));
    xsd.IntoElem();
    const std::wstring description = row.GetProperty(kSchemaPropDescription);
    // The description is added only for rows that bear the plain name "row". The annotation has to
    // come before the complexType, as XSD demands.
    if (GlobalUtil::EqualsNoCase(row.GetName(), L"row") && !description.empty()) {
        xsd.AddElem(L"xs:annotation");
        xsd.IntoElem();
        xsd.AddElem(L"xs:documentation", description);
        xsd.OutOfElem();
    }
    // The row element was already entered for the annotation, so the sequence is opened by hand
    // here. The depth is the same three levels, which is why CloseXsdSequence fits at the end.
    xsd.AddElem(L"xs:complexType");
    xsd.IntoElem();
    xsd.AddElem(L"xs:sequence");
    xsd.IntoElem();
    std::vector<fiFormRow*> children;
    row.GetChildRows(rows, children);
    if (!children.empty()) {
        // The children are passed on as each other's siblings, so name clashes are looked for
        // within one parent only.
        for (fiFormRow* child : children)
            WriteRowXsdElement(*child, xsd, layer, rows, children, items);
    } else {
        std::vector<kShape*> own;
        row.GetRowItems(items, own);
        for (kShape* s : own)
            if (auto* item = dynamic_cast<formItem*>(s); item && !item->Qry_IsFormRow())
                WriteItemXsdElement(*item, xsd, layer);
    }
    CloseXsdSequence(xsd);
}

// Declares one band or row region of a form with dynamic rows, with its items directly inside. The
// element name comes from the region's row shape; without a shape, a name or a "Form Entry" layer
// nothing is written.
void WriteRegionXsdElement(kFormRowHelper& region, kDrawing& form, XmlCursor& xsd)
{
    kLayer* entry = form.FindLayer(L"Form Entry");
    kShape* rect = region.GetRowShape(form);
    const std::wstring name = rect ? rect->GetProperty(kSchemaPropName) : std::wstring();
    if (!entry || name.empty())
        return;
    std::wstring maxOccurs = L"1";
    // Only the content row may repeat: a limit of 5 gives maxOccurs 5, while 0 or an empty limit
    // gives "unbounded". Headers and footers stay at 1.
    if (GlobalUtil::EqualsNoCase(name, L"DYNROWCONTENT")) {
        const int limit = SchemaIntOf(rect->GetProperty(ItemProp::DynRowLimit));
        maxOccurs = limit >= 1 ? std::to_wstring(limit) : std::wstring(L"unbounded");
    }
    AddXsdElement(xsd, name, {}, L"1", maxOccurs);
    OpenXsdSequence(xsd);
    for (formItem* item : region.Items(form))
        WriteItemXsdElement(*item, xsd, entry);
    CloseXsdSequence(xsd);
}

// A combo carries its code and text as attributes and has no child elements, so it cannot go
// through WriteSequenceXsdType.
void WriteComboXsdType(XmlCursor& xsd)
{
    xsd.AddElem(L"xs:complexType");
    xsd.SetAttrib(L"name", L"fiCombo");
    xsd.IntoElem();
    AddXsdAttribute(xsd, L"code", L"xs:string");
    AddXsdAttribute(xsd, L"text", L"xs:string");
    AddXsdAttribute(xsd, L"datatype", L"xs:string", L"fixed", L"fiCombo");
    xsd.OutOfElem();
}

// Writes a named type from rows of name, type and optionally minimum and maximum occurrences; the
// first two must be there. datatypeKind is the attribute that holds the type's name: "fixed"
// allows no other value in a document, "default" only fills in a missing one.
void WriteSequenceXsdType(XmlCursor& xsd, const std::wstring& name,
                          const std::vector<std::vector<std::wstring>>& elements, const wchar_t* datatypeKind)
{
    xsd.AddElem(L"xs:complexType");
    xsd.SetAttrib(L"name", name);
    xsd.IntoElem();
    xsd.AddElem(L"xs:sequence");
    xsd.IntoElem();
    for (const auto& e : elements)
        AddXsdElement(xsd, e[0], e[1], e.size() > 2 ? e[2] : std::wstring(), e.size() > 3 ? e[3] : std::wstring());
    // The sequence is left before the attribute is added, because XSD wants attributes after the
    // content model and directly inside the complexType.
    xsd.OutOfElem();
    AddXsdAttribute(xsd, L"datatype", L"xs:string", datatypeKind, name);
    xsd.OutOfElem();
}

// An element with text and an attribute needs simpleContent with an extension of xs:string. Four
// levels are entered and four are left, so the cursor ends on the bits element.
void WriteBitsSchema(XmlCursor& xsd)
{
    AddXsdElement(xsd, L"bits", {}, L"1", L"1");
    xsd.IntoElem();
    xsd.AddElem(L"xs:complexType");
    xsd.IntoElem();
    xsd.AddElem(L"xs:simpleContent");
    xsd.IntoElem();
    xsd.AddElem(L"xs:extension");
    xsd.SetAttrib(L"base", L"xs:string");
    xsd.IntoElem();
    AddXsdAttribute(xsd, L"format", L"xs:string", L"use", L"required");
    xsd.OutOfElem();
    xsd.OutOfElem();
    xsd.OutOfElem();
    xsd.OutOfElem();
}

// Declares the metadata of an attachment from the matching metadata form: 10 is for images, and
// the caller's other value, 11, for the rest. If no form can be made, the element keeps an empty
// sequence.
void WriteAttachmentMetadataSchema(XmlCursor& xsd, int sceneType, CDossekDoc& doc)
{
    AddXsdElement(xsd, GlobalUtil::MakeXmlElementName(sceneType == 10 ? L"Image Metadata" : L"Attachment Metadata"), {},
                  L"1", L"1");
    OpenXsdSequence(xsd);
    kWrkBk scratch;
    // The scene type has to be set before the form is created, as the call below is given only the
    // document and no type.
    scratch.SetProperty(kSchemaPropSceneType, std::to_wstring(sceneType));
    if (kDrawing* form = scratch.CreateAttachmentMetadataForm(&doc))
        WriteFormXsdElements(*form, xsd);
    CloseXsdSequence(xsd);
}

// Declares the attachment list, in which each Attachment is either an image or a nonimage. Only
// the image branch has annotations.
void WriteAttachmentListSchema(XmlCursor& xsd, CDossekDoc& doc)
{
    AddXsdElement(xsd, L"attachmentList", {}, L"1", L"1");
    xsd.IntoElem();
    xsd.AddElem(L"xs:complexType");
    xsd.IntoElem();
    xsd.AddElem(L"xs:sequence");
    xsd.IntoElem();
    // A minimum of 0 lets a case without attachments still match the schema.
    AddXsdElement(xsd, L"Attachment", {}, L"0", L"unbounded");
    xsd.IntoElem();
    xsd.AddElem(L"xs:complexType");
    xsd.IntoElem();
    xsd.AddElem(L"xs:choice");
    xsd.IntoElem();
    AddXsdElement(xsd, L"image", {}, L"1", L"1");
    OpenXsdSequence(xsd);
    WriteBitsSchema(xsd);
    WriteAttachmentMetadataSchema(xsd, 10, doc);
    AddXsdElement(xsd, L"annotations", L"xs:string", L"1", L"1");
    CloseXsdSequence(xsd);
    AddXsdElement(xsd, L"nonimage", {}, L"1", L"1");
    OpenXsdSequence(xsd);
    WriteBitsSchema(xsd);
    WriteAttachmentMetadataSchema(xsd, 11, doc);
    CloseXsdSequence(xsd);
    xsd.OutOfElem(); // choice
    // These attributes belong to Attachment, so they are written after leaving the choice but
    // before leaving its complexType.
    AddXsdAttribute(xsd, L"guid", L"xs:string", L"use", L"required");
    AddXsdAttribute(xsd, L"filename", L"xs:string", L"use", L"required");
    AddXsdAttribute(xsd, L"customImageTag", L"xs:string", L"use", L"optional");
    xsd.OutOfElem(); // complexType
    xsd.OutOfElem(); // Attachment
    xsd.OutOfElem(); // sequence
    AddXsdAttribute(xsd, L"storage", L"xs:string", L"use", L"required");
    AddXsdAttribute(xsd, L"parentDir", L"xs:anyURI", L"use", L"required");
    xsd.OutOfElem(); // complexType
    xsd.OutOfElem(); // attachmentList
}

std::wstring FormatSchemaTime(const std::tm& t, const wchar_t* format)
{
    // The result and its terminator must fit in 64 characters. The longer of the two formats used
    // here gives 20, as in 2001-02-03T04:05:06Z.
    wchar_t buffer[64] = {};
    std::wcsftime(buffer, 64, format, &t);
    return buffer;
}

} // namespace

// Writes a form's content into the sequence the caller has open. Forms with dynamic rows are
// declared region by region; other forms go through their tree of rows. It unpacks layers and
// restores row keys on the form itself, so the form is not left untouched.
void WriteFormXsdElements(kDrawing& form, XmlCursor& xsd)
{
    form.UnpackLayers();
    kFormHelper helper(form);
    helper.Build();
    if (helper.UsesDynamicRows()) {
        // An xs:sequence fixes the order of its elements, so the headers come first, then the row
        // content, then the footers. Bands the form lacks are skipped.
        for (int32_t code : {DynBand::PageHeader, DynBand::InitialHeader, DynBand::RowHeader})
            if (kFormRowHelper* band = helper.Band(code))
                WriteRegionXsdElement(*band, form, xsd);
        // The row content is declared only when there is exactly one row region; its repeats are
        // covered by maxOccurs.
        if (helper.Rows().size() == 1)
            WriteRegionXsdElement(*helper.Rows().front(), form, xsd);
        for (int32_t code : {DynBand::RowFooter, DynBand::PageFooter})
            if (kFormRowHelper* band = helper.Band(code))
                WriteRegionXsdElement(*band, form, xsd);
        return;
    }
    kLayer* entry = form.FindLayer(L"Form Entry");
    if (!entry)
        return;
    // The keys are restored before the rows are walked, because RowXsdName appends them to
    // clashing names.
    entry->RestoreFormsetRowKeys();
    std::vector<kShape*> rows, items;
    entry->GetFormRowsAndItems(rows, items);
    // A temporary row that is in no layer serves as the root of the walk, so the whole form ends
    // up under one AllForm element. It has no siblings and never gets a key appended.
    fiFormRow root(WorldRect{}, L"AllForm");
    root.SetProperty(RowProp::FormsetName, L"AllForm");
    WriteRowXsdElement(root, xsd, entry, rows, {}, items);
}

// Builds the schema in memory and saves it last, so a refused document writes no file. False with
// errorText unchanged means no path, no formset master or no workbook; a failed save returns false
// with the cursor's message. Success clears errorText.
bool WriteFormsetSchema(CDossekDoc& doc, const std::wstring& path, std::wstring& errorText)
{
    kWrkBk* workbook = doc.GetWorkbook();
    if (path.empty() || doc.GetDocType() != DocType_FormsetMaster || !workbook)
        return false;
    // The clock is read once, so the local and the GMT stamp name the same moment.
    const std::time_t now = std::time(nullptr);
    std::tm local{}, gmt{};
    localtime_r(&now, &local);
    gmtime_r(&now, &gmt);
    std::vector<kFormGroup> groups;
    BuildFormGroupList(*workbook, groups);
    const std::vector<kDrawing*> forms = workbook->GetForms();

    XmlCursor xsd;
    xsd.AddElem(L"xs:schema");
    xsd.SetAttrib(L"xmlns:xsi", L"http://www.w3.org/2001/XMLSchema-instance");
    xsd.SetAttrib(L"attributeFormDefault", L"unqualified");
    xsd.SetAttrib(L"elementFormDefault", L"qualified");
    xsd.SetAttrib(L"xmlns:xs", L"http://www.w3.org/2001/XMLSchema");
    xsd.IntoElem();
    xsd.AddElem(L"xs:annotation");
    xsd.IntoElem();
    xsd.AddElem(L"xs:appinfo");
    xsd.IntoElem();
    DossekDocHost& host = GetDossekDocHost();
    xsd.AddElem(L"CreatedByProduct", host.GetProductName());
    xsd.AddElem(L"CreatedByVersion", host.GetVersionText());
    xsd.AddElem(L"FormsetName", doc.GetDocProperty(DocPropertyId::FormsetFileName));
    xsd.AddElem(L"FormsetVersion", doc.GetDocProperty(kSchemaPropFormsetVersionText));
    xsd.AddElem(L"CreatedTimestampLocal", FormatSchemaTime(local, L"%Y-%m-%dT%H:%M:%S"));
    xsd.AddElem(L"CreatedTimestampGmt", FormatSchemaTime(gmt, L"%Y-%m-%dT%H:%M:%SZ"));
    xsd.OutOfElem();
    xsd.OutOfElem();

    // The type names must equal the class names that WriteItemXsdElement uses as types, or the
    // item elements would refer to undefined types.
    for (const wchar_t* type : {L"fiText", L"fiRichText"})
        WriteSequenceXsdType(xsd, type, {{L"value", L"xs:string"}}, L"fixed");
    WriteComboXsdType(xsd);
    WriteSequenceXsdType(xsd, L"fiCBox", {{L"value", L"xs:string"}}, L"fixed");
    WriteSequenceXsdType(xsd, L"fiBtn", {{L"valueLastSelected", L"xs:string"}}, L"fixed");
    WriteSequenceXsdType(xsd, L"fiEvidLink", {{L"imageGuid", L"xs:string"}, {L"customImageTag", L"xs:string"}},
                         L"fixed");
    WriteSequenceXsdType(xsd, L"fiDrView",
                         {{L"drawingStream", L"xs:string", L"1", L"unbounded"},
                          {L"diagramSvg", L"xs:string", L"1", L"unbounded"}},
                         L"default");
    WriteSequenceXsdType(xsd, L"fiHighlightRgn", {{L"placeholder", L"xs:string"}}, L"default");

    // The case's root element takes its name from document property 5. Metadata, the form groups
    // and the attachment list follow inside it in this order.
    AddXsdElement(xsd, doc.GetDocProperty(kSchemaPropXmlRoot));
    OpenXsdSequence(xsd);
    AddXsdElement(xsd, L"Metadata", {}, L"1", L"1");
    OpenXsdSequence(xsd);
    for (const wchar_t* name :
         {L"CaseName", L"DossekGuid", L"CreatedByProduct", L"CreatedByVersion", L"FormsetName", L"FormsetVersion"})
        AddXsdElement(xsd, name, L"xs:string", L"1", L"1");
    for (const wchar_t* name : {L"CreatedTimestampLocal", L"CreatedTimestampGmt"})
        AddXsdElement(xsd, name, L"xs:dateTime", L"1", L"1");
    CloseXsdSequence(xsd);
    AddXsdElement(xsd, L"FormGroupList", {}, L"1", L"1");
    OpenXsdSequence(xsd);
    for (const kFormGroup& group : groups) {
        // The form named by the group decides for the whole group: if it is not found or not shown
        // in Case Manager, the group and its forms are left out.
        kDrawing* first = workbook->FindSceneByName(group.formName);
        if (!first || !(first->DrawingFlags & kSchemaShowInManagerMask))
            continue;
        AddXsdElement(xsd, GlobalUtil::MakeXmlElementName(group.groupName), {}, std::to_wstring(group.occursMin),
                      OccursText(group.occursMax));
        OpenXsdSequence(xsd);
        AddXsdElement(xsd, L"FormList", {}, L"1", L"1");
        std::vector<kDrawing*> members;
        // Membership goes by the form's group name, ignoring case, and keeps the workbook's order
        // of forms.
        for (kDrawing* form : forms)
            if (GlobalUtil::EqualsNoCase(form->GetProperty(RowProp::FormGroupName), group.groupName))
                members.push_back(form);
        // A group without members still gets a FormList element, but with no content declared.
        if (!members.empty()) {
            OpenXsdSequence(xsd);
            for (kDrawing* form : members) {
                // Properties 1012 and 1013 hold the minimum and maximum count. Empty ones read as
                // 0, which gives minOccurs 0 and maxOccurs "unbounded".
                AddXsdElement(xsd, GlobalUtil::MakeXmlElementName(form->GetName()), {},
                              std::to_wstring(SchemaIntOf(form->GetProperty(1012))),
                              OccursText(SchemaIntOf(form->GetProperty(1013))));
                OpenXsdSequence(xsd);
                WriteFormXsdElements(*form, xsd);
                CloseXsdSequence(xsd);
            }
            CloseXsdSequence(xsd);
        }
        CloseXsdSequence(xsd);
    }
    CloseXsdSequence(xsd);
    WriteAttachmentListSchema(xsd, doc);
    CloseXsdSequence(xsd);
    xsd.OutOfElem();

    if (!xsd.Save(path)) {
        errorText = xsd.GetResult();
        return false;
    }
    errorText.clear();
    return true;
}

// Runs the command from the checks to the closing message. The second argument of show is true for
// a refusal or an error and false for success.
void OnCreateFormsetSchemaXml(CDossekDoc& doc, const SchemaPathQuestion& askPath, const SchemaMessage& show)
{
    if (doc.GetDocType() != DocType_FormsetMaster)
        return;
    // The schema is built from the file on disk, so unsaved changes would be missing from it; the
    // user gets a message instead.
    if (doc.IsModified()) {
        show(LoadResString(5179), true);
        return;
    }
    // A copy is loaded because writing the schema unpacks layers and restores row keys, which
    // would otherwise change the open document.
    std::unique_ptr<CDossekDoc> copy = LoadDrawingDocFromFile(doc.GetPathName(), true);
    if (!copy)
        return;
    std::wstring proposed = doc.GetTitle();
    // Only the last extension is cut: "City.v2.zkvt" proposes "City.v2.xsd".
    if (const size_t dot = proposed.rfind(L'.'); dot != std::wstring::npos)
        proposed.erase(dot);
    // No callback, no answer and an empty path all count as cancelled and end the command without
    // a message.
    const std::optional<std::wstring> path = askPath ? askPath(proposed + L".xsd") : std::nullopt;
    if (!path || path->empty())
        return;
    std::wstring error;
    if (WriteFormsetSchema(*copy, *path, error))
        show(GlobalUtil::FormatPlaceholders(LoadResString(5607), {*path}), false);
    else
        show(GlobalUtil::FormatPlaceholders(LoadResString(5609), {error}), true);
}
