#pragma once
// Internal: the compound file binary format under the storage handles. One CfbFile
// holds the element tree of a root in memory (names, class ids, stream locations),
// reads allocation-table sectors and stream chains when first needed, and writes new
// data only to sectors that the committed state does not use.
#include "platform/storage/compound_file.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace cfb {

constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniCutoff = 4096;
constexpr size_t kMaxNameLength = 31;

// Name order of the format: shorter names first, then code unit by code unit in
// upper case.
int CompareNames(std::u16string_view a, std::u16string_view b);
struct NameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNames(a, b) < 0; }
};
// STG_E_INVALIDNAME for an empty, too long or badly formed name, else S_OK.
HRESULT CheckName(std::u16string_view name);

enum class Loc : uint8_t {
    Mini,   // committed small stream: chain of mini sectors
    Memory, // changed small stream: bytes in memory
    Big,    // chain of regular sectors (committed ones are copied before a write)
};

// One byte of marks per sector, zero until set. Kept in blocks allocated on first
// access, so that a large file whose sectors are mostly never followed costs little.
class SectorMarks {
public:
    size_t size() const { return size_; }
    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }
    void assign(size_t n)
    {
        clear();
        resize(n);
    }
    void resize(size_t n)
    {
        if (n < size_ && (n & kMask) && blocks_[n >> kShift]) // a cut tail reads as zero when grown again
            std::memset(blocks_[n >> kShift].get() + (n & kMask), 0, kMask + 1 - (n & kMask));
        blocks_.resize((n + kMask) >> kShift);
        size_ = n;
    }
    void push_back(uint8_t v)
    {
        resize(size_ + 1);
        (*this)[size_ - 1] = v;
    }
    uint8_t& operator[](size_t i)
    {
        uint8_t* b = blocks_[i >> kShift].get();
        return b ? b[i & kMask] : Allocate(i);
    }

private:
    static constexpr size_t kShift = 12, kMask = (size_t(1) << kShift) - 1;
    [[gnu::noinline]] uint8_t& Allocate(size_t i)
    {
        std::unique_ptr<uint8_t[]>& b = blocks_[i >> kShift];
        b.reset(new uint8_t[kMask + 1]());
        return b[i & kMask];
    }
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t size_ = 0;
};

// Committed allocation-table sectors by index; each is empty until it is read.
class FatPages {
public:
    size_t size() const { return pages_.size(); }
    bool empty() const { return pages_.empty(); }
    void clear() { pages_.clear(); }
    void assign(size_t n)
    {
        pages_.clear();
        pages_.resize(n);
    }
    void resize(size_t n) { pages_.resize(n); }
    bool Loaded(size_t p) const { return pages_[p] && !pages_[p]->empty(); }
    std::vector<uint32_t>& operator[](size_t p)
    {
        if (!pages_[p])
            pages_[p] = std::make_unique<std::vector<uint32_t>>();
        return *pages_[p];
    }

private:
    std::vector<std::unique_ptr<std::vector<uint32_t>>> pages_;
};

struct Node : std::enable_shared_from_this<Node> {
    std::u16string name;
    bool storage = false;
    bool root = false;
    CLSID clsid;
    uint32_t stateBits = 0;
    uint64_t ctime = 0;
    uint64_t mtime = 0;
    Node* parent = nullptr;
    std::map<std::u16string, std::shared_ptr<Node>, NameLess> children;

    uint64_t size = 0;
    Loc loc = Loc::Memory;
    std::vector<uint32_t> chain;
    std::vector<uint8_t> mem;
    // Committed regular chain not yet followed: its first sector.
    bool walked = true;
    uint32_t start = kEndOfChain;
    // A small stream whose committed chain is broken: chain holds the sectors up to the
    // break and brokenLink the table entry of the last one (start is the directory's).
    // Using it fails; a commit keeps it damaged with the sectors it has.
    bool damaged = false;
    uint32_t brokenLink = kEndOfChain;
    // The chain changed since the last commit; base is the committed one.
    bool changed = false;
    std::vector<uint32_t> base;

    uint32_t dirId = 0; // directory entry number, set by a commit
    bool open = false; // an element handle holds it
    bool dead = false; // destroyed, reverted or closed
};

class CfbFile : public std::enable_shared_from_this<CfbFile> {
public:
    std::mutex mu;

    // Opens the byte array: reads the header, the allocation-table sector list, the
    // directory and the small-stream table; stream chains are followed and checked
    // when a stream is first used.
    static HRESULT Open(LockBytesPtr bytes, bool writable, bool transacted, std::shared_ptr<CfbFile>& out);
    // Writes an empty compound file into the (empty) byte array.
    static HRESULT Create(LockBytesPtr bytes, uint32_t sectorSize, bool transacted, std::shared_ptr<CfbFile>& out);

    std::shared_ptr<Node> Root() const { return root_; }
    bool Writable() const { return writable_; }
    bool Transacted() const { return transacted_; }
    bool Closed() const { return closed_; }
    uint32_t SectorSize() const { return sectorSize_; }
    std::wstring path; // shown as the root's name

    // Stream data (callers hold mu). Prepare follows and checks a stream's chain.
    HRESULT Prepare(Node& node);
    HRESULT ReadStream(Node& node, uint64_t offset, void* buffer, size_t count, size_t* read);
    HRESULT WriteStream(Node& node, uint64_t offset, const void* data, size_t count);
    HRESULT SetStreamSize(Node& node, uint64_t size);
    // Releases the sectors of a stream or of a whole sub-tree from the working state.
    void ReleaseTree(Node& node);
    void Touch(Node& storage);

    HRESULT Commit(DWORD flags);
    HRESULT Revert();
    // Direct mode: commit; transacted: drop changes. Marks every node dead.
    void Close();

    // Tests: the number of sectors the file has, free sectors in it (reads the whole
    // allocation table), and allocation-table sectors read so far.
    uint32_t SectorCount() const { return nSectors_; }
    uint32_t FreeSectorCount();
    size_t FatSectorsRead() const { return fatReads_; }

private:
    struct Batch;
    HRESULT Load();
    void Reset();
    // strict: bytes past the end of the file are damage; else they read as zeros.
    HRESULT ReadSectorBytes(uint32_t sector, uint32_t offset, void* buffer, size_t count, bool strict);
    HRESULT WriteSectorBytes(uint32_t sector, uint32_t offset, const void* data, size_t count);
    HRESULT ReadChainBytes(const std::vector<uint32_t>& chain, std::vector<uint8_t>& out);
    HRESULT ReadMini(const std::vector<uint32_t>& chain, uint64_t offset, void* buffer, size_t count);
    HRESULT FatPage(uint32_t page, const std::vector<uint32_t>** out);
    HRESULT Next(uint32_t sector, uint32_t& next);
    HRESULT Walk(uint32_t start, uint64_t need, std::vector<uint32_t>& chain, uint8_t mark);
    uint32_t AllocSector(uint8_t mark);
    uint32_t LowLimit() const;
    void KeepLowPool();
    void Release(uint32_t sector, uint8_t bits);
    void Touched(Node& node);
    HRESULT ToMemory(Node& node);
    HRESULT ToBig(Node& node);
    HRESULT CommitNow();
    HRESULT Consolidate();
    HRESULT WriteSystemChain(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& oldBytes,
                             const std::vector<uint32_t>& oldChain, std::vector<uint32_t>& chain, Batch& batch);
    void MarkDead(Node& node);
    void AdoptLayout(CfbFile& fresh);

    LockBytesPtr bytes_;
    bool writable_ = false;
    bool transacted_ = false;
    bool closed_ = false;
    bool dirty_ = false;
    uint32_t sectorSize_ = 512;
    uint32_t shift_ = 9;
    std::shared_ptr<Node> root_;

    // Per sector: bit 0 in a committed chain that was followed, bit 1 used by a
    // working stream, bit 2 taken by the commit in progress, bit 3 an allocation-table
    // or extension-list sector of the committed state.
    SectorMarks state_;
    uint32_t nSectors_ = 0;
    uint32_t committedSectors_ = 0;
    // Committed allocation table: sector locations, and the sectors read so far.
    std::vector<uint32_t> fatLocs_, difLocs_;
    FatPages pages_;
    size_t fatReads_ = 0;
    // Sectors that may be free (checked when taken), and the next table sector to
    // look through for more (after the last one).
    std::set<uint32_t> free_;
    uint32_t scanPage_ = 0;
    bool tailTried_ = false;
    bool poolTried_ = false;
    std::vector<std::shared_ptr<Node>> changed_;
    std::vector<uint32_t> taken_;

    // Committed structures, kept to avoid rewriting unchanged sectors.
    std::vector<uint32_t> miniContainer_;
    uint64_t miniContainerSize_ = 0;
    std::vector<uint8_t> oldDir_, oldMiniFat_;
    std::vector<uint32_t> oldDirChain_, oldMiniFatChain_;
};

// Copies the elements of `from` (and its class id) into `to`: streams replace streams
// of the same name, storages merge. keepMeta also copies state bits and times.
HRESULT CopyTree(CfbFile& src, Node& from, CfbFile& dst, Node& to, bool keepMeta);

} // namespace cfb
