/*
 * Reads and rewrites a compound file so that a commit never overwrites a sector the committed
 * state still uses. Load builds the node tree from the directory and leaves table sectors and
 * large streams to be followed on first use; stream writes then go to memory or to sectors the
 * committed state does not use, and CommitNow writes new directory and table sectors before
 * switching the header. The methods share state_, a set of marks per sector: 1 for the committed
 * state, 2 for the working state, 4 for a commit in progress, 8 for allocation-table and
 * extension-list sectors. A sector may be taken only when it has no mark and the committed table
 * calls it free. Close and Revert mark the old nodes dead.
 */
#include "platform/storage/cfb_file.h"

#include "platform/storage/lock_bytes.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <unordered_map>

namespace cfb {
namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The file header fills the first 512 bytes whatever the sector size, but sector 0 starts one full
// sector into the file.
constexpr uint32_t kHeaderSize = 512;
// The header lists this many table sectors starting at byte 76, and 76 + 109 * 4 = 512, so the
// list ends exactly where the header does.
constexpr uint32_t kHeaderDifat = 109;
// A 512-byte sector holds 4 entries and a 4096-byte sector holds 32.
constexpr uint32_t kDirEntrySize = 128;

// The Get and Put helpers work byte by byte in little-endian order, so they need no alignment and
// do not depend on the byte order of the host.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { Put32(p, uint32_t(v)); Put32(p + 4, uint32_t(v >> 32)); }

locale_t UpperLocale()
{
    // Created once on first use and kept for the life of the process. A failed newlocale leaves a
    // null handle, which sends Upper to its built-in range.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

// Maps one UTF-16 unit to upper case for comparing names. ASCII is settled without the locale, so
// common names neither need it nor depend on it.
char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Half of a surrogate pair is not a character by itself, so it is compared as it stands.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    if (locale_t loc = UpperLocale()) {
        wint_t u = towupper_l(wint_t(c), loc);
        // A result that does not fit one UTF-16 unit would be cut to a different character, so the
        // original is kept.
        return u <= 0xFFFF ? char16_t(u) : c;
    }
    // Without the locale only the Latin-1 letters are mapped, each 32 above its capital: 0xE9
    // becomes 0xC9. 0xF7 is the division sign and has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

// Rounds up: Ceil(130, 64) is 193 / 64 = 3, and Ceil(0, b) is 0. The result is cut to 32 bits, so
// a size taken from the file has to be bounded before it gets here.
uint32_t Ceil(uint64_t a, uint32_t b) { return uint32_t((a + b - 1) / b); }

// The first three fields are stored little-endian and the last eight bytes in plain order;
// GuidToBytes writes the same layout.
void GuidFromBytes(const uint8_t* p, CLSID& g)
{
    g.Data1 = Get32(p);
    g.Data2 = Get16(p + 4);
    g.Data3 = Get16(p + 6);
    std::memcpy(g.Data4, p + 8, 8);
}

void GuidToBytes(const CLSID& g, uint8_t* p)
{
    Put32(p, g.Data1);
    Put16(p + 4, g.Data2);
    Put16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

} // namespace

// Orders names as the directory trees do: length decides first, and only equal lengths are
// compared unit by unit without regard to case. So "Z" comes before "aa", and "abc" equals "ABC".
int CompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Accepts a name for an element. The length counts UTF-16 units, so a character outside the basic
// plane counts as two.
HRESULT CheckName(std::u16string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return STG_E_INVALIDNAME;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
            return STG_E_INVALIDNAME;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Opening and checking

HRESULT CfbFile::Open(LockBytesPtr bytes, bool writable, bool transacted, std::shared_ptr<CfbFile>& out)
{
    // The object is filled privately and reaches the caller only when Load succeeds; on failure
    // out is left as it was.
    auto f = std::make_shared<CfbFile>();
    f->bytes_ = std::move(bytes);
    f->writable_ = writable;
    f->transacted_ = transacted;
    HRESULT hr;
    try {
        hr = f->Load();
    } catch (const std::bad_alloc&) {
        hr = STG_E_INSUFFICIENTMEMORY;
    }
    if (FAILED(hr))
        return hr;
    out = std::move(f);
    return S_OK;
}

// Makes an empty file by committing a tree that holds only the root. With 512-byte sectors the
// directory takes sector 0 and the table sector 1, which gives 3 * 512 = 1536 bytes with the
// header. Old content is dropped first by SetSize(0).
HRESULT CfbFile::Create(LockBytesPtr bytes, uint32_t sectorSize, bool transacted, std::shared_ptr<CfbFile>& out)
{
    auto f = std::make_shared<CfbFile>();
    f->bytes_ = std::move(bytes);
    f->writable_ = true;
    f->transacted_ = transacted;
    f->sectorSize_ = sectorSize;
    // The shift must match the sector size, because positions are split with shift_ and masked
    // with sectorSize_ - 1. Any size other than 4096 is treated as 512.
    f->shift_ = sectorSize == 4096 ? 12 : 9;
    f->root_ = std::make_shared<Node>();
    f->root_->name = u"Root Entry";
    f->root_->storage = true;
    f->root_->root = true;
    f->dirty_ = true;
    HRESULT hr = f->bytes_->SetSize(0);
    if (SUCCEEDED(hr))
        hr = f->CommitNow();
    if (FAILED(hr))
        return hr;
    out = std::move(f);
    return S_OK;
}

// Drops what was learned from the file so that Load can run again on the same object, as Revert
// does. Clearing scanPage_, tailTried_ and poolTried_ lets the searches for free sectors start
// over.
void CfbFile::Reset()
{
    root_.reset();
    state_.clear();
    fatLocs_.clear();
    difLocs_.clear();
    pages_.clear();
    free_.clear();
    scanPage_ = 0;
    tailTried_ = false;
    poolTried_ = false;
    changed_.clear();
    taken_.clear();
    miniContainer_.clear();
    miniContainerSize_ = 0;
    oldDir_.clear();
    oldMiniFat_.clear();
    oldDirChain_.clear();
    oldMiniFatChain_.clear();
}

// Reads the header, the list of table sectors, the directory and the small-stream structures, then
// builds the node tree. Large streams are only noted by start sector, so opening costs little even
// when they are long. Damage to the shared structures fails the load; damage inside a single
// stream shows up when that stream is used.
HRESULT CfbFile::Load()
{
    Reset();
    const uint64_t fileSize = bytes_->Size();
    uint8_t h[kHeaderSize];
    size_t got = 0;
    if (fileSize < kHeaderSize)
        return STG_E_FILEALREADYEXISTS;
    if (FAILED(bytes_->ReadAt(0, h, kHeaderSize, &got)) || got != kHeaderSize)
        return STG_E_READFAULT;
    if (std::memcmp(h, kSignature, 8) != 0)
        return STG_E_FILEALREADYEXISTS;
    const uint16_t major = Get16(h + 26);
    const uint16_t shift = Get16(h + 30);
    // Only two layouts pass: version 3 with 512-byte sectors and version 4 with 4096-byte ones.
    // Mini sectors must be 2^6 = 64 bytes and the small-stream limit must be kMiniCutoff, because
    // the rest of the code relies on these values.
    if (Get16(h + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
        Get16(h + 32) != 6 || Get32(h + 56) != kMiniCutoff)
        return STG_E_INVALIDHEADER;
    shift_ = shift;
    sectorSize_ = 1u << shift;
    const uint32_t ss = sectorSize_;
    if (fileSize <= ss)
        return STG_E_DOCFILECORRUPT;
    // A partial last sector counts as a whole one: 1300 bytes with 512-byte sectors gives (788 +
    // 511) / 512 = 2 sectors after the header.
    const uint64_t sectors64 = (fileSize - ss + ss - 1) / ss;
    if (sectors64 >= kMaxRegSect)
        return STG_E_DOCFILETOOLARGE;
    const uint32_t n = uint32_t(sectors64);
    nSectors_ = n;
    committedSectors_ = n;
    state_.assign(n);
    const uint32_t eps = ss / 4;

    // Allocation-table sector list: header entries, then the extension-list chain.
    // The table sectors themselves are read when first needed.
    const uint32_t numFat = Get32(h + 44);
    // The table cannot have more sectors than the file, which also bounds the reservation below.
    if (numFat > n)
        return STG_E_DOCFILECORRUPT;
    fatLocs_.reserve(numFat);
    for (uint32_t i = 0; i < kHeaderDifat && fatLocs_.size() < numFat; ++i)
        fatLocs_.push_back(Get32(h + 76 + 4 * i));
    // The list's sectors usually follow each other: read them a window at a time.
    const uint32_t window = std::max<uint32_t>(1, 65536 / ss);
    std::vector<uint8_t> buf;
    uint32_t winFirst = 0, winCount = 0;
    uint32_t difat = Get32(h + 68);
    while (fatLocs_.size() < numFat) {
        // A mark already set means the list has come back to one of its own sectors, so this test
        // also ends loops.
        if (difat >= n || state_[difat])
            return STG_E_DOCFILECORRUPT;
        state_[difat] = 8;
        difLocs_.push_back(difat);
        // The first half of the test must come first, because the unsigned subtraction would wrap
        // for a sector before the window.
        if (difat < winFirst || difat - winFirst >= winCount) {
            // Forward from this sector, or backward when the list runs downward.
            const uint32_t left = Ceil(numFat - fatLocs_.size(), eps - 1);
            // Compares with the previous list sector, as the current one has already been
            // appended.
            const bool down = difLocs_.size() >= 2 && difat < difLocs_[difLocs_.size() - 2];
            winCount = std::min(window, left);
            // With sector 500 and ten sectors left in a downward list the window starts at 491, so
            // the sectors expected next are already in the buffer. Near the start of the file it
            // is clipped to sector 0.
            winFirst = down ? difat - std::min(difat, winCount - 1) : difat;
            winCount = std::min(winCount, n - winFirst);
            buf.resize(size_t(winCount) * ss);
            HRESULT hr = ReadSectorBytes(winFirst, 0, buf.data(), buf.size(), false);
            if (FAILED(hr))
                return hr;
        }
        const uint8_t* d = buf.data() + size_t(difat - winFirst) * ss;
        for (uint32_t i = 0; i < eps - 1 && fatLocs_.size() < numFat; ++i)
            fatLocs_.push_back(Get32(d + 4 * i));
        // The last entry of a list sector is the link to the next one, which leaves eps - 1
        // entries, 127 of them in a 512-byte sector.
        difat = Get32(d + ss - 4);
    }
    for (uint32_t s : fatLocs_) {
        // A table sector listed twice, or one that is also a list sector, is rejected here.
        // Otherwise two structures would share a sector and changing one would damage the other.
        if (s >= n || state_[s])
            return STG_E_DOCFILECORRUPT;
        state_[s] = 8;
    }
    pages_.assign(numFat);

    // A need of 0 follows the chain to its end, because the header does not give the length used
    // here. The raw bytes are kept in oldDir_ so that the next commit can tell which directory
    // sectors changed.
    HRESULT hr = Walk(Get32(h + 48), 0, oldDirChain_, 1);
    if (FAILED(hr))
        return hr;
    if (oldDirChain_.empty())
        return STG_E_DOCFILECORRUPT;
    if (FAILED(hr = ReadChainBytes(oldDirChain_, oldDir_)))
        return hr;
    const uint32_t miniFatStart = Get32(h + 60);
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSect) {
        if (FAILED(hr = Walk(miniFatStart, 0, oldMiniFatChain_, 1)))
            return hr;
        if (FAILED(hr = ReadChainBytes(oldMiniFatChain_, oldMiniFat_)))
            return hr;
    }
    const size_t miniFatCount = oldMiniFat_.size() / 4;

    const size_t entries = oldDir_.size() / kDirEntrySize;
    auto entry = [&](uint32_t id) { return oldDir_.data() + size_t(id) * kDirEntrySize; };
    // Entry 0 must be the root, type 5. Its siblings are not followed; only its child link at byte
    // 76 is.
    const uint8_t* re = entry(0);
    if (re[66] != 5)
        return STG_E_DOCFILECORRUPT;
    // Version 3 sizes are 32 bits wide, so the upper half of the field is ignored there.
    auto streamSize = [&](const uint8_t* e) { return major == 3 ? uint64_t(Get32(e + 120)) : Get64(e + 120); };

    root_ = std::make_shared<Node>();
    root_->name = u"Root Entry";
    root_->storage = true;
    root_->root = true;
    GuidFromBytes(re + 80, root_->clsid);
    root_->stateBits = Get32(re + 96);
    root_->ctime = Get64(re + 100);
    root_->mtime = Get64(re + 108);

    // Mini stream container.
    miniContainerSize_ = streamSize(re);
    // Bounds the size before Ceil cuts it to 32 bits, and before memory is reserved for mini
    // sectors.
    if (miniContainerSize_ > uint64_t(n) * ss)
        return STG_E_DOCFILECORRUPT;
    // An empty container skips the walk, since a need of 0 would ask for the entire chain instead
    // of nothing.
    if (miniContainerSize_ && FAILED(hr = Walk(Get32(re + 116), Ceil(miniContainerSize_, ss), miniContainer_, 1)))
        return hr;
    // A mini sector is usable only if it lies fully inside the container and has an entry in the
    // mini table, so the smaller count applies. It guards both the miniOwner index and the read
    // from oldMiniFat_ below.
    const uint64_t miniSectors = std::min<uint64_t>(miniContainerSize_ / kMiniSectorSize, miniFatCount);
    std::vector<uint8_t> miniOwner(size_t(miniSectors), 0);

    // Element tree, walked without recursion; each entry is visited once.
    std::vector<uint8_t> seen(entries, 0);
    seen[0] = 1;
    std::vector<std::shared_ptr<Node>> byId(entries);
    struct Item {
        uint32_t id;
        // A plain pointer is enough here, because byId owns the nodes until they are placed in
        // their parents' maps.
        Node* parent;
    };
    std::vector<Item> stack;
    stack.push_back({Get32(re + 76), root_.get()});
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.id == kNoStream)
            continue;
        // Rejecting an entry that was already visited stops loops and also keeps an element from
        // having two parents.
        if (it.id >= entries || seen[it.id])
            return STG_E_DOCFILECORRUPT;
        seen[it.id] = 1;
        const uint8_t* e = entry(it.id);
        const uint8_t type = e[66];
        if (type != 1 && type != 2)
            return STG_E_DOCFILECORRUPT;
        const uint16_t nameBytes = Get16(e + 64);
        if (nameBytes > 64 || (nameBytes & 1))
            return STG_E_DOCFILECORRUPT;
        auto node = std::make_shared<Node>();
        // The byte count includes the closing zero, so a count of 10 gives at most 4 characters.
        // An earlier zero ends the name too.
        for (uint32_t i = 0; i + 1 < nameBytes / 2u; ++i) {
            char16_t c = char16_t(Get16(e + 2 * i));
            if (!c)
                break;
            node->name.push_back(c);
        }
        if (node->name.empty())
            return STG_E_DOCFILECORRUPT;
        node->storage = type == 1;
        node->parent = it.parent;
        GuidFromBytes(e + 80, node->clsid);
        node->stateBits = Get32(e + 96);
        node->ctime = Get64(e + 100);
        node->mtime = Get64(e + 108);
        if (!node->storage) {
            node->size = streamSize(e);
            const uint32_t start = Get32(e + 116);
            // An empty stream has no chain, so its start sector is not looked at.
            if (node->size == 0) {
                node->loc = Loc::Mini;
            } else if (node->size < kMiniCutoff) {
                node->loc = Loc::Mini;
                // The size decides how many links are followed: 130 bytes need 3 mini sectors, and
                // whatever the last one links to is not examined.
                const uint32_t need = Ceil(node->size, kMiniSectorSize);
                uint32_t m = start;
                while (node->chain.size() < need) {
                    // The end marker is larger than any valid index, so a chain that stops too
                    // early is caught by the same test as a wild link, a loop or a sector that
                    // belongs to another stream. The part already followed stays in the chain,
                    // which keeps a commit from giving those mini sectors away.
                    if (m >= miniSectors || miniOwner[m]) {
                        // Damage in one small stream fails its first use, not the file.
                        node->damaged = true;
                        node->start = start;
                        node->brokenLink = m;
                        break;
                    }
                    miniOwner[m] = 1;
                    node->chain.push_back(m);
                    m = Get32(oldMiniFat_.data() + 4 * size_t(m));
                }
            } else {
                node->loc = Loc::Big;
                node->walked = false; // followed on first use
                node->start = start;
            }
        }
        // Both siblings belong to the same parent; only the child link of a storage goes down a
        // level.
        stack.push_back({Get32(e + 68), it.parent});
        stack.push_back({Get32(e + 72), it.parent});
        if (node->storage)
            stack.push_back({Get32(e + 76), node.get()});
        byId[it.id] = std::move(node);
    }
    // Each storage's children go into its map in the order of their tree, which in a
    // well-formed file is name order: each insertion then compares with the last one.
    std::vector<std::pair<uint32_t, Node*>> storages{{0, root_.get()}};
    std::vector<uint32_t> path;
    for (size_t k = 0; k < storages.size(); ++k) {
        Node* parent = storages[k].second;
        uint32_t id = Get32(entry(storages[k].first) + 76);
        path.clear();
        while (id != kNoStream || !path.empty()) {
            // Goes down the left links, takes the last entry stacked, then moves to its right
            // link. The first pass has already checked each id and ruled out loops, so no test is
            // repeated.
            for (; id != kNoStream; id = Get32(entry(id) + 68))
                path.push_back(id);
            id = path.back();
            path.pop_back();
            std::shared_ptr<Node>& node = byId[id];
            const size_t before = parent->children.size();
            parent->children.emplace_hint(parent->children.end(), node->name, node);
            if (parent->children.size() == before)
                return STG_E_DOCFILECORRUPT; // two children of one name
            if (node->storage)
                storages.push_back({id, node.get()});
            id = Get32(entry(id) + 72);
        }
    }
    dirty_ = false;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Sector access

HRESULT CfbFile::ReadSectorBytes(uint32_t sector, uint32_t offset, void* buffer, size_t count, bool strict)
{
    size_t got = 0;
    // The header takes the place of one sector, so sector k starts at (k + 1) * sectorSize_; with
    // 512-byte sectors, sector 3 is at byte 2048.
    HRESULT hr = bytes_->ReadAt((uint64_t(sector) + 1) * sectorSize_ + offset, buffer, count, &got);
    if (FAILED(hr))
        return hr;
    // Strict callers want data that must exist. The others accept a file that ends within its last
    // sector and get zeros for the rest.
    if (got < count) {
        if (strict)
            return STG_E_DOCFILECORRUPT; // the file ends inside what was asked for
        std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
    }
    return S_OK;
}

HRESULT CfbFile::WriteSectorBytes(uint32_t sector, uint32_t offset, const void* data, size_t count)
{
    return bytes_->WriteAt((uint64_t(sector) + 1) * sectorSize_ + offset, data, count);
}

// Joins neighbouring sectors into one read: the chain 5, 6, 9 takes two reads, one for 5 and 6 and
// one for 9. Reads are strict, so a chain that runs past the end of the file fails.
HRESULT CfbFile::ReadChainBytes(const std::vector<uint32_t>& chain, std::vector<uint8_t>& out)
{
    out.resize(chain.size() * size_t(sectorSize_));
    for (size_t i = 0; i < chain.size();) {
        size_t j = i + 1;
        while (j < chain.size() && chain[j] == chain[j - 1] + 1)
            ++j;
        HRESULT hr = ReadSectorBytes(chain[i], 0, out.data() + i * sectorSize_, (j - i) * sectorSize_, true);
        if (FAILED(hr))
            return hr;
        i = j;
    }
    return S_OK;
}

// One committed allocation-table sector, read on first use. A short last sector of
// the file reads as free entries.
HRESULT CfbFile::FatPage(uint32_t page, const std::vector<uint32_t>** out)
{
    if (page >= pages_.size())
        return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t>& p = pages_[page];
    // An empty page has not been read yet. The pointer handed out refers to the cached page, which
    // stays valid until a commit resizes or replaces the pages.
    if (p.empty()) {
        const uint32_t eps = sectorSize_ / 4;
        std::vector<uint8_t> buf(sectorSize_);
        HRESULT hr = ReadSectorBytes(fatLocs_[page], 0, buf.data(), sectorSize_, false);
        if (FAILED(hr))
            return hr;
        ++fatReads_;
        p.resize(eps);
        const uint32_t first = page * eps;
        for (uint32_t j = 0; j < eps; ++j) {
            p[j] = Get32(buf.data() + 4 * j);
            // Reading a page is also what feeds free_. Entries past the end of the file are
            // skipped, as are sectors with a mark, which are in use even if the table calls them
            // free.
            if (p[j] == kFreeSect && first + j < committedSectors_ && !state_[first + j])
                free_.insert(first + j);
        }
    }
    *out = &p;
    return S_OK;
}

// Looks up the committed link of a sector. With 128 entries per page, sector 300 is entry 44 of
// page 2. Links of an uncommitted chain exist only in the node.
HRESULT CfbFile::Next(uint32_t sector, uint32_t& next)
{
    const uint32_t eps = sectorSize_ / 4;
    const std::vector<uint32_t>* page = nullptr;
    HRESULT hr = FatPage(sector / eps, &page);
    if (FAILED(hr))
        return hr;
    next = (*page)[sector % eps];
    return S_OK;
}

// Follows a committed chain for at most `need` sectors (all of it when need is 0).
// A sector in range, whose table entry is not free, that no other followed chain and
// no table sector uses; anything else is damage and leaves no marks.
HRESULT CfbFile::Walk(uint32_t start, uint64_t need, std::vector<uint32_t>& chain, uint8_t mark)
{
    chain.clear();
    uint32_t s = start;
    HRESULT hr = S_OK;
    while (s != kEndOfChain && (need == 0 || chain.size() < need)) {
        uint32_t next = kFreeSect;
        // Mask 9 tests marks 1 and 8. Mark 1 is set on each sector as it is passed, so a chain
        // that loops meets its own mark and fails. A read error from Next is kept as it is, and
        // the other cases become corruption.
        if (s >= committedSectors_ || (state_[s] & 9) || FAILED(hr = Next(s, next)) || next == kFreeSect) {
            if (SUCCEEDED(hr))
                hr = STG_E_DOCFILECORRUPT;
            break;
        }
        state_[s] |= 1;
        chain.push_back(s);
        s = next;
    }
    // Reaching the end marker before the wanted count is damage. A chain longer than needed is
    // accepted, and its surplus sectors stay unmarked but are still used according to the table.
    if (SUCCEEDED(hr) && need && chain.size() < need)
        hr = STG_E_DOCFILECORRUPT;
    // The marks set on the way are taken back, so a failed walk does not block a later one.
    if (FAILED(hr)) {
        for (uint32_t t : chain)
            state_[t] &= uint8_t(~1);
        chain.clear();
        return hr;
    }
    for (uint32_t t : chain)
        state_[t] |= mark;
    return S_OK;
}

// Follows the chain of a large stream the first time it is needed; methods that use such a chain
// call this first. A failed walk leaves walked false, so the next use tries again.
HRESULT CfbFile::Prepare(Node& node)
{
    if (node.damaged)
        return STG_E_DOCFILECORRUPT;
    if (node.walked || node.storage)
        return S_OK;
    // The check keeps a nonsensical size from being cut to 32 bits by Ceil and then passing as a
    // short chain.
    if (node.size > uint64_t(committedSectors_) * sectorSize_)
        return STG_E_DOCFILECORRUPT;
    // Mark 3 is 1 + 2: the sectors belong both to the committed file and to the working state. A
    // change drops 2 and leaves 1 until the next commit.
    HRESULT hr = Walk(node.start, Ceil(node.size, sectorSize_), node.chain, 3);
    if (SUCCEEDED(hr))
        node.walked = true;
    return hr;
}

// A free sector for the working state (mark 2) or the commit in progress (mark 4):
// one that the committed table marks free and nothing else uses, else a new one at
// the end of the file.
uint32_t CfbFile::AllocSector(uint8_t mark)
{
    const uint32_t eps = sectorSize_ / 4;
    const uint32_t low = mark == 2 ? LowLimit() : 0;
    for (;;) {
        // The search starts again from lower_bound each time, because erasing ends the iterator
        // and reading a page can add new sectors to the set.
        for (auto it = free_.lower_bound(low); it != free_.end(); it = free_.lower_bound(low)) {
            const uint32_t s = *it;
            free_.erase(it);
            // free_ may hold sectors that have been marked since they were added. Dropping them
            // here loses nothing, as they are added again when their last mark goes.
            if (s >= nSectors_ || state_[s])
                continue;
            // Having no mark does not prove that a sector is free: it may belong to a large stream
            // that has not been followed yet. The committed table decides, except for sectors past
            // its end, where the marks are complete.
            if (s < committedSectors_) {
                const std::vector<uint32_t>* page = nullptr;
                if (FAILED(FatPage(s / eps, &page)) || (*page)[s % eps] != kFreeSect)
                    continue;
            }
            state_[s] = mark;
            return s;
        }
        // Look through one more table sector before growing the file: the last one
        // first, where the sectors an earlier save left free usually are.
        if (!tailTried_ && !pages_.empty()) {
            // Set before the read, so that a page that cannot be read is not tried here again and
            // the loop moves on.
            tailTried_ = true;
            const std::vector<uint32_t>* page = nullptr;
            FatPage(uint32_t(pages_.size() - 1), &page);
            continue;
        }
        while (scanPage_ < pages_.size() && pages_.Loaded(scanPage_))
            ++scanPage_;
        if (scanPage_ >= pages_.size())
            break;
        const std::vector<uint32_t>* page = nullptr;
        if (FAILED(FatPage(scanPage_++, &page)))
            continue;
    }
    // The 2 stands for the header and the new sector. The file may not pass 2^40 bytes, and
    // kFreeSect is the answer when no sector can be had.
    if (nSectors_ >= kMaxRegSect - 1 || (uint64_t(nSectors_) + 2) * sectorSize_ > (uint64_t(1) << 40))
        return kFreeSect;
    state_.push_back(mark);
    return nSectors_++;
}

// In a version-3 file with an extension list, changes to the table entries of sectors
// past the ones the header lists move extension-list sectors, each of which moves the
// ones before it. Stream data therefore stays out of the sectors below this limit,
// which hold what every commit rewrites.
uint32_t CfbFile::LowLimit() const
{
    // With 512-byte sectors this is 109 * 128 = 13952, the number of sectors whose entries lie in
    // table sectors named by the header. It applies once there are more than 109 table sectors,
    // and 0 means no limit.
    return shift_ == 9 && fatLocs_.size() > kHeaderDifat ? kHeaderDifat * (sectorSize_ / 4) : 0;
}

// Keeps free sectors below LowLimit for what a commit rewrites (directory, small-
// stream sectors, table sectors, and once the extension list): when there are too
// few, the committed data of some such sectors moves to the end of the file.
void CfbFile::KeepLowPool()
{
    // Three list sectors give a pool of 38, and moving begins only when fewer than 19 free sectors
    // are found. The gap between the two numbers keeps data from being moved at each commit.
    const size_t kPool = 2 * difLocs_.size() + 32;
    const uint32_t limit = LowLimit();
    if (!limit)
        return;
    size_t have = 0;
    for (auto it = free_.begin(); it != free_.end() && *it < limit && have < kPool / 2; ++it)
        have += state_[*it] == 0;
    // After a fresh open only the table sectors of the chains followed so far are
    // known: look through the ones below the limit for the pool an earlier save left.
    const uint32_t eps = sectorSize_ / 4;
    for (uint32_t p = 0; have < kPool / 2 && p < limit / eps && p < pages_.size(); ++p) {
        if (pages_.Loaded(p))
            continue;
        const std::vector<uint32_t>* page = nullptr;
        if (FAILED(FatPage(p, &page)))
            break;
        for (uint32_t j = 0; j < eps; ++j) {
            const uint32_t s = p * eps + j;
            have += (*page)[j] == kFreeSect && s < committedSectors_ && state_[s] == 0;
        }
    }
    if (have >= kPool / 2 || poolTried_)
        return;
    poolTried_ = true; // looked for once per open
    std::vector<uint8_t> buf(sectorSize_);
    std::vector<Node*> todo{root_.get()};
    size_t moved = 0;
    while (!todo.empty() && moved < kPool) {
        Node* nd = todo.back();
        todo.pop_back();
        for (auto& [name, c] : nd->children) {
            if (c->storage) {
                todo.push_back(c.get());
                continue;
            }
            if (c->dead || c->loc != Loc::Big || FAILED(Prepare(*c)))
                continue;
            for (size_t i = 0; i < c->chain.size() && moved < kPool; ++i) {
                // Only sectors the committed state uses are worth moving. WriteStream would change
                // the others in place, and they would stay below the limit.
                if (c->chain[i] >= limit || !(state_[c->chain[i]] & 1))
                    continue;
                const uint64_t pos = uint64_t(i) * sectorSize_;
                const size_t len = size_t(std::min<uint64_t>(sectorSize_, c->size - pos));
                // Writing the same bytes back makes WriteStream copy the sector, and
                // AllocSector(2) puts the copy at or above the limit. The old sector keeps mark 1
                // until the commit is done, so it helps later commits and not the current one.
                if (FAILED(ReadStream(*c, pos, buf.data(), len, nullptr)) || FAILED(WriteStream(*c, pos, buf.data(), len)))
                    return; // the pool stays as it is
                ++moved;
            }
            if (moved >= kPool)
                break;
        }
    }
}

// Drops marks from a sector; one left unmarked may be taken again.
void CfbFile::Release(uint32_t sector, uint8_t bits)
{
    // Dropping mark 2 from a committed sector leaves mark 1, so a commit or a revert still finds
    // the old data intact. Only a sector with no mark left goes back to free_.
    state_[sector] &= uint8_t(~bits);
    if (state_[sector] == 0)
        free_.insert(sector);
}

// Before a stream's regular chain changes: remember the committed one.
void CfbFile::Touched(Node& node)
{
    // Only the first change since the last commit counts. A second call would save a chain that is
    // already altered, and the commit would then free the wrong sectors.
    if (node.changed)
        return;
    node.changed = true;
    // A stream from memory or from mini sectors has no committed regular chain, so its base stays
    // empty.
    if (node.loc == Loc::Big && node.walked)
        node.base = node.chain;
    // The shared pointer keeps the node alive until the commit, even if it has been removed from
    // the tree by then, because its old sectors still have to be freed.
    changed_.push_back(node.shared_from_this());
}

// Counts unmarked sectors that the table calls free, plus unmarked ones past the committed end. It
// may read many table pages, as each unmarked committed sector needs its entry.
uint32_t CfbFile::FreeSectorCount()
{
    const uint32_t eps = sectorSize_ / 4;
    uint32_t count = 0;
    for (uint32_t s = 0; s < nSectors_; ++s) {
        if (state_[s])
            continue;
        const std::vector<uint32_t>* page = nullptr;
        if (s >= committedSectors_ || (SUCCEEDED(FatPage(s / eps, &page)) && (*page)[s % eps] == kFreeSect))
            ++count;
    }
    return count;
}

// Translates twice: from stream offset to mini sector, then from mini sector to a place in a
// container sector. Mini sector 10 starts at container byte 640, which with 512-byte sectors is
// byte 128 of container sector 1.
HRESULT CfbFile::ReadMini(const std::vector<uint32_t>& chain, uint64_t offset, void* buffer, size_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (count) {
        const size_t idx = size_t(offset / kMiniSectorSize);
        const uint32_t within = uint32_t(offset % kMiniSectorSize);
        if (idx >= chain.size())
            return STG_E_DOCFILECORRUPT;
        const uint64_t pos = uint64_t(chain[idx]) * kMiniSectorSize + within;
        const size_t big = size_t(pos >> shift_);
        if (big >= miniContainer_.size())
            return STG_E_DOCFILECORRUPT;
        size_t n = std::min<size_t>(count, kMiniSectorSize - within);
        // Mini sectors that follow it in the same regular sector are read with it.
        const size_t room = sectorSize_ - size_t(pos & (sectorSize_ - 1));
        // Both n and room end on a mini sector boundary, so adding whole mini sectors cannot pass
        // the end of the regular sector. From byte 128 of a 512-byte sector up to 6 mini sectors
        // are read at once.
        for (size_t k = idx; n < count && n < room && k + 1 < chain.size() && chain[k + 1] == chain[k] + 1; ++k)
            n += std::min<size_t>(count - n, kMiniSectorSize);
        HRESULT hr = ReadSectorBytes(miniContainer_[big], uint32_t(pos & (sectorSize_ - 1)), out, n, true);
        if (FAILED(hr))
            return hr;
        out += n;
        offset += n;
        count -= n;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Stream data

HRESULT CfbFile::ReadStream(Node& node, uint64_t offset, void* buffer, size_t count, size_t* read)
{
    if (read)
        *read = 0;
    // Reading at or past the end is not an error: it succeeds with a count of 0. A read that
    // crosses the end is shortened.
    if (offset >= node.size || !count)
        return S_OK;
    const size_t n = size_t(std::min<uint64_t>(count, node.size - offset));
    HRESULT hr = Prepare(node);
    if (FAILED(hr))
        return hr;
    auto* out = static_cast<uint8_t*>(buffer);
    switch (node.loc) {
    case Loc::Memory:
        std::memcpy(out, node.mem.data() + offset, n);
        break;
    case Loc::Mini:
        hr = ReadMini(node.chain, offset, out, n);
        break;
    case Loc::Big: {
        size_t done = 0;
        while (done < n && SUCCEEDED(hr)) {
            const uint64_t pos = offset + done;
            size_t idx = size_t(pos >> shift_);
            const uint32_t within = uint32_t(pos & (sectorSize_ - 1));
            if (idx >= node.chain.size())
                return STG_E_DOCFILECORRUPT;
            // Extend over physically consecutive sectors to read in one call.
            size_t run = sectorSize_ - within;
            // For the chain 20, 21, 22, 40 a read of 2048 bytes with 512-byte sectors becomes one
            // read of 1536 at sector 20 and one of 512 at sector 40.
            while (done + run < n && idx + 1 < node.chain.size() && node.chain[idx + 1] == node.chain[idx] + 1) {
                ++idx;
                run += sectorSize_;
            }
            run = std::min(run, n - done);
            // The start is worked out from pos again, since idx now points at the last sector of
            // the run.
            hr = ReadSectorBytes(node.chain[size_t(pos >> shift_)], within, out + done, run, true);
            done += run;
        }
        break;
    }
    }
    if (FAILED(hr))
        return hr;
    if (read)
        *read = n;
    return S_OK;
}

// Loads the content into node.mem and gives up the working claim on its sectors. The node changes
// only after the read has succeeded. As many bytes are read as node.size says, which SetStreamSize
// uses to cut a stream.
HRESULT CfbFile::ToMemory(Node& node)
{
    if (node.loc == Loc::Memory)
        return S_OK;
    std::vector<uint8_t> data(size_t(node.size));
    HRESULT hr = ReadStream(node, 0, data.data(), data.size(), nullptr);
    if (FAILED(hr))
        return hr;
    if (node.loc == Loc::Big) {
        // Must come before the chain is cleared, while the committed chain can still be saved.
        Touched(node);
        for (uint32_t s : node.chain)
            Release(s, 2);
    }
    node.chain.clear();
    node.mem = std::move(data);
    node.loc = Loc::Memory;
    return S_OK;
}

// Moves the content into regular sectors. They are all taken and written before the node changes,
// so a full medium or a write error leaves the stream as it was in memory.
HRESULT CfbFile::ToBig(Node& node)
{
    if (node.loc == Loc::Big)
        return S_OK;
    HRESULT hr = ToMemory(node);
    if (FAILED(hr))
        return hr;
    std::vector<uint32_t> chain;
    const uint32_t need = std::max<uint32_t>(1, Ceil(node.size, sectorSize_));
    for (uint32_t i = 0; i < need; ++i) {
        uint32_t s = AllocSector(2);
        if (s == kFreeSect) {
            for (uint32_t t : chain)
                Release(t, 2);
            return STG_E_MEDIUMFULL;
        }
        chain.push_back(s);
    }
    for (size_t i = 0; i * sectorSize_ < node.mem.size(); ++i) {
        const size_t n = std::min<size_t>(sectorSize_, node.mem.size() - i * sectorSize_);
        if (FAILED(hr = WriteSectorBytes(chain[i], 0, node.mem.data() + i * sectorSize_, n))) {
            for (uint32_t t : chain)
                Release(t, 2);
            return hr;
        }
    }
    Touched(node);
    node.chain = std::move(chain);
    node.mem.clear();
    node.mem.shrink_to_fit();
    node.loc = Loc::Big;
    return S_OK;
}

// Writes data and grows the stream when needed. Small content is gathered in memory, larger
// content goes straight to sectors; in both cases nothing the committed state uses is overwritten.
// A count of 0 does nothing, even past the end.
HRESULT CfbFile::WriteStream(Node& node, uint64_t offset, const void* data, size_t count)
{
    if (!count)
        return S_OK;
    const uint64_t end = offset + count;
    // The first test catches an offset that wraps around 64 bits; the second keeps version 3
    // streams within their 32-bit size field.
    if (end < offset || (shift_ == 9 && end > 0xFFFFFFFFull))
        return STG_E_DOCFILETOOLARGE;
    HRESULT hr = Prepare(node);
    if (FAILED(hr))
        return hr;
    if (offset > node.size) { // the gap reads as zeros
        static const uint8_t zeros[65536] = {};
        // Each inner call starts exactly at the current end, so it does not enter this branch
        // again, and node.size moves on until the gap is closed.
        while (node.size < offset) {
            const size_t n = size_t(std::min<uint64_t>(sizeof zeros, offset - node.size));
            if (FAILED(hr = WriteStream(node, node.size, zeros, n)))
                return hr;
        }
    }
    dirty_ = true;
    const uint64_t newSize = std::max(node.size, end);
    // Committed mini sectors are not changed in place. The content goes to memory, and the next
    // commit gives it mini sectors again if it is still small.
    if (node.loc == Loc::Mini && FAILED(hr = ToMemory(node)))
        return hr;
    if (node.loc == Loc::Memory) {
        if (newSize < kMiniCutoff) {
            node.mem.resize(size_t(newSize));
            std::memcpy(node.mem.data() + offset, data, count);
            node.size = newSize;
            return S_OK;
        }
        // Adding 200 bytes to a 4000-byte stream gives 4200, past the 4096 limit: ToBig takes 8
        // sectors of 512 bytes for the old content, and the extension below adds a ninth.
        if (FAILED(hr = ToBig(node)))
            return hr;
    }
    // Regular sectors: extend the chain, copy committed sectors before changing them.
    Touched(node);
    const size_t need = Ceil(newSize, sectorSize_);
    const size_t oldCount = node.chain.size();
    while (node.chain.size() < need) {
        uint32_t s = AllocSector(2);
        if (s == kFreeSect) {
            for (size_t i = oldCount; i < node.chain.size(); ++i)
                Release(node.chain[i], 2);
            node.chain.resize(oldCount);
            return STG_E_MEDIUMFULL;
        }
        node.chain.push_back(s);
    }
    auto* src = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> sector;
    uint64_t pos = offset;
    // Pending run of physically consecutive sectors written from consecutive bytes.
    uint32_t runSector = 0, runWithin = 0;
    const uint8_t* runData = nullptr;
    size_t runLen = 0;
    auto flush = [&]() -> HRESULT {
        HRESULT r = runLen ? WriteSectorBytes(runSector, runWithin, runData, runLen) : S_OK;
        runLen = 0;
        return r;
    };
    while (pos < end) {
        const size_t idx = size_t(pos >> shift_);
        const uint32_t within = uint32_t(pos & (sectorSize_ - 1));
        const size_t n = size_t(std::min<uint64_t>(sectorSize_ - within, end - pos));
        const uint8_t* piece = src + (pos - offset);
        uint32_t s = node.chain[idx];
        // Sectors without mark 1 were taken since the last commit and can be changed in place.
        // After the first copy the chain points at such a sector, so repeated writes do not copy
        // again.
        if (state_[s] & 1) {
            // The committed state uses this sector: write a copy elsewhere.
            uint32_t t = AllocSector(2);
            if (t == kFreeSect)
                return STG_E_MEDIUMFULL;
            if (within != 0 || n != sectorSize_) {
                // Partial change: merge with the old bytes and write the whole copy.
                if (FAILED(hr = flush()))
                    return hr;
                sector.resize(sectorSize_);
                hr = ReadSectorBytes(s, 0, sector.data(), sectorSize_, false);
                if (SUCCEEDED(hr)) {
                    std::memcpy(sector.data() + within, piece, n);
                    hr = WriteSectorBytes(t, 0, sector.data(), sectorSize_);
                }
                if (FAILED(hr)) {
                    Release(t, 2);
                    return hr;
                }
                Release(s, 2);
                node.chain[idx] = t;
                pos += n;
                continue;
            }
            // The whole sector is being replaced, so the old bytes need not be read; the new
            // sector simply joins the pending run.
            Release(s, 2);
            node.chain[idx] = s = t;
        }
        // Two pieces join only if they touch both in the file and in the source. From byte 100 of
        // sector 30 a piece of 412 bytes ends where sector 31 starts, so a following piece in 31
        // extends the run.
        if (runLen && runSector * uint64_t(sectorSize_) + runWithin + runLen == s * uint64_t(sectorSize_) + within &&
            runData + runLen == piece) {
            runLen += n;
        } else {
            if (FAILED(hr = flush()))
                return hr;
            runSector = s;
            runWithin = within;
            runData = piece;
            runLen = n;
        }
        pos += n;
    }
    if (FAILED(hr = flush()))
        return hr;
    node.size = newSize;
    return S_OK;
}

// Growing writes zeros through WriteStream, which also moves the stream from memory to sectors
// when it crosses the limit. Shrinking below the limit brings it back to memory, so that the next
// commit stores it in mini sectors.
HRESULT CfbFile::SetStreamSize(Node& node, uint64_t size)
{
    if (size == node.size)
        return S_OK;
    if (shift_ == 9 && size > 0xFFFFFFFFull)
        return STG_E_DOCFILETOOLARGE;
    HRESULT hr = Prepare(node);
    if (FAILED(hr))
        return hr;
    if (size > node.size) {
        static const uint8_t zeros[65536] = {};
        while (node.size < size) {
            const size_t n = size_t(std::min<uint64_t>(sizeof zeros, size - node.size));
            if (FAILED(hr = WriteStream(node, node.size, zeros, n)))
                return hr;
        }
        return S_OK;
    }
    dirty_ = true;
    if (size < kMiniCutoff || node.loc != Loc::Big) {
        if (node.loc == Loc::Big) {
            // Keep only what stays, then move it to memory.
            node.size = size;
            if (FAILED(hr = ToMemory(node)))
                return hr;
        } else if (node.loc == Loc::Mini) {
            if (FAILED(hr = ToMemory(node)))
                return hr;
        }
        node.mem.resize(size_t(size));
        node.size = size;
        return S_OK;
    }
    const size_t need = Ceil(size, sectorSize_);
    Touched(node);
    // Going from 10000 to 5000 bytes with 512-byte sectors keeps 10 of 20. Committed ones among
    // the rest still have mark 1 and stay untouched until a commit.
    for (size_t i = need; i < node.chain.size(); ++i)
        Release(node.chain[i], 2);
    node.chain.resize(need);
    node.size = size;
    return S_OK;
}

// Gives up the sectors of a deleted element and of everything below it. It does not take the node
// out of its parent's map. Small streams need no bookkeeping, since CommitNow rebuilds the mini
// table from the nodes still in the tree.
void CfbFile::ReleaseTree(Node& node)
{
    // A chain that cannot be followed keeps its sectors (the table marks them used).
    if (node.loc == Loc::Big && SUCCEEDED(Prepare(node))) {
        Touched(node);
        for (uint32_t s : node.chain)
            Release(s, 2);
    }
    node.chain.clear();
    node.mem.clear();
    node.size = 0;
    node.loc = Loc::Memory;
    for (auto& [name, child] : node.children)
        ReleaseTree(*child);
    node.dead = true;
    dirty_ = true;
}

// Only flags the nodes, without releasing sectors. Revert and Close use it where the sector state
// is thrown away, so that anyone still holding a node can tell it no longer counts.
void CfbFile::MarkDead(Node& node)
{
    node.dead = true;
    for (auto& [name, child] : node.children)
        MarkDead(*child);
}

void CfbFile::Touch(Node& storage)
{
    storage.mtime = StgCurrentFileTime().Value();
    dirty_ = true;
}

// ---------------------------------------------------------------------------
// Commit

// Sectors a commit writes, sent in order of position: physically consecutive ones
// go out with one call.
struct CfbFile::Batch {
    // The pointers are not copies: the bytes they refer to must stay in place and unchanged until
    // Write has run. Buffers made by Own live as long as the batch.
    std::vector<std::pair<uint32_t, const uint8_t*>> sectors;
    std::vector<std::unique_ptr<uint8_t[]>> owned;

    void Add(uint32_t sector, const uint8_t* data) { sectors.emplace_back(sector, data); }
    uint8_t* Own(uint32_t sector, size_t size)
    {
        owned.push_back(std::make_unique<uint8_t[]>(size));
        Add(sector, owned.back().get());
        return owned.back().get();
    }
    // Sectors added as 7, 3, 4 go out as one call for 3 and 4 and another for 7. The first error
    // stops the rest.
    HRESULT Write(ILockBytes& bytes, uint32_t ss)
    {
        std::sort(sectors.begin(), sectors.end(), [](auto& x, auto& y) { return x.first < y.first; });
        std::vector<ILockBytes::Part> parts;
        for (size_t i = 0; i < sectors.size();) {
            size_t j = i;
            parts.clear();
            while (j < sectors.size() && (j == i || sectors[j].first == sectors[j - 1].first + 1)) {
                parts.push_back({sectors[j].second, ss});
                ++j;
            }
            HRESULT hr = bytes.WriteParts((uint64_t(sectors[i].first) + 1) * ss, parts);
            if (FAILED(hr))
                return hr;
            i = j;
        }
        return S_OK;
    }
};

HRESULT CfbFile::WriteSystemChain(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& oldBytes,
                                  const std::vector<uint32_t>& oldChain, std::vector<uint32_t>& chain, Batch& batch)
{
    // The callers pad their bytes to whole sectors, so nothing is left over by this division.
    const size_t count = bytes.size() / sectorSize_;
    chain.assign(count, kFreeSect);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * sectorSize_;
        // A sector is kept only if the same position held the same bytes before. One changed entry
        // in a three-sector directory thus moves one sector; the new links go into the allocation
        // table, not into the sector. Mark 4 prevents the same sector from being used twice.
        if (i < oldChain.size() && (i + 1) * sectorSize_ <= oldBytes.size() &&
            std::memcmp(p, oldBytes.data() + i * sectorSize_, sectorSize_) == 0 && (state_[oldChain[i]] & 1) &&
            !(state_[oldChain[i]] & 4)) {
            chain[i] = oldChain[i]; // unchanged: keep the committed sector
            state_[oldChain[i]] |= 4;
            taken_.push_back(oldChain[i]);
            continue;
        }
        uint32_t s = AllocSector(4);
        if (s == kFreeSect)
            return STG_E_MEDIUMFULL;
        taken_.push_back(s);
        batch.Add(s, p);
        chain[i] = s;
    }
    return S_OK;
}

// Writes the working state in phases: lay out the small streams, build the directory, change the
// table until it describes itself, write it all to free sectors, then replace the header. Node and
// file fields take their new values only after the header is written; before that, each error path
// calls undo.
HRESULT CfbFile::CommitNow()
{
    const uint32_t ss = sectorSize_;
    const uint32_t eps = ss / 4;
    HRESULT hr = S_OK;
    // Must run before anything is laid out, because it rewrites streams and so changes their
    // chains.
    KeepLowPool();
    Batch batch;
    taken_.clear();

    // Elements in directory order: depth first, children in name order.
    std::vector<Node*> order;
    std::vector<Node*> todo{root_.get()};
    while (!todo.empty()) {
        Node* nd = todo.back();
        todo.pop_back();
        order.push_back(nd);
        // Pushed in reverse so that the first child comes off the stack first. The root gets
        // number 0, where Load expects it.
        for (auto it = nd->children.rbegin(); it != nd->children.rend(); ++it)
            todo.push_back(it->second.get());
    }
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i]->dirId = i;

    // Mini stream: committed small streams keep their mini sectors; changed ones get
    // free mini sectors, and each regular sector of the container that receives new
    // data is written anew elsewhere.
    const uint64_t oldMini = miniContainerSize_ / kMiniSectorSize;
    std::vector<uint8_t> miniUsed(size_t(oldMini), 0);
    for (Node* nd : order)
        if (!nd->storage && nd->loc == Loc::Mini)
            for (uint32_t m : nd->chain)
                miniUsed[m] = 1;
    struct Pending {
        Node* node;
        std::vector<uint32_t> chain;
    };
    std::vector<Pending> pending;
    size_t freeScan = 0;
    for (Node* nd : order) {
        if (nd->storage || nd->loc != Loc::Memory)
            continue;
        Pending p{nd, {}};
        for (uint32_t k = 0; k < Ceil(nd->size, kMiniSectorSize); ++k) {
            // The scan never goes back, as everything before it is in use. With mini sectors 0 and
            // 2 of four taken, a 130-byte stream gets 1 and 3, then a new number 4.
            while (freeScan < miniUsed.size() && miniUsed[freeScan])
                ++freeScan;
            if (freeScan == miniUsed.size())
                miniUsed.push_back(0);
            miniUsed[freeScan] = 1;
            p.chain.push_back(uint32_t(freeScan));
        }
        pending.push_back(std::move(p));
    }
    size_t miniCount = miniUsed.size();
    // Unused mini sectors at the end are cut off, so the container shrinks after small streams are
    // removed.
    while (miniCount && !miniUsed[miniCount - 1])
        --miniCount;
    std::vector<uint32_t> miniFat(miniCount, kFreeSect);
    auto link = [](std::vector<uint32_t>& table, const std::vector<uint32_t>& chain) {
        // For the chain 1, 3, 4 the table gets 3 at entry 1, 4 at entry 3 and the end marker at
        // entry 4.
        for (size_t i = 0; i < chain.size(); ++i)
            table[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
    };
    for (Node* nd : order)
        if (!nd->storage && nd->loc == Loc::Mini) {
            link(miniFat, nd->chain);
            // A damaged chain keeps a loop into itself; a link elsewhere becomes an end,
            // so that it never claims sectors another stream gets.
            if (nd->damaged && !nd->chain.empty() &&
                std::find(nd->chain.begin(), nd->chain.end(), nd->brokenLink) != nd->chain.end())
                miniFat[nd->chain.back()] = nd->brokenLink;
        }
    for (auto& p : pending)
        link(miniFat, p.chain);

    auto undo = [&]() {
        // Gives back what this commit has taken. Small streams still have their data in memory and
        // large ones their working sectors, so a later commit can start over.
        for (uint32_t s : taken_)
            if (s < state_.size())
                Release(s, 4);
        taken_.clear();
    };

    const uint32_t containerCount = Ceil(uint64_t(miniCount) * kMiniSectorSize, ss);
    std::vector<uint32_t> container(containerCount, kFreeSect);
    std::unordered_map<uint32_t, std::vector<uint8_t>> dirtyBig;
    {
        for (auto& p : pending) {
            for (size_t j = 0; j < p.chain.size(); ++j) {
                const uint64_t pos = uint64_t(p.chain[j]) * kMiniSectorSize;
                const uint32_t k = uint32_t(pos >> shift_);
                auto [it, fresh] = dirtyBig.try_emplace(k);
                if (fresh) {
                    it->second.assign(ss, 0);
                    // The old sector is loaded first because other small streams may share it, and
                    // their data has to move along to the new sector.
                    if (k < miniContainer_.size() && FAILED(hr = ReadSectorBytes(miniContainer_[k], 0, it->second.data(), ss, false))) {
                        undo();
                        return hr;
                    }
                }
                uint8_t* dst = it->second.data() + (pos & (ss - 1));
                // The last piece may be short: 130 bytes are copied as 64, 64 and 2, and the rest
                // of the mini sector stays zero.
                const size_t n = std::min<size_t>(kMiniSectorSize, p.node->mem.size() - j * kMiniSectorSize);
                std::memset(dst, 0, kMiniSectorSize);
                std::memcpy(dst, p.node->mem.data() + j * kMiniSectorSize, n);
            }
        }
        for (uint32_t k = 0; k < containerCount; ++k) {
            auto it = dirtyBig.find(k);
            // A container sector without new data keeps its place, so a small change rewrites only
            // the container sectors it falls in.
            if (it == dirtyBig.end() && k < miniContainer_.size()) {
                container[k] = miniContainer_[k];
                state_[container[k]] |= 4;
                taken_.push_back(container[k]);
                continue;
            }
            uint32_t s = AllocSector(4);
            if (s == kFreeSect) {
                undo();
                return STG_E_MEDIUMFULL;
            }
            taken_.push_back(s);
            static const std::vector<uint8_t> zeroSector(4096, 0);
            batch.Add(s, it != dirtyBig.end() ? it->second.data() : zeroSector.data());
            container[k] = s;
        }
    }

    // Mini FAT.
    std::vector<uint8_t> miniFatBytes(size_t(Ceil(uint64_t(miniCount) * 4, ss)) * ss, 0xFF);
    for (size_t i = 0; i < miniCount; ++i)
        Put32(miniFatBytes.data() + 4 * i, miniFat[i]);
    std::vector<uint32_t> miniFatChain;
    if (FAILED(hr = WriteSystemChain(miniFatBytes, oldMiniFat_, oldMiniFatChain_, miniFatChain, batch))) {
        undo();
        return hr;
    }

    // Directory: each storage's children form a balanced tree, coloured so that it
    // is a valid red-black tree (nodes below the last full level are red).
    const uint32_t perSector = ss / kDirEntrySize;
    // Rounded up to whole sectors: five elements with 512-byte sectors give eight entries, and the
    // spare ones keep type 0 and empty links.
    std::vector<uint8_t> dir(size_t(Ceil(order.size(), perSector)) * perSector * kDirEntrySize, 0);
    for (size_t i = 0; i < dir.size() / kDirEntrySize; ++i) {
        uint8_t* e = dir.data() + i * kDirEntrySize;
        Put32(e + 68, kNoStream);
        Put32(e + 72, kNoStream);
        Put32(e + 76, kNoStream);
    }
    std::unordered_map<const Node*, const std::vector<uint32_t>*> pendingChain;
    for (auto& p : pending)
        pendingChain[p.node] = &p.chain;
    for (Node* nd : order) {
        uint8_t* e = dir.data() + size_t(nd->dirId) * kDirEntrySize;
        for (size_t i = 0; i < nd->name.size() && i < kMaxNameLength; ++i)
            Put16(e + 2 * i, nd->name[i]);
        // The length is in bytes and counts the closing zero, which the zeroed buffer already
        // holds. "Root Entry" gives (10 + 1) * 2 = 22.
        Put16(e + 64, uint16_t((std::min(nd->name.size(), kMaxNameLength) + 1) * 2));
        e[66] = nd->root ? 5 : nd->storage ? 1 : 2;
        if (nd->root)
            e[67] = 1; // the others get their colour from their parent's tree
        GuidToBytes(nd->clsid, e + 80);
        Put32(e + 96, nd->stateBits);
        if (!nd->root) {
            Put64(e + 100, nd->ctime);
            Put64(e + 108, nd->mtime);
        } else {
            Put64(e + 108, nd->mtime);
        }
        uint32_t start = kEndOfChain;
        uint64_t size = 0;
        if (nd->root) {
            size = uint64_t(miniCount) * kMiniSectorSize;
            if (!container.empty())
                start = container[0];
        } else if (!nd->storage) {
            size = nd->size;
            const std::vector<uint32_t>* chain = &nd->chain;
            if (auto pc = pendingChain.find(nd); pc != pendingChain.end())
                chain = pc->second;
            // A large stream nobody has opened has no chain in memory, so its start sector is
            // carried over from the old entry, and its links remain in the table as they were.
            if (nd->loc == Loc::Big && !nd->walked)
                start = nd->start;
            else if (nd->damaged && chain->empty())
                start = kEndOfChain;
            else if (size && !chain->empty())
                start = (*chain)[0];
        }
        Put32(e + 116, start);
        Put64(e + 120, size);
        if (nd->storage && !nd->children.empty()) {
            std::vector<Node*> kids;
            for (auto& [name, child] : nd->children)
                kids.push_back(child.get());
            const size_t count = kids.size();
            uint32_t full = 0; // number of full levels
            // Four children give 2 full levels, because 3 nodes fill two levels and 7 would be
            // needed for three.
            while ((size_t(2) << full) - 1 <= count)
                ++full;
            struct Builder {
                std::vector<Node*>& kids;
                std::vector<uint8_t>& dir;
                uint32_t full;
                uint32_t Build(long lo, long hi, uint32_t depth)
                {
                    if (lo > hi)
                        return kNoStream;
                    // Takes the upper middle. For four children the root is number 2, its left
                    // child 1 and its right child 3; number 0 sits at depth 2, below the full
                    // levels, and becomes red.
                    const long mid = lo + (hi - lo + 1) / 2;
                    const uint32_t id = kids[size_t(mid)]->dirId;
                    uint8_t* k = dir.data() + size_t(id) * kDirEntrySize;
                    k[67] = depth >= full ? 0 : 1;
                    Put32(k + 68, Build(lo, mid - 1, depth + 1));
                    Put32(k + 72, Build(mid + 1, hi, depth + 1));
                    return id;
                }
            } builder{kids, dir, full};
            Put32(e + 76, builder.Build(0, long(count) - 1, 0));
        }
    }
    std::vector<uint32_t> dirChain;
    if (FAILED(hr = WriteSystemChain(dir, oldDir_, oldDirChain_, dirChain, batch))) {
        undo();
        return hr;
    }

    // The new allocation table: the committed one with the entries that change. Only
    // the table sectors whose content changes move to free sectors.
    std::unordered_map<uint32_t, std::vector<uint32_t>> nf;
    auto setNew = [&](uint32_t s, uint32_t v) -> HRESULT {
        const uint32_t p = s / eps;
        // The first change to a page copies the committed one, so entries nobody touches, such as
        // those of streams not followed yet, keep their values. Pages past the old table start out
        // all free.
        auto it = nf.find(p);
        if (it == nf.end()) {
            std::vector<uint32_t> page;
            if (p < pages_.size()) {
                const std::vector<uint32_t>* committed = nullptr;
                if (HRESULT r = FatPage(p, &committed); FAILED(r))
                    return r;
                page = *committed;
            } else {
                page.assign(eps, kFreeSect);
            }
            it = nf.emplace(p, std::move(page)).first;
        }
        it->second[s % eps] = v;
        return S_OK;
    };
    auto linkNew = [&](const std::vector<uint32_t>& chain) -> HRESULT {
        for (size_t i = 0; i < chain.size(); ++i)
            if (HRESULT r = setNew(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEndOfChain); FAILED(r))
                return r;
        return S_OK;
    };
    auto freeNew = [&](const std::vector<uint32_t>& chain) -> HRESULT {
        for (uint32_t t : chain)
            if (HRESULT r = setNew(t, kFreeSect); FAILED(r))
                return r;
        return S_OK;
    };
    // Old chains are freed before the new ones are linked, because the two may share sectors and
    // the later entry wins. A stream that grows from 20, 21 to 20, 21, 35 ends up with 20 to 21,
    // 21 to 35 and 35 as the end.
    for (auto& nd : changed_)
        if (FAILED(hr = freeNew(nd->base)))
            return undo(), hr;
    if (FAILED(hr = freeNew(miniContainer_)) || FAILED(hr = freeNew(oldMiniFatChain_)) ||
        FAILED(hr = freeNew(oldDirChain_)))
        return undo(), hr;
    // A deleted stream, or one now held in memory, has had its old chain freed above and gets no
    // new links.
    for (auto& nd : changed_)
        if (!nd->dead && nd->loc == Loc::Big && FAILED(hr = linkNew(nd->chain)))
            return undo(), hr;
    if (FAILED(hr = linkNew(container)) || FAILED(hr = linkNew(miniFatChain)) || FAILED(hr = linkNew(dirChain)))
        return undo(), hr;

    std::vector<uint32_t> locs = fatLocs_, difs = difLocs_;
    std::vector<uint8_t> freshFat(locs.size(), 0), freshDif(difs.size(), 0);
    std::vector<uint32_t> freshPages; // the table sectors written anew
    std::set<uint32_t> difCheck;
    auto difContent = [&](uint32_t d, const std::vector<uint32_t>& fl, const std::vector<uint32_t>& dl,
                          std::vector<uint32_t>& out) {
        out.assign(eps, kFreeSect);
        for (uint32_t j = 0; j + 1 < eps; ++j) {
            const size_t f = kHeaderDifat + size_t(d) * (eps - 1) + j;
            if (f < fl.size())
                out[j] = fl[f];
        }
        out[eps - 1] = d + 1 < dl.size() ? dl[d + 1] : kEndOfChain;
    };
    auto take = [&](uint32_t& s) -> HRESULT {
        s = AllocSector(4);
        if (s == kFreeSect)
            return STG_E_MEDIUMFULL;
        taken_.push_back(s);
        return S_OK;
    };
    std::vector<uint32_t> newDif, oldDif;
    // Placing a table sector takes a free sector, which changes the table again, so the loop
    // repeats until a pass changes nothing. It ends because the fresh flags let each table and
    // list sector move at most once.
    for (bool again = true; again;) {
        again = false;
        uint32_t s = 0;
        // With 128 entries per page, 128 sectors need one table sector and 129 need two. The
        // condition is worked out each time, as take may itself grow the file.
        while (locs.size() < Ceil(nSectors_, eps)) {
            if (FAILED(hr = take(s)) || FAILED(hr = setNew(s, kFatSect)))
                return undo(), hr;
            // Table sectors 109 to 235 are named in list sector 0 and 236 starts list sector 1,
            // with 127 names in each 512-byte one.
            if (locs.size() >= kHeaderDifat)
                difCheck.insert(uint32_t((locs.size() - kHeaderDifat) / (eps - 1)));
            locs.push_back(s);
            freshFat.push_back(1);
            freshPages.push_back(uint32_t(locs.size() - 1));
            again = true;
        }
        const size_t needDif = locs.size() > kHeaderDifat ? Ceil(locs.size() - kHeaderDifat, eps - 1) : 0;
        while (difs.size() < needDif) {
            if (FAILED(hr = take(s)) || FAILED(hr = setNew(s, kDifSect)))
                return undo(), hr;
            // The former last list sector now has to link to the new one, so its content changes
            // as well.
            if (!difs.empty())
                difCheck.insert(uint32_t(difs.size() - 1));
            difs.push_back(s);
            freshDif.push_back(1);
            again = true;
        }
        std::vector<uint32_t> touched;
        // The pages are collected first, since setNew may add to nf while it is being walked. A
        // page whose entries were freed and then linked back to the same values equals the
        // committed one and stays where it is.
        for (auto& [p, page] : nf)
            if (p < locs.size() && !freshFat[p] && page != pages_[p])
                touched.push_back(p);
        for (uint32_t p : touched) {
            if (FAILED(hr = take(s)) || FAILED(hr = setNew(locs[p], kFreeSect)) || FAILED(hr = setNew(s, kFatSect)))
                return undo(), hr;
            locs[p] = s;
            freshFat[p] = 1;
            freshPages.push_back(p);
            if (p >= kHeaderDifat)
                difCheck.insert((p - kHeaderDifat) / (eps - 1));
            again = true;
        }
        // Works on a copy because the body adds to the set; what it adds is handled in the next
        // pass.
        for (uint32_t d : std::vector<uint32_t>(difCheck.begin(), difCheck.end())) {
            if (d >= difs.size() || freshDif[d])
                continue;
            difContent(d, locs, difs, newDif);
            difContent(d, fatLocs_, difLocs_, oldDif);
            if (newDif == oldDif)
                continue;
            if (FAILED(hr = take(s)) || FAILED(hr = setNew(difs[d], kFreeSect)) || FAILED(hr = setNew(s, kDifSect)))
                return undo(), hr;
            difs[d] = s;
            freshDif[d] = 1;
            // The list sector before this one holds its number, so it has to move too. For the
            // first list sector the number is in the header, which is rewritten anyway.
            if (d > 0)
                difCheck.insert(d - 1);
            again = true;
        }
    }
    // Pages are turned into bytes only now, because any step of the loop above could still change
    // their entries.
    for (uint32_t p : freshPages) {
        auto it = nf.find(p);
        if (it == nf.end())
            it = nf.emplace(p, std::vector<uint32_t>(eps, kFreeSect)).first;
        uint8_t* out = batch.Own(locs[p], ss);
        for (uint32_t j = 0; j < eps; ++j)
            Put32(out + 4 * j, it->second[j]);
    }
    for (size_t d = 0; d < difs.size(); ++d) {
        if (!freshDif[d])
            continue;
        difContent(uint32_t(d), locs, difs, newDif);
        uint8_t* out = batch.Own(difs[d], ss);
        for (uint32_t j = 0; j < eps; ++j)
            Put32(out + 4 * j, newDif[j]);
    }
    if (FAILED(hr = batch.Write(*bytes_, ss)))
        return undo(), hr;

    // Header.
    uint8_t h[kHeaderSize] = {};
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, ss == 4096 ? 4 : 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, uint16_t(shift_));
    Put16(h + 32, 6);
    // The directory sector count is stored only for version 4; in version 3 the field must be
    // zero.
    Put32(h + 40, ss == 4096 ? uint32_t(dirChain.size()) : 0);
    Put32(h + 44, uint32_t(locs.size()));
    Put32(h + 48, dirChain[0]);
    Put32(h + 56, kMiniCutoff);
    Put32(h + 60, miniFatChain.empty() ? kEndOfChain : miniFatChain[0]);
    Put32(h + 64, uint32_t(miniFatChain.size()));
    Put32(h + 68, difs.empty() ? kEndOfChain : difs[0]);
    Put32(h + 72, uint32_t(difs.size()));
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(h + 76 + 4 * i, i < locs.size() ? locs[i] : kFreeSect);

    // Everything the new state uses is written; only now the header switches to it.
    const uint64_t fullSize = (uint64_t(nSectors_) + 1) * ss;
    // The size is set because the last sector of a stream may be written only in part, and strict
    // reads must not meet the end of the file. The first flush makes the new sectors durable
    // before the header that names them; until then the old header still describes intact data.
    if ((bytes_->Size() < fullSize && FAILED(hr = bytes_->SetSize(fullSize))) || FAILED(hr = bytes_->Flush()) ||
        FAILED(hr = bytes_->WriteAt(0, h, kHeaderSize)) || FAILED(hr = bytes_->Flush()))
        return undo(), hr;

    // The new state is committed: move the marks from the old structures to the new.
    std::vector<uint32_t> gone;
    // Sectors shared by the old and new state are in this list as well. They lose mark 1 here and
    // get it back below, so what is free can be decided only after both steps.
    for (auto& nd : changed_)
        gone.insert(gone.end(), nd->base.begin(), nd->base.end());
    gone.insert(gone.end(), miniContainer_.begin(), miniContainer_.end());
    gone.insert(gone.end(), oldMiniFatChain_.begin(), oldMiniFatChain_.end());
    gone.insert(gone.end(), oldDirChain_.begin(), oldDirChain_.end());
    for (uint32_t t : gone)
        state_[t] &= uint8_t(~1);
    // Table sectors that did not move keep their mark.
    for (uint32_t p : freshPages)
        if (p < fatLocs_.size())
            state_[fatLocs_[p]] &= uint8_t(~8);
    for (size_t d = 0; d < difLocs_.size(); ++d)
        if (freshDif[d])
            state_[difLocs_[d]] &= uint8_t(~8);
    // These sectors now have marks 1 and 2, so the next write to them makes a copy again.
    for (auto& nd : changed_)
        if (!nd->dead && nd->loc == Loc::Big)
            for (uint32_t t : nd->chain)
                state_[t] |= 1;
    for (const auto* chain : {&container, &miniFatChain, &dirChain})
        for (uint32_t t : *chain)
            state_[t] |= 1;
    for (uint32_t p : freshPages)
        state_[locs[p]] |= 8;
    for (size_t d = 0; d < difs.size(); ++d)
        if (freshDif[d])
            state_[difs[d]] |= 8;
    // Mark 4 goes last: by now each sector the new state uses has its lasting mark, so Release
    // does not put it in free_.
    for (uint32_t t : taken_)
        Release(t, 4);
    taken_.clear();
    for (uint32_t t : gone)
        if (!state_[t])
            free_.insert(t);
    for (uint32_t p : freshPages)
        if (p < fatLocs_.size() && !state_[fatLocs_[p]])
            free_.insert(fatLocs_[p]);
    for (size_t d = 0; d < difLocs_.size(); ++d)
        if (freshDif[d] && !state_[difLocs_[d]])
            free_.insert(difLocs_[d]);
    pages_.resize(locs.size());
    // The changed pages become the cached committed ones, which saves reading back what was just
    // written.
    for (auto& [p, page] : nf)
        if (p < pages_.size())
            pages_[p] = std::move(page);
    fatLocs_ = std::move(locs);
    difLocs_ = std::move(difs);
    for (auto& nd : changed_) {
        nd->changed = false;
        nd->base.clear();
        nd->base.shrink_to_fit();
    }
    changed_.clear();
    for (auto& p : pending) {
        p.node->chain = std::move(p.chain);
        p.node->mem.clear();
        p.node->mem.shrink_to_fit();
        p.node->loc = Loc::Mini;
    }
    miniContainer_ = std::move(container);
    miniContainerSize_ = uint64_t(miniCount) * kMiniSectorSize;
    // The bytes just written become the reference that the next commit compares with.
    oldMiniFat_ = std::move(miniFatBytes);
    oldMiniFatChain_ = std::move(miniFatChain);
    oldDir_ = std::move(dir);
    oldDirChain_ = std::move(dirChain);
    committedSectors_ = nSectors_;

    // Free sectors at the end of the file go, unless there are only a few: the next
    // save of the same size would grow the file back by as many.
    constexpr uint32_t kKeepTail = 64;
    uint32_t last = nSectors_;
    // The table is asked too, because an unmarked sector may belong to a stream that has not been
    // followed.
    while (last > 0 && !state_[last - 1]) {
        const std::vector<uint32_t>* page = nullptr;
        if (FAILED(FatPage((last - 1) / eps, &page)) || (*page)[(last - 1) % eps] != kFreeSect)
            break;
        --last;
    }
    // With 1000 sectors and the last used one at 929, 70 are free and get cut off; if it is at
    // 949, the 50 free ones stay.
    if (nSectors_ - last > kKeepTail) {
        nSectors_ = last;
        state_.resize(last);
        // Numbers past the new end must leave the set, or they would refer to sectors that no
        // longer exist.
        free_.erase(free_.lower_bound(last), free_.end());
        bytes_->SetSize((uint64_t(last) + 1) * ss);
        committedSectors_ = nSectors_;
    }
    dirty_ = false;
    return S_OK;
}

// Makes the working state permanent. A read-only file reports success without doing anything, and
// an unchanged one skips the writing but can still be consolidated.
HRESULT CfbFile::Commit(DWORD flags)
{
    if (closed_)
        return STG_E_REVERTED;
    if (!writable_)
        return S_OK;
    HRESULT hr = S_OK;
    try {
        if (dirty_)
            hr = CommitNow();
        if (SUCCEEDED(hr) && (flags & STGC_CONSOLIDATE))
            hr = Consolidate();
    } catch (const std::bad_alloc&) {
        hr = STG_E_INSUFFICIENTMEMORY;
    }
    return hr;
}

// Goes back to the last commit by loading the file again, which works because the committed
// sectors were never overwritten. Without transactions, or without changes, it does nothing and
// succeeds. Nodes obtained earlier are dead afterwards, as Load builds a new tree.
HRESULT CfbFile::Revert()
{
    if (closed_)
        return STG_E_REVERTED;
    if (!transacted_ || !writable_ || !dirty_)
        return S_OK;
    MarkDead(*root_);
    // Cuts off the sectors added since the last commit.
    bytes_->SetSize((uint64_t(committedSectors_) + 1) * sectorSize_);
    HRESULT hr;
    try {
        hr = Load();
    } catch (const std::bad_alloc&) {
        hr = STG_E_INSUFFICIENTMEMORY;
    }
    // Without a loaded tree the object cannot be used, so it counts as closed from here on.
    if (FAILED(hr)) {
        closed_ = true;
        bytes_.reset();
    }
    return hr;
}

// Saves pending changes in direct mode and drops them in transacted mode. It returns no result, so
// a caller that needs to know whether saving worked has to call Commit first. A second call does
// nothing.
void CfbFile::Close()
{
    if (closed_)
        return;
    if (writable_ && dirty_) {
        if (!transacted_) {
            try {
                CommitNow();
            } catch (const std::bad_alloc&) {
            }
        } else {
            // Only the growth has to be undone, since the header still describes the last
            // committed state.
            bytes_->SetSize((uint64_t(committedSectors_) + 1) * sectorSize_);
        }
    }
    closed_ = true;
    if (root_)
        MarkDead(*root_);
    bytes_.reset();
}

} // namespace cfb
