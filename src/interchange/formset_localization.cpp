// The formset localisation XML: "formset" with the formset's properties and its scenes.
#include "interchange/formset_localization.h"

#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/formset_localize.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_localization.h"

namespace {

// "<name FsetText=text><LocText>text</LocText></name>" as the main element's child.
void AddLocalizedText(XmlCursor& xml, const std::wstring& name, const std::wstring& text, bool excludeCustom = false)
{
    xml.AddChildElem(name);
    // Must come before IntoElem: the attribute goes on the child just added, and after stepping
    // in, the next child is LocText.
    xml.SetChildAttrib(L"FsetText", text);
    xml.IntoElem();
    xml.AddChildElem(L"LocText", text);
    // The mark goes on LocText, not on the named element around it.
    if (excludeCustom)
        xml.SetChildAttrib(L"ExcludeCust", L"true");
    // Brings the cursor back to the parent, so the next call adds a sibling rather than a nested
    // element.
    xml.OutOfElem();
}

} // namespace

// The tree is built with one cursor and turned into text; the two XML comments and the declaration
// are then spliced in as plain text.
std::wstring WriteLocalizationXml(CDossekDoc& doc)
{
    XmlCursor xml;
    xml.AddElem(L"formset");
    xml.SetAttrib(L"Name", doc.GetDocProperty(DocPropertyId::FormsetFileName));
    xml.SetAttrib(L"xmlns:xsi", L"http://www.w3.org/2001/XMLSchema-instance");
    xml.SetAttrib(L"xsi:noNamespaceSchemaLocation", L"https://vistrel.example/downloads/Schema/FormsetLocalization.xsd");
    xml.AddChildElem(L"propertyList");
    xml.IntoElem();
    AddLocalizedText(xml, L"description", doc.GetDocProperty(2));
    AddLocalizedText(xml, L"dossekNameFormat", doc.GetDocProperty(8), true);
    AddLocalizedText(xml, L"caseWizardHelpText", doc.GetDocProperty(7));
    xml.OutOfElem();
    xml.AddChildElem(L"sceneList");
    bool anyForm = false;
    if (kWrkBk* workbook = doc.GetWorkbook())
        for (kDrawing* scene : workbook->GetScenes()) {
            const std::wstring name = scene->GetName();
            // Exact, case-sensitive names: a scene called "edit rules" is still written.
            if (name == L"Formset Tables" || name == L"Edit Rules")
                continue;
            const bool form = scene->GetSceneType() == 1;
            anyForm |= form;
            // The previous scene left the cursor inside its own propertyList, or wherever its
            // shapes moved it. Every scene therefore finds sceneList again from the top; without
            // this it would be nested in the one before.
            xml.ResetPos();
            xml.FindElem();
            xml.FindChildElem(L"sceneList");
            xml.IntoElem();
            xml.AddChildElem(form ? L"form" : L"drawing");
            xml.SetChildAttrib(L"name", name);
            xml.IntoElem();
            xml.AddChildElem(L"propertyList");
            xml.IntoElem();
            AddLocalizedText(xml, L"FormGroupLabel", scene->GetProperty(75));
            AddLocalizedText(xml, L"Label", scene->GetProperty(18));
            if (form)
                AddLocalizedText(xml, L"FormNavLabel", scene->GetProperty(1015));
            // A drawing contributes just its two labels; its layers are not walked.
            if (!form)
                continue;
            scene->UnpackLayers();
            const FormLocalizationScope scope(*scene, kLocalizationScope::kFormsetMaster);
            for (kLayer* layer : scene->GetLayers())
                for (kShape* s : layer->GetShapes().Shapes())
                    s->WriteLocalizationProperties(scope, layer->GetName(), xml);
        }
    std::wstring text = xml.GetDoc();
    // The first match is the formset's own list, since it is written before any scene; 14 is the
    // length of the tag, so the comment lands just inside it.
    if (const size_t p = text.find(L"<propertyList>"); p != std::wstring::npos)
        text.insert(p + 14, L"<!--formset properties-->");
    // The blank in the search text keeps "<formset " from matching. Drawings listed before the
    // first form stay above the comment.
    if (const size_t p = text.find(L"<form "); anyForm && p != std::wstring::npos)
        text.insert(p, L"<!--forms and diagrams-->");
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + text;
}

void OnCreateLocalizationXml(CDossekDoc& doc, const std::wstring& localizationFileName,
                             const std::function<std::optional<std::wstring>(const std::wstring&)>& askPath,
                             const std::function<void(const std::wstring&)>& show)
{
    // For other document types the command ends without asking or showing anything.
    if (doc.GetDocType() != DocType_FormsetMaster)
        return;
    std::wstring proposed = localizationFileName;
    // Drops just the last extension, so "Report_v_de-DE.xml" is proposed unchanged, and a name
    // without a dot simply gains ".xml".
    if (const size_t dot = proposed.rfind(L'.'); dot != std::wstring::npos)
        proposed.erase(dot);
    const std::optional<std::wstring> path = askPath ? askPath(proposed + L".xml") : std::nullopt;
    // A missing callback, a cancelled dialog and an empty path all end here without a message.
    if (!path || path->empty())
        return;
    XmlCursor xml;
    // The text is parsed again before saving, so text that does not parse and a failed write share
    // the failure message, which carries the cursor's own result.
    if (xml.SetDoc(WriteLocalizationXml(doc)) && xml.Save(*path))
        show(GlobalUtil::FormatPlaceholders(LoadResString(5078), {*path}));
    else
        show(GlobalUtil::FormatPlaceholders(LoadResString(5079), {xml.GetResult()}));
}
