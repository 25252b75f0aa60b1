/*
 * Declares the shared state of a briefing build and the operations that read it to fill Word
 * documents and slide decks. An item is built by calling the setters of its kind and then that
 * kind's save, which appends a row and blanks the current record. Output code gets at the rows
 * through the table accessors or by an index from a lookup, where -1 means none.
 * InitializeContainers empties the tables for another run without touching the settings.
 */
#pragma once
// The briefing builder's case: settings, the current record of each item kind and the
// item tables the control-file reader fills. Records are kept as lists of fields, so a
// value holding the delimiter stays one field; tables are numbered from 1 with an empty
// entry 0 and 16-bit indexes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml::word {
// Forward declarations suffice because this header uses the document types only in references,
// aliases and function declarations. Code that calls or defines those functions needs the full
// types.
class Document;
}
namespace ooxml::pptx {
class Presentation;
class Slide;
class Shape;
} // namespace ooxml::pptx

namespace parvex {

class ErrorClass;
class IProgressWindow;

using Record = std::vector<std::wstring>;
// Entry 0 is an empty record; real records start at 1.
using Table = std::vector<Record>;

namespace field {
// Form item.
constexpr int kSlide = 0, kName = 1, kValue = 2, kType = 3, kLinkCount = 4;
// Photo and video.
constexpr int kId = 0, kWidth = 1, kHeight = 2, kPath = 3, kPhotoName = 4, kDescrip = 5, kGuid = 6, kClass = 7,
              kClassMeta = 8, kMetaCount = 9;
// Diagram.
constexpr int kDgmPath = 3, kWhr = 4, kDgmClass = 5, kHostform = 6, kDgmLinkCount = 7;
// Table cell and highlight.
constexpr int kTableName = 1, kRow = 2, kColumn = 3, kCellValue = 4, kHighlightValue = 3;
// Custom image.
constexpr int kCiPath = 3, kCiName = 4, kCiGuid = 5;
} // namespace field

// A Word template of the folder: ".doc" sought as ".docx", any letter case.
std::filesystem::path WordTemplatePath(const std::wstring& folder, const std::wstring& name);

// Every field is stored as text, counts and slide numbers included; conversion to a number happens
// when a save or a lookup needs it. A row may be longer than the field constants suggest, because
// list values follow the fixed fields.
class FormItemInfoCls {
public:
    FormItemInfoCls();

    // ---- Settings.
    void SetTemplatePath(std::wstring v) { m_templatePath = std::move(v); }
    void SetItemClassMarking(std::wstring v) { m_itemClassMarking = std::move(v); }
    void SetRegexStringToDisplayItems(std::wstring v) { m_displayPattern = std::move(v); }
    void SetUnclassColor(std::wstring v) { m_unclassColor = std::move(v); }
    void SetConfidentialColor(std::wstring v) { m_confidentialColor = std::move(v); }
    void SetSecretColor(std::wstring v) { m_secretColor = std::move(v); }
    // LangText passes this path along on each call, so a change takes effect with the next text
    // read.
    void SetLangIni(std::wstring v) { m_langIni = std::move(v); }
    // Fields are stored apart, so changing the delimiter alters only what Joined produces,
    // including for rows saved earlier.
    void SetDelimiter(std::wstring v) { m_delimiter = std::move(v); }
    void SetVersion(std::wstring v) { m_version = std::move(v); }
    const std::wstring& TemplatePath() const { return m_templatePath; }
    const std::wstring& LangIni() const { return m_langIni; }
    const std::wstring& Delimiter() const { return m_delimiter; }
    const std::wstring& Version() const { return m_version; }
    const std::wstring& ItemClassMarking() const { return m_itemClassMarking; }
    const std::wstring& UnclassColor() const { return m_unclassColor; }
    const std::wstring& ConfidentialColor() const { return m_confidentialColor; }
    const std::wstring& SecretColor() const { return m_secretColor; }

    // Run by the constructor, and callable again to start over. References and indexes into the
    // old tables must not be used afterwards.
    void InitializeContainers();

    // ---- Form item.
    void SetFormItemSlideID(std::wstring v) { m_formItem[field::kSlide] = std::move(v); }
    // A field whose setter is not called is saved as empty text, since the previous save cleared
    // it. If that save raised an error during its checks, the old values are still there.
    void SetFormItemName(std::wstring v) { m_formItem[field::kName] = std::move(v); }
    void SetFormItemValue(std::wstring v) { m_formItem[field::kValue] = std::move(v); }
    void SetFormItemType(std::wstring v) { m_formItem[field::kType] = std::move(v); }
    // The text is not checked here. SaveFormItem converts it, and empty text means no links.
    void SetFormItemLinkReferenceCount(std::wstring v) { m_formItem[field::kLinkCount] = std::move(v); }
    // Number links from 1 upwards. Link k ends up at field 4 + k of the saved row, so the first
    // follows directly after kLinkCount.
    void SetFormItemLinkReference(int k, std::wstring v) { SetIndexed(m_formLinks, k, std::move(v)); }
    // True is the only value returned; a count that its list cannot cover, or a full table, is
    // reported by a raised error instead.
    bool SaveFormItem();

    // ---- Photo.
    void SetPhotoItemID(std::wstring v) { m_photo[field::kId] = std::move(v); }
    void SetPhotoItemWidth(std::wstring v) { m_photo[field::kWidth] = std::move(v); }
    void SetPhotoItemHeight(std::wstring v) { m_photo[field::kHeight] = std::move(v); }
    void SetPhotoItemPath(std::wstring v) { m_photo[field::kPath] = std::move(v); }
    void SetPhotoItemName(std::wstring v) { m_photo[field::kPhotoName] = std::move(v); }
    void SetPhotoItemDescrip(std::wstring v) { m_photo[field::kDescrip] = std::move(v); }
    void SetPhotoItemGuid(std::wstring v) { m_photo[field::kGuid] = std::move(v); }
    void SetPhotoItemClass(std::wstring v) { m_photo[field::kClass] = std::move(v); }
    void SetPhotoClassMetaItem(std::wstring v) { m_photo[field::kClassMeta] = std::move(v); }
    // The number becomes text because a record holds only strings; the save reads it back with
    // CInt.
    void SetPhotoItemCount(int16_t n) { m_photo[field::kMetaCount] = std::to_wstring(n); }
    // This and the next three setters fill parallel lists that share the index k. For a count of
    // n, each of the four must reach at least entry n or the save raises an error.
    void SetPhotoMetaItems(int k, std::wstring v) { SetIndexed(m_photoMeta[0], k, std::move(v)); }
    void SetPhotoItemLabel(int k, std::wstring v) { SetIndexed(m_photoMeta[1], k, std::move(v)); }
    void SetPhotoItemText(int k, std::wstring v) { SetIndexed(m_photoMeta[2], k, std::move(v)); }
    void SetPhotoItemType(int k, std::wstring v) { SetIndexed(m_photoMeta[3], k, std::move(v)); }
    bool SavePhotoItem();

    // ---- Video (same layout as a photo).
    void SetVideoItemID(std::wstring v) { m_video[field::kId] = std::move(v); }
    // Videos use the photo field constants but have their own record and lists, so a photo and a
    // video can be under way at the same time.
    void SetVideoItemWidth(std::wstring v) { m_video[field::kWidth] = std::move(v); }
    void SetVideoItemHeight(std::wstring v) { m_video[field::kHeight] = std::move(v); }
    void SetVideoItemPath(std::wstring v) { m_video[field::kPath] = std::move(v); }
    void SetVideoItemName(std::wstring v) { m_video[field::kPhotoName] = std::move(v); }
    void SetVideoItemDescrip(std::wstring v) { m_video[field::kDescrip] = std::move(v); }
    void SetVideoItemGuid(std::wstring v) { m_video[field::kGuid] = std::move(v); }
    void SetVideoItemClass(std::wstring v) { m_video[field::kClass] = std::move(v); }
    void SetVideoClassMetaItem(std::wstring v) { m_video[field::kClassMeta] = std::move(v); }
    // As with photos, entries beyond this count are not written to the row. They also stay in the
    // lists, so the count of the next video must match what was set for that video.
    void SetVideoItemCount(int16_t n) { m_video[field::kMetaCount] = std::to_wstring(n); }
    void SetVideoMetaItems(int k, std::wstring v) { SetIndexed(m_videoMeta[0], k, std::move(v)); }
    void SetVideoItemLabel(int k, std::wstring v) { SetIndexed(m_videoMeta[1], k, std::move(v)); }
    void SetVideoItemText(int k, std::wstring v) { SetIndexed(m_videoMeta[2], k, std::move(v)); }
    void SetVideoItemType(int k, std::wstring v) { SetIndexed(m_videoMeta[3], k, std::move(v)); }
    bool SaveVideoItem();

    // ---- Diagram.
    void SetDiagramID(std::wstring v) { m_diagram[field::kId] = std::move(v); }
    void SetDiagramWidth(std::wstring v) { m_diagram[field::kWidth] = std::move(v); }
    void SetDiagramHeight(std::wstring v) { m_diagram[field::kHeight] = std::move(v); }
    // The first four fields line up with those of a photo, but from index 4 on the two layouts
    // differ, so photo constants must not be used on a diagram row.
    void SetDiagramPath(std::wstring v) { m_diagram[field::kDgmPath] = std::move(v); }
    void SetDiagramWhr(std::wstring v) { m_diagram[field::kWhr] = std::move(v); }
    void SetDiagramClass(std::wstring v) { m_diagram[field::kDgmClass] = std::move(v); }
    void SetDiagramHostform(std::wstring v) { m_diagram[field::kHostform] = std::move(v); }
    void SetDiagramLinkCount(std::wstring v) { m_diagram[field::kDgmLinkCount] = std::move(v); }
    // Link k is saved at field 7 + k, directly after kDgmLinkCount.
    void SetDiagramLink(int k, std::wstring v) { SetIndexed(m_dgmLinks, k, std::move(v)); }
    bool SaveDiagramItem();

    // ---- Table cell, highlight, custom image, logo.
    void SetTableSlideID(std::wstring v) { m_cell[field::kSlide] = std::move(v); }
    // Each save stores a single cell, so a table of 3 rows and 2 columns takes 6 saves with slide,
    // name, row and column set again each time.
    void SetTableName(std::wstring v) { m_cell[field::kTableName] = std::move(v); }
    void SetTableRow(std::wstring v) { m_cell[field::kRow] = std::move(v); }
    void SetTableCol(std::wstring v) { m_cell[field::kColumn] = std::move(v); }
    void SetTableValue(std::wstring v) { m_cell[field::kCellValue] = std::move(v); }
    bool SaveTableItem();
    // Slide, table name and row share their positions with a table cell. A highlight has no
    // column, which is why its value sits at index 3 and not 4.
    void SetHighlightTableSlideID(std::wstring v) { m_highlight[field::kSlide] = std::move(v); }
    void SetHighlightTableName(std::wstring v) { m_highlight[field::kTableName] = std::move(v); }
    void SetHighlightRow(std::wstring v) { m_highlight[field::kRow] = std::move(v); }
    void SetHighlightValue(std::wstring v) { m_highlight[field::kHighlightValue] = std::move(v); }
    bool SaveHighlightTableItem();
    // The identifier has to stay in field 0, because FindCustomImage compares that field.
    void SetCustomImageID(std::wstring v) { m_customImage[field::kId] = std::move(v); }
    void SetCustomImageWidth(std::wstring v) { m_customImage[field::kWidth] = std::move(v); }
    void SetCustomImageHeight(std::wstring v) { m_customImage[field::kHeight] = std::move(v); }
    void SetCustomImagePath(std::wstring v) { m_customImage[field::kCiPath] = std::move(v); }
    void SetCustomImageName(std::wstring v) { m_customImage[field::kCiName] = std::move(v); }
    void SetCustomImageGuid(std::wstring v) { m_customImage[field::kCiGuid] = std::move(v); }
    bool SaveCustomImageItem();
    // The logo has no save and no table: width, height and path sit at 0, 1 and 2 of one record,
    // which keeps its values until they are set again.
    void SetLogoWidth(std::wstring v) { m_logo[0] = std::move(v); }
    void SetLogoHeight(std::wstring v) { m_logo[1] = std::move(v); }
    void SetLogoPath(std::wstring v) { m_logo[2] = std::move(v); }
    const Record& Logo() const { return m_logo; }

    // Names are appended as given, so adding the same name twice yields two entries.
    void AddTable(std::wstring v);
    int16_t GetNumOfDuplicates() const { return m_duplicates; }

    // ---- Tables (entry 0 empty).
    const Table& FormItems() const { return m_formItems; }
    // Later saves may reallocate a table, so do not hold a reference to a row across them. An
    // index stays valid, since a save adds only at the end.
    const Table& Photos() const { return m_photos; }
    const Table& Videos() const { return m_videos; }
    const Table& Diagrams() const { return m_diagrams; }
    const Table& TableCells() const { return m_tableCells; }
    const Table& Highlights() const { return m_highlights; }
    const Table& CustomImages() const { return m_customImages; }
    const std::vector<std::wstring>& TableNames() const { return m_tableNames; }
    // This reference is writable, so rows added through it bypass the size check in Append. Keep
    // entry 0 in place and stay within 32767 for 16-bit indexes.
    Table& FrameColors() { return m_frameColors; }
    Table& DiagramLinks() { return m_diagramLinkList; }
    // The joined text of a record (each field followed by the delimiter), as logs show it.
    std::wstring Joined(const Record& r) const;

    // ---- Shared helpers.
    // -1 when none; names without regard to case.
    int16_t FindFormItemOnSlide(std::wstring_view name, int16_t slide) const;
    // With equal names on several slides the item saved first wins; use FindFormItemOnSlide where
    // the slide matters.
    int16_t FindFormItem(std::wstring_view name) const;
    // "<br />" as CR LF; "-1" when no item has the name.
    std::wstring GetFormItemValue(std::wstring_view name) const;
    static std::wstring ReplaceAll(std::wstring_view text, std::wstring_view find, std::wstring_view replacement);
    // The ratio is width divided by height, and the four values are changed in place. The box only
    // shrinks: either left and width change or top and height do, and a box that already fits is
    // left alone.
    static void FitToRatio(int32_t& left, int32_t& top, int32_t& width, int32_t& height, double ratio);
    static std::wstring ReadIniValue(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                                     const std::wstring& file);
    // A language text of section QlmPptString with its English default.
    std::wstring LangText(std::wstring_view key, std::wstring_view def) const;
    static std::wstring HEXCOL2RGB(std::wstring_view colour);

    // ---- Item lookup: -1 when none; identifiers without regard to case.
    int16_t FindDiagram(std::wstring_view id, ErrorClass* log = nullptr) const;
    // Without a log, a row that fails to compare is passed over silently, so pass one where such
    // rows should be noticed.
    int16_t FindPhoto(std::wstring_view id, ErrorClass* log = nullptr) const;
    int16_t FindCustomImage(std::wstring_view id, ErrorClass* log = nullptr) const;

    // ---- Word output (a .docx opened by the caller).
    // Every bookmark from the form item of its name; classification colours on the
    // header and footer; tables from the table-cell table.
    void PopulateWordDoc(ErrorClass& log, ooxml::word::Document& doc, IProgressWindow& progress);
    // The bookmarks of one template number.
    void PopulateWD(ErrorClass& log, ooxml::word::Document& doc, int unused, int16_t templateNumber);
    // Fill the first table of the bookmark's range; combine lays one record per row.
    void FillWordTable(ErrorClass& log, ooxml::word::Document& doc, const std::string& bookmark,
                       const std::wstring& tableName, bool combine);
    void FillWDTable(ErrorClass& log, ooxml::word::Document& doc, const std::string& bookmark,
                     const std::wstring& tableName, int16_t templateNumber);

    // One photo page per shown photo, from "photo.docx" of the templates folder.
    void LoadPhotosToWordDoc(ErrorClass& log, ooxml::word::Document& doc, int unused);
    // ECMAScript search, case ignored; false for empty text, true for an empty pattern.
    static bool FirstMatch(const std::wstring& pattern, const std::wstring& text);
    // Name of the running program, for the band graphic <templates>/<name>.png.
    std::wstring programName = L"Parvex";

    // ---- Slides (a deck of platform/ooxml/presentation).
    using Deck = ooxml::pptx::Presentation;
    using PSlide = ooxml::pptx::Slide;
    using PShape = ooxml::pptx::Shape;
    // The first tag whose name is key followed by the beginning of suffix, any case.
    static std::wstring GetShapeTag(const PShape& shape, std::wstring_view key, std::wstring_view suffix);
    static std::wstring GetSlideTag(const PSlide& slide, std::wstring_view key, std::wstring_view suffix);
    void PlaceLogo(ErrorClass& log, PSlide& slide, PShape& shape);
    bool SetReturnLinks(ErrorClass& log, Deck& deck, int32_t slideIndex);
    bool AddDiagram(ErrorClass& log, Deck& deck, PSlide& slide, PShape& shape, int16_t diagramIndex);
    bool AddPhotosToPPP(ErrorClass& log, Deck& deck, IProgressWindow& progress, int16_t formItemCount);
    bool AddPhotoToSlide(ErrorClass& log, PSlide& slide, PShape& shape, int16_t photo, bool link);
    bool AddVideosToPPP(ErrorClass& log, Deck& deck, IProgressWindow& progress, int16_t formItemCount);
    void AddVideoToSlide(ErrorClass& log, Deck& deck, PSlide& slide, PShape& shape, int16_t video);
    void FinishDuplicates(ErrorClass& log, Deck& deck, IProgressWindow& progress);
    // A by-value PSlide is allowed in this declaration although the type is incomplete here; the
    // definition and every call need the complete type.
    void UpdateSlideInfo(ErrorClass& log, Deck& deck, PSlide slide, IProgressWindow& progress, int16_t templateIndex);
    void FinishPresentation(ErrorClass& log, Deck& deck, IProgressWindow& progress);
    void FixOverFlow(ErrorClass& log, Deck& deck, PSlide slide, PShape& shape, IProgressWindow& progress,
                     int16_t lowestTop, int16_t lowestHeight, bool firstCall, int16_t returnSlide, int depth = 0);
    int16_t SplitTable(ErrorClass& log, Deck& deck, PSlide slide, PShape& table, int32_t limit);
    bool UpdateShape(ErrorClass& log, Deck& deck, PSlide& slide, PShape& shape);
    bool FillText(ErrorClass& log, Deck& deck, PShape& shape, std::wstring_view value);
    // A private overload of the same name works on Word documents; the type of the first argument
    // selects between them.
    bool FillTable(Deck& deck, PSlide& slide, PShape& shape, int16_t slidePosition, std::wstring_view tableName,
                   ErrorClass* log = nullptr);
    bool FillPivotTable(Deck& deck, PSlide& slide, PShape& shape, int16_t slidePosition, std::wstring_view tableName,
                        int16_t startRow);
    static int16_t GetRowOverFlowIndex(PShape& shape, Deck& deck, int32_t maxHeight);
    // Writable like FrameColors, and likewise cut back to its empty entry 0 by
    // InitializeContainers.
    Table& SlideCounters() { return m_slideCounters; }
    void AddDuplicates(int n);
    // Where photo and video templates, band graphic and continuation templates are found.
    std::wstring TemplateFile(std::wstring_view name) const;

    // The item being placed.
    int16_t currentFormItem = -1;
    // Starts with no fields at all, unlike the sized current records below, so it must be filled
    // before a field constant can index it. InitializeContainers resets neither this nor
    // currentFormItem.
    Record currentFields;

private:
    void UpdateBookmark(ErrorClass& log, ooxml::word::Document& doc, const std::string& bookmark,
                        int16_t templateNumber, bool marking);
    bool AddWordDiagram(ErrorClass& log, ooxml::word::Document& doc, const std::string& shape, int16_t diagram);
    bool AddPhotoToWord(ErrorClass& log, ooxml::word::Document& doc, const std::string& shape, int16_t photo);
    void FillTable(ooxml::word::Document& doc, const std::string& bookmark, const std::wstring& tableName,
                   bool combine, int16_t templateNumber, bool byTemplate);
    // Accepts k from 0 to 32767 and raises a subscript error otherwise. The list ends exactly at k
    // afterwards.
    static void SetIndexed(std::vector<std::wstring>& list, int k, std::wstring v);
    // Being handed the table, record and lists, this one routine serves all seven item kinds. A
    // null countField marks a kind without lists.
    static bool Append(Table& table, Record& current, const std::wstring* countField,
                       std::vector<std::vector<std::wstring>*> lists);

    std::wstring m_templatePath, m_itemClassMarking, m_displayPattern, m_unclassColor, m_confidentialColor,
        m_secretColor, m_langIni, m_delimiter, m_version;
    // The constructor sets the sizes and Append keeps them, clearing the strings without removing
    // them. An extra fixed field also shifts the list values behind it: in a form item, the first
    // link would move from 5 to 6.
    Record m_formItem, m_photo, m_video, m_diagram, m_cell, m_highlight, m_customImage, m_logo;
    // The order of the four lists fixes the layout of a saved photo or video: meta item, label,
    // text and type. With 10 fixed fields the first group takes 10 to 13 and the second 14 to 17.
    std::vector<std::wstring> m_formLinks, m_photoMeta[4], m_videoMeta[4], m_dgmLinks;
    Table m_formItems, m_photos, m_videos, m_diagrams, m_tableCells, m_highlights, m_customImages;
    // Entry 0 is an empty name, so real names start at 1 as rows do in the tables.
    std::vector<std::wstring> m_tableNames;
    Table m_frameColors, m_diagramLinkList, m_slideCounters;
    // Set back to 0 together with the tables, so the number covers the time since the last
    // InitializeContainers.
    int16_t m_duplicates = 0;
};

} // namespace parvex
