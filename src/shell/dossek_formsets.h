#pragma once
// Formset masters as case documents: the loaders the formset registry runs (an
// installed ".zkvt" file, the copy stored in a saved case), the lookup of a case's
// master, and the copies of its forms handed to callers.
#include <cstdint>
#include <memory>
#include <string>

#include "shell/formsets.h"

class CDossekDoc;
class kDrawing;
class kWrkBk;

// A formset master document owned by the registry.
class DossekFormsetMaster : public IFormsetMaster {
public:
    explicit DossekFormsetMaster(std::unique_ptr<CDossekDoc> doc);
    ~DossekFormsetMaster() override;
    std::wstring GetDocProperty(uint16_t id) const override;
    void SetDocProperty(uint16_t id, const std::wstring& value) override;
    CDossekDoc* GetDocument() override { return m_doc.get(); }

private:
    std::unique_ptr<CDossekDoc> m_doc;
};

namespace DossekFormsets {
// Load option: the user's custom logo becomes the loaded formset's logo attachment.
constexpr int kApplyCustomLogo = 4;
// An installed formset file as a document; null (logged) when it does not load.
std::unique_ptr<IFormsetMaster> LoadFormsetFromFile(const std::wstring& path, int options);
// The master stored in the case's root storage ("FormsetMaster"/"Contents"); null
// when the case holds none or it does not load.
std::unique_ptr<IFormsetMaster> LoadEmbeddedMaster(CDossekDoc& doc);
// The registry's loaders: installed files, and saved case files opened read-only.
FormsetLoader MakeLoader();

// The case's master: itself for a formset master, else the installed formset of its
// property 1, else the copy stored in the open case file.
CDossekDoc* GetFormsetMaster(CFormsetRegistry& registry, CDossekDoc& doc, bool embeddedOnly);
std::wstring GetFormsetMasterProperty(CFormsetRegistry& registry, CDossekDoc& doc, uint16_t id);
std::wstring GetFormsetMasterSetting(CFormsetRegistry& registry, CDossekDoc& doc, const std::wstring& name);
// A copy of the master's scene of that name (compared exactly); null when none.
std::unique_ptr<kDrawing> CloneFormsetMasterForm(CFormsetRegistry& registry, CDossekDoc& doc,
                                                 const std::wstring& formName);
// Copies of the master's scenes whose Form Group Name is group (without regard to
// case), in list order; null when none matches.
std::unique_ptr<kWrkBk> CloneFormsetMasterFormGroup(CFormsetRegistry& registry, CDossekDoc& doc,
                                                    const std::wstring& group);
} // namespace DossekFormsets
