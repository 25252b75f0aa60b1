// Filling a Word document from the item tables.
#include "parvex/builder/form_item_info.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "platform/ooxml/word/word_document.h"

#include <algorithm>
#include <functional>

#include "core/text_util.h"

namespace parvex {

namespace {

// Fills the bookmarks of a Word document from the item, table and image records, by two routes.
// PopulateWordDoc looks up a bookmark's value by name alone, while PopulateWD looks it up by name
// and template number and passes the item to UpdateBookmark through currentFormItem and
// currentFields, which must be set before that call. UpdateBookmark then chooses by the item's
// type between text, a table, a picture and diagrams. Column bookmarks end in FillTable on both
// routes. Fills can delete tables, shapes and bookmarks, so the loops run over names collected
// beforehand and ask again whether a name still exists.
std::string U8(const std::wstring& s) { return GlobalUtil::ToUtf8(s); }
std::wstring W(const std::string& s) { return GlobalUtil::FromUtf8(s); }

// A record shorter than expected raises a subscript error here instead of reading past its end.
// UpdateBookmark counts on that: the throw becomes a log entry and the remaining bookmarks still
// get their turn.
const std::wstring& At(const Record& r, size_t i)
{
    if (i >= r.size())
        Raise(vberr::kSubscript);
    return r[i];
}

void LogMissing(ErrorClass& log, const std::string& name)
{
    log.LogProcessError("Bookmark (" + name + ") was found in template.");
    log.LogProcessError("No info was found in ini for the above Bookmark....");
}

// A Word look-up that found nothing (a bookmark or shape of that name), as it is logged.
VbError WordMemberMissing()
{
    return VbError(5, "Word", "The requested member of the collection does not exist.");
}

// Replaces a bookmark's text; a bookmark that is gone fails like the Word call.
void SetBookmarkTextOrRaise(ooxml::word::Document& doc, const std::string& name, const std::string& text)
{
    if (!doc.SetBookmarkText(name, text))
        throw WordMemberMissing();
}

bool StartsNoCase(const std::wstring& text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && GlobalUtil::EqualsNoCase(std::wstring_view(text).substr(0, prefix.size()), prefix);
}

} // namespace

// Writes the matching cell records into the table around the bookmark, adding rows as needed.
// Without combine a record names its own row; with combine the records are appended below what the
// table already holds. Table names match in any letter case, and byTemplate also requires the
// record's slide number to equal templateNumber.
void FormItemInfoCls::FillTable(ooxml::word::Document& doc, const std::string& bookmark, const std::wstring& tableName,
                                bool combine, int16_t templateNumber, bool byTemplate)
{
    auto table = doc.TableOfBookmark(bookmark);
    if (!table)
        Raise(vberr::kSubscript);  // a range without a table
    bool filled = false;
    Int16 running = 0;
    // Record 0 is passed over; the data starts at index 1, as in the other record lists walked
    // here.
    for (size_t i = 1; i < m_tableCells.size(); ++i) {
        const Record& r = m_tableCells[i];
        if (byTemplate && CInt(At(r, field::kSlide)) != templateNumber)
            continue;
        if (!GlobalUtil::EqualsNoCase(At(r, field::kTableName), tableName))
            continue;
        int col = CInt(At(r, field::kColumn));
        const int row = CInt(At(r, field::kRow));
        // Column 0 counts as column 1, so in combine mode such a record opens a new row too.
        if (col == 0)
            col = 1;
        int target;
        if (!combine) {
            // The row number is shifted by one: row 1 lands in table row 2, which leaves the
            // table's first row as it is unless a record says row 0.
            target = Int16(row + 1);
        } else {
            // Column 1 opens a new row and the other columns stay on it. With 3 rows in the table,
            // columns 1, 2, 3 all go to row 4, and the next column 1 opens row 5. A record that
            // comes before the first column 1 gets target 0 and is dropped by the check below, so
            // the order of the records matters.
            target = col == 1 ? int(Int16(table->RowCount() + 1)) : int(running);
            running = target;
        }
        // Rows.Add copies the last row; a huge row number is bounded by the 16-bit rule above.
        for (int rows = table->RowCount(); rows < target; ++rows)
            if (!table->AddRow())
                break;
        // Cells outside the table are skipped without a log entry. This also catches the case
        // where AddRow gave up before the target row was reached.
        if (table->ColumnCount() >= col && table->RowCount() >= target && target > 0 && col > 0) {
            table->SetCellText(target, col, U8(ReplaceAll(At(r, field::kCellValue), L"<br />", L"\r\n")));
            filled = true;
        }
    }
    // A call that wrote no cell removes the table. The bookmark may go with it, which is why
    // callers test Exists before using the name again.
    if (!filled)
        table->Delete();
}

void FormItemInfoCls::FillWordTable(ErrorClass&, ooxml::word::Document& doc, const std::string& bookmark,
                                    const std::wstring& tableName, bool combine)
{
    FillTable(doc, bookmark, tableName, combine, 0, false);
}

void FormItemInfoCls::FillWDTable(ErrorClass&, ooxml::word::Document& doc, const std::string& bookmark,
                                  const std::wstring& tableName, int16_t templateNumber)
{
    FillTable(doc, bookmark, tableName, false, templateNumber, true);
}

// Fills a document by bookmark name only. A column bookmark becomes a table, and any other gets
// its item's value or a visible "(name Missing)" text. A bookmark that has vanished by its turn
// ends the whole run with an error, unlike PopulateWD, which logs it and goes on.
void FormItemInfoCls::PopulateWordDoc(ErrorClass& log, ooxml::word::Document& doc, IProgressWindow& progress)
{
    const std::vector<std::string> names = doc.Bookmarks();
    std::wstring caption = LangText(L"220", L"Loading Word Doc Information...");
    progress.SetCaption(caption);
    for (const auto& n : names) {
        if (!doc.Exists(n))
            Raise(vberr::kSubscript);  // taken away by an earlier fill
        const std::wstring name = W(n);
        if (doc.IsColumnBookmark(n)) {
            FillWordTable(log, doc, n, name, false);
            // After the table's own cells come those of the entries that refer to it. An entry
            // carries the bookmark name between its first and second tilde: "A~Devices~2" and
            // "A~Devices" both belong to the bookmark Devices. The whole entry, not just that
            // part, is the table name searched for in the cells.
            for (size_t i = 1; i < m_tableNames.size(); ++i) {
                const std::wstring& entry = m_tableNames[i];
                const size_t a = entry.find(L'~');
                if (a == std::wstring::npos)
                    continue;
                const size_t b = entry.find(L'~', a + 1);
                if (entry.substr(a + 1, b == std::wstring::npos ? std::wstring::npos : b - a - 1) == name &&
                    doc.Exists(n))
                    FillWordTable(log, doc, n, entry, true);
            }
            continue;
        }
        std::wstring value;
        if (name != L"IncidentSecurityClassHeader" && name != L"IncidentSecurityClassFooter") {
            value = GetFormItemValue(name);
        } else {
            // For these two bookmarks the text now standing in the document is the key of the
            // look-up, not the bookmark's name. It must therefore be read before SetBookmarkText
            // replaces it.
            value = GetFormItemValue(W(doc.BookmarkText(n).value_or("")));
            if (StartsNoCase(value, L"Secret"))
                doc.FormatBookmark(n, 255, true);
            else if (StartsNoCase(value, L"Confidential"))
                doc.FormatBookmark(n, 8388608, true);
            else if (StartsNoCase(value, L"Unclassified"))
                doc.FormatBookmark(n, 32768, true);
        }
        // Three outcomes: a real value is written, "-1" stands for an item that was not found, and
        // an empty value gets the Missing text without a log entry.
        if (!value.empty() && value != L"-1") {
            doc.SetBookmarkText(n, U8(value));
        } else if (value == L"-1") {
            // Bookmarks with these names keep their present text and are not logged when no item
            // exists for them.
            static const wchar_t* const reserved[] = {L"PhotoBlock", L"PhotoXml", L"PhotoDesc", L"PhotoEnd",
                                                      L"Confidential", L"Secret", L"Unclassified"};
            if (std::find(std::begin(reserved), std::end(reserved), name) == std::end(reserved)) {
                LogMissing(log, n);
                doc.SetBookmarkText(n, "(" + n + " Missing)");
            }
        } else {
            doc.SetBookmarkText(n, "(" + n + " Missing)");
        }
    }
}

// Fills a document for one template number. AddU and SinglePage are switches rather than places
// for data, so they are sorted out and deleted before the filling starts; AddU turns on the
// marking prefix in UpdateBookmark.
void FormItemInfoCls::PopulateWD(ErrorClass& log, ooxml::word::Document& doc, int, int16_t templateNumber)
{
    bool marking = false, singlePage = false;
    std::vector<std::string> names;
    for (const auto& n : doc.Bookmarks()) {
        if (n == "AddU")
            marking = true;
        else if (n == "SinglePage")
            singlePage = true;
        else
            names.push_back(n);
    }
    if (marking)
        doc.DeleteBookmark("AddU");
    if (singlePage)
        doc.DeleteBookmark("SinglePage");
    for (const auto& n : names) {
        // A bookmark taken away by an earlier fill is logged; the steps go on without it.
        if (!doc.Exists(n))
            log.LogProcessError("FormItemInfoCls::PopulateWD - " + ErrorText(WordMemberMissing()));
        try {
            // Index of the item for this bookmark and template, or -1 if there is none. A look-up
            // that throws is logged and only this bookmark is skipped.
            currentFormItem = FindFormItemOnSlide(W(n), templateNumber);
        } catch (const std::exception& e) {
            log.LogProcessError("FormItemInfoCls::PopulateWD - " + ErrorText(e));
            continue;
        }
        if (currentFormItem != -1) {
            // UpdateBookmark takes no item as an argument and reads currentFields instead, so this
            // assignment has to come first.
            currentFields = m_formItems[size_t(currentFormItem)];
            UpdateBookmark(log, doc, n, templateNumber, marking);
        } else {
            // The place goes quietly: a placeholder shape of the same name, else the text.
            try {
                if (doc.HasShape(n)) {
                    doc.SetShapeText(n, "");
                    doc.DeleteShape(n);
                } else {
                    doc.SetBookmarkText(n, "");
                }
            } catch (const std::exception&) {
            }
            LogMissing(log, n);
        }
    }
}

// Carries out one item according to its type. Single steps are wrapped so that a failure costs
// only that step; whatever escapes them is caught at the end and logged, so one bad item does not
// stop PopulateWD. An item of another type changes nothing.
void FormItemInfoCls::UpdateBookmark(ErrorClass& log, ooxml::word::Document& doc, const std::string& bookmark,
                                     int16_t templateNumber, bool marking)
{
    // A failed step is logged and the next one goes on with what there is.
    auto logStep = [&](const std::exception& e) {
        log.LogProcessError("FormItemInfoCls::UpdateBookmark - " + ErrorText(e));
    };
    auto step = [&](const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            logStep(e);
        }
    };
    // The placeholder shape named like the bookmark; a missing one is a failed look-up.
    auto lookUpPlaceholder = [&] {
        const bool found = doc.HasShape(bookmark);
        if (!found)
            logStep(WordMemberMissing());
        return found;
    };
    try {
        const std::wstring& value = At(currentFields, field::kValue);
        const std::wstring& type = At(currentFields, field::kType);
        auto setText = [&] {
            const std::wstring text = ReplaceAll(value, L"<br />", L"\r\n");
            // The marking goes in front only if AddU was present, the value is not empty and the
            // bookmark is not one of the three row labels. With the marking "(U)", the value "A<br
            // />B" becomes "(U) A", a line break and "B".
            const bool prefix = marking && !value.empty() && bookmark != "DeviceRowLabel" &&
                                bookmark != "MainChargeRowLabel" && bookmark != "DeviceRowLabelCopy";
            SetBookmarkTextOrRaise(doc, bookmark, U8(prefix ? m_itemClassMarking + L" " + text : text));
        };
        if (type == L"fiCombo" || type == L"fiRichText") {
            setText();
        } else if (type == L"fiText") {
            if (doc.IsColumnBookmark(bookmark))
                FillWDTable(log, doc, bookmark, W(bookmark), templateNumber);
            else
                setText();
        } else if (type == L"fiEvidLink") {
            // An item without a link reference has no field 5: a failed read, then an empty link.
            std::wstring link;
            step([&] { link = At(currentFields, 5); });
            const int16_t photo = FindPhoto(link, &log);
            const bool placeholder = lookUpPlaceholder();
            // The box is read now because the branches below may delete the placeholder. Without
            // one it stays at zero.
            const auto box = placeholder ? doc.ShapeBoxOf(bookmark) : std::nullopt;
            int32_t left = 0, top = 0, width = 0, height = 0;
            if (box) {
                left = int32_t(RoundHalfEven(box->left));
                top = int32_t(RoundHalfEven(box->top));
                width = int32_t(RoundHalfEven(box->width));
                height = int32_t(RoundHalfEven(box->height));
            }
            // A photo takes precedence: custom images are searched only when no photo has the
            // link.
            const int16_t custom = photo != -1 ? int16_t(-1) : FindCustomImage(link, &log);
            if (photo != -1) {
                // Without its placeholder the photo has nowhere to go: that is logged and the
                // bookmark keeps its text.
                AddPhotoToWord(log, doc, bookmark, photo);
            } else if (custom == -1) {
                if (!placeholder)
                    SetBookmarkTextOrRaise(doc, bookmark, "");
                else {
                    doc.SetShapeText(bookmark, "");
                    // Under its new name the emptied shape is no longer found by a look-up of the
                    // bookmark's name.
                    doc.RenameShape(bookmark, "Skip");
                }
            } else {
                // The bookmark goes first; the placeholder goes once the picture that it
                // anchors is in, or at once when no picture can be placed.
                step([&] {
                    if (!doc.DeleteBookmark(bookmark))
                        throw WordMemberMissing();
                });
                const Record& c = m_customImages[size_t(custom)];
                // Width and height start at 0 and are read in separate steps, so an unreadable one
                // leaves 0 and the test below skips the picture.
                int32_t w = 0, h = 0;
                step([&] { w = CLng(At(c, field::kWidth)); });
                step([&] { h = CLng(At(c, field::kHeight)); });
                if (placeholder && w >= 1 && h >= 1) {
                    // The cast keeps the fraction: 400 by 300 gives 1.33, where integer division
                    // would give 1.
                    FitToRatio(left, top, width, height, double(w) / h);
                    std::string error;
                    if (!doc.AddPicture(U8(At(c, field::kCiPath)),
                                        ooxml::word::ShapeBox{double(left), double(top), double(width), double(height)},
                                        bookmark, &error))
                        log.LogProcessError(error);
                }
                if (placeholder)
                    doc.DeleteShape(bookmark);
            }
        } else if (type == L"fiDrView") {
            const int16_t links = CInt(At(currentFields, field::kLinkCount).empty() ? L"0" : currentFields[field::kLinkCount]);
            const bool placeholder = lookUpPlaceholder();
            if (links <= 0) {
                if (placeholder)
                    doc.SetShapeText(bookmark, "");
                else
                    SetBookmarkTextOrRaise(doc, bookmark, "");
            } else {
                for (int i = 1; i <= links; ++i) {
                    // Diagram references follow one another from field 5 on, so link 1 is field 5
                    // and link 2 is field 6. A reference without a diagram is passed over.
                    const int16_t d = FindDiagram(size_t(4 + i) < currentFields.size() ? currentFields[size_t(4 + i)] : L"", &log);
                    if (d == -1)
                        continue;
                    // AddWordDiagram deletes the placeholder once it has placed a diagram. From
                    // the second link on, a page is therefore appended first, and that page has to
                    // bring a shape of the bookmark's name. Its SinglePage bookmark is removed
                    // again.
                    if (i > 1) {
                        step([&] {
                            std::string error;
                            if (!doc.InsertFileAtEnd(WordTemplatePath(m_templatePath, L"drawing.doc"), false, &error))
                                throw VbError(5152, "Word", error);
                        });
                        step([&] {
                            if (!doc.DeleteBookmark("SinglePage"))
                                throw WordMemberMissing();
                        });
                    }
                    step([&] { AddWordDiagram(log, doc, bookmark, d); });
                }
            }
        }
    } catch (const std::exception& e) {
        logStep(e);
    }
}

} // namespace parvex
