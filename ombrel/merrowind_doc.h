#pragma once
// The rendering library's legacy document: the workbook, the attachments and the
// trailer of a case, diagram, template or symbol file, read (never written) by the
// library's own build of the model. CDossekDocHdr here is the library's header reader.
// The document is created by its run-time class (CreateMerrowindDoc).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "platform/cmd/cmd_document.h"
#include "shapes/events.h"

class CArchive;
class IStorage;
class kCustomListColl;

// Capability bits a readable header may carry.
inline constexpr uint32_t LegacyCapabilityMask = 127;

struct CDossekDocHdr {
    uint8_t version = 0;
    std::array<char, 3> magic{};
    std::array<uint8_t, 16> identifier{};
    std::array<char, 32> productName{};
    std::array<char, 12> versionText{};
    uint32_t mask = 0;
    std::array<char, 32> sourceText{};
    std::wstring trailingText;

    // Readability codes.
    static constexpr int kReadable = 1;
    static constexpr int kLaterVersion = 3;
    static constexpr int kNotReadable = 4;
    static constexpr int kEmpty = 5;
    static constexpr int kIncompatible = 6;

    // From a loading archive, with the trailing text from version 154; the version
    // (0 when the magic or identifier is wrong). Archive errors propagate.
    int Read(CArchive& ar);
    // The readability code of a file's bytes; the record receives the header. On a
    // code other than 1 the message is set.
    int CheckFileReadable(std::span<const uint8_t> file, const std::wstring& path, std::wstring& message);
    // Code of a header that was read: version 0 gives 4, version 1 gives 1, otherwise
    // the acceptance rule.
    int Readability() const;
    static std::wstring FormatReadabilityMessage(const CDossekDocHdr& header, int code, const std::wstring& path);
    void SetLegacyProductInfo(bool firstFamily);
    std::wstring GetProductName() const;
    std::wstring GetVersionText() const;

private:
    bool IsValid() const;
};

class CMerrowindDoc : public CDocument, public kDocumentServices {
    DECLARE_DYNCREATE(CMerrowindDoc)
public:
    CMerrowindDoc();
    ~CMerrowindDoc() override;
    CMerrowindDoc(const CMerrowindDoc&) = delete;
    CMerrowindDoc& operator=(const CMerrowindDoc&) = delete;

    kWrkBk* GetWorkbook();
    kAttachColl& Attachments() { return m_attachments; }
    const CDossekDocHdr* GetHeader() const { return m_header.get(); }
    // A new workbook with one new drawing.
    void CreateDefaultWorkbook();
    // The new-document step (contents deleted, no path, unmodified), then a default
    // workbook.
    virtual bool OnNewDocument();
    // Writes the document to the path (SaveLegacyDocumentToFile); unmodified on success.
    virtual bool OnSaveDocument(const std::wstring& path);
    // Loading: LoadFromArchive. Storing: the reading layout of a plain file.
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    // Load branch of the archive (a plain file): header, workbook, attachments by
    // version, trailer, document kind. Throws ArchiveException.
    void LoadFromArchive(CArchive& ar);
    // The "Contents" stream form; false with the message on a header that is not readable.
    bool LoadWorkbookStream(CArchive& ar, const std::wstring& path, std::wstring& message);
    void SerializeTrailer(CArchive& ar);

    std::wstring GetProperty(uint16_t id) const;
    void SetProperty(uint16_t id, const std::wstring& text);
    int32_t GetDocType();
    void SetDocType(int32_t kind);
    int32_t DetermineDocType(const std::wstring& path);
    int32_t TrailerValue() const { return m_trailerValue; }

    // The reading layout into a storing archive; a "Contents" stream carries no
    // attachment collection after the workbook.
    void StoreInto(CArchive& ar, bool contentsStream);

private:
    std::unique_ptr<kWrkBk> m_workbook;
    kAttachColl m_attachments;
    std::shared_ptr<kCustomListColl> m_customLists;
    int32_t m_trailerValue = 0;
    std::map<uint16_t, std::wstring> m_props;
    std::unique_ptr<CDossekDocHdr> m_header;
};

// A new document made by its run-time class, under a shared owner.
std::shared_ptr<CMerrowindDoc> CreateMerrowindDoc();

// A plain legacy file's bytes into the document; false with the message.
bool LoadLegacyDocumentFromFile(CMerrowindDoc& doc, std::span<const uint8_t> file, const std::wstring& path,
                                std::wstring& message);
// A compound document's "Contents" stream; storageName names the storage in messages.
bool LoadLegacyDocumentFromStorage(CMerrowindDoc& doc, IStorage& storage, const std::wstring& path,
                                   std::wstring& message);
// Writes the document in the reading layout (header, workbook, attachments, trailer)
// through a temporary file renamed into place; false with the message.
// The document's bytes in the plain-file layout, or in the "Contents" stream layout
// (no attachment collection after the workbook).
std::vector<uint8_t> StoreLegacyDocument(CMerrowindDoc& doc, bool contentsStream);
bool SaveLegacyDocumentToFile(CMerrowindDoc& doc, const std::wstring& path, std::wstring& message);
