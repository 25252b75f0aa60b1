#pragma once
// Formsets in another language: the scenes and items of a document take the texts of a
// formset localisation XML, and a formset file gets a localised copy.
#include <cstdint>
#include <map>
#include <string>

#include "core/k_result.h"
#include "shapes/shape_localization.h"

class XmlCursor;
class kDrawing;

// The localisation exchange of one scene: a formset master names its forms by their
// scene names, a case by their names in the formset.
class FormLocalizationScope : public kLocalizationScope {
public:
    FormLocalizationScope(kDrawing& form, int32_t docType) : m_form(form), m_docType(docType) {}
    int32_t GetDocType() const override { return m_docType; }
    kShape* GetDrawing() const override;
    std::wstring GetDrawingName() const override;
    bool FindLayerId(const std::wstring& layerName, uint32_t& id) const override;

private:
    kDrawing& m_form;
    int32_t m_docType;
};

// Sets the scene's own properties listed under /*/sceneList/<form or drawing>[@name]/
// propertyList (code names compared without case) to their "LocText" (through the text
// map when it holds that text); a form then lets every shape of every layer take its own
// texts from the same XML. Missing elements change nothing.
void LocalizeSceneFromXml(kDrawing& scene, int32_t docType, XmlCursor& xml,
                          const std::map<std::wstring, std::wstring>& texts);

namespace FormsetUtil {
// Loads the formset file, localises it from the localisation XML and writes it, as a
// formset file, to the output path. A formset that does not load fails with an empty
// message and the load error; an output that cannot be written with the source location
// and the error.
kResult LocalizeFormset(const std::wstring& formsetPath, const std::wstring& outputPath,
                        const std::wstring& localizationPath);
// The name the save dialog proposes, without extension: the localisation file's path
// without its ".xml" (any case), else the formset file name.
std::wstring LocalizedFormsetSuggestion(const std::wstring& formsetFileName, const std::wstring& localizationPath);
} // namespace FormsetUtil
