#pragma once
// kWrkBk: the ordered scenes of one document (case, formset, template or a single
// attachment) with numbered properties, lookups, broadcasts and the scene operations
// that report a kResult.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/k_result.h"
#include "drawing/drawing.h"
#include "platform/archive/collections.h"
#include "shapes/shape_coll.h"

class CDossekDoc;
class kBroadcastResources;

// The scene list: a drawing collection that archives only drawings.
class kSceneList : public kDrawingColl {
public:
    void Serialize(CArchive& ar) override;
};

class kWrkBk : public CObject, public kWorkbookServices {
    DECLARE_SERIAL(kWrkBk)
public:
    static constexpr uint8_t kSchema = 5;

    kWrkBk() = default;
    ~kWrkBk() override;

    void Serialize(CArchive& ar) override;
    // Links diagrams of archives before schema 5 to the form items that named them.
    void UpgradeLegacyDiagramLinks(bool isFormsetFile);

    kSceneList& Scenes() { return m_scenes; }
    size_t GetSceneCount() const { return m_scenes.GetCount(); }
    std::vector<kDrawing*> GetScenes() const;

    // ---- lookups ----
    kDrawing* FindSceneByName(const std::wstring& name) const;
    kDrawing* FindSceneById(int id) const;
    kDrawing* GetSceneAt(int n) const;
    int CountForms() const;
    int CountDiagrams() const;
    kDrawing* GetDiagramAt(int n) const;
    std::vector<kDrawing*> GetForms() const;
    std::vector<std::wstring> GetFormNames() const;
    std::vector<uint32_t> GetFormIds() const;
    std::vector<std::wstring> GetDiagramNames() const;
    std::vector<uint32_t> GetDiagramIds() const;
    std::wstring GetEditCounters() const;
    // Names of scenes whose packed data could not be decoded (kept unchanged).
    std::vector<std::wstring> GetDamagedSceneNames() const;
    // The same after each still-packed scene was probed for layers that do not inflate.
    std::vector<std::wstring> ProbeDamagedScenes();

    // ---- properties ----
    std::wstring GetProperty(uint16_t id) const;
    void SetProperty(uint16_t id, const std::wstring& text);
    const std::map<uint16_t, std::wstring>& Properties() const { return m_props; }
    int AllocateFormGroupId();

    kDrawing* DetachSceneByName(const std::wstring& name);
    // Every diagram updates the view items that show it.
    void RefreshDiagramDependents();
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& param, kBroadcastResources& resources);

    // The "*Icons*" scene of a symbol workbook without one: an icon layer holding each
    // scene's icon, labelled with its localised symbol name, with tool tips. The
    // caller owns it.
    std::unique_ptr<kDrawing> BuildIconScene(const SIZE& iconCell, const ksText& captionStyle);

    // The metadata form of a new attachment workbook (an image's "Image Metadata", any
    // other's "Attachment Metadata"), copied from the formset master, filled from the
    // description, the image's EXIF position and the file's type, and appended; null
    // when the master has no such form.
    kDrawing* CreateAttachmentMetadataForm(kDocumentServices* doc);
    // Names the metadata form, fills it from this attachment (description, the picture's
    // position, the file extension and its type through tableText) and appends it.
    kDrawing* AddAttachmentMetadataForm(
        std::unique_ptr<kDrawing> form,
        const std::function<std::wstring(const std::wstring& table, const std::wstring& code)>& tableText);

    // ---- scene operations ----
    kResult GetScene(int16_t position, kDrawing*& scene) const;
    kResult GetSceneIndex(int id, int& position) const;
    kResult ValidateSceneNbr(int16_t position) const;
    kResult SceneClone(int16_t position, const std::wstring& newName);
    kResult SceneCloneById(int id, const std::wstring& newName);
    kResult SceneDelete(int16_t position);
    kResult SceneDeleteById(int id);
    kResult SceneRename(int16_t position, const std::wstring& newName);
    kResult SceneMove(int16_t position, int16_t delta);
    kResult SceneMoveToTop(int16_t position);
    kResult SceneMoveToBottom(int16_t position);
    void AppendScenesFrom(kWrkBk& other);
    // Loads the document file at path and appends its scenes; string 5632 with the path
    // when it does not load or has no workbook.
    kResult ScenebookAppend(const std::wstring& path);
    // The case document installs the loader (null when the file does not load).
    using ScenebookLoader = std::function<std::unique_ptr<kWrkBk>(const std::wstring& path)>;
    static void SetScenebookLoader(ScenebookLoader loader);
    std::wstring MakeUniqueSceneName(const std::wstring& proposed) const;
    static std::wstring CleanSceneName(const std::wstring& proposed);
    kDrawing* FindSceneNear(const std::wstring& name, int nearId) const;
    void AddFormOrdered(kDrawing* form);
    void InsertNewForm(kDrawing* form, kBroadcastResources* resources);
    kDrawing* GetNextVisibleForm(int formId) const;
    kDrawing* GetPrevVisibleForm(int formId) const;
    // Case documents only: GUID names for every scene, the labels that diagram views
    // give their diagrams, and the navigation labels of forms (numbered within their
    // form group) shown by each form's "NAVLABEL" shape.
    void RefreshSceneLabels(kDocumentServices* doc);
    // The scenes linked by the items of every form's "Form Entry" layer, each once, in
    // order of first appearance.
    void GetAllLinkedSceneIds(kDocumentServices* doc, std::vector<int>& ids);
    // The scenes linked by the diagram-view items of the form named formName, in item
    // order (repeats kept); nothing when there is no such form.
    void GetLinkedSceneIds(const std::wstring& formName, kDocumentServices* doc, std::vector<uint32_t>& ids);
    void GetFormNavigatorState(kDrawing* form, bool& canDelete, bool& canMoveUp, bool& canMoveDown) const;

    // ---- print book ----
    // Builds the print book of the case (this workbook) for a print job: diagram or
    // lasso copies, forms with their output pages, evidence logs, the photo and other
    // attachment pages. This workbook is not changed. On success request.book holds it.
    kResult Qry_PrintBook(struct kPrintBookRequest& request);
    // Ids of the forms without SuppressPrint, in list order.
    void GetPrintFormIds(std::vector<uint32_t>& ids) const;
    // The printed size in inches of the picture link "Viewport" (else the largest picture
    // link) of the formset master's "Photo Page"; false when there is none.
    bool GetPhotoViewportSize(CDossekDoc* doc, double& width, double& height);
    // Refreshes the case's photo form from the case's images; its name, empty when the
    // case has none.
    std::wstring UpdatePhotoForm(CDossekDoc* doc);
    // Lays the rows of forms (copies, in order) onto copies of the formset master's form
    // hostName appended to printBook; host is the first page (may be null).
    void BuildDynamicRowPages(struct kPrintBookRequest& job, const std::wstring& hostName,
                              const std::vector<kDrawing*>& forms, std::unique_ptr<kDrawing> host,
                              kWrkBk& printBook);

private:
    static bool IsForm(const kDrawing* d) { return d->GetSceneType() == 1; }
    kShape* FindViewItem(kDrawing& form, const std::wstring& itemName, const std::wstring& shortName) const;

    kSceneList m_scenes;
    std::map<uint16_t, std::wstring> m_props;
};

// Installed by the application: called once before the workbook archive and once per
// scene of the long walks (the process's busy pump, which acts only while a busy
// indicator shows). Gives back the callback it replaces.
std::function<void()> SetWorkbookBatchProgress(std::function<void()> callback);
// One step of that callback, for the long walks of the models above the workbook.
void StepWorkbookBatchProgress();
