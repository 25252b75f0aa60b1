#pragma once
// CSvgEditorManager: the web editors of one case frame. It starts their pages one after
// the other, keeps the data every page gets when it becomes ready (the editor's settings,
// the user's symbol favourites, the case's custom lists and location) and stores every
// ready editor's diagram before the case is saved. It lives while the frame has editors.
#include <functional>
#include <map>
#include <string>

namespace ui {

class CFrameCommon;
class CSvgEditorHostView;

class CSvgEditorManager {
public:
    // The frame's manager, made with its first editor; null when the frame has none.
    static CSvgEditorManager* Find(const CFrameCommon& frame);

    // Views register as they are made and leave when they go; the last one takes the
    // manager with it.
    static void Add(CSvgEditorHostView& view);
    static void Remove(CSvgEditorHostView& view);

    // The editor of a diagram (logged when missing).
    CSvgEditorHostView* _getEditor(int diagramId) const;
    // Every ready editor, in diagram id order.
    void ForEachReadyEditor(const std::function<void(int diagramId, CSvgEditorHostView& view)>& fn) const;

    // The create options of a new editor page.
    std::string BuildCreateOptions();
    // {"favorites":[...]} of the user symbol favourites file; empty without one.
    std::string _getUserSymbolFavoritesJson() const;
    // Each rebuilds its text; true when it changed.
    bool RebuildPropertiesJson();
    bool RebuildPreferencesJson();
    bool RebuildCustomListsJson();
    // {"id", "label"} of every image attachment, then of every other attached file.
    bool RebuildAttachmentsJson();
    // The case's attachments (or custom lists) are rebuilt; a changed list reaches every
    // ready editor, whose page stores its diagram into the case in answer.
    void SendCaseList(bool attachments);
    // The editor settings are built again; changed, they reach every ready editor, whose
    // diagram gets a new settings mark.
    void SendSettings();
    // The case changed: the lists are rebuilt for pages still to come and the next editor
    // not started yet starts.
    void RefreshEditors();
    // The favourites read again; when they changed, every ready editor gets them.
    void RefreshPreferences();

    // The page of an editor is ready: settings, favourites and the case location go to it.
    void OnEditorReady(int diagramId);
    // Its diagram has loaded: the lists go to it and the next editor starts.
    void OnEditorLoaded(int diagramId);
    // Starts the page of the editor with the lowest control id that has not started.
    void StartNextEditor();
    // Every ready editor hands its changed diagram to the case; false when one failed.
    bool StoreAllDiagrams(const std::string& context);

    CFrameCommon& Frame() const { return m_frame; }

private:
    explicit CSvgEditorManager(CFrameCommon& frame) : m_frame(frame) {}

    CFrameCommon& m_frame;
    std::map<unsigned, CSvgEditorHostView*> m_editors;  // by diagram id, as unsigned
    std::string m_propertiesJson, m_preferencesJson, m_customListsJson, m_attachmentsJson;
};

} // namespace ui
