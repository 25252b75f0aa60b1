/*
 * Moves the bytes of an attached file between disk, memory, an attachment storage and the drawing
 * archive. The constructor vets the file behind a path, and ConvertToLinkedStream later copies
 * that file into a storage stream, setting the link only once the copy is complete. ReadContent
 * chooses the source of the bytes for the Base64, shell and export methods; the last two ask it
 * not to replace an unreadable linked stream with other bytes. The shell launcher, the temporary
 * file lifetime and the copy pump are shared by all wrappers and set through static methods.
 */
#include "drawing/strm_wrap_drawing.h"

#include "core/desktop_open.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/read_file_base64.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "drawing/drawing_ui.h"
#include "platform/storage/compound_file.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"

IMPLEMENT_SERIAL(kStrmWrapDrawing, kDrawing, 1)

namespace {

std::filesystem::path ToPath(const std::wstring& text)
{
    return std::filesystem::path(Unicode::ToUtf8(text));
}

// Why the file at p cannot be opened for reading; empty when it can.
std::error_code OpenError(const std::filesystem::path& p)
{
    std::error_code ec;
    const auto st = std::filesystem::status(p, ec);
    if (ec)
        return ec;
    if (!std::filesystem::exists(st))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    // Directories and special files are ruled out before the open below: a directory opens
    // read-only without error, and opening a FIFO would wait for a writer.
    if (std::filesystem::is_directory(st))
        return std::make_error_code(std::errc::is_a_directory);
    if (!std::filesystem::is_regular_file(st))
        return std::make_error_code(std::errc::invalid_argument);
    // Status alone does not prove read permission, so the file is really opened once. O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::error_code(errno, std::generic_category());
    ::close(fd);
    return {};
}

// The text after the last dot, without the dot. A dot before the last separator belongs to a
// folder, so "a.b/file" has no extension, while "x.tar.gz" gives "gz". Both slash kinds count as
// separators.
std::wstring Extension(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

}  // namespace

kStrmWrapDrawing::kStrmWrapDrawing(const std::wstring& name, const DgmScale& scale, const std::wstring& path,
                                   kResult& result)
    : kDrawing(name, scale), m_path(path)
{
    std::filesystem::path p = ToPath(path);
    std::error_code ec = OpenError(p);
    // The size is asked for only when the open check passed, so that ec keeps the first error;
    // file_size can still set it itself, and the test below covers both.
    const uint64_t size = ec ? 0 : std::filesystem::file_size(p, ec);
    if (ec) {
        result = KRESULT(0);
        result.AddMessage(5195, true).ReplaceArg(path, 1);
        result.AddException(std::filesystem::filesystem_error("open", p, ec), true);
        m_path.clear();
        return;
    }
    if (size == 0) {
        result = KRESULT(0);
        result.AddMessage(6794, true).ReplaceArg(path, 1);
        m_path.clear();
        return;
    }
    // The limit itself is refused: 0x7FFFFC19 is 2147482649, so the largest accepted file has
    // 2147482648 bytes.
    if (size >= kMaxFileBytes) {
        result = KRESULT(0);
        result.AddMessage(6782, true).ReplaceArg(Unicode::FromUtf8(p.filename().string()), 1);
        m_path.clear();
        return;
    }
    result = kResult(1);
    result.AddMessageText(L"", true);
    kResourcePath location;
    kResourcePath::FileDescription description;
    // The description is optional. When it cannot be had, the three properties stay unset and the
    // result is still a success.
    if (location.SetPath(path) && location.GetFileDescription(description)) {
        SetProperty(1501, description.typeName);
        SetProperty(1502, description.modified);
        SetProperty(1503, description.sizeText);
    }
}

void kStrmWrapDrawing::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kDrawing::Serialize(ar);
        ar.WriteString(m_path);
        // Bytes go into the archive only for an unlinked wrapper. A linked one writes a count of 0
        // even if it holds bytes in memory, because its stream is the stored copy.
        if (m_linkedName.empty() && !m_content.empty()) {
            ar << uint32_t(m_content.size());
            ar.Write(m_content.data(), m_content.size());
        } else {
            ar << uint32_t(0);
        }
        ar.WriteString(m_linkedName);
        return;
    }
    uint8_t schema = SerializeByte(ar, 0);
    kDrawing::Serialize(ar);
    m_path = ar.ReadString();
    uint32_t n = ar.ReadValue<uint32_t>();
    m_content.clear();
    if (n > 0) {
        // The count comes from the archive, so it is checked against what is left before any bytes
        // are taken.
        if (n > ar.BytesLeft())
            throw ArchiveException(ArchiveException::badCount, "wrapped file bytes");
        std::span<const uint8_t> bytes = ar.ReadBlock(n);
        m_content.assign(bytes.begin(), bytes.end());
    }
    // Schema 1 ended with the bytes. The linked name was added behind them, so an older archive
    // loads as unlinked.
    m_linkedName = schema >= 2 ? ar.ReadString() : std::wstring();
}

// The caller owns the copy. Path and bytes are duplicated, but the attachment storage is not: both
// wrappers name the same one.
kShape* kStrmWrapDrawing::Clone() const
{
    auto* copy = new kStrmWrapDrawing();
    copy->m_content = m_content;
    copy->m_path = m_path;
    copy->CopyFrom(*this);
    // The copy shows the same stored file.
    copy->m_linkedName = m_linkedName;
    return copy;
}

void kStrmWrapDrawing::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument,
                                      kBroadcastResources& record)
{
    // A linked wrapper handles this code itself and does not pass it on to kDrawing. A name that
    // is not in the map stays as it is; an unlinked wrapper falls through to the base class.
    if (code == BroadcastCode::GuidsAttachReplaced && !m_linkedName.empty()) {
        if (record.guidMap) {
            auto it = record.guidMap->find(m_linkedName);
            if (it != record.guidMap->end())
                m_linkedName = it->second;
        }
        return;
    }
    kDrawing::Ntfy_Broadcast(code, argument, record);
}

std::wstring kStrmWrapDrawing::MakeTemporaryFileName() const
{
    // The name is later joined to a folder, so a linked name that could lead elsewhere, such as
    // "a/b" or "..", is replaced by a new GUID.
    bool bare = !m_linkedName.empty() && m_linkedName.find_first_of(L"\\/:") == std::wstring::npos &&
                m_linkedName.find(L"..") == std::wstring::npos;
    std::wstring name = bare ? m_linkedName : GlobalUtil::NewGuidString();
    std::wstring ext = Extension(m_path);
    // One character outside ASCII letters and digits drops the whole extension: "report.PDF" gives
    // name.PDF, while "report.p~f" gives the bare name.
    bool plain = !ext.empty();
    for (wchar_t c : ext)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
            plain = false;
    return plain ? name + L"." + ext : name;
}

bool kStrmWrapDrawing::ExportContentTo(const std::filesystem::path& folder, std::filesystem::path& outPath) const
{
    // Only bytes held in memory are exported here; neither the linked stream nor the file at the
    // path is tried.
    if (m_content.empty())
        return false;
    // Set before the write, so outPath can hold a path even when the method returns false.
    outPath = folder / ToPath(MakeTemporaryFileName());
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_content.data()), std::streamsize(m_content.size()));
    return bool(out);
}

// ---- linked stream, content, shell ---------------------------------------------------

namespace {

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool PlainExtension(const std::wstring& ext)
{
    if (ext.empty())
        return false;
    for (wchar_t c : ext)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
            return false;
    return true;
}

kStrmWrapDrawing::ShellLauncher& Launcher()
{
    // Built on first use, so a launcher can be installed whatever the order in which static
    // objects are set up. It starts empty.
    static kStrmWrapDrawing::ShellLauncher launcher;
    return launcher;
}

// In seconds: 14400 is four hours.
std::atomic<int64_t> g_shellTempLifetime{14400};

std::function<void()>& CopyPumpSlot()
{
    static std::function<void()> pump;
    return pump;
}

}  // namespace

kResult& kStrmWrapDrawing::ConvertToLinkedStream(kResult& result, IStorage* storage, const std::wstring& storageName)
{
    result = kResult(1);
    result.AddMessageText(L"", true);
    try {
        const std::filesystem::path path = ToPath(m_path);
        // An empty path is reported as a missing file without asking the file system.
        const std::error_code openError =
            m_path.empty() ? std::make_error_code(std::errc::no_such_file_or_directory) : OpenError(path);
        std::ifstream in;
        if (!openError)
            in.open(path, std::ios::binary);
        if (openError || !in) {
            result = KRESULT(0);
            result.AddMessage(5195, true).ReplaceArg(m_path, 1);
            result.AddException(std::filesystem::filesystem_error(
                                    "open", path, openError ? openError : std::make_error_code(std::errc::io_error)),
                                true);
            result.Log(Log::EXC);
            return result;
        }
        // Peeking leaves the first byte unread, so the copy below still starts at the beginning.
        // For an empty file the method returns success with no stream created and no link set.
        if (in.peek() == std::char_traits<char>::eof())
            return result;
        in.clear();
        StreamPtr stream;
        // A null storage becomes an error code here, so it takes the same failure path as a stream
        // that cannot be created.
        const HRESULT created = storage ? storage->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE |
                                                                                 STGM_READWRITE, stream)
                                        : STG_E_INVALIDPOINTER;
        // Any code but S_OK counts as failure. S_OK without a stream is reported as E_FAIL, so
        // that the error text never describes a success.
        if (created != S_OK || !stream) {
            result = KRESULT(0);
            result.AddException(kResult::StorageErrorText(created != S_OK ? created : E_FAIL), false);
            result.AddMessageText(m_path, false);
            result.Log(Log::EXC);
            return result;
        }
        // Copied in pieces so that a large file is never held whole in memory.
        std::vector<char> piece(256 * 1024);
        HRESULT written = S_OK;
        // The last read is usually short and sets the end state, but its bytes still have to be
        // written. A 600 KiB file goes as 256, 256 and 88 KiB; a 512 KiB file needs a third read
        // that yields nothing, hence the gcount test.
        while (written == S_OK && in) {
            in.read(piece.data(), std::streamsize(piece.size()));
            uint32_t done = 0;
            if (in.gcount() > 0) {
                written = stream->Write(piece.data(), uint32_t(in.gcount()), &done);
                // A stream may report success yet take fewer bytes than offered; that is treated
                // as a full medium.
                if (written == S_OK && done != uint32_t(in.gcount()))
                    written = STG_E_MEDIUMFULL;
            }
            if (const auto& pump = CopyPump())
                pump();
        }
        if (written != S_OK || in.bad()) {
            // A partial stream is not linked: the wrapper keeps its file.
            result = KRESULT(0);
            result.AddMessageText(written != S_OK ? kResult::StorageErrorText(written)
                                                  : FileUtil::SystemErrorText(EIO),
                                  false);
            result.AddMessageText(m_path, false);
            result.Log(Log::ERR);
            return result;
        }
        // The link is set last, after every piece has been written. The path is kept beside it,
        // since the file's extension is still taken from there.
        m_linkedName = storageName;
    } catch (const std::exception& e) {
        // An exception is shown to the user as well as logged; the failures above are only logged
        // and returned.
        result = KRESULT(0);
        result.AddMessage(5195, true).ReplaceArg(m_path, 1);
        result.AddException(e, true);
        result.Log(Log::EXC);
        DrawingUi().ShowMessage(GlobalUtil::FromUtf8(e.what()), 0x10);
    }
    return result;
}

bool kStrmWrapDrawing::ReadContent(const LinkedStreamReader& reader, std::vector<uint8_t>& bytes,
                                   std::wstring& error, bool linkedOnly) const
{
    bytes.clear();
    if (!m_linkedName.empty() && reader) {
        std::ostringstream copy;
        // A stream that reads well but is empty gives false at once, with no fallback. When the
        // read fails and another source then succeeds, error can still hold the reader's text, so
        // the return value decides.
        if (reader(m_linkedName, L"Contents", copy, error)) {
            const std::string s = copy.str();
            bytes.assign(s.begin(), s.end());
            return !bytes.empty();
        }
        if (linkedOnly)
            return false;
    }
    if (!m_content.empty()) {
        bytes = m_content;
        return true;
    }
    return !m_path.empty() && ReadWholeFile(m_path, bytes) && !bytes.empty();
}

bool kStrmWrapDrawing::GetContentBase64(const LinkedStreamReader& reader, std::wstring& text) const
{
    text.clear();
    std::vector<uint8_t> bytes;
    std::wstring error;
    // The reader's error text is dropped here; the caller learns only that there are no bytes.
    if (!ReadContent(reader, bytes, error))
        return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return ReadFileToString(in, text);
}

int kStrmWrapDrawing::OpenInShell(const LinkedStreamReader& reader) const
{
    const std::wstring ext = Extension(m_path);
    // The type decides which program opens the file, so without a plain extension nothing is
    // written and no message appears.
    if (!PlainExtension(ext))
        return 0;
    std::wstring temp, error;
    if (!kAppdataPath::MakeTempFilePath(temp, ext, ShellTempLifetime(), error))
        return 0;
    std::vector<uint8_t> bytes;
    // With linkedOnly set, an unreadable stream is reported instead of opening the file at the
    // path, which may differ from the stored one.
    if (!ReadContent(reader, bytes, error, true)) {
        if (!error.empty())
            DrawingUi().ShowMessage(error, 0x10);
        return 0;
    }
    {
        // The inner block closes the file before the launcher sees it. The flush brings buffered
        // write errors out before the stream is tested.
        std::ofstream out(ToPath(temp), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            DrawingUi().ShowMessage(GlobalUtil::FormatPlaceholders(LoadResString(6791), {temp}), 0x10);
            return 0;
        }
    }
    // An empty launcher slot means the desktop's own program.
    return (Launcher() ? Launcher()(temp) : OpenWithDesktop(temp)) ? 1 : 0;
}

int kStrmWrapDrawing::ExportToFile(const LinkedStreamReader& reader, bool toTemporary, std::wstring& outPath) const
{
    outPath.clear();
    std::wstring error;
    const std::wstring ext = Extension(m_path);
    if (toTemporary) {
        const std::wstring name = MakeTemporaryFileName();
        const size_t dot = name.rfind(L'.');
        // The temporary name is split again because stem and extension are passed on separately:
        // "abc.pdf" becomes "abc" and "pdf". Without a plain extension none was appended, so a dot
        // belongs to the name and stays.
        const std::wstring stem = PlainExtension(ext) && dot != std::wstring::npos ? name.substr(0, dot) : name;
        if (!kAppdataPath::MakeNamedTempFilePath(stem, PlainExtension(ext) ? ext : std::wstring(), outPath, error))
            outPath.clear();
    } else {
        const size_t slash = m_path.find_last_of(L"\\/");
        const std::wstring fileName = slash == std::wstring::npos ? m_path : m_path.substr(slash + 1);
        std::wstring lower = ext, upper = ext, filter;
        for (auto& c : lower)
            c = wchar_t(std::towlower(c));
        for (auto& c : upper)
            c = wchar_t(std::towupper(c));
        // For "plan.Pdf" the filter is "PDF", a space, the resource text, then "|*.pdf||". Without
        // an extension it stays empty.
        if (!ext.empty())
            filter = upper + L" " + LoadResString(8501) + L"|*." + lower + L"||";
        // Cancelling leaves outPath and error empty, so the method returns 0 without a message.
        if (!DrawingUi().ChooseSaveFile(fileName, lower, filter, outPath))
            outPath.clear();
    }
    int result = 0;
    if (!outPath.empty()) {
        std::vector<uint8_t> bytes;
        std::ofstream out(ToPath(outPath), std::ios::binary | std::ios::trunc);
        if (!out) {
            error = GlobalUtil::FormatPlaceholders(LoadResString(6791), {outPath});
        } else if (ReadContent(reader, bytes, error, true)) {
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            out.flush();
            if (out)
                result = 1;
            else
                error = GlobalUtil::FormatPlaceholders(LoadResString(6791), {outPath});
        }
    }
    // Errors of both branches are shown here once. A source that has no bytes and gives no error
    // text returns 0 silently.
    if (!error.empty())
        DrawingUi().ShowMessage(error, 0x10);
    return result;
}

// Passing an empty launcher brings the desktop's program back.
void kStrmWrapDrawing::SetShellLauncher(ShellLauncher launcher) { Launcher() = std::move(launcher); }

// Applies to files OpenInShell makes from now on; earlier ones keep the lifetime they were given.
void kStrmWrapDrawing::SetShellTempLifetime(int64_t seconds) { g_shellTempLifetime.store(seconds); }

int64_t kStrmWrapDrawing::ShellTempLifetime() { return g_shellTempLifetime.load(); }

void kStrmWrapDrawing::SetCopyPump(std::function<void()> pump) { CopyPumpSlot() = std::move(pump); }

const std::function<void()>& kStrmWrapDrawing::CopyPump() { return CopyPumpSlot(); }
