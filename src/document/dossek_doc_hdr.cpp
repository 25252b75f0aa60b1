/*
 * Reads, writes and checks the header at the start of a case file. ReadFixed is the one parser;
 * Read feeds it from an archive and ReadFromFile from bytes in memory. The version byte comes
 * first and decides which fields follow, and fields that old versions lack are filled in from
 * tables. CheckFileReadable turns the parsed version into a readability code, and
 * FormatReadabilityMessage turns that code into text, using the header fields left by the check.
 */
#include "document/dossek_doc_hdr.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc_host.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"

namespace {

// Both marks are accepted when reading; new headers get the first. For versions below 125 the mark
// also selects the product texts.
constexpr std::array<char, 3> kFirstMagic = {'K', 'M', 'W'};
constexpr std::array<char, 3> kSecondMagic = {'Q', 'L', 'M'};

// Text to a NUL-padded field of at most limit bytes (UTF-8, not cut inside a character).
template <size_t N>
void PutText(std::array<char, N>& field, std::wstring_view text, size_t limit)
{
    field.fill(0);
    std::string bytes = Unicode::ToUtf8(text);
    // N - 1 leaves room for the closing NUL.
    size_t n = std::min(bytes.size(), std::min(limit, N - 1));
    // Moves back while the cut would fall on a UTF-8 continuation byte. With limit 11, ten letters
    // and a two-byte character, n starts at 11 on the second byte and ends at 10, so the character
    // is dropped whole.
    while (n > 0 && n < bytes.size() && (uint8_t(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field.data(), bytes.data(), n);
}

template <size_t N>
std::wstring GetText(const std::array<char, N>& field)
{
    // Stops at the end of the field too, since a field read from a file need not contain a NUL.
    size_t n = 0;
    while (n < N && field[n])
        ++n;
    std::string_view bytes(field.data(), n);
    // Bytes that are not valid UTF-8 are taken as Windows-1252 text.
    return GlobalUtil::IsValidUtf8(bytes) ? Unicode::FromUtf8(bytes) : Unicode::FromWindows1252(bytes);
}

} // namespace

CDossekDocHdr::CDossekDocHdr(uint8_t v, std::wstring_view product, std::wstring_view text)
{
    // Version 0 means no header; the fields keep their initial values.
    if (v == 0)
        return;
    version = v;
    magic = kFirstMagic;
    kindId = kKindId;
    PutText(productName, product, 31);
    PutText(versionText, text, 11);
    PutText(savedByVersionText, text, 31);
}

// Leaves trailingText alone, as it is not one of the fixed fields.
void CDossekDocHdr::ZeroFixed()
{
    version = 0;
    magic.fill(0);
    kindId.fill(0);
    productName.fill(0);
    versionText.fill(0);
    reserved = 0;
    savedByVersionText.fill(0);
}

// Supplies the texts that files below version 125 do not contain. In the first family version 4
// gives kTexts[3], "1.5.1"; a version outside the listed ranges gets an empty text.
void CDossekDocHdr::FillLegacyProductInfo(int v, bool firstFamily)
{
    const wchar_t* product;
    const wchar_t* text = L"";
    if (firstFamily) {
        product = v > 13 ? L"Vistrel" : L"Merrowind Draw";
        static const wchar_t* const kTexts[] = {L"1.0", L"1.1", L"1.5", L"1.5.1", L"2.0", L"2.1", L"3.0"};
        if (v >= 1 && v <= 7)
            text = kTexts[v - 1];
        else if (v >= 8 && v <= 13)
            text = L"4.0";
    } else {
        product = L"Brennix/BRISKO";
        if (v == 105)
            text = L"1.0";
        else if (v >= 106 && v <= 109)
            text = L"2.0";
        else if (v >= 110 && v <= 116)
            text = L"4.0";
    }
    PutText(productName, product, 31);
    PutText(versionText, text, 11);
    PutText(savedByVersionText, text, 31);
}

// The callable next must copy the given number of bytes and move on, as the fields are taken
// strictly in file order. Returns the version, or 0 if mark or kind do not match.
template <class Next>
int CDossekDocHdr::ReadFixed(Next&& next)
{
    ZeroFixed();
    next(&version, 1);
    // Version 1 consists of the version byte alone, so mark and kind are set here to pass the
    // check below.
    if (version == 1) {
        magic = kFirstMagic;
        std::copy_n(kKindId.begin(), 8, kindId.begin());
    } else {
        next(magic.data(), 3);
        next(kindId.data(), 8);
    }
    if (version < 125) {
        FillLegacyProductInfo(version, magic == kFirstMagic);
    } else {
        next(productName.data(), 32);
        next(versionText.data(), 12);
        // Lowest byte first on every platform: 01 02 00 00 gives 513.
        uint8_t r[4];
        next(r, 4);
        reserved = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
    }
    const bool valid = (magic == kFirstMagic || magic == kSecondMagic) &&
                       std::equal(kindId.begin(), kindId.begin() + 8, kKindId.begin());
    if (!valid) {
        version = 0;
        return 0;
    }
    // Present from version 154 on. Versions 125 to 153 leave the field empty, older ones have it
    // from FillLegacyProductInfo.
    if (version > 153)
        next(savedByVersionText.data(), 32);
    return version;
}

int CDossekDocHdr::Read(CArchive& ar)
{
    if (ar.IsStoring()) {
        ZeroFixed();
        return version;
    }
    // An unrecognized header returns 0, so no trailing text is read for it.
    int v = ReadFixed([&ar](void* p, size_t n) { ar.Read(p, n); });
    if (v > 153)
        trailingText = ar.ReadString();
    return v;
}

int CDossekDocHdr::ReadFromFile(std::span<const uint8_t> bytes)
{
    size_t at = 0;
    return ReadFixed([&](void* p, size_t n) {
        // Because at never passes the size, the subtraction cannot wrap around.
        if (bytes.size() - at < n)
            throw ArchiveException(ArchiveException::endOfFile, "case file header");
        std::memcpy(p, bytes.data() + at, n);
        at += n;
    });
}

// Writes every field whatever the version, which is the layout ReadFixed expects above version
// 153.
void CDossekDocHdr::Write(CArchive& ar) const
{
    if (ar.IsLoading())
        return;
    ar << version;
    ar.Write(magic.data(), 3);
    ar.Write(kindId.data(), 8);
    ar.Write(productName.data(), 32);
    ar.Write(versionText.data(), 12);
    ar << uint32_t(0);
    ar.Write(savedByVersionText.data(), 32);
    ar.WriteString(trailingText);
}

// Here head holds only the start of the file, while length is its full size. The fields stay
// filled for a later version, so the message can name the program that saved it.
FileReadability CDossekDocHdr::CheckFileReadable(std::span<const uint8_t> head, uint64_t length,
                                                 std::wstring_view path)
{
    ZeroFixed();
    trailingText.clear();
    if (length == 0)
        return FR_FileIsEmpty;
    if (length < kMinReadableSize) {
        LOG_SCOPE(Log::ERR, "CDossekDocHdr::CheckFileReadable",
                  L"Unable to read file - FR_FileNotKmwFamily: " + std::wstring(path));
        return FR_FileNotKmwFamily;
    }
    int v = 0;
    try {
        v = ReadFromFile(head);
    } catch (const ArchiveException&) {
        // A header cut short inside its own fields is not one of the family.
        ZeroFixed();
        v = 0;
    }
    if (v >= 1 && v <= kCurrentVersion)
        return FR_Readable;
    if (v > kCurrentVersion) {
        LOG_SCOPE(Log::ERR, "CDossekDocHdr::CheckFileReadable",
                  L"Unable to read file - FR_FileIsLaterVersion: " + std::wstring(path));
        return FR_FileIsLaterVersion;
    }
    // Such a file is plain text. Its first byte, '[', reads as version 91, the mark does not
    // match, and the result 0 leads here.
    if (head.size() >= 9) {
        std::wstring start = Unicode::FromWindows1252(std::string_view(reinterpret_cast<const char*>(head.data()), 9));
        if (GlobalUtil::EqualsNoCase(start, L"[CaseNew]"))
            return FR_CaseNewRequest;
    }
    LOG_SCOPE(Log::ERR, "CDossekDocHdr::CheckFileReadable",
              L"Unable to read file - FR_Unknown: " + std::wstring(path));
    return FR_Unknown;
}

FileReadability CDossekDocHdr::CheckFileReadable(IStream& stream, std::wstring_view path)
{
    uint64_t position = 0;
    stream.Seek(0, STREAM_SEEK_CUR, &position);
    STATSTG st;
    // A failed Stat counts as length 0 and is reported as an empty file.
    uint64_t length = SUCCEEDED(stream.Stat(st, STATFLAG_NONAME)) ? st.cbSize : 0;
    std::array<uint8_t, kFixedSize> head{};
    uint32_t got = 0;
    stream.Seek(0, STREAM_SEEK_SET);
    // A file too short for a header is answered from its length and left at its start.
    if (length < kMinReadableSize)
        return CheckFileReadable(std::span<const uint8_t>(), length, path);
    // With no bytes the header parse throws, and the answer becomes FR_Unknown.
    if (FAILED(stream.Read(head.data(), uint32_t(head.size()), &got)))
        got = 0;
    stream.Seek(int64_t(position), STREAM_SEEK_SET);
    return CheckFileReadable(std::span<const uint8_t>(head.data(), got), length, path);
}

std::wstring CDossekDocHdr::FormatReadabilityMessage(int code, std::wstring_view path, const CDossekDocHdr& header)
{
    DossekDocHost& host = GetDossekDocHost();
    const std::wstring app = host.GetProductName();
    switch (code) {
    case FR_Readable:
        return {};
    case FR_FileIsLaterVersion:
        return GlobalUtil::FormatPlaceholders(LoadResString(5881), {app, path, header.GetProductName(),
                                                                     header.GetSavedByVersionText()});
    case FR_FileNotKmwFamily:
        return GlobalUtil::FormatPlaceholders(LoadResString(5882), {path, app, host.GetVersionText()});
    case FR_FileIsEmpty:
        return GlobalUtil::FormatPlaceholders(LoadResString(5887), {app, path});
    // Also covers FR_Unknown and FR_CaseNewRequest.
    default:
        return GlobalUtil::FormatPlaceholders(LoadResString(5884), {app, path});
    }
}

std::wstring CDossekDocHdr::GetProductName() const { return GetText(productName); }
std::wstring CDossekDocHdr::GetVersionText() const { return GetText(versionText); }
std::wstring CDossekDocHdr::GetSavedByVersionText() const { return GetText(savedByVersionText); }
