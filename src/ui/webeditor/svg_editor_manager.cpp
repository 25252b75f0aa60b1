/*
 * Keeps one manager for each frame that has web editors and feeds the editors' pages with
 * settings, preferences and case lists. Add and Remove create and destroy the manager along with
 * its registered views, which it does not own. StartNextEditor starts one page; OnEditorReady then
 * sends that page its settings, and OnEditorLoaded sends the lists and starts the next page, so
 * loading forms a chain. The Rebuild methods cache each JSON text and report whether it changed,
 * which lets the Send methods skip the pages when nothing did. StoreAllDiagrams goes the other way
 * and collects modified diagrams from the ready pages.
 */
#include "ui/webeditor/svg_editor_manager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/json_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "document/dossek_doc.h"
#include "platform/win32/unicode.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/webeditor/core/editor_host_rules.h"
#include "ui/webeditor/svg_editor_view.h"

namespace ui {

namespace {

constexpr const char* kManagerScope = "CSvgEditorManager";
// The diagram property that changes whenever the editor settings reach its page.
constexpr uint16_t kSettingsMarkProperty = 118;
// Holds the managers by frame address. As a local static the map is built on first use, so it does
// not depend on the order in which other files' globals are set up.
std::map<const CFrameCommon*, std::unique_ptr<CSvgEditorManager>>& Managers()
{
    static std::map<const CFrameCommon*, std::unique_ptr<CSvgEditorManager>> managers;
    return managers;
}

bool IsReady(const CSvgEditorHostView& view)
{
    // Proxy() is not const, hence the cast; the state is only read here.
    return const_cast<CSvgEditorHostView&>(view).Proxy().state == Rasterizer::CSvgEditorProxy::kReady;
}

} // namespace

// Only looks up and never creates, so callers have to expect null for a frame without editors.
CSvgEditorManager* CSvgEditorManager::Find(const CFrameCommon& frame)
{
    auto it = Managers().find(&frame);
    return it == Managers().end() ? nullptr : it->second.get();
}

void CSvgEditorManager::Add(CSvgEditorHostView& view)
{
    std::unique_ptr<CSvgEditorManager>& slot = Managers()[&view.Frame()];
    // The constructor is private, so std::make_unique could not call it.
    if (!slot)
        slot.reset(new CSvgEditorManager(view.Frame()));
    // A second view with the same scene id takes over the entry. The key is cast to unsigned here
    // and in _getEditor alike; the two have to match for an id to be found.
    slot->m_editors[unsigned(view.GetSceneId())] = &view;
}

void CSvgEditorManager::Remove(CSvgEditorHostView& view)
{
    auto it = Managers().find(&view.Frame());
    if (it == Managers().end())
        return;
    auto& editors = it->second->m_editors;
    // Entries are matched by view and not by scene id, so a view whose entry was taken over by
    // another one does not remove its successor.
    for (auto e = editors.begin(); e != editors.end();)
        e = e->second == &view ? editors.erase(e) : std::next(e);
    // Erasing the entry deletes the manager and with it the map behind editors, so nothing may use
    // either after this.
    if (editors.empty())
        Managers().erase(it);
}

CSvgEditorHostView* CSvgEditorManager::_getEditor(int diagramId) const
{
    auto it = m_editors.find(unsigned(diagramId));
    if (it != m_editors.end())
        return it->second;
    CDossekDoc* doc = m_frame.GetCaseDocument();
    // A missing editor is logged unless the document is of type 1. With no document at all it is
    // logged too.
    if (!doc || doc->GetDocType() != 1)
        LOG_SCOPE(Log::ERR, kManagerScope, "Failed to locate svg diagram editor with ID " + std::to_string(diagramId));
    return nullptr;
}

void CSvgEditorManager::ForEachReadyEditor(const std::function<void(int, CSvgEditorHostView&)>& fn) const
{
    // Checked up front, so an empty callable fails at once and not only when some editor happens
    // to be ready.
    if (!fn)
        throw std::bad_function_call();
    // A copy: the callable may close editors.
    const auto editors = m_editors;
    // Readiness is tested when an editor's turn comes, so a change of state made by an earlier
    // call still counts.
    for (const auto& [id, view] : editors)
        if (IsReady(*view))
            fn(int(id), *view);
}

std::string CSvgEditorManager::BuildCreateOptions()
{
    webeditor::CreateOptionsInput in;
    IFrameAppServices* services = FrameAppServices();
    // Without services both flags are false.
    in.touch = services && services->IsTouchScreen();
    in.rightToLeft = services && services->IsLayoutRightToLeft();
    CDossekDoc* doc = m_frame.GetCaseDocument();
    in.readOnly = doc && doc->IsReadOnly();
    in.templateMode = doc && doc->GetDocType() == 8;
    if (CSettingsMgr* settings = WebEditorSettings()) {
        JsonDocument visual;
        visual.SetObject();
        settings->GetEditorVisualSettings(visual);
        // Only the userSettings member is passed on. If it is missing, the input keeps its initial
        // text.
        if (auto m = visual.FindMember(L"userSettings"); m != visual.MemberEnd())
            in.userSettingsJson = Unicode::ToUtf8(JsonUtil::ToJsonString(m->value));
        // Template actions are on unless the setting turns them off.
        in.templateActions = settings->GetProfileIntW(L"TemplateSettings", L"ActionsEnabled", 1) != 0;
    }
    in.editCaption = LoadLocalizedString(L"TemplateButtons", L"EditCaption", L"Edit");
    in.propertiesCaption = LoadLocalizedString(L"TemplateButtons", L"PropertiesCaption", L"Properties");
    in.deleteCaption = LoadLocalizedString(L"TemplateButtons", L"DeleteCaption", L"Delete");
    return webeditor::EditorCreateOptions(in);
}

std::string CSvgEditorManager::_getUserSymbolFavoritesJson() const
{
    return webeditor::UserSymbolFavoritesJson(WebEditorFavoritesPath());
}

// Without settings the text becomes empty, which counts as a change if there was one before.
// RefreshEditors and OnEditorReady also read an empty text as not built yet.
bool CSvgEditorManager::RebuildPropertiesJson()
{
    CSettingsMgr* settings = WebEditorSettings();
    std::string json = settings ? Unicode::ToUtf8(settings->GetEditorUserSettings()) : std::string();
    // The comparison has to come before the move, which empties json.
    const bool changed = json != m_propertiesJson;
    m_propertiesJson = std::move(json);
    return changed;
}

bool CSvgEditorManager::RebuildPreferencesJson()
{
    std::string json = WebEditorPreferencesJson(_getUserSymbolFavoritesJson());
    const bool changed = json != m_preferencesJson;
    m_preferencesJson = std::move(json);
    return changed;
}

bool CSvgEditorManager::RebuildCustomListsJson()
{
    CDossekDoc* doc = m_frame.GetCaseDocument();
    std::string json = doc ? WebEditorCustomListsJson(*doc) : std::string();
    const bool changed = json != m_customListsJson;
    m_customListsJson = std::move(json);
    return changed;
}

bool CSvgEditorManager::RebuildAttachmentsJson()
{
    // Stays empty without a document, while a document without attachments gives "[]".
    // OnEditorLoaded sends the second but not the first, so a page is told of an empty list.
    std::string json;
    if (CDossekDoc* doc = m_frame.GetCaseDocument()) {
        JsonDocument list;
        list.SetArray();
        // Both scene types are appended to one array, so this order is the order of the list.
        for (int sceneType : {10, 11})
            doc->Attachments().ToJson(sceneType, list, list.GetAllocator());
        json = Unicode::ToUtf8(JsonUtil::ToJsonString(list));
    }
    const bool changed = json != m_attachmentsJson;
    m_attachmentsJson = std::move(json);
    return changed;
}

void CSvgEditorManager::SendCaseList(bool attachments)
{
    if (!m_frame.GetCaseDocument())
        return;
    kMarqueeBarDlg progress(&m_frame, 5459, 1000);
    if (!(attachments ? RebuildAttachmentsJson() : RebuildCustomListsJson()))
        return;
    const std::string& json = attachments ? m_attachmentsJson : m_customListsJson;
    // The tick is handed to each page call, so the progress dialog can be kept going while a page
    // is answering. It belongs to progress and must not be used after it.
    const std::function<void()> tick = progress.TickCallback();
    // Each page answers with its diagram, which goes into the case; one page failing does not
    // keep the list from the others.
    ForEachReadyEditor([&](int id, CSvgEditorHostView& view) {
        // Declared for each editor, so a logged text cannot stem from the page before.
        std::string error;
        Rasterizer::CSvgEditorProxy& proxy = view.Proxy();
        const int rc = attachments ? proxy.setAvailableAttachmentsAndStore(json, error, tick, 20000)
                                   : proxy.setAvailableEvidenceAndStore(json, error, tick, 20000);
        if (rc != 0)
            LOG_SCOPE(Log::ERR, kManagerScope,
                      std::string(attachments ? "setAvailableAttachments" : "setAvailableEvidence") +
                          " failed for diagram with ID " + std::to_string(unsigned(id)) + ", reported error is " + error);
    });
    progress.DestroyWindow();
}

void CSvgEditorManager::SendSettings()
{
    // Unlike SendCaseList, these calls return no result to collect, so the dialog simply goes when
    // the method ends.
    kMarqueeBarDlg progress(&m_frame, 5459, 1000);
    if (!RebuildPropertiesJson())
        return;
    ForEachReadyEditor([&](int, CSvgEditorHostView& view) {
        view.Proxy().setProperties(m_propertiesJson);
        // A new GUID differs from the value before, so the property changes at each send, whatever
        // the settings hold. An editor may have no scene, hence the test.
        if (kDrawing* scene = view.GetScene())
            scene->SetProperty(kSettingsMarkProperty, GlobalUtil::NewGuidString());
    });
}

void CSvgEditorManager::RefreshPreferences()
{
    kMarqueeBarDlg progress(&m_frame, 5459, 1000);
    // The rebuild runs first, so the cached text is brought up to date even when it turns out
    // empty and is not sent.
    if (!RebuildPreferencesJson() || m_preferencesJson.empty())
        return;
    ForEachReadyEditor([&](int, CSvgEditorHostView& view) { view.Proxy().setPreferences(m_preferencesJson); });
}

void CSvgEditorManager::RefreshEditors()
{
    CDossekDoc* doc = m_frame.GetCaseDocument();
    // Only document types 7 and 8 go on; 8 is the one that BuildCreateOptions treats as template
    // mode.
    if (!doc || (doc->GetDocType() != 7 && doc->GetDocType() != 8))
        return;
    RebuildAttachmentsJson();
    RebuildCustomListsJson();
    // The two lists are rebuilt on each call, but settings and preferences only while there is no
    // settings text. Later changes to them come through SendSettings and RefreshPreferences.
    if (m_propertiesJson.empty()) {
        RebuildPropertiesJson();
        RebuildPreferencesJson();
    }
    StartNextEditor();
}

void CSvgEditorManager::OnEditorReady(int diagramId)
{
    CSvgEditorHostView* view = _getEditor(diagramId);
    if (!view)
        return;
    // The first page to become ready may find the texts not built yet; later ones reuse them.
    if (m_propertiesJson.empty()) {
        RebuildPropertiesJson();
        RebuildPreferencesJson();
    }
    if (!m_preferencesJson.empty())
        view->Proxy().setPreferences(m_preferencesJson);
    if (!m_propertiesJson.empty())
        view->Proxy().setProperties(m_propertiesJson);
    CDossekDoc* doc = m_frame.GetCaseDocument();
    if (!doc)
        return;
    // wcstod gives 0 for an empty or unreadable text, so a missing coordinate reads as 0.
    const double latitude = std::wcstod(doc->GetDocProperty(34).c_str(), nullptr);
    const double longitude = std::wcstod(doc->GetDocProperty(35).c_str(), nullptr);
    const std::string description = Unicode::ToUtf8(doc->GetDocProperty(40));
    // One of the three values is enough: latitude 0 with longitude 12.5 is sent, while 0 and 0
    // without a description counts as no location.
    if (!description.empty() || latitude != 0 || longitude != 0) {
        view->TakeCaseLocation(latitude, longitude, description);
        view->SetRibbonLabel(40019, doc->GetDocProperty(40));
    }
}

void CSvgEditorManager::OnEditorLoaded(int diagramId)
{
    CSvgEditorHostView* view = _getEditor(diagramId);
    if (!view)
        return;
    // The results are ignored on purpose: this page has not been given the lists yet and needs
    // them even when they did not change.
    RebuildAttachmentsJson();
    RebuildCustomListsJson();
    // Uses the plain calls and not the AndStore ones of SendCaseList, so the lists are delivered
    // without asking for the diagram to be stored.
    if (!m_attachmentsJson.empty() && IsReady(*view))
        view->Proxy().setAvailableAttachments(m_attachmentsJson);
    if (!m_customListsJson.empty() && IsReady(*view))
        view->Proxy().setAvailableEvidence(m_customListsJson);
    // The navigator marks the diagrams whose editor is ready: the frame refreshes it.
    if (CSettingsMgr* settings = WebEditorSettings();
        settings && settings->GetProfileIntW(L"Debug", L"HighlightActiveEditors", 0) != 0)
        PostMsg(m_frame.GetSafeHandle(), FrameMsg::FormsChanged, 0, 0);
    // Continues the chain; once no editor is left to start, the call does nothing.
    StartNextEditor();
}

void CSvgEditorManager::StartNextEditor()
{
    CSvgEditorHostView* next = nullptr;
    // The map runs by diagram id, but the window's template id decides. If diagram 3 has 205 and
    // diagram 7 has 201, diagram 7 starts first. On a tie the lower diagram id wins, because the
    // comparison is strict.
    for (const auto& [id, view] : m_editors)
        if (view->Proxy().state == Rasterizer::CSvgEditorProxy::kNotStarted &&
            (!next || TemplateIdOfWindow(view->GetId()) < TemplateIdOfWindow(next->GetId())))
            next = view;
    // The options are built only when there is a page to start, from the settings and document as
    // they are at that moment.
    if (next)
        next->StartEditor(BuildCreateOptions());
}

bool CSvgEditorManager::StoreAllDiagrams(const std::string& context)
{
    bool changed = false;
    // This first pass only looks for changes, so that no progress dialog appears when there is
    // nothing to store. That case counts as success.
    ForEachReadyEditor([&](int, CSvgEditorHostView& view) { changed = changed || view.Proxy().modified; });
    if (!changed)
        return true;
    kMarqueeBarDlg progress(&m_frame, 5459, 1000);
    const std::function<void()> tick = progress.TickCallback();
    bool stored = true;
    ForEachReadyEditor([&](int, CSvgEditorHostView& view) {
        if (view.Proxy().modified)
            stored = view.StoreDiagram(context, tick) && stored;
    });
    progress.DestroyWindow();
    return stored;
}

} // namespace ui
