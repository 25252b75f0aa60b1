#pragma once
// The case-document template and the application's document manager: the open cases
// and their frames, the open-document limit, File New, File Open and the recent-file
// list kept in user.ini. Frames come from the windowing layer; without a frame factory
// documents open without frames (batch runs).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cmd/msg_target.h"
#include "shell/app_common.h"

class CDossekDoc;
class CSettingsMgr;

// Frames of case documents, installed by the windowing layer.
class IDocFrameFactory {
public:
    virtual ~IDocFrameFactory() = default;
    // A hidden frame with a view of the document; a null handle when none can be made.
    virtual WinHandle CreateFrame(CDossekDoc& doc, WinHandle basedOn) = 0;
    // Lets the frame's views read the document and shows the frame when visible is set.
    virtual void InitialUpdateFrame(WinHandle frame, CDossekDoc& doc, bool visible) = 0;
    virtual void DestroyFrame(WinHandle frame) = 0;
    // The frame's views let go of the document's contents, which are about to be emptied
    // (every close of a case, through the document host).
    virtual void ReleaseFrameViews(WinHandle frame) { (void)frame; }
    // Whether a view of the frame is showing.
    virtual bool IsFrameVisible(WinHandle frame) = 0;
    // The frame becomes the main window; files dropped on it open as cases.
    virtual void SetMainFrame(WinHandle frame) = 0;
    virtual WinHandle GetMainFrame() = 0;
};

// The recent-file list: most recent first, no duplicates (letter case ignored), kept
// in [Recent File List] File1..FileN.
class CRecentFileList {
public:
    explicit CRecentFileList(size_t size) : m_size(size) {}
    void Load(CSettingsMgr& settings);
    void Save(CSettingsMgr& settings) const;
    void Add(const std::wstring& path);
    void Remove(size_t index);
    size_t GetSize() const { return m_size; }
    // The name at index; empty when there is none.
    std::wstring operator[](size_t index) const { return index < m_names.size() ? m_names[index] : std::wstring(); }
    const std::vector<std::wstring>& Names() const { return m_names; }

private:
    size_t m_size;
    std::vector<std::wstring> m_names;
};

class CDossekDocTemplate {
public:
    static constexpr unsigned kResourceId = 145;

    explicit CDossekDocTemplate(CAppCommon& app);
    ~CDossekDocTemplate();
    CDossekDocTemplate(const CDossekDocTemplate&) = delete;
    CDossekDocTemplate& operator=(const CDossekDocTemplate&) = delete;

    // The factory outlives the documents it made frames for.
    void SetFrameFactory(IDocFrameFactory* factory) { m_frames = factory; }
    IDocFrameFactory* GetFrameFactory() const { return m_frames; }
    // Frames are required (interactive runs): without a factory nothing opens.
    void SetFramesRequired(bool required) { m_framesRequired = required; }

    // Opens the case file in a new document and frame; null when refused or failed
    // (the messages are shown). A case already open is returned as it is.
    CDossekDoc* OpenDocumentFile(const std::wstring& path, bool addToMru = true);
    // A new, uninitialised document with its frame (when frames are made); null
    // when the frame cannot be created.
    CDossekDoc* CreateNewDocument();
    // Removes the document and its frame and deletes it.
    void DestroyDocument(CDossekDoc& doc);
    std::vector<CDossekDoc*> GetDocuments() const;
    size_t GetDocumentCount() const { return m_docs.size(); }
    WinHandle GetFrame(const CDossekDoc& doc) const;
    void SetFrame(const CDossekDoc& doc, WinHandle frame);
    // The frame of every open document that has one, in document order.
    void CollectViews(std::vector<WinHandle>& frames) const;
    // Set while a formset master opens: the document is read-only.
    bool ReadOnlyRequest() const { return m_readOnlyRequest; }
    // Whether another case may open ([Document] OpenMax, 4); otherwise string 8504 is
    // shown.
    bool CheckOpenLimit();
    // False (logged) when frames are required and no factory is installed.
    bool CanMakeFrames() const;
    // The default title of the next untitled document ("Dossek1", ...); the number moves
    // on only when a new document is counted.
    std::wstring NextUntitledName() const;
    void CountUntitled() { ++m_untitled; }
    // The name new cases are titled with, before their number.
    static std::wstring DefaultDocumentName() { return L"Dossek"; }

private:
    struct Entry {
        std::unique_ptr<CDossekDoc> doc;
        WinHandle frame;
    };
    Entry* Find(const CDossekDoc& doc);
    const Entry* Find(const CDossekDoc& doc) const;

    CAppCommon& m_app;
    IDocFrameFactory* m_frames = nullptr;
    bool m_framesRequired = false;
    bool m_readOnlyRequest = false;
    int m_untitled = 0;
    std::vector<Entry> m_docs;
};

// The application's document manager: its one case template and the recent files.
class CDocManagerEx : public IAppDocManager {
public:
    static constexpr size_t kRecentFiles = 10;

    explicit CDocManagerEx(CAppCommon& app);
    ~CDocManagerEx() override;

    CDossekDocTemplate& GetTemplate() { return *m_template; }
    CRecentFileList& GetRecentFiles() { return m_recent; }
    // Loads the recent-file list of user.ini (10 entries) and takes every path a
    // saved or opened document reports.
    void LoadStdProfileSettings();

    // The file prompt of File Open (installed by the windowing layer): the chosen path.
    using OpenPrompt = std::function<std::optional<std::wstring>()>;
    void SetOpenPrompt(OpenPrompt prompt) { m_prompt = std::move(prompt); }

    // File New and the imports that start a case: case XML, diagram workbook XML and
    // drawing documents (workbooks) through the formset's workbook transform.
    void OpenNewDocument(const std::wstring& workbook, const std::wstring& caseXml, std::wstring& message) override;
    void FileOpen() override;
    bool OpenRecentFile(unsigned index) override;
    bool HasRecentFile(unsigned index) const override;
    int GetOpenDocumentCount() const override { return int(m_template->GetDocumentCount()); }
    bool AnyDocumentModified() const override;
    void SendToDocumentFrames(UINT msg) override;
    void CloseAllDocuments(bool endSession) override;

private:
    // The installed formset and transform that convert diagram workbooks ([WorkbookFormsets]
    // workbook); false with the reason shown (path named) when there is none.
    bool PickDiagramWorkbookFormset(const std::wstring& path, std::wstring& formset, std::wstring& transform,
                                    std::wstring& message);

    CAppCommon& m_app;
    std::unique_ptr<CDossekDocTemplate> m_template;
    CRecentFileList m_recent{kRecentFiles};
    OpenPrompt m_prompt;
    bool m_sinkInstalled = false;
};
