#pragma once
// Internal: the compound file binary format under the storage handles. One CfbFile
// holds the element tree of a root in memory (names, class ids, stream locations),
// reads stream data lazily from the committed sectors and writes new data only to
// sectors that the committed state does not use.
#include "platform/storage/compound_file.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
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

struct Node {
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

    bool open = false; // an element handle holds it
    bool dead = false; // destroyed, reverted or closed
};

class CfbFile : public std::enable_shared_from_this<CfbFile> {
public:
    std::mutex mu;

    // Opens the byte array: reads and checks the whole structure (not the stream data).
    static HRESULT Open(LockBytesPtr bytes, bool writable, bool transacted, std::shared_ptr<CfbFile>& out);
    // Writes an empty compound file into the (empty) byte array.
    static HRESULT Create(LockBytesPtr bytes, uint32_t sectorSize, bool transacted, std::shared_ptr<CfbFile>& out);

    std::shared_ptr<Node> Root() const { return root_; }
    bool Writable() const { return writable_; }
    bool Transacted() const { return transacted_; }
    bool Closed() const { return closed_; }
    uint32_t SectorSize() const { return sectorSize_; }
    std::wstring path; // shown as the root's name

    // Stream data (callers hold mu).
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

    // Tests: the number of sectors the file has, and free sectors in it.
    uint32_t SectorCount() const { return nSectors_; }
    uint32_t FreeSectorCount() const;

private:
    HRESULT Load();
    HRESULT ReadSectorBytes(uint32_t sector, uint32_t offset, void* buffer, size_t count);
    HRESULT WriteSectorBytes(uint32_t sector, uint32_t offset, const void* data, size_t count);
    HRESULT ReadMini(const std::vector<uint32_t>& chain, uint64_t offset, void* buffer, size_t count);
    uint32_t AllocSector(uint8_t mark);
    HRESULT ToMemory(Node& node);
    HRESULT ToBig(Node& node);
    HRESULT CommitNow();
    HRESULT Consolidate();
    HRESULT WriteSystemChain(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& oldBytes,
                             const std::vector<uint32_t>& oldChain, std::vector<uint32_t>& chain);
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

    // Per sector: bit 0 used by the committed state, bit 1 used by a working stream,
    // bit 2 taken by the commit in progress.
    std::vector<uint8_t> state_;
    uint32_t nSectors_ = 0;
    uint32_t allocHint_ = 0;
    uint32_t committedSectors_ = 0;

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
