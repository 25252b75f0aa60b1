#pragma once
// The small modal windows of shape editing: the plain text dialog, the point position
// dialog and the crater's borderless label editor; and their installation as the
// frame's shape dialogs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shapes/spoint.h"
#include "ui/base/ui_dialog.h"

class kShape;
class ksText;
class kToolContext;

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
    bool OnInitDialog() override;
    void OnOK() override;
    std::wstring text;

private:
    wxPoint m_centre;
    int m_maxLength;
};

// Runs the text dialog the [Visual] SimpleTextEdit setting names on the shape; true
// for OK. The formatting dialog is not built yet: both settings open the plain one.
bool RunShapeTextDialog(kShape& shape, const std::vector<uint32_t>& path, kShape* drawing, double zoom,
                        wxWindow* parent);

// How the modal windows above run (tests answer them): the DoModal result.
using ShapeDialogRun = std::function<int(CUiDialog&, wxWindow* parent)>;
void SetShapeDialogRun(ShapeDialogRun run);
int RunShapeDialog(CUiDialog& dialog, wxWindow* parent);

// Installs the settings sheet, text and point dialogs as the frame's shape dialogs, the
// point dialog for figure outlines and the crater's label editor; false removes them.
void InstallShapeDialogs(bool on);

} // namespace ui
