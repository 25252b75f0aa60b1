#pragma once
// CDossekDocHdr: the header that begins every case archive (the "Contents" stream of a
// compound case file and every plain archive file): version, family magic, kind id,
// the writing product's name and version texts and, from version 154, a trailing text.
// FileReadability: what the header of a file says about whether it can be read.
#include <array>
#include <cstdint>
#include <span>
#include <string>

class CArchive;
class IStream;

enum FileReadability : int {
    FR_Readable = 1,
    FR_CaseNewRequest = 2,     // a text file beginning with "[CaseNew]"
    FR_FileIsLaterVersion = 3, // written by a later version of this family
    FR_FileNotKmwFamily = 4,   // not a file of this family
    FR_Unknown = 4,
    FR_FileIsEmpty = 5,
};

struct CDossekDocHdr {
    static constexpr uint8_t kCurrentVersion = 163;
    static constexpr std::array<uint8_t, 16> kKindId = {0x77, 0xF6, 0x85, 0x3E, 0xBF, 0x6A, 0xD2, 0x11,
                                                         0x80, 0x9F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    static constexpr size_t kFixedSize = 92;     // what versions 154 and above store before the text
    static constexpr size_t kMinReadableSize = 12;

    uint8_t version = 0;
    std::array<char, 3> magic{};
    std::array<uint8_t, 16> kindId{};
    std::array<char, 32> productName{};
    std::array<char, 12> versionText{};
    uint32_t reserved = 0;
    std::array<char, 32> savedByVersionText{};
    std::wstring trailingText;

    CDossekDocHdr() = default;
    // version 0 keeps the record all zero.
    CDossekDocHdr(uint8_t version, std::wstring_view product, std::wstring_view versionText);

    // Loading archive: reads the header (with the trailing text from version 154) and
    // returns its version, 0 when it is not a header of the family. Storing archive:
    // zeroes the fixed part and returns the version field.
    int Read(CArchive& ar);
    // Storing archive: the 92 fixed bytes and the trailing text. Nothing when loading.
    void Write(CArchive& ar) const;
    // As Read, from bytes at their start, without the trailing text. Throws
    // ArchiveException(endOfFile) when the bytes end inside the header.
    int ReadFromFile(std::span<const uint8_t> bytes);
    void FillLegacyProductInfo(int version, bool firstFamily);

    // The readability check over a file's first bytes (at least kFixedSize of them when
    // the file is that long) and its length; the record receives the header read.
    FileReadability CheckFileReadable(std::span<const uint8_t> head, uint64_t length, std::wstring_view path);
    FileReadability CheckFileReadable(std::span<const uint8_t> whole, std::wstring_view path)
    {
        return CheckFileReadable(whole, whole.size(), path);
    }
    // Over a stream from its start; the stream's position is restored, except that a stream
    // too short for a header is left at its start.
    FileReadability CheckFileReadable(IStream& stream, std::wstring_view path);

    static std::wstring FormatReadabilityMessage(int code, std::wstring_view path, const CDossekDocHdr& header);

    bool IsFirstFamily() const { return magic == std::array<char, 3>{'K', 'M', 'W'}; }
    std::wstring GetProductName() const;
    std::wstring GetVersionText() const;
    std::wstring GetSavedByVersionText() const;

private:
    // Fields shared by both read forms; next reads n bytes or throws.
    template <class Next>
    int ReadFixed(Next&& next);
    void ZeroFixed();
};
