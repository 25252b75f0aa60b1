/*
 * Puts the texts of a localisation XML into a drawing, and makes a localised copy of a formset
 * file. LocalizeSceneFromXml finds the scene's element by name, sets the scene's own properties,
 * and for a form passes the same XML cursor on to each shape. FormLocalizationScope goes along
 * with it and tells the shapes which drawing, name and layer ids apply. The cursor moves as it is
 * used, so each search starts by resetting the position it depends on.
 */
#include "document/formset_localize.h"

#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_property_table.h"

kShape* FormLocalizationScope::GetDrawing() const { return &m_form; }

std::wstring FormLocalizationScope::GetDrawingName() const
{
    if (m_docType == kFormsetMaster)
        return m_form.GetName();
    return m_form.GetProperty(ShapeProp::NameInFormset);
}

bool FormLocalizationScope::FindLayerId(const std::wstring& layerName, uint32_t& id) const
{
    kLayer* layer = m_form.FindLayer(layerName);
    if (!layer)
        return false;
    // The id is written only when the layer exists; otherwise the caller's value stays as it was.
    id = uint32_t(layer->GetId());
    return true;
}

void LocalizeSceneFromXml(kDrawing& scene, int32_t docType, XmlCursor& xml,
                          const std::map<std::wstring, std::wstring>& texts)
{
    const FormLocalizationScope scope(scene, docType);
    const std::wstring name = scope.GetDrawingName();
    // This decides both the element name searched for, "form" or "drawing", and whether the shapes
    // are visited at the end.
    const bool form = scene.GetSceneType() == 1;
    xml.ResetPos();
    if (name.empty() || !xml.FindElem(L"/*/sceneList"))
        return;
    xml.ResetChildPos();
    if (xml.FindChildElemWithAttrib(form ? L"form" : L"drawing", L"name", name) && xml.IntoElem()) {
        xml.ResetChildPos();
        if (xml.FindChildElem(L"propertyList") && xml.IntoElem()) {
            while (xml.FindChildElem()) {
                const std::wstring code = xml.GetChildTagName();
                // Every step into an element is paired with OutOfElem before the continue below.
                // Otherwise the loop would go on among the children of this property instead of
                // its siblings.
                xml.IntoElem();
                const bool hasText = xml.FindChildElem(L"LocText");
                std::wstring text = hasText ? xml.GetChildData() : std::wstring();
                xml.OutOfElem();
                // An element without LocText is not looked up at all, and an unknown code name
                // gives no row; in both cases the property keeps its text.
                const ShapePropertyRow* row = hasText ? FindPropertyByCodeName(code) : nullptr;
                if (!row)
                    continue;
                // An empty text stays empty whatever the text map holds.
                if (auto it = texts.find(text); !text.empty() && it != texts.end())
                    text = it->second;
                // With a map of "Report" to "Rapport", a LocText "Report" is stored as "Rapport",
                // while "Other" has no entry and is stored as it stands.
                scene.SetProperty(row->id, text);
            }
        }
    }
    if (!form)
        return;
    // The layers are unpacked first because the loops below walk through them and their shapes.
    scene.UnpackLayers();
    for (kLayer* layer : scene.GetLayers())
        for (kShape* shape : layer->GetShapes().Shapes())
            shape->ReadLocalizationProperties(scope, layer->GetName(), xml, texts);
}

void DossekDocHost::ApplyFormsetProperties(CDossekDoc& doc, kWrkBk& workbook, kDrawing& scene, XmlCursor& formset,
                                           const std::map<std::wstring, std::wstring>& texts)
{
    (void)workbook;
    LocalizeSceneFromXml(scene, doc.GetDocType(), formset, texts);
}

namespace FormsetUtil {

kResult LocalizeFormset(const std::wstring& formsetPath, const std::wstring& outputPath,
                        const std::wstring& localizationPath)
{
    std::wstring error;
    std::unique_ptr<CDossekDoc> doc = LoadDrawingDocFromFile(formsetPath, false, &error);
    if (!doc) {
        kResult failed(0);
        failed.AddMessageText(L"");
        failed.AddMessageText(error);
        return failed;
    }
    // The copy is written whatever this call achieves: a localisation file that does not parse
    // gives an untranslated copy, not a failure.
    doc->LoadFormsetProperties(localizationPath, L"");
    if (!doc->StoreToLegacyFile(outputPath, error)) {
        kResult failed(0, "FormsetUtil::LocalizeFormset", "formset", __LINE__);
        // The path is put into a message only when the writer gave no reason of its own.
        failed.AddException(error.empty() ? L"Unable to write " + outputPath : error);
        return failed;
    }
    kResult done(1);
    done.AddMessageText(L"");
    return done;
}

std::wstring LocalizedFormsetSuggestion(const std::wstring& formsetFileName, const std::wstring& localizationPath)
{
    // The length test comes first because size() - 4 would wrap around for a shorter path such as
    // "xml".
    if (localizationPath.size() >= 4 &&
        GlobalUtil::EqualsNoCase(localizationPath.substr(localizationPath.size() - 4), L".xml"))
        return localizationPath.substr(0, localizationPath.size() - 4);
    // The formset's file name without its extension.
    std::wstring stem = formsetFileName;
    // More than 5 characters are required, so a name that is nothing but ".zkvt" is kept and the
    // suggestion does not become empty.
    if (stem.size() > 5 && GlobalUtil::EqualsNoCase(stem.substr(stem.size() - 5), L".zkvt"))
        stem.erase(stem.size() - 5);
    return stem;
}

} // namespace FormsetUtil
