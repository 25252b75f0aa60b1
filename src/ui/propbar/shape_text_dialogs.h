#pragma once
// The small modal windows of shape editing: the plain text dialog, the point position
// dialog and the crater's borderless label editor; and their installation as the
// frame's shape dialogs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "shapes/spoint.h"
#include "ui/base/ui_dialog.h"

class kShape;
class ksText;
class kToolContext;
class wxTextCtrl;

namespace ui {

// The plain text dialog: one multi-line edit over the shape's own text element.
class kEditShapeTextDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 1130, kEditId = 4120;
    kEditShapeTextDlg(kShape* drawing, kShape& shape, std::vector<uint32_t> path);
    bool OnInitDialog() override;
    void OnOK() override;
    ksText* Text() const { return m_text; }
    // What OK stores for a typed text: the end trimmed, blanks only become empty.
    static std::wstring StoredText(const std::wstring& typed);

private:
    ksText* m_text;
};

class CEditTextPreview;
class kColorPicker;
class kToolBar;

// The formatting text dialog: the drawing around the shape at the view's zoom, an editor
// over the shape's text box in its font and alignment, font, size, colours and a
// formatting bar. Font, alignment and colours go into the shape's text at once, the text
// on OK; a click on the drawing outside the editor is OK.
class kEditTextDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 1131, kPreviewId = 4417, kFontId = 4145, kSizeId = 4153,
                         kTextPicker = 4679, kBackPicker = 4673, kEditorId = 4121;
    static constexpr int kUndo = 57643, kCut = 57635, kCopy = 57634, kPaste = 57637;
    kEditTextDlg(kShape* drawing, kShape& shape, std::vector<uint32_t> path, double zoom, double textZoom = 1.0);
    ~kEditTextDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;

    ksText* Text() const { return m_text; }
    wxTextCtrl* Editor() const { return m_editor; }
    kToolBar* Bar() const { return m_bar; }
    wxWindow* Preview() const;
    // Bold, italic, underline and the alignments; the editor is made again.
    void RunFormatCommand(int id);
    bool IsChecked(int id) const;
    void OnFaceChosen(const std::wstring& face);
    void OnSizeChosen(const std::wstring& item);
    // Undo, cut, copy and paste in the editor; false when the command cannot run now.
    bool RunEditCommand(int id);
    bool CanRunEditCommand(int id) const;
    // Makes the editor again over the shape's box, keeping text and selection.
    void RebuildEditor();
    // The editor's height follows its lines; it never leaves the preview.
    void FitToText();
    // Where the editor may go (dialog client pixels) and its line height.
    wxRect TextBox() const;
    int LineHeight() const { return m_lineHeight; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;

protected:
    void DeclareControls(ControlBinder& binder) override;

private:
    void WriteFont(const LOGFONTW& font);
    void ShowValues();
    void UpdateBar();
    void OnEditorText();
    kShape* m_drawing;
    kShape* m_shape;
    std::vector<uint32_t> m_path;
    double m_zoom, m_textZoom;
    ksText* m_text;
    CEditTextPreview* m_preview = nullptr;
    kColorPicker* m_textPicker = nullptr;
    kColorPicker* m_backPicker = nullptr;
    kToolBar* m_bar = nullptr;
    wxTextCtrl* m_editor = nullptr;
    int m_lineHeight = 20, m_lineCount = -1, m_vertical = 1;
    wxRect m_textBox;
    // The edit's one-step undo: the text before the latest run of typing.
    std::wstring m_undoText, m_lastText;
    bool m_canUndo = false, m_typing = false;
    bool m_editorHadFocus = false;
};

// Exact coordinates of a point in world units.
class kEditPointDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 1141, kXId = 4857, kYId = 4858;
    kEditPointDlg(int32_t x, int32_t y) : CUiDialog(kTemplateId), x(x), y(y) {}
    bool OnInitDialog() override;
    // A non-integer or out-of-range entry keeps the dialog open with that edit selected.
    void OnOK() override;
    // A whole number that fits 32 bits, blanks around it allowed.
    static bool ReadCoordinate(const std::wstring& text, int32_t& value);
    int32_t x, y;
};

// The borderless label editor centred on a screen point; a press outside it is OK.
class kTextEntryModal : public CUiDialog {
public:
    static constexpr int kTemplateId = 1301, kEditId = 4672;
    kTextEntryModal(std::wstring text, wxPoint centre, int maxLength)
        : CUiDialog(kTemplateId), text(std::move(text)), m_centre(centre), m_maxLength(maxLength) {}
    ~kTextEntryModal() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    std::wstring text;

private:
    void TakeCapture();
    void ReleaseCapture();
    wxPoint m_centre;
    int m_maxLength;
    // Retries the capture until the press that opened the box has been let go.
    wxTimer m_captureRetry;
};

// Runs the text dialog the [Visual] SimpleTextEdit setting names on the shape (not 0:
// the plain one, 0: the formatting one); true for OK.
bool RunShapeTextDialog(kShape& shape, const std::vector<uint32_t>& path, kShape* drawing, double zoom,
                        wxWindow* parent, double textZoom = 1.0);

// How the modal windows above run (tests answer them): the DoModal result.
using ShapeDialogRun = std::function<int(CUiDialog&, wxWindow* parent)>;
void SetShapeDialogRun(ShapeDialogRun run);
int RunShapeDialog(CUiDialog& dialog, wxWindow* parent);

// Installs the settings sheet, text and point dialogs as the frame's shape dialogs, the
// point dialog for figure outlines and the crater's label editor; false removes them.
void InstallShapeDialogs(bool on);

} // namespace ui
