// Text fields: live and committed typing, conversions, print fields and links,
// height fitting and overflow notes, sample and remembered values.
#include "forms/fi_text.h"

#include <algorithm>

#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/safe_format.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_combo.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Implements a form's text field, whose value is the text of its text element; typing, links,
// formulas and remembered values all end by setting that text. LinkedText works out what a link
// shows and UpdateFromLinkedItem stores it. For paged output, SplitToHeight has to run before
// Draw, because it fills PageLines and Draw paints those lines for overflow items outside form
// entry. Loading and text commands clear PageLines, since the lines are derived from text that may
// have changed.
IMPLEMENT_SERIAL(fiText, formItem, 1)

using GlobalUtil::EqualsNoCase;
using namespace FormItemUtil;

void fiText::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiTextCore", kSchema, storing);
    // The page lines were split from the text that loading has just replaced, so they can't be
    // kept. Storing leaves them alone.
    if (!storing)
        PageLines.clear();
}

void fiText::Serialize(CArchive& ar)
{
    // The schema byte goes ahead of the base class data, so loading can reject or upgrade a stream
    // before and after reading the rest.
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    // An unknown schema throws before any member is touched, so the item keeps its earlier state
    // on failure.
    const uint8_t schema = SerializeByte(ar, 0);
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiText schema");
    PageLines.clear();
    formItem::Serialize(ar);
    // Schema 1 data gets fixed text settings. This has to follow the base load, which would
    // otherwise overwrite them.
    if (schema == 1) {
        Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
        Flags &= ~CfWrapFlag::TextFitVertical;
        ItemFlags &= ~ItemFlag::TextMultiline;
        if (ksText* t = GetTextElement()) {
            LOGFONTW font;
            InitDefaultLogFont(font);
            // Draw reads a negative height as twips, so -200 means 200 twips, which is 10 points.
            font.lfHeight = -200;
            font.lfWeight = 400;
            t->SetFont(font);
            t->SetAlign(0, 0);
            t->SetMargin(0);
        }
        GetStyle().ClearFill();
    }
}

void fiText::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    // Handles the text command in two modes. Live typing in form entry just updates the element
    // and leaves no undo record; a final command, or one outside form entry, commits the change
    // and records it.
    if (e.command != L"SETTEXT") {
        formItem::Exec_Command(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    const bool entry = ctx && ctx->dc && ctx->dc->m_formEntry;
    // Without a tool context or its drawing context, entry is false, so the command counts as a
    // commit even when its argument isn't FINAL.
    if (entry && e.argument != L"FINAL") {
        if (GetText() != e.value1)
            EnsureTextElement(m.GetOwner(), m.GetPath())->SetText(e.value1);
    } else {
        if (e.number1 == 1 && ctx)
            Invalidate(*ctx);
        if (ksText* t = GetTextElement()) {
            // Live typing has already changed the element, so the old text from value2 is put back
            // before the snapshot is taken. With value2 "ab" and value1 "abc", the snapshot holds
            // "ab" and undo returns to it, not to a half-typed state. If both are equal, the old
            // text stays and nothing is recorded.
            const std::wstring before = TrimTrailingSpace(e.value2);
            t->SetText(before);
            if (e.value1 != before) {
                auto snapshot = SaveStateToMemory();
                t->SetText(e.value1);
                RecordMorph(m, std::move(snapshot), FormText::SetText());
                if (IsInDynamicRowOrRow())
                    QueueRowRecalc(m, 1);
            }
        }
        // Runs even when no undo record was made, because live typing changes the text without
        // recalculating dependents.
        if (entry && e.GetContext())
            RecalcDependents(*e.GetContext());
    }
    // Both modes may have changed the text, so lines split earlier no longer match it.
    PageLines.clear();
}

void fiText::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    // Converts the field into another item type by building a replacement from its shape and
    // attributes, then queuing a delete and an add on the command machine. Other commands go
    // straight to kCfWrap.
    formItem* replacement = nullptr;
    int description = 0;
    if (e.command == 40023) {
        auto* combo = new fiCombo(static_cast<const kCfWrap&>(*this));
        combo->CopyAttributesFrom(*this);
        combo->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
        combo->SetProperty(ItemProp::ComboEditShow, L"2");
        combo->SetProperty(ItemProp::ComboComplete, L"2");
        combo->SetProperty(ItemProp::ComboOutVisual, L"1");
        combo->SetProperty(ItemProp::ComboOutData, L"1");
        replacement = combo;
        description = 7124;
    } else if (e.command == 40057) {
        auto* rich = new fiRichText(static_cast<const kCfWrap&>(*this));
        rich->CopyAttributesFrom(*this);
        replacement = rich;
        description = 7125;
    } else {
        kCfWrap::Ntfy_event(e, m);
        return;
    }
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(description)));
    // The last path element names this item; it is replaced by 0 for the new one. A path {7, 42}
    // becomes {7, 0}, and an empty path becomes {0} because nothing is cut off.
    std::vector<uint32_t> layerPath(m.GetPath().begin(), m.GetPath().end() - (m.GetPath().empty() ? 0 : 1));
    layerPath.push_back(0);
    m.AddCommand(new kCmdAddShape(d, layerPath, replacement, true, true));
}

void fiText::ReleaseTransient()
{
    // Clearing the mark lets the next Draw check the item's height against its font again.
    StateBits &= ~ItemMark::HeightFitted;
    formItem::ReleaseTransient();
}

kShape* fiText::Clone() const
{
    auto* copy = new fiText(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    copy->PageLines = PageLines;
    // A linked field's text is derived from its link, so the copy starts blank instead of carrying
    // a value that belongs to the source's surroundings.
    if (!GetProperty(ItemProp::LinkItem).empty())
        if (ksText* t = copy->GetTextElement())
            t->SetText(L"");
    return copy;
}

void fiText::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    // The text of a linked field is computed, so translating it would be pointless; its label,
    // format, prompt and tooltip are still listed.
    if (GetProperty(ItemProp::LinkItem).empty())
        ids.push_back(ItemProp::ShapeText);
    ids.insert(ids.end(), {ItemProp::Label, ItemProp::Format, ItemProp::PromptText, ItemProp::ToolTip});
}

namespace {

void AppendFlags(std::initializer_list<const wchar_t*> names, std::vector<std::pair<uint32_t, uint32_t>>& flags)
{
    // A name that isn't in the flag table is skipped silently, so a misspelt name shows up only as
    // a missing flag.
    for (const wchar_t* n : names)
        if (const ShapeFlagRow* row = FindFlagByName(n))
            flags.emplace_back(row->group, row->mask);
}

} // namespace

void fiText::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    // Ids and flags are appended to whatever the caller's lists already hold, and the category
    // argument has no effect.
    ids.insert(ids.end(), {1121, 17, 1117, 18, 21, 1122, 508, 1101, 1104, 1102, 1106, 1105, 1103, 1107, 54, 84, 93,
                           88, 59, 1401, 1113, 1114, 1115, 1119, 1116});
    AppendFlags({L"CaseNote", L"RememberMe", L"TextConstrain", L"TextFitToRect", L"TextFitVertical",
                 L"TextMultiline", L"RowTextAuto", L"ReadOnly", L"ShellCheck", L"HideInFrmEditor", L"SuppressPrint",
                 L"SuppressXmlOut", L"SuppressXmlVal", L"RowCloneEmpty", L"PreventPaste", L"ExcludeRowEmpty",
                 L"IgnoreItem", L"ModifiedNavLabel"},
                flags);
}

// ---- drawing -----------------------------------------------------------------------------

void fiText::Draw(SDC& dc)
{
    // Interactive drawing outside form entry counts as the designer, where the link isn't
    // refreshed and the stored text stays visible.
    const bool designer = dc.m_interactive && !dc.m_formEntry;
    if (!designer)
        RefreshLink(dc);

    // A single-line item is grown once so that a line of its font fits. Multiline items keep the
    // height they were given.
    if (!(StateBits & ItemMark::HeightFitted) && !HasItemFlag(ItemFlag::TextMultiline)) {
        int32_t h = 0;
        if (ksText* t = GetTextElement())
            h = t->Font.lfHeight;
        else
            h = dc.m_logFont.lfHeight;
        // Positive heights are taken as world units, negative ones as twips that need converting.
        if (h < 0)
            h = dc.GetScale().TwipsToLu(-h);
        const int32_t line = LineHeightFor(h);
        WorldRect r; // the item's own rectangle, without its pen
        if (GetFigure())
            GetFigure()->GetBounds(r);
        // World y grows upward, so the height is top minus bottom, computed in 64 bits to avoid
        // overflow. For a font height of 1000 the line is 1000 + 1000 / 5 = 1200: a box 900 high
        // has its bottom moved to top - 1200, while one 1500 high is left as it is.
        if (GetFigure() && line > 0 && int64_t(r.top) - r.bottom < line) {
            const int32_t bottom = int32_t(std::max<int64_t>(int64_t(r.top) - line, INT32_MIN));
            SetFigure(new cfRect(WorldRect{r.left, r.top, r.right, bottom}));
            // Calls the kCfWrap version directly, which skips the extra steps of the formItem and
            // fiText overrides.
            kCfWrap::ReleaseTransient();
        }
        // Set even when nothing grew, so the check isn't repeated on each repaint until
        // ReleaseTransient clears the mark.
        StateBits |= ItemMark::HeightFitted;
    }

    const bool output = dc.m_formEntry || !dc.m_interactive || dc.m_offscreen || dc.m_pdfTarget;
    // Only output of items with an overflow form or automatic row text needs the split handling
    // below; everything else is drawn by the base class.
    if (!output || (GetProperty(ItemProp::OverflowFrmNam).empty() && !HasItemFlag(ItemFlag::RowTextAuto))) {
        formItem::Draw(dc);
        return;
    }
    if (dc.m_formEntry)
        PaintValidationBackground(dc);
    const std::wstring text = GetText();
    // Empty text can't overflow. Leaving here also keeps the placeholder line that SplitToHeight
    // measures for an empty item from being painted.
    if (text.empty()) {
        formItem::Draw(dc);
        return;
    }
    kStyleSelector sel(dc, GetStyle());
    WorldRect r; // the item's own rectangle, as row paging fits it
    if (GetFigure())
        GetFigure()->GetBounds(r);
    bool overflowMark = false;
    SPointQuad box;
    // Form entry splits the current text on each draw, as it can change with every key. Other
    // output paints the lines that SplitToHeight left, and takes the overflow state from the
    // item's mark instead of splitting again.
    if (dc.m_formEntry) {
        std::wstring fitting, overflow;
        std::vector<std::wstring> lines;
        dc.SplitTextToFit(text, r, fitting, overflow, &lines);
        dc.DrawTextLines(box, lines, r, 0.0);
        PageLines.clear();
        overflowMark = !overflow.empty();
    } else {
        if (!PageLines.empty())
            dc.DrawTextLines(box, PageLines, r, 0.0);
        overflowMark = (StateBits & ItemMark::ContinuesOnNextPage) != 0;
    }
    if (overflowMark) {
        const std::wstring note = dc.m_formEntry && HasItemFlag(ItemFlag::RowTextAuto)
                                      ? LoadResString(8425)
                                      : LoadResString(8423);
        // The note's line is 240 twips (12 points) plus a fifth, and at least one unit high so the
        // rectangle can't collapse.
        const int32_t line = std::max(1, LineHeightFor(dc.GetScale().TwipsToLu(240)));
        WorldRect noteRect{r.left, r.bottom + line, r.right, r.bottom};
        if (dc.m_pdfTarget) {
            noteRect.top -= 500;
            noteRect.bottom -= 500;
        }
        // The note sits at the bottom right whatever the item's own alignment.
        const uint8_t hAlign = dc.m_hAlign, vAlign = dc.m_vAlign;
        dc.m_hAlign = 2;
        dc.m_vAlign = 2;
        dc.DrawTextLines(box, {note}, noteRect, 0.0);
        // The alignment was set directly on the context, so it is put back by hand for whatever is
        // drawn next.
        dc.m_hAlign = hAlign;
        dc.m_vAlign = vAlign;
    }
}

// ---- entry, checks, links ---------------------------------------------------------------

void fiText::ReadXmlValue(XmlCursor& xml, const kParentResources*)
{
    SetItemText(xml.GetData());
}

std::unique_ptr<feItem> fiText::CreateEntryEditor(kDrawing&, uint32_t layerId)
{
    // A linked field or a page number is computed, so it gets no editor and null tells the caller
    // so.
    if (!GetProperty(ItemProp::LinkItem).empty() || EqualsNoCase(GetName(), L"PrintPageNumber"))
        return nullptr;
    uint32_t style = FeStyle::Border | FeStyle::Child | FeStyle::TabStop;
    // Alignment 1 centres and 2 aligns right; other values add no style bit, as does a missing
    // text element.
    if (ksText* t = GetTextElement())
        style |= t->AlignHorz == 1 ? FeStyle::Center : t->AlignHorz == 2 ? FeStyle::Right : 0;
    const int32_t textCase = GetPropertyInt(ItemProp::TextCase);
    style |= textCase == 1 ? FeStyle::Uppercase : textCase == 2 ? FeStyle::Lowercase : 0;
    if (HasItemFlag(ItemFlag::TextMultiline))
        style |= FeStyle::Multiline | FeStyle::VScroll | FeStyle::AutoVScroll | FeStyle::WantReturn;
    else
        style |= FeStyle::AutoHScroll;
    return std::make_unique<feText>(GetBounds(), GetName(), layerId, uint32_t(GetId()), style,
                                    GetPropertyInt(ItemProp::MaxChars), textCase,
                                    GetPropertyInt(ItemProp::TextAllowed));
}

bool fiText::CheckRequiredValue(kLayer* layer, std::wstring& message)
{
    message.clear();
    // Blank text fails when the rule is 32 or more, but a read-only item is exempt unless bit 0x40
    // is set. So rule 32 fails a blank editable field and passes a blank read-only one, while rule
    // 64 fails both. Linked fields pass regardless, since the user can't fill them in.
    const int32_t rule = GetPropertyInt(ItemProp::ValidationRule);
    if (HasItemFlag(ItemFlag::ReadOnly) && !(rule & 0x40))
        return true;
    if (!GetProperty(ItemProp::LinkItem).empty())
        return true;
    // Text made up only of spaces, tabs or line breaks counts as blank.
    if (GlobalUtil::Trim(GetDisplayText(layer), L" \t\r\n").empty() && rule >= 32) {
        message = GetRequiredMessage();
        return false;
    }
    return true;
}

bool fiText::LinkedText(const kParentResources& resources, bool formEntry, std::wstring& text)
{
    // Sources are tried in a fixed order: the intermediary, then the reserved link words, then an
    // item on another form. True with an empty text blanks the field, whereas false means the
    // current text should stay.
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    kDrawing* form = FormOf(&resources);
    // An intermediary wins over whatever the link says. Without a form the result is empty but
    // still true, so the field is blanked.
    if (!GlobalUtil::Trim(GetProperty(ItemProp::LinkIntermed)).empty()) {
        text = form ? GetIntermediaryValue(*form, resources) : std::wstring();
        return true;
    }
    kWrkBk* wb = WorkbookOf(&resources);
    if (EqualsNoCase(link, L"PrintPageNumber")) {
        if (!wb || !form)
            return false;
        text = FormatFormPageNumber(*wb, form->GetId(), GetProperty(ItemProp::Format), 0);
        return true;
    }
    if (EqualsNoCase(link, L"ContinuedFromPageNumber")) {
        const std::wstring format = GetProperty(ItemProp::Format);
        // Form entry shows nothing here. In other output, a format without "#" is used as literal
        // text; otherwise offset -1 gives the page before this form, so the third form of a
        // section shows 2.
        if (formEntry)
            text.clear();
        else if (!format.empty() && format.find(L'#') == std::wstring::npos)
            text = format;
        else if (wb && form)
            text = FormatFormPageNumber(*wb, form->GetId(), format, -1);
        else
            return false;
        return true;
    }
    if (EqualsNoCase(link, L"PrintRowNumber")) {
        kLayer* layer = EntryLayer(form);
        if (!layer)
            return false;
        text = FormatRowNumber(*this, *layer);
        return true;
    }
    if (EqualsNoCase(link, L"PrintRowClassification")) {
        text = GetProperty(ItemProp::Classification);
        return true;
    }
    if (EqualsNoCase(link, L"PrintDossekName")) {
        kFormDocument* doc = FormDocumentOf(&resources);
        // The name is shown only for document type 7; in other documents the field keeps its text.
        if (!doc || doc->GetDocType() != 7)
            return false;
        kResourcePath location;
        const std::wstring path = doc->GetFilePath();
        text = !path.empty() && location.SetPath(path) ? location.GetTitle() : std::wstring();
        return true;
    }
    kDrawing* scene = FindFormByName(GetProperty(ItemProp::LinkScene), resources);
    // A link to a form that can't be found blanks the field instead of leaving an outdated value.
    if (!scene) {
        text.clear();
        return true;
    }
    // An unchanged counter means the linked form hasn't changed since the last lookup, so the text
    // set then is still current and the search is skipped.
    const int32_t stamp = scene->GetChangeCounter();
    if (stamp == LinkedSceneStamp)
        return false;
    // The id remembered from the last lookup is tried first; the search by name across pages is
    // the fallback, for the first lookup or when that id no longer finds a form item.
    kLayer* layer = EntryLayer(scene);
    formItem* item = layer ? dynamic_cast<formItem*>(layer->FindShape(LinkedItemId)) : nullptr;
    if (!item)
        item = FindFormItemAcrossPages(scene, link, FormItemUtil::ResourcesForForm(resources, scene), false);
    // Stored before the item is tested, so a failed search isn't repeated on every draw until the
    // linked form changes.
    LinkedSceneStamp = stamp;
    if (!item)
        return false;
    LinkedItemId = item->GetId();
    text = item->GetDisplayText(layer);
    return true;
}

void fiText::UpdateFromLinkedItem(SDC& dc, const kParentResources& resources)
{
    // A link doesn't create a text element: an item without one is left alone.
    if (GetProperty(ItemProp::LinkItem).empty() || !GetTextElement())
        return;
    std::wstring text;
    if (LinkedText(resources, dc.m_formEntry != 0, text))
        SetItemText(text, false);
}

bool fiText::InsertText(formItem& source, const std::wstring& position, kToolContext* window, std::wstring& message)
{
    const std::wstring added = source.GetText();
    // An empty source changes nothing; the message names it by its label, or by its item name when
    // the label is empty.
    if (added.empty()) {
        std::wstring label = source.GetProperty(ItemProp::Label);
        if (label.empty())
            label = source.GetName();
        message = GlobalUtil::FormatPlaceholders(LoadResString(5229), {label});
        return false;
    }
    // Any position other than "start" appends. Adding "B" to "A" gives "B", a line break and "A"
    // for "start", otherwise "A", a line break and "B".
    const std::wstring text = EqualsNoCase(position, L"start") ? added + L"\r\n" + GetText()
                                                                : GetText() + L"\r\n" + added;
    auto* form = window ? dynamic_cast<kDrawing*>(window->drawing) : nullptr;
    kLayer* layer = EntryLayer(form);
    // Without a layer there is no path to address the item by, so nothing changes and the message
    // stays as the caller passed it.
    if (!layer)
        return false;
    SetText(form, {uint32_t(layer->GetId()), uint32_t(GetId())}, text);
    Invalidate(*window);
    return true;
}

void fiText::ValidateProperties(kBroadcastResources& record)
{
    formItem::ValidateProperties(record);
    // The checks apply only to automatic row text. They are independent, so one field can report
    // several issues.
    if (!record.issues || !HasItemFlag(ItemFlag::RowTextAuto))
        return;
    XmlCursor& xml = *record.issues;
    const std::wstring lead = L"This edit control is configured as an auto-grow text box. ";
    // One or more of the three flags gives a single issue, filed under TextFitToRect, with the
    // message naming them all.
    if (Flags & (CfWrapFlag::TextFitToRect | CfWrapFlag::TextFitVertical | CfWrapFlag::TextConstrain))
        AddFlagIssue(xml, L"Error", CfWrapFlag::kGroup, CfWrapFlag::TextFitToRect,
                     lead + L"These flags must be set to False: Fit Text to Rect, Fit Text Vertical, Constrain Text "
                            L"Growth");
    if (!HasItemFlag(ItemFlag::TextMultiline))
        AddFlagIssue(xml, L"Error", ItemFlag::kGroup, ItemFlag::TextMultiline,
                     lead + L"The Multiline Text Box flag must be set to True.");
    kDrawing* form = record.parentResources ? FormOf(record.parentResources.get())
                                            : dynamic_cast<kDrawing*>(record.drawing);
    kLayer* layer = EntryLayer(form);
    kShape* row = layer ? GetRowKeyShape(*layer) : nullptr;
    // A missing form, layer or row is reported in the same way as a row without the flag.
    if (!row || !row->Qry_Flag(ItemFlag::kGroup, ItemFlag::RowTextAuto))
        AddFlagIssue(xml, L"Error", ItemFlag::kGroup, ItemFlag::RowTextAuto,
                     lead + L"It must be placed inside an auto-grow text row container");
}

void fiText::Recalculate(const kParentResources& resources)
{
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    if (!m_formula && link.empty())
        return;
    // A row number is handled apart because it always belongs in this field, even when a formula
    // also writes its value somewhere else.
    const bool rowNumber = EqualsNoCase(link, L"PrintRowNumber");
    std::wstring value = GetItemFormulaValue(resources, L"");
    // A formula with a target sends its value there, and this field's own text changes only if it
    // shows a row number.
    if (m_formula && !m_formula->GetTarget().empty()) {
        SetFormulaTarget(resources, value, std::wstring(m_formula->GetTarget()));
        if (!rowNumber)
            return;
    } else if (!m_formula && !rowNumber) {
        // Other links without a formula have nothing to compute here; LinkedText supplies their
        // text.
        return;
    }
    // The row number replaces any formula value computed above.
    if (rowNumber)
        if (kLayer* layer = EntryLayer(FormOf(&resources)))
            value = FormatRowNumber(*this, *layer);
    // Stopping on an unchanged value avoids a repaint and a recalculation of the dependents.
    if (value == GetText())
        return;
    SetItemText(value);
    InvalidateIn(&resources);
    RecalcDependents(resources);
}

void fiText::SetClassification(const kParentResources* resources, const std::wstring& code, const std::wstring& text,
                               int32_t colour)
{
    formItem::SetClassification(resources, code, text, colour);
    // The base class takes the classification in every case; the text and colour are shown only by
    // a field linked to it.
    if (!EqualsNoCase(GetProperty(ItemProp::LinkItem), L"PrintRowClassification"))
        return;
    SetItemText(text);
    // The value 0x1000000 lies just outside the 24-bit colour range and is drawn as 0, black.
    if (ksText* t = GetTextElement())
        t->SetTextColor(viColor(colour == 0x1000000 ? 0 : colour));
}

void fiText::RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                           const kParentResources*)
{
    kFormGlobals& g = FormGlobals();
    // Values are kept as base64 of UTF-16LE bytes, so line breaks and non-ASCII characters survive
    // in a profile entry. The entry is read afresh on each call.
    auto decoded = [&]() {
        std::vector<uint8_t> bytes;
        XmlCursor::DecodeBase64(g.GetProfileString(section, key, L""), bytes);
        // Cuts an odd trailing byte, as each UTF-16 unit takes two: 5 bytes become 5 / 2 * 2 = 4.
        bytes.resize(bytes.size() / 2 * 2);
        return Unicode::FromUtf16LEBytes(std::string(bytes.begin(), bytes.end()));
    };
    // Kind 0 stores the value, 1 restores it and 2 forgets it; other kinds do nothing.
    if (kind == 0) {
        const std::string bytes = Unicode::ToUtf16LEBytes(GetText());
        std::wstring text = XmlCursor::EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // A profile entry is a single line, so breaks added by the encoder have to go; base64
        // doesn't need them for decoding.
        text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
                   text.end());
        g.WriteProfileString(section, key, text);
    } else if (kind == 1) {
        const std::wstring value = decoded();
        // An empty entry doesn't wipe what the field already holds.
        if (!value.empty() && value != GetText())
            SetItemText(value);
    } else if (kind == 2) {
        // The field is cleared only while it still shows the remembered value, so text typed since
        // then survives. The comparison has to come before the entry is blanked, because it reads
        // that entry.
        if (decoded() == GetText())
            SetItemText(L"", false);
        g.WriteProfileString(section, key, L"");
    }
}

std::wstring FormatFormPageNumber(const kWrkBk& workbook, int32_t formId, const std::wstring& pattern, int32_t offset)
{
    int64_t count = 0, number = 0;
    bool reached = false;
    for (kDrawing* d : workbook.GetScenes()) {
        // Skipped before the restart flag is looked at, so a suppressed form neither counts nor
        // starts a section.
        if (d->GetSceneType() != 1 || (d->FlagWord & ItemShapeFlag::SuppressPrint))
            continue;
        // A restart begins a new section at 1. Once the wanted form has been passed, it ends the
        // loop instead, leaving count as that form's section total. For A, B, C (restart), D: B
        // gets 2 of 2 because the loop stops at C, and D also gets 2 of 2.
        if (d->DrawingFlags & 0x40) {
            if (reached)
                break;
            count = 1;
        } else {
            ++count;
        }
        if (d->GetId() == formId) {
            number = count;
            reached = true;
        }
    }
    // If the form wasn't counted, number is still 0 and count is that of the last section.
    return SafeFormat::RowNumber(pattern, int32_t(offset + number), int32_t(count));
}

bool fiText::SplitToHeight(SDC& dc, int32_t height, std::wstring& overflow)
{
    // Cleared before the early return, so a failed call leaves neither old lines nor old overflow
    // behind.
    PageLines.clear();
    overflow.clear();
    if (!GetTextElement() || !GetFigure())
        return false;
    const std::wstring text = GetText();
    WorldRect r; // the item's own rectangle, without its pen
    GetFigure()->GetBounds(r);
    const WorldRect area{r.left, r.top, r.right, r.top - height};
    std::wstring fitting;
    int64_t line = 0; // of the item's own font, before the selector restores the context's
    {
        kStyleSelector sel(dc, GetStyle());
        // Empty text is measured as "X", so the item still gets the height of one line.
        dc.SplitTextToFit(text.empty() ? std::wstring(L"X") : text, area, fitting, overflow, &PageLines);
        line = dc.m_lineHeight;
    }
    if (overflow.empty() || text.empty()) {
        // For empty text any overflow could only be the placeholder's, and it must not reach the
        // caller.
        overflow.clear();
        // The box closes up to the lines used plus half a line: three lines of 400 take 1200 + 200
        // = 1400. Taking the higher of the two bottoms keeps it within the given height.
        const int64_t used = line * int64_t(PageLines.size()) + line / 2;
        const int32_t bottom = int32_t(std::max<int64_t>(int64_t(r.top) - used, int64_t(r.top) - height));
        SetFigure(new cfRect(WorldRect{r.left, r.top, r.right, bottom}));
        return false;
    }
    // The item keeps just the part that fits and takes the full height, while the caller receives
    // the rest to place elsewhere.
    SetItemText(fitting, false);
    SetFigure(new cfRect(area));
    return true;
}
