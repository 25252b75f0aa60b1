#pragma once
// CDocument: the document part of a command target without a window system. It keeps
// the path name, the title and the modified flag, and the views attached to it as an
// interface (the user interface implements it; the document never sees a window).
#include <functional>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "platform/cmd/cmd_target.h"

// A view of a document as the document sees it.
class CDocumentView {
public:
    virtual ~CDocumentView() = default;
    // Sends a window message to the view synchronously; 0 when it does not answer.
    virtual LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The document changed (hint as the sender gives it).
    virtual void OnUpdate(CDocumentView* sender, LPARAM hint) { (void)sender, (void)hint; }
};

class CDocument : public CCmdTarget, public CObject {
    DECLARE_DYNAMIC(CDocument)
public:
public:
    CDocument() = default;
    ~CDocument() override;

    // An empty path name: the document was never saved.
    const std::wstring& GetPathName() const { return m_strPathName; }
    // Sets the path name and the title (the path's file name); with addToMRU the path
    // goes to the installed recent-files sink.
    virtual void SetPathName(const std::wstring& path, bool addToMRU = true);
    const std::wstring& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::wstring& title) { m_strTitle = title; }

    virtual bool IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // Empties the document's data (the path and title stay).
    virtual void DeleteContents() {}

    // Attached views, in the order they were added; the document does not own them.
    void AddView(CDocumentView* view);
    void RemoveView(CDocumentView* view);
    const std::vector<CDocumentView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CDocumentView* sender, LPARAM hint = 0);

    // Receives the paths SetPathName adds to the recent-files list (empty: none).
    static void SetRecentFileSink(std::function<void(const std::wstring&)> sink);

protected:
    std::wstring m_strPathName;
    std::wstring m_strTitle;
    bool m_bModified = false;

private:
    std::vector<CDocumentView*> m_views;
};
