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
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kDirEntrySize = 128;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { Put32(p, uint32_t(v)); Put32(p + 4, uint32_t(v >> 32)); }

locale_t UpperLocale()
{
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    if (locale_t loc = UpperLocale()) {
        wint_t u = towupper_l(wint_t(c), loc);
        return u <= 0xFFFF ? char16_t(u) : c;
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

uint32_t Ceil(uint64_t a, uint32_t b) { return uint32_t((a + b - 1) / b); }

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

int CompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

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

HRESULT CfbFile::Create(LockBytesPtr bytes, uint32_t sectorSize, bool transacted, std::shared_ptr<CfbFile>& out)
{
    auto f = std::make_shared<CfbFile>();
    f->bytes_ = std::move(bytes);
    f->writable_ = true;
    f->transacted_ = transacted;
    f->sectorSize_ = sectorSize;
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

HRESULT CfbFile::Load()
{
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
    if (Get16(h + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
        Get16(h + 32) != 6 || Get32(h + 56) != kMiniCutoff)
        return STG_E_INVALIDHEADER;
    shift_ = shift;
    sectorSize_ = 1u << shift;
    const uint32_t ss = sectorSize_;
    if (fileSize <= ss)
        return STG_E_DOCFILECORRUPT;
    const uint64_t sectors64 = (fileSize - ss + ss - 1) / ss;
    if (sectors64 >= kMaxRegSect)
        return STG_E_DOCFILETOOLARGE;
    const uint32_t n = uint32_t(sectors64);
    nSectors_ = n;
    state_.assign(n, 0);
    const uint32_t eps = ss / 4;

    // FAT sector list: header entries, then the DIFAT chain.
    const uint32_t numFat = Get32(h + 44);
    if (numFat > n)
        return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(numFat);
    for (uint32_t i = 0; i < kHeaderDifat && fatSectors.size() < numFat; ++i)
        fatSectors.push_back(Get32(h + 76 + 4 * i));
    std::vector<uint8_t> buf(ss);
    uint32_t difat = Get32(h + 68);
    while (fatSectors.size() < numFat) {
        if (difat >= n || state_[difat])
            return STG_E_DOCFILECORRUPT;
        state_[difat] = 1;
        HRESULT hr = ReadSectorBytes(difat, 0, buf.data(), ss);
        if (FAILED(hr))
            return hr;
        for (uint32_t i = 0; i < eps - 1 && fatSectors.size() < numFat; ++i)
            fatSectors.push_back(Get32(buf.data() + 4 * i));
        difat = Get32(buf.data() + ss - 4);
    }
    std::vector<uint32_t> fat(size_t(numFat) * eps, kFreeSect);
    for (uint32_t i = 0; i < numFat; ++i) {
        uint32_t s = fatSectors[i];
        if (s >= n || state_[s])
            return STG_E_DOCFILECORRUPT;
        state_[s] = 1;
        HRESULT hr = ReadSectorBytes(s, 0, buf.data(), ss);
        if (FAILED(hr))
            return hr;
        for (uint32_t j = 0; j < eps; ++j)
            fat[size_t(i) * eps + j] = Get32(buf.data() + 4 * j);
    }

    // Follows a chain for at most `need` sectors (all of it when need is 0), each
    // sector belonging to one chain only: cycles and cross links are damage.
    auto walk = [&](uint32_t start, uint64_t need, std::vector<uint32_t>& chain) -> HRESULT {
        chain.clear();
        uint32_t s = start;
        while (s != kEndOfChain && (need == 0 || chain.size() < need)) {
            if (s >= n || s >= fat.size() || state_[s])
                return STG_E_DOCFILECORRUPT;
            state_[s] = 1;
            chain.push_back(s);
            s = fat[s];
        }
        if (need && chain.size() < need)
            return STG_E_DOCFILECORRUPT;
        return S_OK;
    };
    auto readChain = [&](const std::vector<uint32_t>& chain, std::vector<uint8_t>& out) -> HRESULT {
        out.resize(chain.size() * size_t(ss));
        for (size_t i = 0; i < chain.size(); ++i) {
            HRESULT hr = ReadSectorBytes(chain[i], 0, out.data() + i * ss, ss);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    };

    HRESULT hr = walk(Get32(h + 48), 0, oldDirChain_);
    if (FAILED(hr))
        return hr;
    if (oldDirChain_.empty())
        return STG_E_DOCFILECORRUPT;
    if (FAILED(hr = readChain(oldDirChain_, oldDir_)))
        return hr;
    const uint32_t miniFatStart = Get32(h + 60);
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSect) {
        if (FAILED(hr = walk(miniFatStart, 0, oldMiniFatChain_)))
            return hr;
        if (FAILED(hr = readChain(oldMiniFatChain_, oldMiniFat_)))
            return hr;
    }
    const size_t miniFatCount = oldMiniFat_.size() / 4;

    const size_t entries = oldDir_.size() / kDirEntrySize;
    auto entry = [&](uint32_t id) { return oldDir_.data() + size_t(id) * kDirEntrySize; };
    const uint8_t* re = entry(0);
    if (re[66] != 5)
        return STG_E_DOCFILECORRUPT;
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
    if (miniContainerSize_ > uint64_t(n) * ss)
        return STG_E_DOCFILECORRUPT;
    if (miniContainerSize_ && FAILED(hr = walk(Get32(re + 116), Ceil(miniContainerSize_, ss), miniContainer_)))
        return hr;
    const uint64_t miniSectors = std::min<uint64_t>(miniContainerSize_ / kMiniSectorSize, miniFatCount);
    std::vector<uint8_t> miniOwner(size_t(miniSectors), 0);

    // Element tree, walked without recursion; each entry is visited once.
    std::vector<uint8_t> seen(entries, 0);
    seen[0] = 1;
    struct Item {
        uint32_t id;
        Node* parent;
    };
    std::vector<Item> stack;
    stack.push_back({Get32(re + 76), root_.get()});
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.id == kNoStream)
            continue;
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
            if (node->size == 0) {
                node->loc = Loc::Mini;
            } else if (node->size < kMiniCutoff) {
                node->loc = Loc::Mini;
                const uint32_t need = Ceil(node->size, kMiniSectorSize);
                uint32_t m = start;
                while (node->chain.size() < need) {
                    if (m >= miniSectors || miniOwner[m])
                        return STG_E_DOCFILECORRUPT;
                    miniOwner[m] = 1;
                    node->chain.push_back(m);
                    m = Get32(oldMiniFat_.data() + 4 * size_t(m));
                }
            } else {
                if (node->size > uint64_t(n) * ss)
                    return STG_E_DOCFILECORRUPT;
                node->loc = Loc::Big;
                if (FAILED(hr = walk(start, Ceil(node->size, ss), node->chain)))
                    return hr;
                for (uint32_t s : node->chain)
                    state_[s] |= 2;
            }
        }
        auto [pos, inserted] = it.parent->children.emplace(node->name, node);
        if (!inserted)
            return STG_E_DOCFILECORRUPT;
        stack.push_back({Get32(e + 68), it.parent});
        stack.push_back({Get32(e + 72), it.parent});
        if (node->storage)
            stack.push_back({Get32(e + 76), node.get()});
    }
    committedSectors_ = n;
    allocHint_ = 0;
    dirty_ = false;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Sector access

HRESULT CfbFile::ReadSectorBytes(uint32_t sector, uint32_t offset, void* buffer, size_t count)
{
    size_t got = 0;
    HRESULT hr = bytes_->ReadAt((uint64_t(sector) + 1) * sectorSize_ + offset, buffer, count, &got);
    if (FAILED(hr))
        return hr;
    if (got < count)
        std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got); // short last sector
    return S_OK;
}

HRESULT CfbFile::WriteSectorBytes(uint32_t sector, uint32_t offset, const void* data, size_t count)
{
    return bytes_->WriteAt((uint64_t(sector) + 1) * sectorSize_ + offset, data, count);
}

uint32_t CfbFile::AllocSector(uint8_t mark)
{
    for (uint32_t s = allocHint_; s < nSectors_; ++s) {
        if (state_[s] == 0) {
            state_[s] = mark;
            allocHint_ = s + 1;
            return s;
        }
    }
    if (nSectors_ >= kMaxRegSect - 1 || (uint64_t(nSectors_) + 2) * sectorSize_ > (uint64_t(1) << 40))
        return kFreeSect;
    state_.push_back(mark);
    allocHint_ = nSectors_ + 1;
    return nSectors_++;
}

uint32_t CfbFile::FreeSectorCount() const
{
    return uint32_t(std::count(state_.begin(), state_.end(), uint8_t(0)));
}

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
        const size_t n = std::min<size_t>(count, kMiniSectorSize - within);
        HRESULT hr = ReadSectorBytes(miniContainer_[big], uint32_t(pos & (sectorSize_ - 1)), out, n);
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
    if (offset >= node.size || !count)
        return S_OK;
    const size_t n = size_t(std::min<uint64_t>(count, node.size - offset));
    HRESULT hr = S_OK;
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
            while (done + run < n && idx + 1 < node.chain.size() && node.chain[idx + 1] == node.chain[idx] + 1) {
                ++idx;
                run += sectorSize_;
            }
            run = std::min(run, n - done);
            hr = ReadSectorBytes(node.chain[size_t(pos >> shift_)], within, out + done, run);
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

HRESULT CfbFile::ToMemory(Node& node)
{
    if (node.loc == Loc::Memory)
        return S_OK;
    std::vector<uint8_t> data(size_t(node.size));
    HRESULT hr = ReadStream(node, 0, data.data(), data.size(), nullptr);
    if (FAILED(hr))
        return hr;
    if (node.loc == Loc::Big) {
        for (uint32_t s : node.chain) {
            state_[s] &= uint8_t(~2);
            if (state_[s] == 0)
                allocHint_ = std::min(allocHint_, s);
        }
    }
    node.chain.clear();
    node.mem = std::move(data);
    node.loc = Loc::Memory;
    return S_OK;
}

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
                state_[t] &= uint8_t(~2);
            return STG_E_MEDIUMFULL;
        }
        chain.push_back(s);
    }
    for (size_t i = 0; i * sectorSize_ < node.mem.size(); ++i) {
        const size_t n = std::min<size_t>(sectorSize_, node.mem.size() - i * sectorSize_);
        if (FAILED(hr = WriteSectorBytes(chain[i], 0, node.mem.data() + i * sectorSize_, n))) {
            for (uint32_t t : chain)
                state_[t] &= uint8_t(~2);
            return hr;
        }
    }
    node.chain = std::move(chain);
    node.mem.clear();
    node.mem.shrink_to_fit();
    node.loc = Loc::Big;
    return S_OK;
}

HRESULT CfbFile::WriteStream(Node& node, uint64_t offset, const void* data, size_t count)
{
    if (!count)
        return S_OK;
    const uint64_t end = offset + count;
    if (end < offset || (shift_ == 9 && end > 0xFFFFFFFFull))
        return STG_E_DOCFILETOOLARGE;
    HRESULT hr;
    if (offset > node.size) { // the gap reads as zeros
        static const uint8_t zeros[65536] = {};
        while (node.size < offset) {
            const size_t n = size_t(std::min<uint64_t>(sizeof zeros, offset - node.size));
            if (FAILED(hr = WriteStream(node, node.size, zeros, n)))
                return hr;
        }
    }
    dirty_ = true;
    const uint64_t newSize = std::max(node.size, end);
    if (node.loc == Loc::Mini && FAILED(hr = ToMemory(node)))
        return hr;
    if (node.loc == Loc::Memory) {
        if (newSize < kMiniCutoff) {
            node.mem.resize(size_t(newSize));
            std::memcpy(node.mem.data() + offset, data, count);
            node.size = newSize;
            return S_OK;
        }
        if (FAILED(hr = ToBig(node)))
            return hr;
    }
    // Regular sectors: extend the chain, copy committed sectors before changing them.
    const size_t need = Ceil(newSize, sectorSize_);
    const size_t oldCount = node.chain.size();
    while (node.chain.size() < need) {
        uint32_t s = AllocSector(2);
        if (s == kFreeSect) {
            for (size_t i = oldCount; i < node.chain.size(); ++i)
                state_[node.chain[i]] &= uint8_t(~2);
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
                hr = ReadSectorBytes(s, 0, sector.data(), sectorSize_);
                if (SUCCEEDED(hr)) {
                    std::memcpy(sector.data() + within, piece, n);
                    hr = WriteSectorBytes(t, 0, sector.data(), sectorSize_);
                }
                if (FAILED(hr)) {
                    state_[t] = 0;
                    return hr;
                }
                state_[s] &= uint8_t(~2);
                node.chain[idx] = t;
                pos += n;
                continue;
            }
            state_[s] &= uint8_t(~2);
            node.chain[idx] = s = t;
        }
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

HRESULT CfbFile::SetStreamSize(Node& node, uint64_t size)
{
    if (size == node.size)
        return S_OK;
    if (shift_ == 9 && size > 0xFFFFFFFFull)
        return STG_E_DOCFILETOOLARGE;
    if (size > node.size) {
        static const uint8_t zeros[65536] = {};
        while (node.size < size) {
            const size_t n = size_t(std::min<uint64_t>(sizeof zeros, size - node.size));
            HRESULT hr = WriteStream(node, node.size, zeros, n);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    dirty_ = true;
    HRESULT hr;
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
    for (size_t i = need; i < node.chain.size(); ++i) {
        uint32_t s = node.chain[i];
        state_[s] &= uint8_t(~2);
        if (state_[s] == 0)
            allocHint_ = std::min(allocHint_, s);
    }
    node.chain.resize(need);
    node.size = size;
    return S_OK;
}

void CfbFile::ReleaseTree(Node& node)
{
    if (node.loc == Loc::Big) {
        for (uint32_t s : node.chain) {
            state_[s] &= uint8_t(~2);
            if (state_[s] == 0)
                allocHint_ = std::min(allocHint_, s);
        }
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

HRESULT CfbFile::WriteSystemChain(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& oldBytes,
                                  const std::vector<uint32_t>& oldChain, std::vector<uint32_t>& chain)
{
    const size_t count = bytes.size() / sectorSize_;
    chain.assign(count, kFreeSect);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * sectorSize_;
        if (i < oldChain.size() && (i + 1) * sectorSize_ <= oldBytes.size() &&
            std::memcmp(p, oldBytes.data() + i * sectorSize_, sectorSize_) == 0 && (state_[oldChain[i]] & 1)) {
            chain[i] = oldChain[i]; // unchanged: keep the committed sector
            state_[oldChain[i]] |= 4;
            continue;
        }
        uint32_t s = AllocSector(4);
        if (s == kFreeSect)
            return STG_E_MEDIUMFULL;
        HRESULT hr = WriteSectorBytes(s, 0, p, sectorSize_);
        if (FAILED(hr))
            return hr;
        chain[i] = s;
    }
    return S_OK;
}

HRESULT CfbFile::CommitNow()
{
    const uint32_t ss = sectorSize_;
    const uint32_t eps = ss / 4;
    HRESULT hr = S_OK;

    // Elements in directory order: depth first, children in name order.
    std::vector<Node*> order;
    std::vector<Node*> todo{root_.get()};
    while (!todo.empty()) {
        Node* nd = todo.back();
        todo.pop_back();
        order.push_back(nd);
        for (auto it = nd->children.rbegin(); it != nd->children.rend(); ++it)
            todo.push_back(it->second.get());
    }
    std::unordered_map<const Node*, uint32_t> ids;
    for (uint32_t i = 0; i < order.size(); ++i)
        ids[order[i]] = i;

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
    while (miniCount && !miniUsed[miniCount - 1])
        --miniCount;
    std::vector<uint32_t> miniFat(miniCount, kFreeSect);
    auto link = [](std::vector<uint32_t>& table, const std::vector<uint32_t>& chain) {
        for (size_t i = 0; i < chain.size(); ++i)
            table[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
    };
    for (Node* nd : order)
        if (!nd->storage && nd->loc == Loc::Mini)
            link(miniFat, nd->chain);
    for (auto& p : pending)
        link(miniFat, p.chain);

    auto undo = [&]() {
        for (auto& st : state_)
            st &= uint8_t(~4);
        allocHint_ = 0;
    };

    const uint32_t containerCount = Ceil(uint64_t(miniCount) * kMiniSectorSize, ss);
    std::vector<uint32_t> container(containerCount, kFreeSect);
    {
        std::unordered_map<uint32_t, std::vector<uint8_t>> dirtyBig;
        for (auto& p : pending) {
            for (size_t j = 0; j < p.chain.size(); ++j) {
                const uint64_t pos = uint64_t(p.chain[j]) * kMiniSectorSize;
                const uint32_t k = uint32_t(pos >> shift_);
                auto [it, fresh] = dirtyBig.try_emplace(k);
                if (fresh) {
                    it->second.assign(ss, 0);
                    if (k < miniContainer_.size() && FAILED(hr = ReadSectorBytes(miniContainer_[k], 0, it->second.data(), ss))) {
                        undo();
                        return hr;
                    }
                }
                uint8_t* dst = it->second.data() + (pos & (ss - 1));
                const size_t n = std::min<size_t>(kMiniSectorSize, p.node->mem.size() - j * kMiniSectorSize);
                std::memset(dst, 0, kMiniSectorSize);
                std::memcpy(dst, p.node->mem.data() + j * kMiniSectorSize, n);
            }
        }
        for (uint32_t k = 0; k < containerCount; ++k) {
            auto it = dirtyBig.find(k);
            if (it == dirtyBig.end() && k < miniContainer_.size()) {
                container[k] = miniContainer_[k];
                state_[container[k]] |= 4;
                continue;
            }
            uint32_t s = AllocSector(4);
            if (s == kFreeSect) {
                undo();
                return STG_E_MEDIUMFULL;
            }
            static const std::vector<uint8_t> zeroSector(4096, 0);
            if (FAILED(hr = WriteSectorBytes(s, 0, it != dirtyBig.end() ? it->second.data() : zeroSector.data(), ss))) {
                undo();
                return hr;
            }
            container[k] = s;
        }
    }

    // Mini FAT.
    std::vector<uint8_t> miniFatBytes(size_t(Ceil(uint64_t(miniCount) * 4, ss)) * ss, 0xFF);
    for (size_t i = 0; i < miniCount; ++i)
        Put32(miniFatBytes.data() + 4 * i, miniFat[i]);
    std::vector<uint32_t> miniFatChain;
    if (FAILED(hr = WriteSystemChain(miniFatBytes, oldMiniFat_, oldMiniFatChain_, miniFatChain))) {
        undo();
        return hr;
    }

    // Directory: each storage's children form a balanced tree, coloured so that it
    // is a valid red-black tree (nodes below the last full level are red).
    const uint32_t perSector = ss / kDirEntrySize;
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
        uint8_t* e = dir.data() + size_t(ids[nd]) * kDirEntrySize;
        for (size_t i = 0; i < nd->name.size() && i < kMaxNameLength; ++i)
            Put16(e + 2 * i, nd->name[i]);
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
            if (size && !chain->empty())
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
            while ((size_t(2) << full) - 1 <= count)
                ++full;
            struct Builder {
                std::vector<Node*>& kids;
                std::unordered_map<const Node*, uint32_t>& ids;
                std::vector<uint8_t>& dir;
                uint32_t full;
                uint32_t Build(long lo, long hi, uint32_t depth)
                {
                    if (lo > hi)
                        return kNoStream;
                    const long mid = lo + (hi - lo + 1) / 2;
                    const uint32_t id = ids[kids[size_t(mid)]];
                    uint8_t* k = dir.data() + size_t(id) * kDirEntrySize;
                    k[67] = depth >= full ? 0 : 1;
                    Put32(k + 68, Build(lo, mid - 1, depth + 1));
                    Put32(k + 72, Build(mid + 1, hi, depth + 1));
                    return id;
                }
            } builder{kids, ids, dir, full};
            Put32(e + 76, builder.Build(0, long(count) - 1, 0));
        }
    }
    std::vector<uint32_t> dirChain;
    if (FAILED(hr = WriteSystemChain(dir, oldDir_, oldDirChain_, dirChain))) {
        undo();
        return hr;
    }

    // FAT and DIFAT sectors, enough for every sector including themselves.
    std::vector<uint32_t> fatSecs, difSecs;
    for (;;) {
        const uint32_t total = nSectors_;
        const uint32_t needFat = Ceil(total, eps);
        const uint32_t needDif = needFat > kHeaderDifat ? Ceil(needFat - kHeaderDifat, eps - 1) : 0;
        if (fatSecs.size() >= needFat && difSecs.size() >= needDif)
            break;
        while (fatSecs.size() < needFat) {
            uint32_t s = AllocSector(4);
            if (s == kFreeSect) {
                undo();
                return STG_E_MEDIUMFULL;
            }
            fatSecs.push_back(s);
        }
        while (difSecs.size() < needDif) {
            uint32_t s = AllocSector(4);
            if (s == kFreeSect) {
                undo();
                return STG_E_MEDIUMFULL;
            }
            difSecs.push_back(s);
        }
    }
    std::vector<uint32_t> fat(fatSecs.size() * size_t(eps), kFreeSect);
    for (Node* nd : order)
        if (!nd->storage && nd->loc == Loc::Big)
            link(fat, nd->chain);
    link(fat, container);
    link(fat, miniFatChain);
    link(fat, dirChain);
    for (uint32_t s : fatSecs)
        fat[s] = kFatSect;
    for (uint32_t s : difSecs)
        fat[s] = kDifSect;
    std::vector<uint8_t> buf(ss);
    for (size_t i = 0; i < fatSecs.size(); ++i) {
        for (uint32_t j = 0; j < eps; ++j)
            Put32(buf.data() + 4 * j, fat[i * eps + j]);
        if (FAILED(hr = WriteSectorBytes(fatSecs[i], 0, buf.data(), ss))) {
            undo();
            return hr;
        }
    }
    for (size_t d = 0; d < difSecs.size(); ++d) {
        std::fill(buf.begin(), buf.end(), 0xFF);
        for (uint32_t j = 0; j < eps - 1; ++j) {
            const size_t f = kHeaderDifat + d * (eps - 1) + j;
            if (f < fatSecs.size())
                Put32(buf.data() + 4 * j, fatSecs[f]);
        }
        Put32(buf.data() + ss - 4, d + 1 < difSecs.size() ? difSecs[d + 1] : kEndOfChain);
        if (FAILED(hr = WriteSectorBytes(difSecs[d], 0, buf.data(), ss))) {
            undo();
            return hr;
        }
    }

    // Header.
    uint8_t h[kHeaderSize] = {};
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, ss == 4096 ? 4 : 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, uint16_t(shift_));
    Put16(h + 32, 6);
    Put32(h + 40, ss == 4096 ? uint32_t(dirChain.size()) : 0);
    Put32(h + 44, uint32_t(fatSecs.size()));
    Put32(h + 48, dirChain[0]);
    Put32(h + 56, kMiniCutoff);
    Put32(h + 60, miniFatChain.empty() ? kEndOfChain : miniFatChain[0]);
    Put32(h + 64, uint32_t(miniFatChain.size()));
    Put32(h + 68, difSecs.empty() ? kEndOfChain : difSecs[0]);
    Put32(h + 72, uint32_t(difSecs.size()));
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(h + 76 + 4 * i, i < fatSecs.size() ? fatSecs[i] : kFreeSect);

    // Everything the new state uses is written; only now the header switches to it.
    const uint64_t fullSize = (uint64_t(nSectors_) + 1) * ss;
    if ((bytes_->Size() < fullSize && FAILED(hr = bytes_->SetSize(fullSize))) || FAILED(hr = bytes_->Flush()) ||
        FAILED(hr = bytes_->WriteAt(0, h, kHeaderSize)) || FAILED(hr = bytes_->Flush())) {
        undo();
        return hr;
    }

    // The new state is committed.
    uint32_t last = 0;
    for (uint32_t s = 0; s < nSectors_; ++s) {
        const bool used = s < fat.size() && fat[s] != kFreeSect;
        state_[s] = uint8_t((used ? 1 : 0) | (state_[s] & 2));
        if (used || (state_[s] & 2))
            last = s + 1;
    }
    for (auto& p : pending) {
        p.node->chain = std::move(p.chain);
        p.node->mem.clear();
        p.node->mem.shrink_to_fit();
        p.node->loc = Loc::Mini;
    }
    miniContainer_ = std::move(container);
    miniContainerSize_ = uint64_t(miniCount) * kMiniSectorSize;
    oldMiniFat_ = std::move(miniFatBytes);
    oldMiniFatChain_ = std::move(miniFatChain);
    oldDir_ = std::move(dir);
    oldDirChain_ = std::move(dirChain);
    if (last < nSectors_) {
        nSectors_ = last;
        state_.resize(last);
        bytes_->SetSize((uint64_t(last) + 1) * ss); // only free sectors go
    }
    committedSectors_ = nSectors_;
    allocHint_ = 0;
    dirty_ = false;
    return S_OK;
}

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

HRESULT CfbFile::Revert()
{
    if (closed_)
        return STG_E_REVERTED;
    if (!transacted_ || !writable_ || !dirty_)
        return S_OK;
    MarkDead(*root_);
    bytes_->SetSize((uint64_t(committedSectors_) + 1) * sectorSize_);
    root_.reset();
    state_.clear();
    miniContainer_.clear();
    oldDir_.clear();
    oldMiniFat_.clear();
    oldDirChain_.clear();
    oldMiniFatChain_.clear();
    HRESULT hr;
    try {
        hr = Load();
    } catch (const std::bad_alloc&) {
        hr = STG_E_INSUFFICIENTMEMORY;
    }
    if (FAILED(hr)) {
        closed_ = true;
        bytes_.reset();
    }
    return hr;
}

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
            bytes_->SetSize((uint64_t(committedSectors_) + 1) * sectorSize_);
        }
    }
    closed_ = true;
    if (root_)
        MarkDead(*root_);
    bytes_.reset();
}

} // namespace cfb
