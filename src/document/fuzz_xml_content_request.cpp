// Fuzz target: the content-selection request of the XmlContent export. A small case
// (a form item, latent data, an attached file with metadata) is exported with the
// untrusted request; the export must end with a document under the formset's root
// whatever the request holds.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

namespace {

struct RequestFuzzHost : DossekDocHost {
    std::wstring GetFormsetMasterProperty(CDossekDoc&, uint16_t id) override
    {
        return id == 5 ? L"Crash" : std::wstring();
    }
    void DisplayMessageBox(const std::wstring&) override {}
};

std::unique_ptr<CDossekDoc> RequestFuzzCase()
{
    auto doc = std::make_unique<CDossekDoc>();
    auto* form = new kDrawing(L"Page 1", DgmScale());
    form->SetProperty(82, L"1");
    auto* layer = new kLayer(L"Form Entry");
    form->Layers().AddTail(layer);
    auto* item = new fiText(WorldRect{0, 100, 100, 0}, L"Street");
    item->SetProperty(ItemProp::XmlPath, L"Location/Street[0]/Name");
    item->SetText(nullptr, {}, L"Main ]]> St");
    layer->AddShape(item, false);
    doc->GetWorkbook()->Scenes().AddTail(form);
    doc->SetDocProperty(32, L"<LatentData><Location>Here</Location></LatentData>");
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RequestFuzzHost host;
    SetDossekDocHost(&host);
    auto doc = RequestFuzzCase();
    const std::wstring request = Unicode::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    std::wstring xml;
    std::map<std::wstring, std::wstring> errors;
    if (!doc->StoreToXml(xml, request, errors))
        std::abort();
    XmlCursor check;
    if (!check.SetDoc(xml) || !check.FindElem(L"/Crash"))
        std::abort();
    SetDossekDocHost(nullptr);
    return 0;
}
