#pragma once
// The Attachment command's file dialog: it starts in the evidence folder, lists that
// folder among its places, and adds the files the user picks to the case.
#include <memory>
#include <string>
#include <vector>

class CDossekDoc;
class wxFileDialog;
class wxWindow;

namespace ui {

// A file-type list ("a; b, c") as the toolkit's pattern list ("a;b;c").
std::wstring PatternListToWildcard(const std::wstring& patterns);

class kAttachmentsAddDlg {
public:
    // The five file types, the title and multiple selection; the dialog opens in the
    // evidence folder when that names a folder.
    kAttachmentsAddDlg(CDossekDoc& doc, wxWindow* parent, const std::wstring& evidenceFolder);
    ~kAttachmentsAddDlg();

    int ShowModal();
    wxFileDialog& Dialog() { return *m_dialog; }

    // Adds the chosen files in the dialog's order, in one call; true when they were added
    // (the case is then marked modified).
    bool AddSelectedFiles();
    // The same for a list of paths: a path that names no regular file is reported and
    // left out.
    static bool AddFiles(CDossekDoc& doc, const std::vector<std::wstring>& paths);

private:
    CDossekDoc& m_doc;
    std::unique_ptr<wxFileDialog> m_dialog;
};

} // namespace ui
