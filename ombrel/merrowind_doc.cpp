/*
 * Reads and writes a legacy drawing document kept as one sequential run of bytes: header,
 * workbook, version-dependent collections, trailer. The header's version and product name decide
 * which later parts are present, so the parts have to be read in stored order. A plain file has
 * its header checked on the raw bytes before the document is touched, while a compound file's
 * stream goes through a second loader with its own version limits. Storing uses one fixed version,
 * 163. Properties live in a map saved with the trailer, and property 22 holds the document kind as
 * decimal text.
 */
#include "ombrel/merrowind_doc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/custom_list.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "ombrel/library_globals.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"
#include "core/fs_path.h"

namespace {

// Only these 8 bytes are stored and compared; the other half of the 16-byte identifier field stays
// zero.
constexpr std::array<uint8_t, 8> kMerrowindHeaderId = {0x77, 0xF6, 0x85, 0x3E, 0xBF, 0x6A, 0xD2, 0x11};

std::wstring MerrowindText(const char* bytes, size_t n)
{
    // A text that fills its field has no terminating zero, so the scan also stops at n.
    size_t len = 0;
    while (len < n && bytes[len] != '\0')
        ++len;
    return Unicode::FromWindows1252(std::string_view(bytes, len));
}

void MerrowindCopyText(std::array<char, 32>& to, const char* text)
{
    // Zeroes the whole field first, so a shorter text leaves no old bytes behind it. A text of 32
    // characters or more fills the field without a terminator, which MerrowindText allows for.
    to.fill('\0');
    std::memcpy(to.data(), text, std::min(std::strlen(text), to.size()));
}

bool MerrowindEqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

int32_t MerrowindToInt(const std::wstring& text)
{
    // Text without leading digits gives 0, so a missing property 22 reads the same as an
    // undetermined kind.
    return int32_t(std::wcstol(text.c_str(), nullptr, 10));
}

// Message text with %1.. replaced in one pass: a path's own "%2" stays as it is.
std::wstring MerrowindFormat(uint32_t id, std::initializer_list<std::wstring_view> args)
{
    return GlobalUtil::FormatPlaceholders(LoadResString(id), args);
}

} // namespace

// ---- header ---------------------------------------------------------------------------

bool CDossekDocHdr::IsValid() const
{
    const bool magicOk = magic == std::array<char, 3>{'K', 'M', 'W'} || magic == std::array<char, 3>{'Q', 'L', 'M'};
    return magicOk && std::equal(kMerrowindHeaderId.begin(), kMerrowindHeaderId.end(), identifier.begin());
}

// Headers below version 125 carry no product name, version text or mask, so these are derived from
// the version and the magic. The three possible masks, 3, 7 and 127, all lie within
// LegacyCapabilityMask, so Readability does not reject such a header as incompatible.
void CDossekDocHdr::SetLegacyProductInfo(bool firstFamily)
{
    const char* name = "Brennix/BRISKO";
    const char* text = "";
    uint32_t capability = 127;
    const int v = version;
    if (firstFamily && v <= 13) {
        name = "Merrowind Draw";
        capability = 3;
        static const char* const texts[] = {"", "1.0", "1.1", "1.5", "1.5.1", "2.0", "2.1", "3.0"};
        // The v < 8 test keeps the index inside the eight-entry table: version 3 gives "1.5", and
        // versions 8 to 13 give "4.0".
        text = v < 8 ? texts[v] : "4.0";
    } else if (firstFamily) {
        name = "Vistrel";
        capability = 7;
        // Versions 14 to 104 fall through to an empty text, as do those from 110 up.
        text = v == 105 ? "2.0" : (v >= 106 && v <= 109) ? "4.0" : "";
    } else {
        text = v == 105 ? "1.0" : (v >= 106 && v <= 109) ? "2.0" : (v >= 110 && v <= 116) ? "4.0" : "";
    }
    MerrowindCopyText(productName, name);
    versionText.fill('\0');
    std::memcpy(versionText.data(), text, std::min(std::strlen(text), versionText.size()));
    mask = capability;
    sourceText.fill('\0');
    std::memcpy(sourceText.data(), text, std::min(std::strlen(text), sourceText.size()));
}

std::wstring CDossekDocHdr::GetProductName() const { return MerrowindText(productName.data(), productName.size()); }
std::wstring CDossekDocHdr::GetVersionText() const { return MerrowindText(versionText.data(), versionText.size()); }

int CDossekDocHdr::Read(CArchive& ar)
{
    *this = CDossekDocHdr();
    version = ar.ReadValue<uint8_t>();
    // Version 1 stores nothing after its version byte; the magic and identifier are filled in so
    // that IsValid holds and the KMW family is chosen below.
    if (version == 1) {
        magic = {'K', 'M', 'W'};
        std::copy(kMerrowindHeaderId.begin(), kMerrowindHeaderId.end(), identifier.begin());
    } else {
        ar.Read(magic.data(), magic.size());
        ar.Read(identifier.data(), 8);
    }
    if (version < 125) {
        SetLegacyProductInfo(magic == std::array<char, 3>{'K', 'M', 'W'});
    } else {
        ar.Read(productName.data(), productName.size());
        ar.Read(versionText.data(), versionText.size());
        mask = ar.ReadValue<uint32_t>();
    }
    // Version 0 marks the failure for Readability, which turns it into kNotReadable. The source
    // and trailing texts are then left unread.
    if (!IsValid()) {
        version = 0;
        return 0;
    }
    if (version >= 154) {
        ar.Read(sourceText.data(), sourceText.size());
        trailingText = ar.ReadString();
    }
    return version;
}

int CDossekDocHdr::Readability() const
{
    if (version == 0)
        return kNotReadable;
    if (version == 1)
        return kReadable;
    // Any bit outside the mask makes the header incompatible: 128 & 127 is 0, not 128. This comes
    // before the version test, so a header failing both is reported as incompatible rather than as
    // a later version.
    if ((mask & LegacyCapabilityMask) != mask)
        return kIncompatible;
    // 163 is also the version StoreInto writes; raising one without the other would make newly
    // stored files unreadable here.
    return version <= 163 ? kReadable : kLaterVersion;
}

// Parses the same fields as Read but straight from the bytes, so a short file gives a code instead
// of an archive exception. The trailing text is not read, and the message is left untouched when
// the file is readable.
int CDossekDocHdr::CheckFileReadable(std::span<const uint8_t> file, const std::wstring& path, std::wstring& message)
{
    *this = CDossekDocHdr();
    int code = kReadable;
    if (file.empty()) {
        code = kEmpty;
    } else if (file.size() <= 11) {
        // Version, magic and identifier take 1 + 3 + 8 = 12 bytes. The limit covers version 1 too,
        // although its header is a single byte.
        code = kNotReadable;
    } else {
        size_t at = 0;
        auto take = [&](void* to, size_t n) {
            // Clamps to the bytes left, so a header cut off midway keeps zeroes in the rest of its
            // fields and the offset cannot pass the end.
            const size_t k = std::min(n, file.size() - at);
            std::memcpy(to, file.data() + at, k);
            at += k;
        };
        take(&version, 1);
        if (version == 1) {
            magic = {'K', 'M', 'W'};
            std::copy(kMerrowindHeaderId.begin(), kMerrowindHeaderId.end(), identifier.begin());
        } else {
            take(magic.data(), 3);
            take(identifier.data(), 8);
        }
        if (version < 125) {
            SetLegacyProductInfo(magic == std::array<char, 3>{'K', 'M', 'W'});
        } else {
            take(productName.data(), productName.size());
            take(versionText.data(), versionText.size());
            take(&mask, 4);
        }
        if (!IsValid())
            version = 0;
        else if (version >= 154)
            take(sourceText.data(), sourceText.size());
        code = Readability();
    }
    if (code != kReadable)
        message = FormatReadabilityMessage(*this, code, path);
    return code;
}

std::wstring CDossekDocHdr::FormatReadabilityMessage(const CDossekDocHdr& header, int code, const std::wstring& path)
{
    const std::wstring app = OmbrelGlobals::AppName();
    // String 5888 takes the place of the file name when the caller has no path.
    const std::wstring file = path.empty() ? LoadResString(5888) : path;
    switch (code) {
    case kReadable: return {};
    case kLaterVersion:
        return MerrowindFormat(5881, {app, file, header.GetProductName(), header.GetVersionText()});
    // The argument order follows each string's placeholders: this one takes the file before the
    // application, the others the reverse.
    case kNotReadable: return MerrowindFormat(5882, {file, app, OmbrelGlobals::ProductVersion()});
    case kEmpty: return MerrowindFormat(5887, {app, file});
    case kIncompatible:
        return MerrowindFormat(5880, {app, file, header.GetProductName(), header.GetVersionText()});
    default: return MerrowindFormat(5884, {app, file});
    }
}

// ---- document ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMerrowindDoc, CDocument)

CMerrowindDoc::CMerrowindDoc() = default;

std::shared_ptr<CMerrowindDoc> CreateMerrowindDoc()
{
    // CreateObject returns an owning raw pointer to the base class; the shared pointer takes it
    // over at once.
    return std::shared_ptr<CMerrowindDoc>(static_cast<CMerrowindDoc*>(RUNTIME_CLASS(CMerrowindDoc)->CreateObject()));
}

bool CMerrowindDoc::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    CreateDefaultWorkbook();
    return true;
}

bool CMerrowindDoc::OnSaveDocument(const std::wstring& path)
{
    // The message is dropped here; the caller learns only of the failure, and the modified flag
    // stays as it was.
    std::wstring message;
    if (!SaveLegacyDocumentToFile(*this, path, message))
        return false;
    SetModifiedFlag(false);
    return true;
}

void CMerrowindDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        StoreInto(ar, false);
    else
        LoadFromArchive(ar);
}

CMerrowindDoc::~CMerrowindDoc()
{
    // Runs before the members are destroyed, so the attachments are released while the workbook
    // still exists.
    m_attachments.RemoveAll();
}

kWrkBk* CMerrowindDoc::GetWorkbook()
{
    // Creates a workbook on demand, so callers, StoreInto among them, get a non-null pointer even
    // after DeleteContents. No drawing is added, unlike in CreateDefaultWorkbook.
    if (!m_workbook)
        m_workbook = std::make_unique<kWrkBk>();
    return m_workbook.get();
}

void CMerrowindDoc::CreateDefaultWorkbook()
{
    DeleteContents();
    m_workbook = std::make_unique<kWrkBk>();
    // If no diagram can be created, the workbook is left without a scene. Otherwise release hands
    // the raw pointer to the scene list.
    if (std::unique_ptr<kDrawing> drawing = kDrawing::CreateNewDiagram())
        m_workbook->Scenes().AddTail(drawing.release());
}

void CMerrowindDoc::DeleteContents()
{
    // The header is not part of this reset; both loaders install a new one right after calling it.
    m_workbook.reset();
    m_trailerValue = 0;
    m_props.clear();
}

std::wstring CMerrowindDoc::GetProperty(uint16_t id) const
{
    auto it = m_props.find(id);
    return it == m_props.end() ? std::wstring() : it->second;
}

void CMerrowindDoc::SetProperty(uint16_t id, const std::wstring& text)
{
    // Id 0 is ignored and an empty text erases the entry, so the map holds neither. GetProperty
    // can therefore return an empty string for a missing id without ambiguity.
    if (id == 0)
        return;
    if (text.empty())
        m_props.erase(id);
    else
        m_props[id] = text;
}

// Caches the kind in property 22, so a call may change what the trailer later stores. A result of
// 0 is not cached and is worked out again next time. With no path given, the folder search in
// DetermineDocType is skipped.
int32_t CMerrowindDoc::GetDocType()
{
    int32_t kind = MerrowindToInt(GetProperty(22));
    if (kind == 0) {
        kind = DetermineDocType(L"");
        if (kind != 0)
            SetDocType(kind);
    }
    return kind;
}

void CMerrowindDoc::SetDocType(int32_t kind) { SetProperty(22, std::to_wstring(kind)); }

int32_t CMerrowindDoc::DetermineDocType(const std::wstring& path)
{
    // A stored kind wins over everything derived from the scenes. The tests below run in order of
    // precedence, and 0 means undetermined.
    if (int32_t kind = MerrowindToInt(GetProperty(22)))
        return kind;
    if (!m_workbook || m_workbook->GetSceneCount() == 0)
        return 0;
    const std::vector<kDrawing*> scenes = m_workbook->GetScenes();
    // The name is looked for in all scenes before any scene type is tested, so a match in the last
    // scene still beats a type 1 scene earlier on.
    for (kDrawing* scene : scenes)
        if (scene->GetName() == L"Formset Master")
            return 1;
    kDrawing* first = nullptr;
    for (kDrawing* scene : scenes) {
        // Type 1 counts in any scene, whereas the tests after this loop look at the first scene
        // alone.
        if (scene->GetSceneType() == 1)
            return 7;
        if (!first)
            first = scene;
    }
    if (!first)
        return 0;
    if (first->GetSceneType() == 9)
        return 2;
    if (first->GetProperty(30).empty())
        return 0;
    // From version 126 the first scene's property 30 is enough; older headers also need a matching
    // file in the document's folder.
    if (m_header && m_header->version >= 126)
        return 6;
    if (path.empty())
        return 0;
    // The error code keeps a missing or unreadable folder from throwing: the loop ends and the
    // kind stays 0.
    std::error_code ec;
    const std::filesystem::path folder = FileUtil::FsPathOf(path).parent_path();
    // A bare file name has no parent folder, so the current directory is searched.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::wstring name = FileUtil::FromFsPath(it->path().filename());
        // Eight characters is the length of "icon.kmi", so the prefix and the suffix cannot
        // overlap. "Icon12.KMI" matches, "myicon.kmi" does not.
        if (name.size() >= 8 && MerrowindEqualsNoCase(name.substr(0, 4), L"icon") &&
            MerrowindEqualsNoCase(name.substr(name.size() - 4), L".kmi"))
            return 6;
    }
    return 0;
}

void CMerrowindDoc::SerializeTrailer(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Each of the two parts is preceded by a flag byte, so a document with no value and no
        // properties stores just two zero bytes.
        ar << uint8_t(m_trailerValue != 0 ? 1 : 0);
        if (m_trailerValue != 0)
            ar << m_trailerValue;
        ar << uint8_t(m_props.empty() ? 0 : 1);
        if (!m_props.empty()) {
            ar.WriteCount(m_props.size());
            for (const auto& [id, text] : m_props) {
                ar << id;
                ar.WriteString(text);
            }
        }
        return;
    }
    m_trailerValue = 0;
    m_props.clear();
    // Without a header there is no version to tell whether a trailer follows, so nothing is read.
    if (!m_header)
        return;
    const std::wstring product = m_header->GetProductName();
    // The first version with a trailer depends on the product: "Merrowind Draw" 7 has none, 8 has
    // one. The name StoreInto writes matches neither product and falls under 110, which its
    // version 163 passes.
    const int threshold = MerrowindEqualsNoCase(product, L"Merrowind Draw") ? 8
                          : MerrowindEqualsNoCase(product, L"Vistrel")      ? 106
                                                                            : 110;
    if (m_header->version < threshold)
        return;
    if (ar.ReadValue<uint8_t>() != 0)
        ar >> m_trailerValue;
    if (ar.ReadValue<uint8_t>() != 0) {
        const size_t count = ar.ReadCount(3);
        for (size_t i = 0; i < count; ++i) {
            const uint16_t id = ar.ReadValue<uint16_t>();
            // The text is read before SetProperty judges the id, so a dropped entry still uses up
            // its bytes. For a repeated id the last entry counts.
            SetProperty(id, ar.ReadString());
        }
    }
}

void CMerrowindDoc::LoadFromArchive(CArchive& ar)
{
    DeleteContents();
    m_header = std::make_unique<CDossekDocHdr>();
    const int v = m_header->Read(ar);
    // Only version 0 is refused here; the mask and the upper version limit are checked by
    // CheckFileReadable in LoadLegacyDocumentFromFile.
    if (v == 0)
        throw ArchiveException(ArchiveException::genericException, "not a legacy document");
    m_workbook = ar.ReadObject<kWrkBk>();
    // Versions 11 to 13 and from 108 up store an attachment collection. Version 107 stores a
    // single object, read and discarded so that the trailer starts at the right byte. Other
    // versions, such as 50, store nothing here, and leftover attachments are removed.
    if (v >= 108 || (v >= 11 && v <= 13))
        m_attachments.Serialize(ar);
    else if (v == 107)
        std::unique_ptr<CObject> discarded = ar.ReadObject(nullptr);
    else
        m_attachments.RemoveAll();
    SerializeTrailer(ar);
    // Settles the kind while the archive's path is known, since GetDocType later has no path for
    // the folder search.
    if (MerrowindToInt(GetProperty(22)) == 0) {
        const std::wstring path = ar.GetFilePath().empty() ? std::wstring() : FileUtil::FromFsPath(ar.GetFilePath());
        if (int32_t kind = DetermineDocType(path))
            SetDocType(kind);
    }
}

bool CMerrowindDoc::LoadWorkbookStream(CArchive& ar, const std::wstring& path, std::wstring& message)
{
    DeleteContents();
    m_header = std::make_unique<CDossekDocHdr>();
    // The returned version can be ignored, because Readability reports a failed read through
    // version 0.
    m_header->Read(ar);
    const int code = m_header->Readability();
    if (code != CDossekDocHdr::kReadable) {
        message = CDossekDocHdr::FormatReadabilityMessage(*m_header, code, path);
        return false;
    }
    const int v = m_header->version;
    m_workbook = ar.ReadObject<kWrkBk>();
    // These three versions place the custom lists between the workbook and the trailer; skipping
    // them would misalign everything after.
    if (v >= 155 && v <= 157) {
        m_customLists = std::make_shared<kCustomListColl>();
        m_customLists->Serialize(ar);
    }
    // In a stream, attachments follow the workbook only below version 115, a different rule from
    // the plain file's.
    if (v < 115)
        m_attachments.Serialize(ar);
    SerializeTrailer(ar);
    return true;
}

bool LoadLegacyDocumentFromFile(CMerrowindDoc& doc, std::span<const uint8_t> file, const std::wstring& path,
                                std::wstring& message)
{
    // A separate header is used for the check, so an unreadable file is refused before the
    // document loses its contents. LoadFromArchive then reads the header again from the start.
    CDossekDocHdr header;
    if (header.CheckFileReadable(file, path, message) != CDossekDocHdr::kReadable)
        return false;
    bool loaded = false;
    try {
        CArchive ar(file);
        // The path travels with the archive so that LoadFromArchive can search the file's folder
        // when determining the kind.
        if (!path.empty())
            ar.SetFilePath(FileUtil::FsPathOf(path));
        doc.LoadFromArchive(ar);
        loaded = true;
    } catch (const std::exception& e) {
        std::fputs(("     Error: failed to serialize symbol: " + std::string(e.what()) + "\n").c_str(), stderr);
    }
    if (!loaded)
        message = MerrowindFormat(5883, {OmbrelGlobals::AppName(), path.empty() ? L"the diagram or file" : path});
    return loaded;
}

bool LoadLegacyDocumentFromStorage(CMerrowindDoc& doc, IStorage& storage, const std::wstring& path,
                                   std::wstring& message)
{
    // The name serves only the messages; if Stat fails it stays empty and loading goes on.
    STATSTG stat{};
    std::wstring storageName;
    if (SUCCEEDED(storage.Stat(stat)))
        storageName = stat.pwcsName;
    StreamPtr stream;
    if (FAILED(storage.OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream)) || !stream) {
        message = L"Unable to open the workbook contents stream (" + storageName + L")";
        return false;
    }
    try {
        std::vector<uint8_t> bytes;
        // Thrown inside the try block, so a failed read ends in the same message as a broken
        // archive.
        if (FAILED(stream->ReadAll(bytes)))
            throw ArchiveException(ArchiveException::endOfFile, "unreadable stream");
        CArchive ar(std::move(bytes));
        // A refusal for an unreadable header returns false normally and keeps its specific
        // message; the handler below replaces only exceptions.
        return doc.LoadWorkbookStream(ar, path, message);
    } catch (const std::exception&) {
        message = L"Failed to read from the workbook contents stream (" + storageName + L")";
        return false;
    }
}

std::vector<uint8_t> StoreLegacyDocument(CMerrowindDoc& doc, bool contentsStream)
{
    CArchive ar;
    doc.StoreInto(ar, contentsStream);
    return ar.TakeStoredBytes();
}

void CMerrowindDoc::StoreInto(CArchive& ar, bool contentsStream)
{
    CMerrowindDoc& doc = *this;
    const CDossekDocHdr* header = doc.GetHeader();
    // The current layout: version, magic, identifier, name, version text, mask, source
    // text and the trailing text.
    ar << uint8_t(163);
    // Keeps the magic of the header that was loaded, so a QLM document stays QLM. A document
    // without a valid header gets KMW.
    ar.Write(header && header->version != 0 ? header->magic.data() : "KMW", 3);
    ar.Write(kMerrowindHeaderId.data(), kMerrowindHeaderId.size());
    std::array<char, 32> name{};
    MerrowindCopyText(name, "KMWWeb");
    ar.Write(name.data(), name.size());
    std::array<char, 12> version{};
    const std::string productVersion = Unicode::ToUtf8(OmbrelGlobals::ProductVersion());
    // Cut to the 12-byte field; a text that fills it has no terminator.
    std::memcpy(version.data(), productVersion.data(), std::min(productVersion.size(), version.size()));
    ar.Write(version.data(), version.size());
    ar << uint32_t(LegacyCapabilityMask);
    // The source text is written as zeroes, while the trailing text below is carried over from the
    // loaded header.
    std::array<char, 32> source{};
    ar.Write(source.data(), source.size());
    ar.WriteString(header ? header->trailingText : std::wstring());
    ar.WriteObject(doc.GetWorkbook());
    // Matches the loaders at version 163: LoadFromArchive expects the collection from 108 up,
    // LoadWorkbookStream does not from 115 up.
    if (!contentsStream)
        doc.Attachments().Serialize(ar);
    doc.SerializeTrailer(ar);
}

bool SaveLegacyDocumentToFile(CMerrowindDoc& doc, const std::wstring& path, std::wstring& message)
{
    // Trailing spaces are dropped from the target name, but messages show the path as it was
    // given.
    std::wstring trimmed = path;
    while (!trimmed.empty() && trimmed.back() == L' ')
        trimmed.pop_back();
    const std::filesystem::path target = FileUtil::FsPathOf(trimmed);
    // The temporary file sits beside the target, so the rename stays within one folder and the old
    // file remains intact until the new one is complete.
    std::filesystem::path temporary = target;
    temporary += ".ombrel-tmp";
    try {
        CArchive ar;
        // Serializing to memory first means a failure here happens before any file is opened.
        doc.Serialize(ar);
        const std::vector<uint8_t> bytes = ar.TakeStoredBytes();
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) {
                message = L"unable to open file " + path;
                return false;
            }
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // Pushes buffered data out so that a full disk shows up in the stream state tested
            // next. The enclosing block then closes the file, which Windows needs before the
            // rename.
            out.flush();
            if (!out) {
                std::error_code ec;
                std::filesystem::remove(temporary, ec);
                message = L"failed to write to archive for file " + path;
                return false;
            }
        }
        std::error_code ec;
        std::filesystem::rename(temporary, target, ec);
        if (ec) {
            // Reuses ec, so the rename error is overwritten; the message does not depend on it.
            std::filesystem::remove(temporary, ec);
            message = L"unable to open file " + path;
            return false;
        }
        return true;
    } catch (const std::exception&) {
        std::error_code ec;
        // The file may not exist yet at this point; the error-code overload lets that pass without
        // a second exception.
        std::filesystem::remove(temporary, ec);
        message = L"failed to write to archive for file " + path;
        return false;
    }
}
