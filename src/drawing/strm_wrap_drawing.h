#pragma once
// kStrmWrapDrawing: a scene standing for an attached file. Unlinked it holds the
// file's path (and, when loaded from an unlinked archive, its bytes); linked it names
// the attachment storage whose "Contents" stream holds the bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/k_result.h"
#include "drawing/drawing.h"

class IStorage;
class kOffscreen;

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
    void SetPath(const std::wstring& path) { m_path = path; }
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

    // Copies stream `stream` of the attachment storage `linkedName` into out (the case
    // document gives it); false with an error text.
    using LinkedStreamReader = std::function<bool(std::wstring_view linkedName, std::wstring_view stream,
                                                  std::ostream& out, std::wstring& error)>;
    // Copies the file at the path into a new "Contents" stream of storage and links the
    // wrapper to storageName; a failed copy leaves it unlinked. An empty file changes
    // nothing.
    kResult& ConvertToLinkedStream(kResult& result, IStorage* storage, const std::wstring& storageName);
    // The file's bytes: the linked stream, else (no link or the stream does not read)
    // the bytes held in memory, else the file at the path. False when there are none.
    // linkedOnly: a linked wrapper with a reader takes its stream or nothing.
    bool ReadContent(const LinkedStreamReader& reader, std::vector<uint8_t>& bytes, std::wstring& error,
                     bool linkedOnly = false) const;
    // The bytes as Base64 in the XML layout; false when there are none.
    bool GetContentBase64(const LinkedStreamReader& reader, std::wstring& text) const;
    // Writes the bytes to a new temporary file and opens it with the desktop's program
    // for its type; nonzero on success. Errors are shown with the error icon.
    int OpenInShell(const LinkedStreamReader& reader) const;
    // Writes the bytes to a file the user picks in the save dialog (kDrawingUi), or to
    // a temporary file named after the link (MakeTemporaryFileName); outPath receives
    // the path. Nonzero on success; errors are shown with the error icon.
    int ExportToFile(const LinkedStreamReader& reader, bool toTemporary, std::wstring& outPath) const;
    // A 32 x 32 bitmap shape of the desktop's icon for the file's type (the caller
    // owns it); null without a created surface, a path, an icon or the bitmap family.
    kShape* MakeFileIcon(const kOffscreen& surface) const;
    // The desktop's icon for the type of the file at path (by its extension, through
    // the shared MIME database and the icon themes), drawn size x size on white as a
    // 24-bit packed DIB; false when no icon is found.
    static bool FileTypeIconDib(const std::wstring& path, int size, std::vector<uint8_t>& dib);
    // Opens the temporary file; OpenWithDesktop (core/desktop_open.h) unless a test
    // puts another launcher in its place.
    using ShellLauncher = std::function<bool(const std::wstring& path)>;
    static void SetShellLauncher(ShellLauncher launcher);
    // The lifetime stamped into the temporary file that OpenInShell writes (the
    // application's [TempFiles] LifetimeHours, which the globals manager installs).
    static void SetShellTempLifetime(int64_t seconds);
    static int64_t ShellTempLifetime();
    // Called after each piece of a file copied into its "Contents" stream, so that a
    // long copy keeps the busy indicator moving (the shell installs the busy pump).
    static void SetCopyPump(std::function<void()> pump);
    static const std::function<void()>& CopyPump();

private:
    std::wstring m_path;
    std::wstring m_linkedName;
    std::vector<uint8_t> m_content;
};
