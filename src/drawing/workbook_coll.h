#pragma once
// Small records and collections of the workbook family: evidence links, the owned
// list of workbooks, form group summaries and the attachment collection of a case.
#include "core/json_util.h"
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/validation_item.h"
#include "drawing/workbook.h"

class kEvidLink : public CObject {
    DECLARE_SERIAL(kEvidLink)
public:
    kEvidLink() = default;
    kEvidLink(std::wstring t, std::array<int32_t, 4> p) : text(std::move(t)), path(p) {}
    std::wstring text;
    // Scene id, layer id, shape id, part id of the linking symbol.
    std::array<int32_t, 4> path{};
    void Serialize(CArchive& ar) override;
};

class kWrkBkColl : public CObject {
    DECLARE_DYNAMIC(kWrkBkColl)
public:
    static constexpr uint8_t kSchema = 3;
    kWrkBkColl() = default;
    ~kWrkBkColl() override;
    kWrkBkColl(const kWrkBkColl&) = delete;
    kWrkBkColl& operator=(const kWrkBkColl&) = delete;

    void Serialize(CArchive& ar) override;
    virtual void RemoveAll();
    bool FindByProperty(uint16_t id, const std::wstring& value, kWrkBk*& found) const;
    bool RemoveWorkbookByProperty(uint16_t id, const std::wstring& value, std::wstring& neighbourGuid);
    bool InsertAt(kWrkBk* workbook, int position);
    const std::vector<std::unique_ptr<kWrkBk>>& Workbooks() const { return m_books; }
    int32_t ChangeCount = 0;

protected:
    // The workbook list and, for schema 2, the retired evidence-link list.
    void SerializeList(CArchive& ar, uint8_t schema);
    std::vector<std::unique_ptr<kWrkBk>> m_books;
};

struct kFormGroup {
    int32_t showInManager = 0;
    std::wstring formName, groupName, label, formsetPath;
    int32_t occursMin = 0, occursMax = 0, occursDefault = 0;
    int32_t orderPriority = 9999;
};

struct kActiveFormGroup {
    int32_t groupId = 0;
    std::wstring groupName, note;
    std::vector<uint32_t> ids;
    std::wstring formsetPath; // a form still to be made: the formset file to take it from
};

void BuildFormGroupList(const kWrkBk& workbook, std::vector<kFormGroup>& groups);
void BuildActiveFormGroups(const kWrkBk& workbook, std::vector<kActiveFormGroup>& groups);
// Evidence links of the linking symbols of the diagram scenes (types 2 to 5), read
// through the installed evidence-link reader; nothing without a reader.
void CollectSymbolEvidenceLinks(kWrkBk& workbook, std::vector<std::unique_ptr<kEvidLink>>& links);

class XmlCursor;

// On an attachment workbook whose first scene is an image page (Scene Type 10): that
// scene and the first picture shape (class "kImage") over its layers.
bool FindAnnotatedImage(kWrkBk& workbook, kDrawing*& scene, kShape*& image);

class kAttachColl : public kWrkBkColl {
    DECLARE_DYNAMIC(kAttachColl)
public:
    static constexpr uint8_t kSchema = 4;
    void Serialize(CArchive& ar) override;
    void RemoveAll() override;

    std::vector<std::wstring> GetOrderedGuids(int sceneType) const;
    void ApplyOrder(int sceneType, const std::vector<std::wstring>& guids);
    // Moves within the attachment's kind; a move past either end does nothing.
    void MoveAttachment(const std::wstring& guid, int delta);
    // Images: the position (and " - " and the file name); others: the localised
    // letters of [ExhibitLabel].
    std::wstring GetExhibitLabel(const std::wstring& guid, bool withFileName) const;
    // The same for the attachment w at position i of its kind's order.
    static std::wstring ExhibitLabelAt(int sceneType, int i, const kWrkBk& w, bool withFileName);
    kWrkBk* FindByGuid(const std::wstring& guid) const;
    std::wstring ImagesToXml() const;
    // {"id": Guid, "label": exhibit label} for every attachment of the scene type that
    // has a scene, in attachment order, appended to the array.
    void ToJson(int sceneType, JsonValue& array, JsonDocument::AllocatorType& allocator) const;
    // The "AttachmentIndex" of the wrapped files (type 11) in file-name order, ignoring
    // case; false, nothing written, when there is none.
    bool WriteOtherAttachmentsIndex(XmlCursor& xml) const;
    // Every scene of every attachment searched with the location prefix, "|Attachments|"
    // and the attachment's Name; the hits summed.
    uint32_t Search(struct kSearchData& data, const std::wstring& prefix) const;
    // The first combo of the attachment's "Image Metadata" scene whose ClassTargetRow
    // (1120) is set: its EditTable (63), ComboValueCode (68) and ComboValueText (69).
    bool GetImageClassification(const std::wstring& guid, std::wstring& editTable, std::wstring& code,
                                std::wstring& text) const;
    // Opens the file of a wrapped-file attachment with the desktop's program.
    bool OpenAttachmentInShell(const std::wstring& guid,
                               const std::function<bool(std::wstring_view, std::wstring_view, std::ostream&,
                                                        std::wstring&)>& reader) const;

    // Appends the metadata items that fail their validation (form id 0, no path):
    // images on their "Image Metadata" scene, then the other attachments on "Attachment
    // Metadata"; filter 64 checks only items whose ValidationRule (1114) is 64 or more.
    void CollectValidationItems(kDocumentServices* doc, int filter, std::vector<kValidationItem>& items) const;

private:
    static int SceneTypeOf(const kWrkBk& w);
};
