// The typed commands of the drawing prompt and of the layer prompt.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>

#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/res_string.h"
#include "core/safe_path.h"
#include "core/settings_mgr.h"
#include "core/settings_tree.h"
#include "shapes/drawing_context.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer_tools.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/color_access.h"
#include "shapes/shape_property_table.h"
#include "shapes/text_style.h"
#include "core/fs_path.h"

namespace {
// Goes with every message of both prompts, reports of success included.
constexpr uint32_t kErrorBox = 0x10;
// Declared ahead because the layer prompt uses these lists before their definitions at the end of
// the file.
std::vector<kLayer::SampleShapeMaker>& SampleMakers();
std::vector<kLayer::TextWordHook>& TextWordHooks();
// The static lives inside the function, so it is built on first use and can be set from other
// start-up code in any order. It is empty until SetFormValueText is called.
kLayer::FormValueTextFn& ValueText()
{
    static kLayer::FormValueTextFn fn;
    return fn;
}

// Works one character at a time and so keeps the length, which lets positions in the lowered text
// match those in the typed one.
std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

// The length is tested first, so a text shorter than the prefix fails without being compared.
bool HasPrefixNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const std::wstring p(prefix);
    return text.size() >= p.size() && Lower(text.substr(0, p.size())) == Lower(p);
}

// For a text of blanks alone the first loop runs to the end, the second does nothing, and the
// result is empty.
std::wstring TrimBlanks(const std::wstring& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::iswspace(s[a]))
        ++a;
    while (b > a && std::iswspace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// Replaces the first "%1" only; a pattern without one comes back unchanged. "%1 Layer" with
// "Notes" gives "Notes Layer".
std::wstring WithName(const std::wstring& pattern, const std::wstring& name)
{
    std::wstring out(pattern);
    const size_t at = out.find(L"%1");
    if (at != std::wstring::npos)
        out.replace(at, 2, name);
    return out;
}

// A file name that stored data supplies, reduced to a bare name; empty when it names
// a folder, climbs out of one or holds a separator.
std::wstring BareFileName(const std::wstring& name)
{
    return FileUtil::CheckedFileName(name);
}

// A SYLK value that cannot start a record: ";" doubled, line breaks made blanks.
std::wstring SylkValue(const std::wstring& v)
{
    // "a;b" becomes "a;;b", and a CR LF pair becomes two blanks because each character is handled
    // by itself.
    std::wstring out;
    for (wchar_t c : v) {
        if (c == L';')
            out += L";;";
        else if (c == L'\r' || c == L'\n')
            out += L' ';
        else
            out += c;
    }
    return out;
}

} // namespace

// Opens the file-local helper to callers outside this file, such as the tests.
std::wstring BareSymbolFileName(const std::wstring& name) { return BareFileName(name); }
std::wstring EscapeSylkValue(const std::wstring& value) { return SylkValue(value); }

// Commands with an argument are matched by prefix and cut from the typed text, so a layer name
// keeps its case. Commands without one must equal the whole lowered text. The first match returns;
// a text that matches nothing has no effect and shows no message.
void kDrawing::Exec_TextCommand(kToolContext& context, const std::wstring& text)
{
    kDrawingUi& ui = DrawingUi();
    const std::wstring lower = Lower(text);
    if (HasPrefixNoCase(text, L"dup=")) {
        const std::wstring count = TrimBlanks(text.substr(4));
        long n = 0;
        try {
            // stol throws on a text that is no number or is too large. Both count as 0 and end the
            // command at the next test.
            n = count.empty() ? 0 : std::stol(count);
        } catch (...) {
            n = 0;
        }
        std::vector<uint32_t> path;
        // CollectIds is asked only for a positive count; it fills the path of the selected shape,
        // which serves as the frame.
        if (n <= 0 || !CollectIds(path))
            return;
        kShape* selected = FindByPath(path, 0, path.size());
        if (!selected)
            return;
        const WorldRect b = selected->GetBounds();
        // Y grows upwards, so top less bottom is the frame's height and the distance between one
        // copy and the next.
        const int32_t h = b.top - b.bottom;
        // The paths are collected once, before anything is added, so the copies made in one round
        // are not copied again in the next.
        std::vector<std::vector<uint32_t>> inside;
        CollectShapesInside(selected, inside);
        for (long k = 0; k < n; ++k) {
            for (const auto& p : inside) {
                // A path begins with the layer's id and then the shape's id. Both are looked up
                // anew in each round, and a path that no longer leads to a shape is skipped.
                kLayer* layer = FindLayerById(int32_t(p[0]));
                kShape* source = layer ? layer->FindShape(int32_t(p[1])) : nullptr;
                kShape* copy = source ? source->Clone() : nullptr;
                if (!copy)
                    continue;
                // With a height of 1000 the first copy moves by -1000 and the second by -2000,
                // always measured from the source.
                copy->Offset(0, int32_t(-(int64_t(k) + 1) * h));
                layer->AddShape(copy, false);
                for (uint16_t prop : {uint16_t(17), uint16_t(18), uint16_t(93)}) {
                    const std::wstring v = source->GetProperty(prop);
                    // Only a value ending in "1" is numbered on: the copies of "Row1" become
                    // "Row2", "Row3" and so on, while "Label0" keeps the value it was cloned with.
                    if (!v.empty() && v.back() == L'1')
                        copy->SetProperty(prop, v.substr(0, v.size() - 1) + std::to_wstring(k + 2));
                }
            }
        }
        return;
    }
    if (HasPrefixNoCase(text, L"addlayer:")) {
        const std::wstring name = TrimBlanks(text.substr(9));
        AddLayer(name);
        ui.ShowMessage(WithName(LoadResString(5617), name), kErrorBox);
        return;
    }
    if (HasPrefixNoCase(text, L"inslayer:")) {
        const std::wstring name = TrimBlanks(text.substr(9));
        kLayer* layer = NewLayerNamed(name);
        // The layer is made outside the drawing's list, so it is tied to the drawing's style here
        // before it goes in. AddHead puts it first, behind all other layers, whereas addlayer uses
        // AddLayer.
        layer->GetStyle().InheritFrom(GetStyle());
        Layers().AddHead(layer);
        ui.ShowMessage(WithName(LoadResString(5617), name), kErrorBox);
        return;
    }
    if (HasPrefixNoCase(text, L"dellayer:")) {
        const std::wstring name = TrimBlanks(text.substr(9));
        // When no layer has that name, nothing is shown.
        if (DeleteLayer(name) > 0)
            ui.ShowMessage(WithName(LoadResString(5618), name), kErrorBox);
        return;
    }
    if (lower == L"cvtscale") {
        RescaleTo(DgmScale(2, 2, 1.0, 1000));
        ui.ShowMessage(LoadResString(5619), kErrorBox);
        return;
    }
    if (lower == L"?scale") {
        ui.ShowMessage(m_scale.Describe(), kErrorBox);
        return;
    }
    if (lower == L"?settings") {
        // The settings store is optional; without one, or without a tree from it, the command ends
        // silently.
        CSettingsMgr* store = DgmScale::Environment().userSettings;
        CSettingsTreePtr tree = store ? store->ClonePropertyTree() : nullptr;
        if (!tree)
            return;
        std::wstring list;
        // A section has no value of its own: "name=" and the line end.
        for (const auto& section : tree->sections)
            list += Unicode::FromUtf8(section.name) + L"=\r\n";
        ui.ShowMessage(list, kErrorBox);
        return;
    }
    if (lower == L"iconmake") {
        // The document is marked only after an icon was made, and the context may come without a
        // document.
        if (MakeSymbolIcon()) {
            if (context.document)
                context.document->MarkModified();
            ui.ShowMessage(LoadResString(5620), kErrorBox);
        }
        return;
    }
    if (lower == L"iconcopy") {
        if (m_icon && BitmapShapeHooks().copyToClipboard)
            BitmapShapeHooks().copyToClipboard(*m_icon, m_scale);
        ui.ShowMessage(LoadResString(5621), kErrorBox);
        return;
    }
    if (lower == L"iconpaste") {
        PasteIcon();
        if (context.document)
            context.document->MarkModified();
        ui.ShowMessage(LoadResString(5622), kErrorBox);
        return;
    }
}

// Draws the symbol shape in a clone of the drawing, exports it to a temporary bitmap file and
// builds the icon from what is read back. m_icon is replaced only after every step has worked, so
// a failure leaves the former icon in place.
bool kDrawing::MakeSymbolIcon(bool toClipboard)
{
    std::unique_ptr<kShape> shape(CreateSymbolShape(m_scale));
    if (!shape)
        return false;
    // The clone takes the changes below, so the drawing's own layers are not touched.
    std::unique_ptr<kShape> copy(Clone());
    auto* clone = dynamic_cast<kDrawing*>(copy.get());
    if (!clone)
        return false;
    // Cleared before the layers go, so that the clone does not keep the id of a deleted layer as
    // its active one.
    clone->m_activeLayerId = 0;
    clone->Layers().DeleteAll();
    auto* temp = new kLayer(L"Temp");
    // release() hands the shape to the layer; the unique_ptr must not delete it too.
    temp->AddShape(shape.release(), false);
    temp->GetStyle().InheritFrom(clone->GetStyle());
    clone->Layers().AddTail(temp);
    const WorldRect b = clone->GetBounds();
    // Refused only when both extents are empty, so a purely horizontal or vertical line still gets
    // an icon.
    if (b.right - b.left <= 0 && b.top - b.bottom <= 0)
        return false;
    // 56 x 32 pixels on silver: 2540 x 1455 hundredths of a millimetre at 56 dots per inch,
    // written as a bitmap file and read back.
    std::wstring path, error;
    if (!kAppdataPath::MakeTempFilePath(path, L"bmp", 0, error))
        return false;
    std::vector<uint8_t> dib;
    CISImageEx picture;
    // ReadFile reports success with 0. If the export or the reading fails, dib stays empty, and
    // that is what the test after the clean-up looks at.
    if (clone->ExportToFile(path, 56, L"", 2540, 1455, 140, error, nullptr) && picture.ReadFile(path) == 0)
        picture.ToDIB(dib);
    // Comes before the result is tested, so the temporary file is removed after a failure as well.
    FileUtil::Remove(path, false);
    std::unique_ptr<kShape> icon(dib.empty() ? nullptr : MakeDibShape(dib));
    if (!icon)
        return false;
    // Half of 56 by 32, the middle of the icon.
    icon->MoveCenterTo(SPoint(28, 16));
    m_icon = std::move(icon);
    // Stamps the icon with the change counter; IconIsStale compares this stamp with the counter
    // later.
    SetProperty(83, std::to_wstring(GetChangeCounter()));
    if (toClipboard && BitmapShapeHooks().copyToClipboard)
        BitmapShapeHooks().copyToClipboard(*m_icon, m_scale);
    return true;
}

bool kDrawing::MakeIconFromImageLayer(CDossekDoc* doc)
{
    const kLayer* layer = FindLayer(L"Image");
    const auto& make = SceneShapeMakers().imageLayerIcon;
    // Without an "Image" layer or a registered maker the pointer is null, and the function ends
    // before the present icon is dropped.
    std::unique_ptr<kShape> icon(layer && make ? make(*layer, doc) : nullptr);
    if (!icon)
        return false;
    m_icon.reset();
    SetProperty(83, L"");
    m_icon = std::move(icon);
    SetProperty(83, std::to_wstring(GetChangeCounter()));
    return true;
}

// A missing icon is stale, and so is one whose stamp differs from the present change counter. An
// empty stamp reads as 0.
bool kDrawing::IconIsStale() const
{
    return !m_icon || std::wcstol(GetProperty(83).c_str(), nullptr, 10) != GetChangeCounter();
}

void kDrawing::PasteIcon()
{
    std::vector<uint8_t> dib;
    if (!DrawingUi().GetClipboard(ClipFormat::Dib, dib))
        return;
    // An icon that exists is first offered the new pixels through the hook; only if that is not
    // possible is a new shape made from the clipboard data.
    if (m_icon && BitmapShapeHooks().replaceDib && BitmapShapeHooks().replaceDib(*m_icon, dib))
        return;
    std::unique_ptr<kShape> icon(MakeDibShape(dib));
    if (!icon)
        return;
    m_icon = std::move(icon);
    SetProperty(83, std::to_wstring(GetChangeCounter()));
}

// The ratio needs the old scale, so it is taken before m_scale changes. Style and layers are then
// converted, and the broadcast goes out last, when listeners can already read the new scale. It is
// sent even if the ratio is 1 and no coordinate moved.
void kDrawing::RescaleTo(const DgmScale& scale)
{
    const double ratio = DgmScale::ConversionRatio(m_scale, scale);
    if (ratio != 1.0) {
        GetStyle().Scale(ratio);
        for (kLayer* l : GetLayers())
            l->Scale(ratio);
        PropagateStyle();
        ReleaseTransient();
    }
    m_scale = scale;
    kBroadcastResources record;
    Ntfy_Broadcast(L"SCALE_POST_CHANGE", L"", record);
}

// Returns 1 when the text was taken as a command, even if there was nothing to do, and 0 when it
// was not recognised.
int kLayer::Exec_TextCommand(kToolContext& context, const std::wstring& text)
{
    kDrawingUi& ui = DrawingUi();
    const std::wstring lower = Lower(text);
    kDrawing* drawing = dynamic_cast<kDrawing*>(context.drawing);

    // Any "=" makes the text a flag assignment, so such a text does not reach the commands further
    // down.
    if (const size_t eq = text.find(L'='); eq != std::wstring::npos) {
        const std::wstring key = text.substr(0, eq);
        // Only the first character after "=" counts: "t", "True" and "1" set the flag, while "yes"
        // or nothing at all clears it.
        const wchar_t v = eq + 1 < text.size() ? text[eq + 1] : 0;
        const bool value = v == L'T' || v == L't' || v == L'1';
        int changed = 0;
        for (const ShapeFlagRow& row : ShapeFlagTable) {
            // Flags are found by their label from the string table, without regard to case. Rows
            // without a label are passed over, and the first matching row ends the search.
            if (row.captionId == 0 || Lower(LoadResString(uint32_t(row.captionId))) != Lower(key))
                continue;
            // Runs over a copy of the selection, so the loop stays valid if setting a flag changes
            // the selection itself.
            for (int32_t id : std::vector<int32_t>(m_shapes.Selection()))
                if (kShape* s = FindShape(id); s && IsKindOfNamed(*s, "formItem")) {
                    s->Exec_FlagSet(row.group, row.mask, value);
                    ++changed;
                }
            break;
        }
        ui.ShowMessage(std::to_wstring(changed) + L" form items modified. Value of \"" + key + L"\" is now " +
                           (value ? L"True" : L"False"),
                       kErrorBox);
        return 1;
    }
    if (lower == L"?name") {
        ui.ShowMessage(m_name, kErrorBox);
        return 1;
    }
    if (lower == L"copy fields") {
        // The items are gathered first because the size record at the top of the SYLK text needs
        // their number.
        std::vector<kShape*> items;
        for (kShape* s : m_shapes.Shapes())
            if (IsKindOfNamed(*s, "formItem"))
                items.push_back(s);
        if (items.empty())
            return 1;
        // The scale of the device context comes first, then that of the drawing, then a default
        // one.
        const DgmScale scale = context.dc ? context.dc->GetScale() : drawing ? drawing->GetScale() : DgmScale();
        const auto& usStyle = DgmScale::Environment().usLinearStyle;
        const int style = usStyle ? usStyle() : 0;
        // One row more than there are items, for the titles: two items give Y3.
        std::wstring out = L"ID;PVistrel\r\nB;Y" + std::to_wstring(items.size() + 1) + L";X7\r\n";
        static const wchar_t* kTitles[] = {L"Name", L"Label", L"XML Path", L"Value", L"Item Type", L"Left", L"Top"};
        for (int c = 1; c <= 7; ++c)
            out += L"C;Y1;X" + std::to_wstring(c) + L";K\"" + kTitles[c - 1] + L"\"\r\n";
        for (size_t i = 0; i < items.size(); ++i) {
            kShape* s = items[i];
            std::wstring type;
            for (const char* n = s->GetRuntimeClass()->m_lpszClassName; n && *n; ++n)
                type += wchar_t(*n);
            // "fiText" is listed as "Text"; "formItem" does not begin with "fi" and stays whole.
            if (type.rfind(L"fi", 0) == 0)
                type = type.substr(2);
            const WorldRect b = s->GetBounds();
            // The order must match kTitles. The value comes from the registered function if there
            // is one, else from the shape's text. Top is negated because Y grows upwards, so
            // positions down the page come out positive.
            const std::wstring values[7] = {
                s->GetProperty(17), s->GetProperty(18), s->GetProperty(1101),
                ValueText() ? ValueText()(*s) : s->GetText(), type,
                scale.FormatLength(scale.LuToWorld(b.left), false, true, style),
                scale.FormatLength(scale.LuToWorld(-b.top), false, true, style)};
            // Rows count from 1 and the first holds the titles, so item 0 goes to Y2. Each value
            // passes through SylkValue, since it is free text inside a record.
            for (int c = 1; c <= 7; ++c)
                out += L"C;Y" + std::to_wstring(i + 2) + L";X" + std::to_wstring(c) + L";K\"" +
                       SylkValue(values[c - 1]) + L"\"\r\n";
        }
        out += L"E\r\n";
        std::vector<uint8_t> block;
        // Two bytes a character, low byte first, and then a zero character as the end mark.
        for (wchar_t c : out) {
            block.push_back(uint8_t(c & 0xFF));
            block.push_back(uint8_t((c >> 8) & 0xFF));
        }
        block.push_back(0), block.push_back(0);
        if (ui.SetClipboard({{ClipFormat::Sylk, std::move(block)}}))
            ui.ShowMessage(LoadResString(5659), kErrorBox);
        return 1;
    }
    if (lower == L"textvtop" || lower == L"textvcenter" || lower == L"textvbottom") {
        const uint8_t v = lower == L"textvtop" ? 0 : lower == L"textvcenter" ? 1 : 2;
        for (kShape* s : m_shapes.Shapes()) {
            if (!IsKindOfNamed(*s, "fiText") && !IsKindOfNamed(*s, "fiCombo"))
                continue;
            // An item without a text element is left as it is; none is created for it.
            if (auto* t = dynamic_cast<ksText*>(s->GetStyle().FindText())) {
                t->IncludeBits |= 8;
                t->AlignVert = v;
                t->InvalidateLayout();
            }
        }
        if (context.document)
            context.document->MarkModified();
        return 1;
    }
    if (lower == L"colordeep") {
        if (Lower(m_name) != L"symbol")
            return 1;
        viColor fill;
        if (!GetStyle().GetFillColor(fill))
            return 1;
        const int32_t c = ColorValueOf(fill);
        // Neither value is a colour that six hex digits can express, so nothing is sent.
        if (c == -1 || c == 0x1000000)
            return 1;
        wchar_t buf[16];
        // Red is in the low byte, so 0x0000FF is written as "#FF0000".
        std::swprintf(buf, 16, L"#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        for (kShape* s : m_shapes.Shapes()) {
            kBroadcastResources record;
            s->Ntfy_Broadcast(L"SYMB_COLOR_INHERIT", buf, record);
        }
        return 1;
    }
    if (lower == L"symbolsort") {
        int weight = 0, count = 0;
        std::filesystem::path folder = SymbolSortFolder();
        // Without a folder given to the program, the developer's [Developer] SymbolSortFolder.
        if (CSettingsMgr* store = DgmScale::Environment().userSettings; folder.empty() && store)
            folder = std::filesystem::path(
                Unicode::ToUtf8(FileUtil::NormalizePath(store->GetProfileStringW(L"Developer", L"SymbolSortFolder", L""))));
        for (kShape* s : m_shapes.Shapes()) {
            std::wstring name = s->GetProperty(9);
            if (name.empty())
                continue;
            // A name with a folder part comes back empty and is skipped, so the path built below
            // lies directly in the folder.
            name = BareFileName(GlobalUtil::ReplaceAll(name, L".kmws", L".xml"));
            if (name.empty() || folder.empty())
                continue;
            const std::wstring path = FileUtil::FromFsPath(folder / FileUtil::FsPathOf(name));
            XmlCursor xml;
            // A file that does not load is skipped before the weight grows, so the files that do
            // load get 20, 40, 60 without gaps.
            if (!xml.Load(path))
                continue;
            // Goes to the root element and into it, so that the search below runs over the root's
            // children.
            xml.FindElem();
            xml.IntoElem();
            weight += 20;
            if (xml.FindElem(L"SortWeight"))
                xml.SetData(weight);
            xml.Save(path);
            ++count;
        }
        ui.ShowMessage(WithName(LoadResString(5704), std::to_wstring(count)), kErrorBox);
        return 1;
    }
    // Hooks get the lowered text, in the order they were added, and the first to return true ends
    // the command.
    for (const TextWordHook& hook : TextWordHooks())
        if (hook(lower, *this, context))
            return 1;
    if (lower == L"paved" || lower == L"gravel" || lower == L"dirt") {
        // Street surfaces belong to the street family; without it nothing changes.
        return 1;
    }
    if (!text.empty() && text[0] == L'*') {
        // Sample shapes are made by the families that own their kinds.
        for (const SampleShapeMaker& maker : SampleMakers()) {
            // An empty result means that this maker does not know the word, and the next one is
            // asked. The word keeps its typed case here, unlike the text given to the hooks.
            const std::vector<kShape*> shapes = maker(text.substr(1), *this, context);
            if (shapes.empty())
                continue;
            for (kShape* s : shapes)
                AddShape(s, false);
            Invalidate(context);
            return 1;
        }
        return 0;
    }
    return 0;
}

namespace {
std::filesystem::path& SortFolder()
{
    static std::filesystem::path folder;
    return folder;
}
std::vector<kLayer::SampleShapeMaker>& SampleMakers()
{
    static std::vector<kLayer::SampleShapeMaker> makers;
    return makers;
}
std::vector<kLayer::TextWordHook>& TextWordHooks()
{
    static std::vector<kLayer::TextWordHook> hooks;
    return hooks;
}
} // namespace

void kLayer::SetSymbolSortFolder(const std::filesystem::path& folder) { SortFolder() = folder; }
// Passing an empty function brings back the shape's own text in "copy fields".
void kLayer::SetFormValueText(FormValueTextFn fn) { ValueText() = std::move(fn); }
const std::filesystem::path& kLayer::SymbolSortFolder() { return SortFolder(); }

// An empty hook is dropped here because calling an empty std::function throws.
void kLayer::AddTextWordHook(TextWordHook hook)
{
    if (hook)
        TextWordHooks().push_back(std::move(hook));
}

// Makers are asked in the order they were added, so the earlier one wins when two know the same
// word.
void kLayer::AddSampleShapeMaker(SampleShapeMaker maker)
{
    if (maker)
        SampleMakers().push_back(std::move(maker));
}
