#pragma once
// kStrmWrapDrawing: a scene standing for an attached file. Unlinked it holds the
// file's path (and, when loaded from an unlinked archive, its bytes); linked it names
// the attachment storage whose "Contents" stream holds the bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/k_result.h"
#include "drawing/drawing.h"

class kStrmWrapDrawing : public kDrawing {
    DECLARE_SERIAL(kStrmWrapDrawing)
public:
    static constexpr uint8_t kSchema = 2;
    static constexpr uint64_t kMaxFileBytes = 0x7FFFFC19;

    kStrmWrapDrawing() = default;
    // Checks the file (missing, empty or 2 GB and more empty the path and fail the
    // result) and records its type, date and size (1501 to 1503).
    kStrmWrapDrawing(const std::wstring& name, const DgmScale& scale, const std::wstring& path, kResult& result);

    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;

    const std::wstring& GetPath() const { return m_path; }
    const std::wstring& GetLinkedName() const { return m_linkedName; }
    void SetLinkedName(const std::wstring& name) { m_linkedName = name; }
    const std::vector<uint8_t>& GetContent() const { return m_content; }
    void SetContent(std::vector<uint8_t> bytes) { m_content = std::move(bytes); }

    // The name of a temporary export file: the linked name when it is a bare name
    // (no separators, no ".."), else a new GUID, then "." and the path's extension
    // when it is letters and digits only.
    std::wstring MakeTemporaryFileName() const;
    // Writes the held bytes of an unlinked wrapper into folder under the temporary
    // name; false when there are none or the file cannot be written.
    bool ExportContentTo(const std::filesystem::path& folder, std::filesystem::path& outPath) const;

private:
    std::wstring m_path;
    std::wstring m_linkedName;
    std::vector<uint8_t> m_content;
};
