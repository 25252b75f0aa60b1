/*
 * Walks the numbered sections of a control file, such as FormItem1 or Photo2, and hands their
 * values to the builder through setters followed by a save call. ReadFormItems also keeps the
 * template list, and the position in that list gives the slide ID of the items that follow.
 * ReadMedia covers photos, videos, diagrams and custom images, then the logo. Both move one shared
 * progress position through Step, so progressTotal has to cover the sections of both. A malformed
 * count throws and ends the read, leaving the items saved before it in the builder.
 */
#include "parvex/driver/control_file.h"

#include "parvex/builder/form_item_info.h"
#include "parvex/driver/main_module.h"
#include "parvex/driver/progress.h"

#include "core/private_profile.h"
#include "core/text_util.h"

namespace parvex {

namespace {
// A count is a decimal integer in the 16-bit range: a fraction or "&H" text is no
// count (type mismatch), unlike CInt.
int16_t Count(std::wstring_view text, SourceLine where = SourceLine::current())
{
    // CInt by itself would take "2.5" as 2 and "&HFF" as 255, so this test has to come before it.
    // Text such as "99999" passes here and fails in CInt as an overflow.
    if (text.find_first_of(L".&") != std::wstring_view::npos)
        throw VbError(vberr::kTypeMismatch, "Parvex", VbErrorText(vberr::kTypeMismatch), 0, where);
    return CInt(text, where);
}
} // namespace

std::wstring ControlReader::Get(const std::wstring& section, const std::wstring& key, const wchar_t* def) const
{
    return file.Get(section, key, def);
}

void ControlReader::Step()
{
    // The position carries on from ReadFormItems into ReadMedia. It is an Int16, so counting past
    // 32767 throws instead of wrapping.
    progressPosition += 1;
    progress.UpdatePB(progressPosition, 0, progressTotal, 10);
}

void ControlReader::ReadFormItems()
{
    for (int i = 1; i <= counts.formItems; ++i) {
        Step();
        const std::wstring s = L"FormItem" + Str(i);
        const std::wstring name = Get(s, L"Name");
        const std::wstring type = Get(s, L"Type");
        const std::wstring value = Get(s, L"Value");
        const std::wstring label = Get(s, L"Label");
        const std::wstring tableName = Get(s, L"TableName");
        const std::wstring row = Get(s, L"Row", L"0");
        const std::wstring column = Get(s, L"Column", L"0");
        // Read before the item is sorted into a kind, so a bad count throws even for a section
        // that makes no use of links, and nothing of that section is stored.
        const int16_t linkCount = Count(Get(s, L"LinkReferenceCount", L"0"));
        const std::wstring link = Get(s, L"LinkReference");
        // nextTemplate is the next free position, so the current slide is one less. Items ahead of
        // the first SlideSelector get "0", and those after the first template get "1".
        const std::wstring slide = Str(nextTemplate.value() - 1);

        if (GlobalUtil::EqualsNoCase(name, L"SlideSelector")) {
            // The first template finds nextTemplate at 1: the list grows to two entries, the name
            // goes to index 1 and entry 0 stays empty.
            templates.resize(size_t(nextTemplate.value()) + 1);
            templates[size_t(nextTemplate.value())] = value;
            nextTemplate += 1;
            // Clearing the marker lets the first table cell under the new template add its own
            // placeholder.
            tableMarker = 0;
        } else if (GlobalUtil::EqualsNoCase(type, L"fiHighlightRgn") && !value.empty()) {
            builder.SetHighlightRow(row);
            builder.SetHighlightTableName(tableName);
            builder.SetHighlightTableSlideID(slide);
            builder.SetHighlightValue(value);
            // A highlight with an empty value does not come here. It falls through to the branches
            // below and becomes a table cell, or a form item if it names no table.
            builder.SaveHighlightTableItem();
        } else if (tableName.empty()) {
            builder.SetFormItemSlideID(slide);
            builder.SetFormItemName(name);
            builder.SetFormItemValue(value);
            builder.SetFormItemType(type);
            builder.SetFormItemLinkReferenceCount(Str(linkCount));
            for (int k = 1; k <= linkCount; ++k)
                builder.SetFormItemLinkReference(k, Get(s, L"LinkReference" + Str(k)));
            // With a count of 2 the extra reference becomes number 3. A negative count is taken as
            // 0, which makes it number 1.
            if (!link.empty()) {
                // The single reference follows the numbered ones, and the count covers all.
                const Int16 total = Int16(std::max<int>(linkCount, 0) + 1);
                builder.SetFormItemLinkReferenceCount(Str(total.value()));
                builder.SetFormItemLinkReference(total.value(), link);
            }
            builder.SaveFormItem();
            // The label becomes a second form item, so "txtOfficer" is followed by
            // "txtOfficerlbl". Slide and type are set again because a saved item's fields do not
            // carry over to the next one.
            if (!label.empty()) {
                builder.SetFormItemSlideID(slide);
                builder.SetFormItemName(name + L"lbl");
                builder.SetFormItemValue(label);
                builder.SetFormItemType(type);
                builder.SaveFormItem();
            }
        } else {
            // One placeholder form item stands for the tables of a template and bears the name of
            // the first table met. Later cells find the marker equal to nextTemplate and skip
            // this, even when they name another table.
            if (nextTemplate.value() != tableMarker.value()) {
                tableMarker = nextTemplate.value();
                builder.SetFormItemSlideID(slide);
                builder.SetFormItemName(tableName);
                builder.SetFormItemType(L"fiText");
                builder.SaveFormItem();
            }
            builder.SetTableSlideID(slide);
            builder.SetTableName(tableName);
            builder.SetTableCol(column);
            builder.SetTableRow(row);
            // Cells get real line breaks here, while form item values are stored with the "<br />"
            // text as it is.
            builder.SetTableValue(ReplaceAll(value, L"<br />", L"\r\n"));
            builder.SaveTableItem();
        }
    }
}

// Adds the meta items of section s to the photo or video being built, so it has to run before that
// item's save call. A zero or negative count is still passed to the builder, but the loop then
// reads nothing.
void ControlReader::ReadMeta(const std::wstring& s, bool video)
{
    const int16_t count = Count(Get(s, L"ItemCount", L"0"));
    video ? builder.SetVideoItemCount(count) : builder.SetPhotoItemCount(count);
    const wchar_t* classMeta = video ? L"VideoSecurityClass" : L"PhotoSecurityClass";
    for (int k = 1; k <= count; ++k) {
        const std::wstring n = Str(k);
        const std::wstring meta = Get(s, L"MetaItem" + n);
        const std::wstring label = Get(s, L"Label" + n);
        const std::wstring text = Get(s, L"Text" + n);
        const std::wstring type = Get(s, L"Type" + n);
        if (video) {
            builder.SetVideoMetaItems(k, meta);
            builder.SetVideoItemLabel(k, label);
            // The match is exact, including case. A matching item sets the class of the whole
            // video and is also kept as an ordinary meta item.
            if (meta == classMeta)
                builder.SetVideoItemClass(text);
            builder.SetVideoItemText(k, text);
            builder.SetVideoItemType(k, type);
        } else {
            builder.SetPhotoMetaItems(k, meta);
            builder.SetPhotoItemLabel(k, label);
            if (meta == classMeta)
                builder.SetPhotoItemClass(text);
            builder.SetPhotoItemText(k, text);
            builder.SetPhotoItemType(k, type);
        }
    }
}

void ControlReader::ReadMedia()
{
    for (int i = 1; i <= counts.photos; ++i) {
        Step();
        const std::wstring s = L"Photo" + Str(i);
        // The section name doubles as the item's ID.
        builder.SetPhotoItemID(s);
        builder.SetPhotoItemWidth(Get(s, L"width"));
        builder.SetPhotoItemHeight(Get(s, L"height"));
        builder.SetPhotoItemPath(Get(s, L"path"));
        builder.SetPhotoClassMetaItem(Get(s, L"classificationMetaitem"));
        builder.SetPhotoItemName(Get(s, L"name"));
        builder.SetPhotoItemGuid(Get(s, L"guid"));
        builder.SetPhotoItemDescrip(Get(s, L"descrip"));
        ReadMeta(s, false);
        builder.SavePhotoItem();
    }
    for (int i = 1; i <= counts.videos; ++i) {
        Step();
        const std::wstring s = L"Video" + Str(i);
        builder.SetVideoItemID(s);
        builder.SetVideoItemPath(Get(s, L"path"));
        builder.SetVideoClassMetaItem(Get(s, L"classificationMetaitem"));
        builder.SetVideoItemName(Get(s, L"name"));
        builder.SetVideoItemGuid(Get(s, L"guid"));
        builder.SetVideoItemDescrip(Get(s, L"descrip"));
        ReadMeta(s, true);
        builder.SaveVideoItem();
    }
    for (int i = 1; i <= counts.diagrams; ++i) {
        Step();
        const std::wstring s = L"Diagram" + Str(i);
        builder.SetDiagramID(s);
        builder.SetDiagramPath(Get(s, L"path"));
        builder.SetDiagramWidth(Get(s, L"width", L"100"));
        builder.SetDiagramHeight(Get(s, L"height", L"100"));
        builder.SetDiagramWhr(Get(s, L"whr", L"1.0"));
        builder.SetDiagramClass(Get(s, L"classification"));
        builder.SetDiagramHostform(Get(s, L"hostform"));
        // A bad link count throws before SaveDiagramItem, so this diagram is not added.
        const int16_t links = Count(Get(s, L"linkcount", L"0"));
        builder.SetDiagramLinkCount(Str(links));
        for (int k = 1; k <= links; ++k)
            builder.SetDiagramLink(k, Get(s, L"link" + Str(k)));
        builder.SaveDiagramItem();
    }
    for (int i = 1; i <= counts.customImages; ++i) {
        Step();
        const std::wstring s = L"CustomImage" + Str(i);
        builder.SetCustomImageID(s);
        builder.SetCustomImageWidth(Get(s, L"width"));
        builder.SetCustomImageHeight(Get(s, L"height"));
        builder.SetCustomImagePath(Get(s, L"path"));
        builder.SetCustomImageName(Get(s, L"name"));
        builder.SetCustomImageGuid(Get(s, L"guid"));
        builder.SaveCustomImageItem();
    }
    // The logo takes no Step, so it must not be counted in progressTotal.
    builder.SetLogoWidth(Get(L"logo", L"width"));
    builder.SetLogoHeight(Get(L"logo", L"height"));
    builder.SetLogoPath(Get(L"logo", L"path"));
}

} // namespace parvex
