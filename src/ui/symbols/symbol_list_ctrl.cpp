/*
 * Shows the symbols of the tree's selected group as scrolling cells of icon and label, and turns
 * mouse input into selection, tips, drags and double-clicks. EnumObjects refills the items; a
 * symbol without a loaded icon goes through GetSymbolBitmapFromFile and IconFromDocument, which
 * append the bitmap to one process-wide image list and note its index in the symbol. Painting, hit
 * testing and scroll height build the same SymbolCellLayout from the current client width, so
 * drawn and clicked cells agree. The owner learns of input through optional callbacks, and of
 * increment symbols through a message to the parent.
 */
#include "ui/symbols/symbol_list_ctrl.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "core/compound_file_open.h"
#include "core/log.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "figures/bitmap_shape.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_doc_loader.h"
#include "symbols/symbol_mgr.h"
#include "ui/base/ui_dialog.h"
#include "ui/symbols/symbol_tree_ctrl.h"

namespace ui {

namespace {

constexpr const char* kListScope = "CSymbolListCtrl::EnumObjects";
// The tip window's text buffer: 2047 characters and the terminating zero.
constexpr size_t kTipBufferChars = 2047;
bool g_listRightToLeft = false;

// The file and line logged are those of this helper, so the scope text is what tells the callers
// apart.
void LogListError(const char* scope, const std::wstring& text)
{
    if (Log::IsEnabled(Log::ERR))
        Log::Write(Log::ERR, scope, __FILE__, __LINE__, text);
}

wxBitmap DefaultSymbolImage()
{
    SymbolPixels blank;
    blank.width = SymbolCellLayout::kImageWidth;
    blank.height = SymbolCellLayout::kImageHeight;
    // Three bytes per pixel, the size wxImage allocates for its data; the copy below relies on the
    // two being equal.
    blank.rgb.assign(size_t(blank.width * blank.height * 3), 0xFF);
    DrawSymbolFrame(blank);
    wxImage img(blank.width, blank.height);
    std::copy(blank.rgb.begin(), blank.rgb.end(), img.GetData());
    return wxBitmap(img);
}

// Lines of a label: words wrapped into the width, at most two lines, the second cut
// with an ellipsis.
std::vector<wxString> WrapSymbolLabel(wxDC& dc, const wxString& text, int width)
{
    std::vector<wxString> lines;
    wxString line;
    for (const wxString& word : wxSplit(text, ' ', 0)) {
        const wxString joined = line.empty() ? word : line + " " + word;
        // An empty line takes its word even when that is too wide, so a long word gets a line of
        // its own and is shortened at the end.
        if (line.empty() || dc.GetTextExtent(joined).x <= width) {
            line = joined;
            continue;
        }
        lines.push_back(line);
        line = word;
    }
    if (!line.empty())
        lines.push_back(line);
    // The dots are added before the widths are checked, so the second line may lose more
    // characters to make room for them.
    if (lines.size() > 2) {
        lines.resize(2);
        lines[1] += "...";
    }
    // Each pass drops four characters and adds three dots, a net loss of one: "Resistors" becomes
    // "Resis...", then "Resi...". The size test stops the loop at three characters, where substr
    // would otherwise get a wrapped length.
    for (wxString& l : lines)
        while (l.size() > 3 && dc.GetTextExtent(l).x > width)
            l = l.substr(0, l.size() - 4) + "...";
    return lines;
}

} // namespace

// Entry 0 is the blank framed image and never a symbol's own icon, which lets an ImageIndex of 0
// mean "not loaded yet". Indexes are kept in symbols and list items, so entries must not be
// removed or reordered. Adding one may move the bitmaps, so hold no reference to an element across
// a load.
std::vector<wxBitmap>& SymbolImageList()
{
    static std::vector<wxBitmap> images{DefaultSymbolImage()};
    return images;
}

// Read only while an icon is decoded: icons already in the image list keep the direction they were
// loaded with.
void CSymbolListCtrl::SetRightToLeft(bool rtl) { g_listRightToLeft = rtl; }

CSymbolListCtrl::CSymbolListCtrl(CSymbolMgr* mgr) : m_mgr(mgr) {}

bool CSymbolListCtrl::Create(wxWindow* parent, int id, bool visible)
{
    // Hiding before the window exists makes it come up hidden, without a flash.
    if (!visible)
        Hide();
    if (!wxScrolledCanvas::Create(parent, WindowId(id), wxDefaultPosition, wxSize(0, 0),
                                  wxVSCROLL | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // OnPaint uses wxAutoBufferedPaintDC, which requires this background style, and therefore
    // clears the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    SetScrollRate(0, SymbolCellLayout::kCellHeight / 4);
    Bind(wxEVT_PAINT, &CSymbolListCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSymbolListCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSymbolListCtrl::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CSymbolListCtrl::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &CSymbolListCtrl::OnLeftDClick, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // The layout depends on the client width, so a resize can change the content height. The
        // virtual width of 1 keeps the list from scrolling sideways.
        SetVirtualSize(1, Layout().ContentHeight(GetItemCount()));
        e.Skip();
    });
    return true;
}

SymbolCellLayout CSymbolListCtrl::Layout() const { return SymbolCellLayout{GetClientSize().x}; }

// Neither repaints nor adjusts the scroll height; that is left to the caller. Resetting the hover
// index matters: otherwise a new item at the same index would get no tip.
void CSymbolListCtrl::DeleteAllItems()
{
    m_items.clear();
    m_selected = -1;
    m_dropHighlight = -1;
    m_hover = -1;
    UnsetToolTip();
}

// Later items move down by one, so the stored indexes are all dropped, even when another item was
// the selected one. The icon stays in the shared image list.
bool CSymbolListCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_items.erase(m_items.begin() + index);
    m_selected = -1;
    m_dropHighlight = -1;
    m_hover = -1;
    UnsetToolTip();
    SetVirtualSize(1, Layout().ContentHeight(GetItemCount()));
    Refresh();
    return true;
}

int CSymbolListCtrl::ShowSymbols(const CSymbolTreeCtrl& tree, const SymbolItemMap& itemMap)
{
    wxBusyCursor wait;
    return EnumObjects(tree, itemMap);
}

// Returns 0 on every path, so the result tells nothing about success or the number of items.
int CSymbolListCtrl::EnumObjects(const CSymbolTreeCtrl& tree, const SymbolItemMap& itemMap)
{
    DeleteAllItems();
    if (!m_mgr)
        return 0;
    const SymbolTreeItem selected = tree.GetSelectedItem();
    std::vector<SymbolInstancePtr> instances = SelectedItemInstances(*m_mgr, selected, itemMap);
    m_items.reserve(instances.size());
    SortListInstances(instances, tree.GetItemTextTrimmed(selected), LoadResString(8896), LoadResString(8902));
    // Opened once for the whole pass and shared by all icon loads. It stays null without a
    // context, and the compound read then reports -1.
    std::shared_ptr<IStorage> storage;
    if (m_mgr->GetContext())
        storage = OpenCompoundFile(m_mgr->GetContext()->GetSymbolDataCompoundFilepathIn());
    bool increment = false;
    for (const SymbolInstancePtr& inst : instances) {
        CSymbol& symbol = *inst->GetSymbol();
        // A symbol without a name is left out entirely and does not count towards the label row
        // either.
        if (symbol.SymbolName.empty())
            continue;
        int image = symbol.ImageIndex;
        if (image == 0)
            image = GetSymbolBitmapFromFile(storage.get(), inst);
        // The symbol is listed all the same, and OnPaint draws entry 0 for it. A failed load
        // leaves ImageIndex at 0, so the next listing tries again.
        if (image <= 0)
            LogListError(kListScope, L"Error obtaining image for: " + std::wstring(inst->GetSymbolPath()));
        m_items.push_back(ListItem{std::wstring(symbol.SymbolName), image, inst});
        if (symbol.Type == L"increment")
            increment = true;
    }
    // Lets go of the compound file before the parent's handler runs.
    storage.reset();
    // Sent with 0 as well as 1, so the parent also hears when no increment symbol is listed.
    if (auto* parent = dynamic_cast<CMsgTarget*>(GetParent()))
        SendMsg(parent, SymbolMsg::kShowLabelRow, increment ? 1 : 0, 0);
    SetVirtualSize(1, Layout().ContentHeight(GetItemCount()));
    Scroll(0, 0);
    Refresh();
    return 0;
}

// Common end of both icon loads: takes the icon shape of the document's first scene, decodes it
// and returns its index in the image list, or -1. A null document returns without a log entry,
// since the caller may still try the other source.
int CSymbolListCtrl::IconFromDocument(const char* scope, ::CSymbolDocument* doc, const std::wstring& error,
                                      const SymbolInstancePtr& instance)
{
    if (!doc)
        return -1;
    const std::wstring path(instance->GetSymbolPath());
    // A message that comes with a document is only logged; the icon is still tried.
    if (!error.empty())
        LogListError(scope,
                     L"Error message returned from LoadWorkbookFromFile: " + error);
    kDrawing* drawing = doc->FirstScene();
    if (!drawing) {
        LogListError(scope,
                     L"Unable to obtain symbol drawing from symbol workbook: " + path);
        return -1;
    }
    // The cast gives null both for a missing icon shape and for one of another type.
    auto* bm = dynamic_cast<kBM*>(drawing->GetIconShape());
    if (!bm) {
        LogListError(scope,
                     L"Unable to obtain symbol icon from drawing object: " + path);
        return -1;
    }
    SymbolPixels icon;
    if (!DecodeSymbolIcon(bm->Bytes(), g_listRightToLeft, icon)) {
        LogListError(scope,
                     L"Unable to load image data from memory file: " + path);
        return -1;
    }
    wxImage img(icon.width, icon.height);
    std::copy(icon.rgb.begin(), icon.rgb.end(), img.GetData());
    wxBitmap bitmap(img);
    if (!bitmap.IsOk()) {
        LogListError(scope, L"Unable to add image to ImageList: " + path);
        return -1;
    }
    std::vector<wxBitmap>& images = SymbolImageList();
    images.push_back(bitmap);
    // The list starts with the blank image, so the first icon loaded gets index 1 and no success
    // can return 0.
    const int index = int(images.size()) - 1;
    // Remembered in the symbol, so later listings in any list control skip the file.
    instance->GetSymbol()->ImageIndex = index;
    return index;
}

// Tries two sources in an order set by the configuration, the second only when the first gives -1.
// DictReadsCanonical puts the canonical file first; DictReadsRuntime, or no configuration at all,
// puts the compound file first. With a configuration that has neither flag set, nothing is read
// and the result is -1.
int CSymbolListCtrl::GetSymbolBitmapFromFile(IStorage* storage, const SymbolInstancePtr& instance)
{
    if (!m_mgr || !instance || !m_mgr->GetContext())
        return -1;
    std::shared_ptr<CSymbolConfig> config = m_mgr->GetContext()->GetSymbolConfig();
    CSymbolDocumentLoader loader(*m_mgr);
    const std::wstring cfa = m_mgr->GetContext()->GetSymbolDataCompoundFilepathIn();
    auto fromCompound = [&]() {
        if (!storage || instance->GetSymbolPath().empty())
            return -1;
        std::wstring error;
        auto doc = loader.LoadFromStorage(storage, instance, cfa, error);
        return IconFromDocument("CSymbolListCtrl::GetSymbolBitmapFromCompoundSymbolDataFile", doc.get(),
                                doc ? error : std::wstring(), instance);
    };
    auto fromCanonical = [&]() {
        if (instance->GetSymbolPath().empty())
            return -1;
        std::wstring path, error;
        auto doc = loader.LoadCanonical(instance, path, error);
        return IconFromDocument("CSymbolListCtrl::GetSymbolBitmapFromCanonicalSymbolDataFile", doc.get(),
                                doc ? error : std::wstring(), instance);
    };
    int index = -1;
    if (config && config->DictReadsCanonical) {
        index = fromCanonical();
        if (index == -1)
            index = fromCompound();
    } else if (!config || config->DictReadsRuntime) {
        index = fromCompound();
        if (index == -1)
            index = fromCanonical();
    }
    if (index == -1)
        LogListError("CSymbolListCtrl::GetSymbolBitmapFromFile",
                     L"Unable to load bitmap for symbol: " + std::wstring(instance->GetSymbolPath()));
    return index;
}

// Null when nothing is selected.
SymbolInstancePtr CSymbolListCtrl::GetSelectedInstance() const
{
    return m_selected >= 0 && m_selected < GetItemCount() ? m_items[size_t(m_selected)].instance : nullptr;
}

// An index outside the list, such as the -1 of a click beside the cells, clears the selection. No
// callback is called.
void CSymbolListCtrl::SetSelectedIndex(int index)
{
    m_selected = index >= 0 && index < GetItemCount() ? index : -1;
    Refresh();
}

void CSymbolListCtrl::SetDropHighlight(int index)
{
    m_dropHighlight = index >= 0 && index < GetItemCount() ? index : -1;
    Refresh();
}

wxRect CSymbolListCtrl::GetIconRect(int k) const
{
    // The layout counts from the top of the content, the result from the top of the window:
    // scrolled down by 50 pixels, an icon at 120 is reported at 70. HitTest converts the other
    // way.
    const SymbolCellLayout::Rect r = Layout().Icon(k);
    const wxPoint at = CalcScrolledPosition(wxPoint(r.x, r.y));
    return wxRect(at.x, at.y, r.width, r.height);
}

int CSymbolListCtrl::HitTest(const wxPoint& client) const
{
    const wxPoint p = CalcUnscrolledPosition(client);
    return Layout().HitTest(p.x, p.y, GetItemCount());
}

std::wstring CSymbolListCtrl::GetTipText(int item) const
{
    if (item < 0 || item >= GetItemCount())
        return {};
    const CSymbolInstance& inst = *m_items[size_t(item)].instance;
    // wxClientDC wants a non-const window; it is used here only to measure text.
    wxClientDC dc(const_cast<CSymbolListCtrl*>(this));
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const bool fits = SymbolNameFitsLabel(
        std::wstring(inst.GetSymbol()->SymbolName), [&](const std::wstring& t) { return dc.GetTextExtent(wxString(t)).x; },
        dc.GetCharHeight());
    bool developer = false;
    if (m_mgr && m_mgr->GetContext())
        if (auto config = m_mgr->GetContext()->GetSymbolConfig())
            developer = config->DeveloperMode;
    return ComposeSymbolTipText(inst, fits, developer, [](const std::wstring& key) {
        return LoadLocalizedString(L"SymbolTipCommon", key, L"");
    });
}

void CSymbolListCtrl::UpdateTip(const wxPoint& client)
{
    const int hit = HitTest(client);
    // Motion within one cell keeps the tip as it is. Moving off the cells gives -1, whose empty
    // text leaves the tip removed.
    if (hit == m_hover)
        return;
    m_hover = hit;
    UnsetToolTip();
    const std::wstring tip = GetTipText(hit).substr(0, kTipBufferChars);
    if (tip.empty())
        return;
    // Tips wrap at 200 pixels of the interface font.
    wxClientDC dc(this);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetToolTip(wxString(WrapTipText(tip, [&](const std::wstring& t) { return dc.GetTextExtent(wxString(t)).x; })));
}

void CSymbolListCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so layout coordinates can be used unchanged below.
    DoPrepareDC(dc);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    const SymbolCellLayout layout = Layout();
    const std::vector<wxBitmap>& images = SymbolImageList();
    for (int k = 0; k < GetItemCount(); ++k) {
        const ListItem& item = m_items[size_t(k)];
        const auto icon = layout.Icon(k);
        // Items whose icon failed to load carry -1 and fall back to the blank image.
        const int image = item.image > 0 && item.image < int(images.size()) ? item.image : 0;
        dc.DrawBitmap(images[size_t(image)], icon.x, icon.y, false);
        const auto label = layout.Label(k);
        const std::vector<wxString> lines = WrapSymbolLabel(dc, wxString(item.name), label.width - 2);
        const int lh = dc.GetCharHeight();
        if (k == m_selected || k == m_dropHighlight) {
            // The highlight covers only the lines present: with a line height of 15, one line
            // gives 17 pixels and two give 32, limited by the label's height.
            const int h = std::min(label.height, int(lines.size()) * lh + 2);
            dc.SetBrush(wxBrush(wxColour(213, 225, 242)));
            dc.SetPen(wxPen(wxColour(213, 225, 242), 1));
            dc.DrawRoundedRectangle(label.x, label.y, label.width, h, 1);
        }
        dc.SetTextForeground(*wxBLACK);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int w = dc.GetTextExtent(lines[i]).x;
            dc.DrawText(lines[i], label.x + (label.width - w) / 2, label.y + 1 + int(i) * lh);
        }
    }
}

void CSymbolListCtrl::OnLeftDown(wxMouseEvent& e)
{
    SetFocus();
    // Runs before the selection changes, so a handler that asks for the selected instance gets the
    // previous one.
    if (onClick)
        onClick();
    // Tested after the callback, against the items as it left them.
    const int hit = HitTest(e.GetPosition());
    SetSelectedIndex(hit);
    // A press beside the cells cannot start a drag.
    m_pressed = hit >= 0;
    m_dragStarted = false;
    m_pressAt = e.GetPosition();
}

void CSymbolListCtrl::OnLeftUp(wxMouseEvent& e)
{
    m_pressed = false;
    e.Skip();
}

void CSymbolListCtrl::OnMotion(wxMouseEvent& e)
{
    UpdateTip(e.GetPosition());
    // The button state is checked too, because a release outside the window may never reach
    // OnLeftUp.
    if (!m_pressed || m_dragStarted || !e.LeftIsDown())
        return;
    const int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this), dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
    const wxPoint d = e.GetPosition() - m_pressAt;
    // The system's drag distance, but at least 3 pixels: a metric of 4 needs a move of 5, and a
    // metric of 2, or -1 where unsupported, needs 4.
    if (std::abs(d.x) > std::max(dx, 3) || std::abs(d.y) > std::max(dy, 3)) {
        // Both flags change before the callback, so motion events arriving while it runs cannot
        // start a second drag, and a release it swallows leaves no press pending.
        m_dragStarted = true;
        m_pressed = false;
        if (onBeginDrag)
            onBeginDrag();
    }
}

void CSymbolListCtrl::OnLeftDClick(wxMouseEvent& e)
{
    const int hit = HitTest(e.GetPosition());
    // Selected first, so the handler finds the double-clicked symbol as the selected instance.
    SetSelectedIndex(hit);
    if (hit >= 0 && onDblClk)
        onDblClk();
}

} // namespace ui
