/*
 * Fills forms from implicit case XML, with a form of the master's workbook as the template: one
 * function fills a fresh clone and hands it to the caller, the other refills a form already in the
 * case's workbook. Both parse the text with a CXmlReader, step its cursor to the root element and
 * give cursor, target form, template and a record of the case's objects to
 * LoadFormFromImplicitXml. The checks for missing pieces come before the first change to the
 * extent or the case's form, so a refusal leaves them as they were.
 */
#include "interchange/supplemental_page.h"

#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "interchange/case_xml.h"
#include "interchange/xml_reader_writer.h"
#include "shapes/broadcast.h"

namespace {
// The formset master's name of its photo form.
constexpr uint16_t kMasterPhotoFormProperty = 18;
} // namespace

std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(CDossekDoc& doc, CDossekDoc* master,
                                                       const std::wstring& formName, const std::wstring& xmlText,
                                                       WorldRect& extent)
{
    kWrkBk* masterBook = master ? master->PeekWorkbook() : nullptr;
    if (!masterBook)
        return nullptr;
    kDrawing* templateForm = masterBook->FindSceneByName(formName);
    std::unique_ptr<kDrawing> page(templateForm ? dynamic_cast<kDrawing*>(templateForm->Clone()) : nullptr);
    // The clone carries the template's name as its name in the formset, the property by which
    // UpdateCasePhotoForm recognises a form.
    if (page)
        page->SetProperty(ItemProp::NameInFormset, templateForm->GetName());
    if (!page || !templateForm) {
        LOG_ERR(L"Failed to create print page for form: " + formName);
        return nullptr;
    }
    CXmlReader reader;
    // Text that does not parse ends here too, not just a file that cannot be saved; the unique_ptr
    // frees the clone.
    if (!reader.OpenString(xmlText)) {
        LOG_ERR(L"Failed to save implicit XML temp file: ");
        return nullptr;
    }
    for (const wchar_t* name : {L"Form Entry", L"Form Lines"})
        if (kLayer* layer = page->FindLayer(name))
            layer->RestoreFormsetRowKeys();
    kBroadcastResources record;
    record.document = &doc;
    record.workbook = doc.GetWorkbook();
    record.drawing = page.get();
    XmlCursor& xml = reader.Doc();
    xml.ResetPos();
    if (xml.FindElem())
        LoadFormFromImplicitXml(*page, xml, masterBook, templateForm, record, reader.Options);
    // Taken from the template, not the page, because loading can add row occurrences and make the
    // page taller.
    extent = templateForm->GetBounds();
    return page;
}

std::wstring UpdateCasePhotoForm(CDossekDoc& doc, CDossekDoc* master, kWrkBk& book)
{
    kWrkBk* masterBook = master ? master->PeekWorkbook() : nullptr;
    const std::wstring name = master ? master->GetDocProperty(kMasterPhotoFormProperty) : L"";
    if (!masterBook || name.empty())
        return {};
    kDrawing* form = nullptr;
    // The match is on the formset name, not the form's own: a form called "Case photos" with the
    // formset name "PHOTOS" answers to "Photos". The first match wins.
    for (kDrawing* scene : book.GetScenes())
        if (scene->GetSceneType() == 1 && GlobalUtil::EqualsNoCase(scene->GetProperty(ItemProp::NameInFormset), name)) {
            form = scene;
            break;
        }
    kDrawing* templateForm = masterBook->FindSceneByName(name);
    kLayer* entry = form ? form->FindLayer(L"Form Entry") : nullptr;
    auto* row = entry ? dynamic_cast<fiFormRow*>(entry->FindFormItemByName(L"ImageBody", true)) : nullptr;
    const std::wstring xmlText = doc.Attachments().ImagesToXml();
    CXmlReader reader;
    // The order matters: OpenString writes a temporary file, so it runs last, once row, template
    // and text are known to exist.
    if (!row || !templateForm || xmlText.empty() || !reader.OpenString(xmlText))
        return {};
    const kParentResources context(&doc, &book, form, nullptr, nullptr);
    // Old rows go before the load, so that images since removed from the case do not stay beside
    // the current ones.
    row->DeleteMarkedRows(context);
    kBroadcastResources record;
    record.document = &doc;
    record.workbook = &book;
    record.drawing = form;
    XmlCursor& xml = reader.Doc();
    xml.ResetPos();
    if (xml.FindElem())
        LoadFormFromImplicitXml(*form, xml, masterBook, templateForm, record, reader.Options);
    RecalcFormAfterReload(*form, context);
    return form->GetName();
}
