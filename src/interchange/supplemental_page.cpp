#include "interchange/supplemental_page.h"

#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_form_row.h"
#include "forms/form_item.h"
#include "interchange/case_xml.h"
#include "interchange/xml_reader_writer.h"
#include "shapes/broadcast.h"

std::unique_ptr<kDrawing> ComposeSupplementalPrintPage(CDossekDoc& doc, CDossekDoc* master,
                                                       const std::wstring& formName, const std::wstring& xmlText,
                                                       WorldRect& extent)
{
    kWrkBk* masterBook = master ? master->PeekWorkbook() : nullptr;
    if (!masterBook)
        return nullptr;
    kDrawing* templateForm = masterBook->FindSceneByName(formName);
    std::unique_ptr<kDrawing> page(templateForm ? dynamic_cast<kDrawing*>(templateForm->Clone()) : nullptr);
    if (page)
        page->SetProperty(ItemProp::NameInFormset, templateForm->GetName());
    if (!page || !templateForm) {
        LOG_ERR(L"Failed to create print page for form: " + formName);
        return nullptr;
    }
    CXmlReader reader;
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
    extent = templateForm->GetBounds();
    return page;
}
