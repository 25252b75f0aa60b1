#include "platform/archive/archive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

#include "platform/win32/unicode.h"

namespace {

const char* CauseText(ArchiveException::Cause cause)
{
    switch (cause) {
    case ArchiveException::none: return "no error";
    case ArchiveException::genericException: return "archive error";
    case ArchiveException::readOnly: return "store into a loading archive";
    case ArchiveException::endOfFile: return "unexpected end of archive";
    case ArchiveException::writeOnly: return "load from a storing archive";
    case ArchiveException::badIndex: return "bad object or class reference";
    case ArchiveException::badClass: return "unexpected class";
    case ArchiveException::badSchema: return "unsupported class schema";
    case ArchiveException::badCount: return "count or length beyond the end of the archive";
    case ArchiveException::tooDeep: return "objects nested too deeply";
    case ArchiveException::notSerializable: return "class is not serialisable";
    case ArchiveException::fileError: return "archive file error";
    }
    return "archive error";
}

[[noreturn]] void Throw(ArchiveException::Cause cause, std::string detail = {})
{
    throw ArchiveException(cause, std::move(detail));
}

// Map from object or class address to its archive index. Indices are handed out
// in order, so the addresses live in one array by index and the open-addressing
// table holds only 32-bit numbers: a slot holds m_base + index, and a slot at or
// below m_base is empty. Clearing moves m_base past every number in use, so a kept
// table is reused without wiping it (it is wiped when the numbers would run out).
class PtrIndexMap {
public:
    // Where a key was looked for: its index (0 when absent) and, when absent, the empty
    // slot it would take.
    struct Probe {
        uint32_t index;
        size_t slot;
    };

    PtrIndexMap() { m_keys.push_back(nullptr); }
    uint32_t Find(const void* key) const { return Look(key).index; }
    Probe Look(const void* key) const
    {
        if (m_slots.empty())
            return {0, kNoSlot};
        for (size_t i = Hash(key) & m_mask;; i = (i + 1) & m_mask) {
            const uint32_t s = m_slots[i];
            if (s <= m_base)
                return {0, i};
            if (m_keys[s - m_base] == key)
                return {s - m_base, i};
        }
    }
    // index must be the next one (the number of keys added so far + 1).
    void Add(const void* key, uint32_t index) { AddAt(key, index, Look(key)); }
    // Add, given what Look found for key with no key added since.
    void AddAt(const void* key, uint32_t index, Probe probe)
    {
        const size_t n = m_keys.size();
        if (index == n && n < m_room && probe.slot != kNoSlot && m_slots[probe.slot] <= m_base) [[likely]] {
            m_keys.push_back(key);
            m_slots[probe.slot] = m_base + index;
        } else {
            AddSlowly(key, index);
        }
    }
    // Takes the next index without a key (it is never found).
    void Skip() { m_keys.push_back(nullptr); }
    // The key's index, after which the key is no longer found (its slot stays taken
    // until the map is cleared); 0 when absent.
    uint32_t Forget(const void* key)
    {
        uint32_t index = Find(key);
        if (index)
            m_keys[index] = kGone;
        return index;
    }
    bool Empty() const { return m_keys.size() == 1; }
    void Clear()
    {
        const uint64_t next = uint64_t(m_base) + m_keys.size();
        if (next > uint64_t(UINT32_MAX) - CArchive::kMaxMapCount) {
            std::fill(m_slots.begin(), m_slots.end(), 0u);
            m_base = 0;
        } else {
            m_base = uint32_t(next);
        }
        m_keys.resize(1);
    }
    size_t Capacity() const { return m_slots.size(); }

private:
    static constexpr size_t kNoSlot = ~size_t(0);
    // A forgotten key: no object or class lives at this address.
    static inline const void* const kGone = reinterpret_cast<const void*>(uintptr_t(1));

    static size_t Hash(const void* p)
    {
        uint64_t v = reinterpret_cast<uintptr_t>(p);
        return size_t(v >> 4);
    }
    [[gnu::noinline]] void AddSlowly(const void* key, uint32_t index)
    {
        if (index != m_keys.size())
            Throw(ArchiveException::badIndex, "archive map out of step");
        m_keys.push_back(key);
        if (m_keys.size() * 2 > m_slots.size())
            Rehash(m_slots.empty() ? 1024 : m_slots.size() * 4);
        else
            Place(index);
    }
    void Place(uint32_t index)
    {
        size_t i = Hash(m_keys[index]) & m_mask;
        while (m_slots[i] > m_base)
            i = (i + 1) & m_mask;
        m_slots[i] = m_base + index;
    }
    void Rehash(size_t size)
    {
        m_slots.assign(size, 0u);
        m_mask = size - 1;
        m_room = size / 2;
        m_base = 0;
        for (uint32_t i = 1; i < m_keys.size(); ++i)
            if (m_keys[i] && m_keys[i] != kGone)
                Place(i);
    }

    std::vector<uint32_t> m_slots;
    std::vector<const void*> m_keys;
    size_t m_mask = 0;
    size_t m_room = 0;    // keys (the unused entry 0 included) the slots take before growing
    uint32_t m_base = 0;  // slots holding this or less are empty
};

// Archive indices of stored objects by address. Objects take positions 0, 1, ... in
// the order they are added; classes take the indices between them, so an object's
// index is 1 + its position + the classes added before it.
//
// Every address looked up is marked in a bitmap of 16-byte cells, one page of bits
// per 1 MB of address space, so an object met for the first time (nearly every one)
// costs a bit test and the append of its address, in any address order. Only an
// address whose cell is already marked is looked up exactly: the open-addressing
// table of positions then takes in the addresses appended since its last use, so
// each address enters it at most once and archives without repeated objects never
// build it. A slot holds m_base + position + 1 and a slot at or below m_base is
// empty, so a kept table is reused without wiping it, as in PtrIndexMap.
class StoredObjects {
public:
    // The cell of an object that can be added at once: its word of bits, and the
    // word's value with the cell marked.
    struct Quick {
        uint64_t* word;
        uint64_t bits;
    };
    // An object in the region met last, whose cell is unmarked (so it was never
    // added), with room for its address: where its bit goes; else word is null (so
    // always for a null object: region 0 is never the last one). Changes nothing.
    Quick QuickLook(const void* object) const
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        if (key >> kRegionShift != m_lastRegion || m_next >= m_quickEnd)
            return {nullptr, 0};
        const size_t cell = key >> kCellShift;  // within the page: its low bits
        uint64_t* word = m_lastPage + (cell / 64 & (kWordsPerPage - 1));
        const uint64_t bits = *word;
        if ((bits >> (cell % 64)) & 1)
            return {nullptr, 0};
        return {word, bits | uint64_t(1) << (cell % 64)};
    }
    // Adds the object QuickLook answered for, with nothing changed since.
    void QuickAdd(Quick q, const void* object)
    {
        *q.word = q.bits;
        *m_next++ = reinterpret_cast<uintptr_t>(object);
    }
    // The object's index when it was added before, else 0; either way its cell is
    // marked from now on.
    uint32_t Look(const void* object)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        uint64_t* page = key >> kRegionShift == m_lastRegion ? m_lastPage : PageOf(key);
        const size_t cell = (key >> kCellShift) & (kCellsPerPage - 1);
        uint64_t& word = page[cell / 64];
        const uint64_t bit = uint64_t(1) << (cell % 64);
        const uint64_t before = word;
        word = before | bit;
        if (!(before & bit))
            return 0;
        return LookExactly(key);
    }
    // Adds an object Look found absent, with no object added since.
    void Add(const void* object)
    {
        if (Count() == m_capacity)
            Grow();
        *m_next++ = reinterpret_cast<uintptr_t>(object);
    }
    // A class takes the next index.
    void AddClass()
    {
        m_classesAt.push_back(uint32_t(Count()));
        SetQuickEnd();
    }
    // The archive index the next object or class takes (objects and classes so far + 1).
    uint64_t NextIndex() const { return 1 + uint64_t(Count()) + m_classesAt.size(); }
    void Clear()
    {
        if (m_indexed) {
            const uint64_t next = uint64_t(m_base) + m_indexed + 1;
            if (next > uint64_t(UINT32_MAX) - CArchive::kMaxMapCount) {
                std::fill(m_slots.begin(), m_slots.end(), 0u);
                m_base = 0;
            } else {
                m_base = uint32_t(next);
            }
        }
        m_indexed = 0;
        m_next = m_keys.get();
        m_classesAt.clear();
        SetQuickEnd();
        std::fill(m_bits.begin(), m_bits.begin() + ptrdiff_t(m_pages * kWordsPerPage), uint64_t(0));
        m_regions.assign(std::min<size_t>(m_regions.size(), 16), Region{});
        m_pages = 0;
        m_lastRegion = kNoRegion;
        m_lastPage = nullptr;
    }
    // In 32-bit slots.
    size_t Capacity() const { return std::max({m_slots.size(), m_capacity * 2, m_bits.size() * 2}); }

private:
    static constexpr unsigned kCellShift = 4;
    static constexpr unsigned kRegionShift = 20;
    static constexpr size_t kCellsPerPage = size_t(1) << (kRegionShift - kCellShift);
    static constexpr size_t kWordsPerPage = kCellsPerPage / 64;
    static constexpr uintptr_t kNoRegion = ~uintptr_t(0);
    struct Region {
        uintptr_t region = kNoRegion;
        size_t page = 0;
    };

    static size_t Hash(uintptr_t key) { return size_t(key >> 4); }
    // QuickLook adds objects while they fit in m_keys and take indices below kMaxMapCount.
    void SetQuickEnd()
    {
        const size_t classes = m_classesAt.size();
        m_quickEnd = m_keys.get() + std::min<size_t>(m_capacity, classes + 1 < CArchive::kMaxMapCount
                                                                     ? CArchive::kMaxMapCount - 1 - classes
                                                                     : 0);
    }
    uint32_t IndexOf(size_t position) const
    {
        const size_t classes = size_t(
            std::upper_bound(m_classesAt.begin(), m_classesAt.end(), uint32_t(position)) - m_classesAt.begin());
        return uint32_t(1 + position + classes);
    }
    [[gnu::noinline]] void Grow()
    {
        const size_t capacity = std::max<size_t>(1024, m_capacity * 2);
        std::unique_ptr<uintptr_t[]> keys(new uintptr_t[capacity]);
        const size_t count = Count();
        if (count)
            std::memcpy(keys.get(), m_keys.get(), count * sizeof(uintptr_t));
        m_keys = std::move(keys);
        m_next = m_keys.get() + count;
        m_capacity = capacity;
        SetQuickEnd();
    }
    // The bit page of key's region, taken from the spare pages (or added) when the
    // region is new.
    [[gnu::noinline]] uint64_t* PageOf(uintptr_t key)
    {
        const uintptr_t region = key >> kRegionShift;
        if (m_pages * 2 >= m_regions.size()) {
            std::vector<Region> old(std::max<size_t>(16, m_regions.size() * 2));
            old.swap(m_regions);
            for (const Region& r : old)
                if (r.region != kNoRegion)
                    *FindRegion(r.region) = r;
        }
        Region* r = FindRegion(region);
        if (r->region == kNoRegion) {
            if ((m_pages + 1) * kWordsPerPage > m_bits.size())
                m_bits.resize((m_pages + 1) * kWordsPerPage);
            *r = Region{region, m_pages++};
        }
        // Region 0 (null among its addresses) is never kept as the last region, so
        // QuickLook turns a null object away with the region comparison.
        m_lastRegion = region ? region : kNoRegion;
        m_lastPage = m_bits.data() + r->page * kWordsPerPage;
        return m_lastPage;
    }
    Region* FindRegion(uintptr_t region)
    {
        const size_t mask = m_regions.size() - 1;
        for (size_t i = size_t(region * 0x9E3779B97F4A7C15u >> 32) & mask;; i = (i + 1) & mask)
            if (m_regions[i].region == region || m_regions[i].region == kNoRegion)
                return &m_regions[i];
    }
    // A marked address: the table takes in the addresses added since it was last
    // used (grown when it would be more than half full), then answers.
    [[gnu::noinline]] uint32_t LookExactly(uintptr_t key)
    {
        const size_t n = Count();
        if (n * 2 > m_slots.size()) {
            size_t size = m_slots.empty() ? 1024 : m_slots.size();
            while (n * 2 > size)
                size *= 4;
            m_slots.assign(size, 0u);
            m_mask = size - 1;
            m_base = 0;
            m_indexed = 0;
        }
        for (; m_indexed < n; ++m_indexed) {
            size_t i = Hash(m_keys[m_indexed]) & m_mask;
            while (m_slots[i] > m_base)
                i = (i + 1) & m_mask;
            m_slots[i] = m_base + uint32_t(m_indexed + 1);
        }
        for (size_t i = Hash(key) & m_mask;; i = (i + 1) & m_mask) {
            const uint32_t s = m_slots[i];
            if (s <= m_base)
                return 0;
            if (m_keys[s - m_base - 1] == key)
                return IndexOf(s - m_base - 1);
        }
    }

    size_t Count() const { return size_t(m_next - m_keys.get()); }
    std::unique_ptr<uintptr_t[]> m_keys;  // by position, Count() of them
    uintptr_t* m_next = nullptr;          // where the next key goes
    size_t m_capacity = 0;
    uintptr_t* m_quickEnd = nullptr;      // QuickLook answers while m_next is below this
    std::vector<uint32_t> m_classesAt;  // per class added: the objects added before it
    std::vector<uint64_t> m_bits;       // pages of cell bits, m_pages of them in use
    std::vector<Region> m_regions;      // region -> page, open addressing
    size_t m_pages = 0;
    uintptr_t m_lastRegion = kNoRegion;
    uint64_t* m_lastPage = nullptr;
    std::vector<uint32_t> m_slots;
    size_t m_mask = 0;
    size_t m_indexed = 0;  // positions entered in the table
    uint32_t m_base = 0;
};

// Loading archives alive on this thread; objects destroyed while one is alive are
// noted so that a later back-reference cannot reach freed memory.
thread_local std::vector<CArchive*> t_loadingArchives;
// Loading archives alive on any thread: a thread sees its own, so none counted means
// none of its own either, and destructions skip the thread's list.
std::atomic<int> g_loadingArchives{0};

} // namespace

struct CArchive::Maps {
    uint32_t count = 1;  // loading: the next index; 0 is the null reference
    // Storing: objects, and classes by their own numbers 1, 2, ... with the archive
    // index of each.
    StoredObjects objects;
    PtrIndexMap classes;
    std::vector<uint32_t> classIndex{0};
    const CRuntimeClass* lastClass = nullptr;
    uint32_t lastClassIndex = 0;
    // Storing: the dynamic type of the last object stored and its class tag (null
    // when the class takes the big form).
    const std::type_info* lastType = nullptr;
    uint16_t lastTag = 0;
    // Loading: entry i is a class (obj null) or an object; entry 0 is null. An object
    // destroyed while the archive is alive is marked gone.
    struct Entry {
        const CRuntimeClass* cls;
        CObject* obj;
        uint32_t schema;
        bool gone = false;
    };
    std::vector<Entry> loaded{Entry{nullptr, nullptr, 0}};
    // The loaded objects still alive, by address (the same indices as `loaded`).
    PtrIndexMap live;

    void CheckCount() const
    {
        if (count >= kMaxMapCount)
            Throw(ArchiveException::badIndex, "too many objects");
    }
    void Reset()
    {
        count = 1;
        objects.Clear();
        classes.Clear();
        classIndex.resize(1);
        lastClass = nullptr;
        lastClassIndex = 0;
        lastType = nullptr;
        loaded.resize(1);
        live.Clear();
    }
};

namespace {
// One set of tables kept per thread for the next archive, so that archive after
// archive does not allocate and fault in fresh tables.
thread_local std::unique_ptr<CArchive::Maps> t_spareMaps;
// Larger tables are freed rather than kept (at most about 56 MB stay per thread).
constexpr size_t kMaxSpareSlots = size_t(1) << 22;
constexpr size_t kMaxSpareEntries = size_t(1) << 20;

// Bytes the last memory archive of this thread held: the next one reserves that
// much (at most kMaxSizeHint), as saves and snapshots of one document repeat.
thread_local size_t t_storeSizeHint = 0;
constexpr size_t kMaxSizeHint = size_t(64) << 20;
// Bytes made writable at a time (at most; small archives start with 256); a file
// archive writes them out when they are full.
constexpr size_t kStoreStep = 65536;
} // namespace

void CArchive::ReleaseOutput()
{
    if (m_mode == store && m_fd < 0 && m_wcur)
        t_storeSizeHint = std::min(size_t(m_wcur - m_out.data()), kMaxSizeHint);
    m_out = {};
    m_wcur = nullptr;
    SetWriteEnd(nullptr);
}

struct CArchive::Tag {
    bool isClass;
    uint32_t index;            // object reference (0 null) when !isClass
    const CRuntimeClass* cls;  // the class when isClass
    uint32_t schema;
};

void ArchiveNoteDestroyed(const CObject* obj)
{
    if (g_loadingArchives.load(std::memory_order_relaxed) == 0)
        return;
    for (CArchive* ar : t_loadingArchives) {
        CArchive::Maps* m = ar->m_maps.get();
        if (m && !m->live.Empty())
            if (uint32_t index = m->live.Forget(obj))
                m->loaded[index].gone = true;
    }
}

ArchiveException::ArchiveException(Cause cause, std::string detail) : m_cause(cause)
{
    m_text = CauseText(cause);
    if (!detail.empty())
        m_text += ": " + detail;
}

CArchive::CArchive() : m_mode(store) {}

CArchive::CArchive(std::span<const uint8_t> bytes) : m_mode(load)
{
    m_rbegin = m_rcur = bytes.data();
    m_rend = bytes.data() + bytes.size();
    StartLoading();
}

CArchive::CArchive(std::vector<uint8_t>&& bytes) : m_mode(load), m_owned(std::move(bytes))
{
    m_rbegin = m_rcur = m_owned.data();
    m_rend = m_owned.data() + m_owned.size();
    StartLoading();
}

CArchive::CArchive(const std::filesystem::path& file, Mode mode) : m_mode(mode), m_path(file)
{
    if (mode == load) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Throw(ArchiveException::fileError, "cannot open " + file.string());
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok) {
            m_owned.resize(size_t(st.st_size));
            size_t done = 0;
            while (ok && done < m_owned.size()) {
                ssize_t n = ::read(fd, m_owned.data() + done, m_owned.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    ok = false;
                else
                    done += size_t(n);
            }
        }
        ::close(fd);
        if (!ok)
            Throw(ArchiveException::fileError, "cannot read " + file.string());
        m_rbegin = m_rcur = m_owned.data();
        m_rend = m_owned.data() + m_owned.size();
        StartLoading();
    } else {
        m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            Throw(ArchiveException::fileError, "cannot create " + file.string());
    }
}

void CArchive::StartLoading()
{
    t_loadingArchives.push_back(this);
    g_loadingArchives.fetch_add(1, std::memory_order_relaxed);
}

CArchive::~CArchive()
{
    if (m_fd >= 0) {
        if (!m_closed) {
            try {
                FlushToFile();
            } catch (const ArchiveException&) {
            }
        }
        ::close(m_fd);
    }
    if (m_mode == load) {
        auto it = std::find(t_loadingArchives.begin(), t_loadingArchives.end(), this);
        if (it != t_loadingArchives.end()) {
            t_loadingArchives.erase(it);
            g_loadingArchives.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    ReleaseOutput();
    if (m_maps && !t_spareMaps && m_maps->objects.Capacity() <= kMaxSpareSlots &&
        m_maps->live.Capacity() <= kMaxSpareSlots &&
        m_maps->loaded.capacity() <= kMaxSpareEntries) {
        m_maps->Reset();
        t_spareMaps = std::move(m_maps);
    }
}

size_t CArchive::GetPosition() const
{
    if (m_mode == load)
        return size_t(m_rcur - m_rbegin);
    return size_t(m_flushed) + (m_wcur ? size_t(m_wcur - m_out.data()) : 0);
}

std::span<const uint8_t> CArchive::GetStoredBytes()
{
    if (m_mode != store || !m_wcur)
        return {};
    return {m_out.data(), size_t(m_wcur - m_out.data())};
}

std::vector<uint8_t> CArchive::TakeStoredBytes()
{
    std::vector<uint8_t> out;
    if (m_mode == store && m_fd < 0 && m_wcur) {
        const size_t used = size_t(m_wcur - m_out.data());
        t_storeSizeHint = std::min(used, kMaxSizeHint);
        m_out.resize(used);
        // The caller may keep the bytes long (undo snapshots): not much more room
        // than they take.
        if (m_out.capacity() - used > used / 8 + 256)
            m_out.shrink_to_fit();
        out = std::move(m_out);
    }
    m_out = {};
    m_wcur = nullptr;
    SetWriteEnd(nullptr);
    m_closed = true;
    return out;
}

void CArchive::FlushToFile()
{
    if (m_fd < 0 || !m_wcur)
        return;
    const uint8_t* p = m_out.data();
    size_t left = size_t(m_wcur - p);
    while (left) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Throw(ArchiveException::fileError, "cannot write " + m_path.string());
        p += n;
        left -= size_t(n);
        m_flushed += uint64_t(n);
    }
    m_wcur = m_out.data();
}

void CArchive::Flush()
{
    FlushToFile();
}

void CArchive::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_fd >= 0) {
        FlushToFile();
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            Throw(ArchiveException::fileError, "cannot close " + m_path.string());
    }
    if (m_mode == store)
        SetWriteEnd(m_wcur);  // further stores throw
}

void CArchive::Abort()
{
    m_closed = true;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_mode == store)
        SetWriteEnd(m_wcur);
}

void CArchive::Underflow(size_t n)
{
    if (m_mode == store)
        Throw(ArchiveException::writeOnly);
    Throw(ArchiveException::endOfFile,
          std::to_string(n) + " bytes wanted at offset " + std::to_string(GetPosition()));
}

uint8_t* CArchive::MakeRoom(size_t n)
{
    if (m_mode == load)
        Throw(ArchiveException::readOnly);
    if (m_closed)
        Throw(ArchiveException::genericException, "store into a closed archive");
    if (m_fd >= 0)
        FlushToFile();
    const size_t used = m_wcur ? size_t(m_wcur - m_out.data()) : 0;
    if (n > SIZE_MAX / 2 - used)
        Throw(ArchiveException::genericException, "out of memory");
    try {
        if (m_fd >= 0) {
            if (m_out.size() < n)
                m_out.resize(std::max(n, kStoreStep));
        } else {
            const size_t step = std::clamp(m_out.size(), size_t(256), kStoreStep);
            const size_t size = std::max(used + n, m_out.size() + step);
            if (size > m_out.capacity()) {
                const size_t hint = m_out.capacity() ? 0 : t_storeSizeHint + t_storeSizeHint / 16;
                m_out.reserve(std::max({size, m_out.capacity() * 2, hint}));
            }
            m_out.resize(size);
        }
    } catch (const std::bad_alloc&) {
        Throw(ArchiveException::genericException, "out of memory");
    } catch (const std::length_error&) {
        Throw(ArchiveException::genericException, "out of memory");
    }
    m_wcur = m_out.data() + used;
    SetWriteEnd(m_out.data() + m_out.size());
    return m_wcur;
}

std::span<const uint8_t> CArchive::ReadBlock(size_t n)
{
    if (BytesLeft() < n)
        Underflow(n);
    std::span<const uint8_t> block(m_rcur, n);
    m_rcur += n;
    return block;
}

void CArchive::WriteStringLength(uint64_t length, bool unicode)
{
    if (unicode)
        *this << uint8_t(0xFF) << uint16_t(0xFFFE);
    if (length < 0xFF) {
        *this << uint8_t(length);
        return;
    }
    *this << uint8_t(0xFF);
    if (length < 0xFFFE) {
        *this << uint16_t(length);
        return;
    }
    *this << uint16_t(0xFFFF);
    if (length < 0xFFFFFFFFu) {
        *this << uint32_t(length);
        return;
    }
    *this << uint32_t(0xFFFFFFFFu) << uint64_t(length);
}

void CArchive::WriteString(std::wstring_view text)
{
    bool bmp = std::all_of(text.begin(), text.end(), [](wchar_t c) { return uint32_t(c) <= 0xFFFF; });
    if (!bmp) {
        std::string bytes = Unicode::ToUtf16LEBytes(text);
        WriteStringLength(bytes.size() / 2, true);
        Put(bytes.data(), bytes.size());
        return;
    }
    WriteStringLength(text.size(), true);
    size_t n = text.size() * 2;
    if (size_t(m_wend - m_wcur) < n)
        MakeRoom(n);
    uint8_t* out = m_wcur;
    for (wchar_t c : text) {
        *out++ = uint8_t(uint32_t(c));
        *out++ = uint8_t(uint32_t(c) >> 8);
    }
    m_wcur = out;
}

void CArchive::WriteStringA(std::string_view bytes)
{
    WriteStringLength(bytes.size(), false);
    Put(bytes.data(), bytes.size());
}

std::wstring CArchive::ReadString()
{
    bool unicode = false;
    uint64_t length = ReadValue<uint8_t>();
    if (length == 0xFF) {
        uint16_t w = ReadValue<uint16_t>();
        if (w == 0xFFFE) {
            unicode = true;
            length = ReadValue<uint8_t>();
            if (length != 0xFF)
                goto have_length;
            w = ReadValue<uint16_t>();
        }
        if (w < 0xFFFF) {
            length = w;
        } else {
            uint32_t d = ReadValue<uint32_t>();
            length = d < 0xFFFFFFFFu ? d : ReadValue<uint64_t>();
        }
    }
have_length:
    size_t unit = unicode ? 2 : 1;
    if (length > BytesLeft() / unit)
        Throw(ArchiveException::badCount, "string of " + std::to_string(length) + " characters");
    std::span<const uint8_t> bytes = ReadBlock(size_t(length) * unit);
    if (!unicode) {
        // Windows-1252; the five bytes it leaves undefined stand for the C1 controls of
        // the same value, as the Windows conversion has it, so a re-save keeps them.
        std::wstring text =
            Unicode::FromWindows1252(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t b = bytes[i];
            if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
                text[i] = wchar_t(b);
        }
        return text;
    }
    // UTF-16 units: pairs become one character, a lone surrogate stays the unit it is
    // (WriteString writes it back unchanged).
    std::wstring text;
    text.reserve(size_t(length));
    for (size_t i = 0; i < length; ++i) {
        uint32_t u = uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < length) {
            uint32_t lo = uint32_t(bytes[2 * i + 2]) | uint32_t(bytes[2 * i + 3]) << 8;
            if (lo >= 0xDC00 && lo < 0xE000) {
                text.push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                ++i;
                continue;
            }
        }
        text.push_back(wchar_t(u));
    }
    return text;
}

void CArchive::WriteCount(uint64_t count)
{
    if (count < 0xFFFF) {
        *this << uint16_t(count);
        return;
    }
    *this << uint16_t(0xFFFF);
    if (count < 0xFFFFFFFFu) {
        *this << uint32_t(count);
        return;
    }
    *this << uint32_t(0xFFFFFFFFu) << uint64_t(count);
}

size_t CArchive::ReadCount(size_t minBytesPerItem)
{
    uint64_t count = ReadValue<uint16_t>();
    if (count == 0xFFFF) {
        count = ReadValue<uint32_t>();
        if (count == 0xFFFFFFFFu)
            count = ReadValue<uint64_t>();
    }
    if (minBytesPerItem == 0)
        minBytesPerItem = 1;
    if (count > BytesLeft() / minBytesPerItem)
        Throw(ArchiveException::badCount, "count " + std::to_string(count));
    return size_t(count);
}

CArchive::Maps& CArchive::GetMaps()
{
    if (!m_maps) [[unlikely]]
        m_maps = t_spareMaps ? std::move(t_spareMaps) : std::make_unique<Maps>();
    return *m_maps;
}

void CArchive::WriteObject(const CObject* obj)
{
    // The common case checked first and then done: an object not stored before, of
    // the dynamic type stored last, with room for its tag. Objects of one type share
    // one class record, so the class tag kept with the last type needs no call to
    // learn the class.
    Maps* const m = m_maps.get();
    if (!m) [[unlikely]]
        return WriteObjectSlowly(obj);
    const StoredObjects::Quick quick = m->objects.QuickLook(obj);
    if (!quick.word) [[unlikely]]
        return WriteObjectSlowly(obj);
    // Not null (QuickLook turns null away); typeid of a reference tests nothing.
    const CObject& object = *obj;
    uint8_t* const at = m_wcur;
    if (&typeid(object) != m->lastType || !(at < m_wlimit)) [[unlikely]]
        return WriteObjectSlowly(obj);
    m->objects.QuickAdd(quick, obj);
    // The buffer grows a step at a time, each step zero-filled as it is made
    // writable: fetching the line one step ahead while objects are stored lets that
    // fill find its lines in the cache instead of waiting for memory (a prefetch
    // past the buffer's end is harmless).
    __builtin_prefetch(at + kStoreStep, 1, 3);
    if constexpr (std::endian::native == std::endian::little)
        StoreUnaligned(at, uint64_t(m->lastTag));
    else
        StoreUnaligned(at, ByteSwap(m->lastTag));
    m_wcur = at + sizeof(uint16_t);
    const_cast<CObject*>(obj)->Serialize(*this);
}

void CArchive::WriteObjectSlowly(const CObject* obj)
{
    if (m_mode != store)
        Throw(ArchiveException::readOnly);
    if (!obj) {
        *this << kNullTag;
        return;
    }
    Maps& m = GetMaps();
    if (uint32_t index = m.objects.Look(obj)) {
        WriteReference(index);
        return;
    }
    if (&typeid(*obj) == m.lastType)
        *this << m.lastTag;
    else
        WriteClassOf(m, obj);
    if (m.objects.NextIndex() >= kMaxMapCount)
        Throw(ArchiveException::badIndex, "too many objects");
    m.objects.Add(obj);
    const_cast<CObject*>(obj)->Serialize(*this);
}

void CArchive::WriteReference(uint32_t index)
{
    if (index < kBigObjectTag)
        *this << uint16_t(index);
    else
        *this << kBigObjectTag << index;
}

void CArchive::WriteClassOf(Maps& m, const CObject* obj)
{
    const CRuntimeClass* cls = obj->GetRuntimeClass();
    if (cls == m.lastClass && m.lastClassIndex < kBigObjectTag)
        *this << uint16_t(kClassTag | m.lastClassIndex);
    else
        WriteClass(m, cls);
    m.lastType = m.lastClassIndex < kBigObjectTag ? &typeid(*obj) : nullptr;
    m.lastTag = uint16_t(kClassTag | m.lastClassIndex);
}

void CArchive::WriteClass(Maps& m, const CRuntimeClass* cls)
{
    uint32_t classIndex = cls == m.lastClass ? m.lastClassIndex : m.classIndex[m.classes.Find(cls)];
    if (classIndex) {
        if (classIndex < kBigObjectTag)
            *this << uint16_t(kClassTag | classIndex);
        else
            *this << kBigObjectTag << uint32_t(kBigClassTag | classIndex);
    } else {
        if (!cls->IsSerializable())
            Throw(ArchiveException::notSerializable, cls->m_lpszClassName);
        std::string_view name(cls->m_lpszClassName);
        *this << kNewClassTag << cls->GetSchema() << uint16_t(name.size());
        Put(name.data(), name.size());
        if (m.objects.NextIndex() >= kMaxMapCount)
            Throw(ArchiveException::badIndex, "too many objects");
        classIndex = uint32_t(m.objects.NextIndex());
        m.classes.Add(cls, uint32_t(m.classIndex.size()));
        m.classIndex.push_back(classIndex);
        m.objects.AddClass();
    }
    m.lastClass = cls;
    m.lastClassIndex = classIndex;
}

CArchive::Tag CArchive::ReadTag(const CRuntimeClass* required)
{
    if (m_mode != load)
        Throw(ArchiveException::writeOnly);
    Maps& m = GetMaps();
    uint16_t wTag = ReadValue<uint16_t>();
    if (wTag == kNewClassTag) {
        uint16_t schema = ReadValue<uint16_t>();
        uint16_t length = ReadValue<uint16_t>();
        if (length >= 64)
            Throw(ArchiveException::badClass, "class name of " + std::to_string(length) + " bytes");
        std::span<const uint8_t> bytes = ReadBlock(length);
        std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const CRuntimeClass* cls = CRuntimeClass::FromName(name);
        if (!cls || !cls->IsSerializable())
            Throw(ArchiveException::badClass, "unknown class " + std::string(name));
        if (schema != cls->GetSchema() && (!cls->IsVersionable() || schema > cls->GetSchema()))
            Throw(ArchiveException::badSchema,
                  std::string(name) + " schema " + std::to_string(schema));
        m.CheckCount();
        m.loaded.push_back({cls, nullptr, schema});
        m.live.Skip();
        ++m.count;
        if (required && !cls->IsDerivedFrom(required))
            Throw(ArchiveException::badClass, std::string(name) + " is not a " + required->m_lpszClassName);
        return {true, 0, cls, schema};
    }
    uint32_t tag = wTag == kBigObjectTag ? ReadValue<uint32_t>()
                                         : (uint32_t(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFFu);
    if (!(tag & kBigClassTag))
        return {false, tag, nullptr, 0};
    uint32_t index = tag & ~kBigClassTag;
    if (index == 0 || index >= m.loaded.size() || m.loaded[index].obj || !m.loaded[index].cls)
        Throw(ArchiveException::badIndex, "class reference " + std::to_string(index));
    const Maps::Entry& e = m.loaded[index];
    if (required && !e.cls->IsDerivedFrom(required))
        Throw(ArchiveException::badClass, std::string(e.cls->m_lpszClassName) + " is not a " + required->m_lpszClassName);
    return {true, 0, e.cls, e.schema};
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* required)
{
    Tag tag = ReadTag(required);
    if (!tag.isClass) {
        if (tag.index == 0)
            return nullptr;
        Throw(ArchiveException::badIndex, "second reference to object " + std::to_string(tag.index));
    }
    if (m_depth >= kMaxDepth)
        Throw(ArchiveException::tooDeep);
    Maps& m = GetMaps();
    m.CheckCount();
    std::unique_ptr<CObject> obj;
    try {
        obj.reset(tag.cls->CreateObject());
    } catch (const std::bad_alloc&) {
        Throw(ArchiveException::genericException, "out of memory");
    }
    if (!obj)
        Throw(ArchiveException::badClass, tag.cls->m_lpszClassName);
    m.loaded.push_back({tag.cls, obj.get(), tag.schema});
    m.live.Add(obj.get(), uint32_t(m.loaded.size() - 1));
    ++m.count;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{++m_depth};
    m_objectSchema = tag.schema;
    obj->Serialize(*this);
    m_objectSchema = 0xFFFFFFFFu;
    return obj;
}

CObject* CArchive::ReadObjectReference(const CRuntimeClass* required)
{
    Tag tag = ReadTag(required);
    if (tag.isClass)
        Throw(ArchiveException::badIndex, "new object where a reference is expected");
    if (tag.index == 0)
        return nullptr;
    Maps& m = GetMaps();
    if (tag.index >= m.loaded.size() || !m.loaded[tag.index].obj)
        Throw(ArchiveException::badIndex, "object reference " + std::to_string(tag.index));
    if (m.loaded[tag.index].gone)
        Throw(ArchiveException::badIndex, "reference to a deleted object");
    CObject* obj = m.loaded[tag.index].obj;
    if (required && !obj->IsKindOf(required))
        Throw(ArchiveException::badClass, std::string(obj->GetRuntimeClass()->m_lpszClassName) + " is not a " +
                                              required->m_lpszClassName);
    return obj;
}

uint32_t CArchive::GetObjectSchema()
{
    uint32_t schema = m_objectSchema;
    m_objectSchema = 0xFFFFFFFFu;
    return schema;
}

void SerializeOptionalUInt(CArchive& ar, uint32_t& value, int schema, int minSchema)
{
    if (ar.IsStoring()) {
        if (value)
            ar << uint8_t(1) << value;
        else
            ar << uint8_t(0);
        return;
    }
    value = 0;
    if (schema >= minSchema && ar.ReadValue<uint8_t>() != 0)
        ar >> value;
}
