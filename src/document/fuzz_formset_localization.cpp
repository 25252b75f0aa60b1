// Fuzz target: a formset localisation XML applied to a form of a formset master and of a
// case (a labelled text item and a combo on "Form Entry", a label on "Form Lines"). Any
// text localises or leaves the form as it was; the form still draws its names.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "document/formset_localize.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "platform/xml/xml_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor xml;
    if (!xml.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::map<std::wstring, std::wstring> texts = {{L"Nom", L"Name (custom)"}};
    for (int32_t docType : {1, 7}) {
        kDrawing form(L"Report", DgmScale());
        form.SetPropertyInt(82, 1);
        form.SetProperty(1003, L"Report");
        kLayer* entry = form.AddLayer(L"Form Entry");
        auto* name = new fiText(WorldRect{0, 1000, 4000, 0}, L"Name");
        name->SetProperty(18, L"Name");
        entry->AddShape(name, false);
        entry->AddShape(new fiCombo(WorldRect{0, 2000, 4000, 1000}, L"Kind"), false);
        LocalizeSceneFromXml(form, docType, xml, texts);
        if (entry->FindShapeByName(L"Name") == nullptr && entry->FindShape(name->GetId()) == nullptr)
            std::abort();
    }
    return 0;
}
