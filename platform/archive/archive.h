#pragma once
// Object archives in the class library's binary format: little-endian values,
// length-prefixed strings, counts and tagged object references that re-create
// objects by class name. The same bytes are file contents, undo snapshots and
// clipboard data.
//
// Loading reads untrusted bytes: every read is bounds-checked, counts and lengths
// are checked against the bytes left before anything is allocated, objects are
// created only for registered serialisable classes of the required base, nesting
// is limited to kMaxDepth, and every violation throws ArchiveException.
//
// Storing appends to a buffer with inline writes (a memory archive's buffer is the
// vector it hands over, reserved for as many bytes as the thread's last memory
// archive held; a file archive writes its buffer through whenever it is full);
// loading reads from one contiguous block with inline bounds checks. The tables of
// finished archives are kept per thread for the next archive.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/archive/runtime_class.h"

class ArchiveException : public std::exception {
public:
    enum Cause : int {
        none = 0,
        genericException = 1,  // anything else, e.g. a block that cannot be allocated
        readOnly = 2,          // a store into a loading archive
        endOfFile = 3,         // the data ends before the value
        writeOnly = 4,         // a read from a storing archive
        badIndex = 5,          // a class or object reference to no such entry
        badClass = 6,          // unknown, not serialisable or not of the required class
        badSchema = 7,         // a class schema the registered class does not read
        badCount = 8,          // a count or length larger than the bytes left
        tooDeep = 9,           // objects nested deeper than CArchive::kMaxDepth
        notSerializable = 10,  // storing an object whose class is not serialisable
        fileError = 11,        // the file cannot be opened, read or written
    };

    explicit ArchiveException(Cause cause, std::string detail = {});
    Cause GetCause() const noexcept { return m_cause; }
    const char* what() const noexcept override { return m_text.c_str(); }

    Cause m_cause;

private:
    std::string m_text;
};
using CArchiveException = ArchiveException;

// Types stored as their own bytes (little-endian). wchar_t, char and long double
// have no fixed archive width: use char16_t, int8_t/uint8_t and double.
template <class T>
concept ArchiveScalar = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, wchar_t> &&
                        !std::is_same_v<T, char> && !std::is_same_v<T, long double>;

class CArchive {
public:
    enum Mode : uint8_t { store = 0, load = 1 };

    static constexpr int kMaxDepth = 64;                      // nested objects being loaded
    static constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;      // classes + objects per archive
    static constexpr uint16_t kNullTag = 0;
    static constexpr uint16_t kNewClassTag = 0xFFFF;
    static constexpr uint16_t kClassTag = 0x8000;
    static constexpr uint16_t kBigObjectTag = 0x7FFF;
    static constexpr uint32_t kBigClassTag = 0x80000000u;

    // Storing into memory; GetStoredBytes / TakeStoredBytes give the bytes.
    CArchive();
    // Loading from bytes the caller keeps alive and unchanged for the archive's life.
    explicit CArchive(std::span<const uint8_t> bytes);
    // Loading from bytes the archive keeps.
    explicit CArchive(std::vector<uint8_t>&& bytes);
    // Over a file: load reads the whole file; store creates (truncates) it and writes
    // through in chunks. Throws ArchiveException(fileError) when the file cannot be used.
    CArchive(const std::filesystem::path& file, Mode mode);
    // A storing file archive that was not closed writes what it holds (errors ignored;
    // call Close to learn of them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    // Context for the classes being archived (the document the archive belongs to,
    // the file it reads or writes); the archive itself does not use them.
    void* m_pDocument = nullptr;
    // Set by readers of clipboard data (shared memory): classes that read fields of
    // newer archives only from such data or from a newer class schema look at it.
    bool m_fromSharedMemory = false;
    const std::filesystem::path& GetFilePath() const { return m_path; }
    void SetFilePath(std::filesystem::path path) { m_path = std::move(path); }

    // Bytes read or written so far.
    size_t GetPosition() const;
    // Loading: bytes not read yet (0 when storing).
    size_t BytesLeft() const { return size_t(m_rend - m_rcur); }

    // Memory store: the bytes stored so far (valid until the next store), or taken
    // out (the archive is closed).
    std::span<const uint8_t> GetStoredBytes();
    std::vector<uint8_t> TakeStoredBytes();
    // File store: writes what is buffered. Throws fileError.
    void Flush();
    // Ends the archive; a file store writes the rest and closes the file (throws fileError).
    void Close();
    // Ends the archive without writing anything more.
    void Abort();

    // Scalars of every width, little-endian.
    template <ArchiveScalar T>
    CArchive& operator<<(T v)
    {
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1)
            v = ByteSwap(v);
        PutValue(v);
        return *this;
    }
    template <ArchiveScalar T>
    CArchive& operator>>(T& v)
    {
        Take(&v, sizeof(T));
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1)
            v = ByteSwap(v);
        return *this;
    }
    template <ArchiveScalar T>
    T ReadValue()
    {
        T v;
        *this >> v;
        return v;
    }
    // bool is one byte (1 or 0); any non-zero byte loads as true.
    CArchive& operator<<(bool v) { return *this << uint8_t(v ? 1 : 0); }
    CArchive& operator>>(bool& v)
    {
        v = ReadValue<uint8_t>() != 0;
        return *this;
    }

    // Raw byte blocks. Read takes exactly n bytes or throws endOfFile.
    void Write(const void* data, size_t n) { Put(data, n); }
    void Read(void* data, size_t n) { Take(data, n); }
    // The next n bytes as a view into the loading block (valid for the archive's life).
    std::span<const uint8_t> ReadBlock(size_t n);

    // Strings in the class library's form: 0xFF 0xFFFE marks UTF-16 text, then the
    // length in UTF-16 units as u8 < 0xFF, else 0xFF + u16 < 0xFFFE, else 0xFF 0xFFFF +
    // u32 (< 0xFFFFFFFF, else 0xFFFFFFFF + u64); then the units. Without the marker the
    // string is 8-bit and is decoded as Windows-1252.
    void WriteString(std::wstring_view text);                // always the UTF-16 form
    void WriteStringA(std::string_view bytes);               // the 8-bit form
    std::wstring ReadString();                               // either form
    CArchive& operator<<(const std::wstring& text)
    {
        WriteString(text);
        return *this;
    }
    CArchive& operator>>(std::wstring& text)
    {
        text = ReadString();
        return *this;
    }

    // Counts: u16 below 0xFFFF, else 0xFFFF + u32 (below 0xFFFFFFFF, else + u64).
    void WriteCount(uint64_t count);
    // Throws badCount when count * minBytesPerItem exceeds the bytes left, so a
    // count can size a container before its items are read.
    size_t ReadCount(size_t minBytesPerItem = 1);

    // Object references: null, a back-reference to an object already stored, or the
    // class (new class record or class back-reference) followed by the object's own
    // Serialize. Throws notSerializable for a class that is not serialisable.
    void WriteObject(const CObject* obj);
    // Loads a new object (the caller owns it) or null. The class must be registered,
    // serialisable and derived from required (any class when required is null).
    // A back-reference to an already loaded object is refused with badIndex: each
    // archived object has one owner.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* required);
    template <class T>
    std::unique_ptr<T> ReadObject()
    {
        return std::unique_ptr<T>(static_cast<T*>(ReadObject(RuntimeClassOf<T>()).release()));
    }
    // A non-owning reference: null, or a back-reference to an object loaded earlier
    // from this archive and still alive. Anything else throws badIndex.
    CObject* ReadObjectReference(const CRuntimeClass* required);

    // While an object's Serialize runs under ReadObject: the class schema stored for
    // it (for versionable classes an older one); 0xFFFFFFFF after the first call.
    uint32_t GetObjectSchema();
    void SetObjectSchema(uint32_t schema) { m_objectSchema = schema; }

    struct Maps;  // class and object tables (implementation)

private:
    friend void ArchiveNoteDestroyed(const CObject* obj);
    template <class T>
    static T ByteSwap(T v)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
    void Put(const void* p, size_t n)
    {
        uint8_t* at = m_wcur;
        if (size_t(m_wend - at) < n) [[unlikely]]
            at = MakeRoom(n);
        m_wcur = at + n;
        if (n)
            std::memcpy(at, p, n);
    }
    // One value stored as a typed, unaligned store: unlike a byte copy such a store
    // cannot change the cursor, so a run of writes keeps the cursor in a register.
    // Narrower values go out as a whole little-endian word whose upper bytes lie
    // past the cursor (the next writes replace them; nothing past the cursor is
    // ever handed out or written to the file).
    //
    // Growing stores the cursor itself before the call, so in a run of writes the
    // compiler writes the cursor back once, after the last one, instead of after
    // each. The empty asm hides that the cursor stored there is the one already in
    // memory: known to be the same, that store would be dropped and each earlier
    // one kept for the call.
    template <class T>
    void PutValue(T v)
    {
        static_assert(sizeof(T) <= sizeof(uint64_t));
        uint8_t* at = m_wcur;
        if (!(at < m_wlimit)) [[unlikely]] {
            asm("" : "+r"(at));
            m_wcur = at;
            at = MakeRoom(sizeof(uint64_t));
        }
        m_wcur = at + sizeof(T);
        if constexpr (sizeof(T) < sizeof(uint64_t) && std::endian::native == std::endian::little) {
            uint64_t word = 0;
            std::memcpy(&word, &v, sizeof(T));
            StoreUnaligned(at, word);
        } else {
            StoreUnaligned(at, v);
        }
    }
    template <class T>
    static void StoreUnaligned(uint8_t* at, T v)
    {
        struct [[gnu::packed]] Unaligned {
            T v;
        };
        reinterpret_cast<Unaligned*>(at)->v = v;
    }
    void Take(void* p, size_t n)
    {
        if (size_t(m_rend - m_rcur) < n) [[unlikely]]
            Underflow(n);
        if (n)
            std::memcpy(p, m_rcur, n);
        m_rcur += n;
    }
    [[noreturn]] void Underflow(size_t n);
    // Room for n more bytes; returns the write cursor.
    uint8_t* MakeRoom(size_t n);
    void WriteStringLength(uint64_t length, bool unicode);
    Maps& GetMaps();
    // The class tag of an object of class cls: a class reference, or a new class record.
    void WriteClass(Maps& m, const CRuntimeClass* cls);
    // The class tag of obj, whose type is not the last one stored.
    [[gnu::noinline]] void WriteClassOf(Maps& m, const CObject* obj);
    // WriteObject in every case; a back-reference to the object of that index.
    [[gnu::noinline]] void WriteObjectSlowly(const CObject* obj);
    [[gnu::noinline]] void WriteReference(uint32_t index);
    struct Tag;
    Tag ReadTag(const CRuntimeClass* required);
    void FlushToFile();
    void StartLoading();
    void ReleaseOutput();

    Mode m_mode;
    bool m_closed = false;
    // Loading block.
    const uint8_t* m_rbegin = nullptr;
    const uint8_t* m_rcur = nullptr;
    const uint8_t* m_rend = nullptr;
    std::vector<uint8_t> m_owned;
    // Storing: the bytes go into m_out, made writable a step at a time ahead of the
    // cursor; a memory archive hands m_out over as it is, a file archive writes it
    // out whenever a step is full.
    std::vector<uint8_t> m_out;
    uint8_t* m_wcur = nullptr;
    uint8_t* m_wend = nullptr;
    // A whole 64-bit word fits at every position before this one (m_wend - 7), so
    // each value written checks its room with one comparison.
    uint8_t* m_wlimit = nullptr;
    void SetWriteEnd(uint8_t* end)
    {
        m_wend = end;
        m_wlimit = end ? reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) - (sizeof(uint64_t) - 1)) : nullptr;
    }
    uint64_t m_flushed = 0;  // bytes already written to the file
    int m_fd = -1;
    std::filesystem::path m_path;
    std::unique_ptr<Maps> m_maps;
    uint32_t m_objectSchema = 0xFFFFFFFFu;
    int m_depth = 0;
};

// The schema byte that begins every class's own archive: stores value and returns
// it, or loads and returns the stored byte (value ignored).
inline uint8_t SerializeByte(CArchive& ar, uint8_t value)
{
    if (ar.IsStoring()) {
        ar << value;
        return value;
    }
    return ar.ReadValue<uint8_t>();
}
// An optional 32-bit value: stored as byte 1 + u32 when non-zero, else byte 0. On
// load the value is 0 and, only when schema >= minSchema, the presence byte and
// (when non-zero) the value are read.
void SerializeOptionalUInt(CArchive& ar, uint32_t& value, int schema, int minSchema);
