#pragma once
// The symbol catalogue: placements ordered by their symbol path (UTF-16 order), one per
// path. Additions are gathered and ordered in one step before the next read; a later
// placement of a path replaces the earlier one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <string_view>
#include <vector>

#include "symbols/symbol_records.h"

// Records made in blocks of N that a block's shared owner frees at once: each record's
// pointer shares ownership of its whole block. A block also holds texts copied for its
// records, which live as long as the block.
template <class T, size_t N>
class RecordBlocks {
public:
    template <class... Args>
    std::shared_ptr<T> Make(Args&&... args)
    {
        Room();
        m_block->lastText = m_block->textAt;
        return Place(std::forward<Args>(args)...);
    }
    // A record made with a copy of text held by its block: T(args..., copy).
    template <class... Args>
    std::shared_ptr<T> MakeWithText(std::wstring_view text, Args&&... args)
    {
        Room();
        const std::wstring_view held = m_block->Copy(text, true);
        return Place(std::forward<Args>(args)..., held);
    }
    // The same with text given a byte a character (each below U+0100), widened.
    template <class... Args>
    std::shared_ptr<T> MakeWithBytes(std::u8string_view bytes, Args&&... args)
    {
        Room();
        wchar_t* const at = m_block->Take(bytes.size(), true);
        SymbolUtil::WidenLatin1(bytes.data(), bytes.size(), at);
        return Place(std::forward<Args>(args)..., std::wstring_view(at, bytes.size()));
    }
    // A copy of text held by the block of the record made last, for that record; given back
    // with it by DropLast.
    std::wstring_view Keep(std::wstring_view text) { return m_block->Copy(text, false); }
    // Ends the record made last when record is its only pointer (record is reset); a
    // text copied for it is given back.
    void DropLast(std::shared_ptr<T>& record)
    {
        T* last = m_block && m_block->used ? m_block->At(m_block->used - 1) : nullptr;
        if (record.get() != last)
            return;
        record.reset();
        --m_block->used;
        last->~T();
        m_block->textAt = m_block->lastText;
    }
    void clear() { m_block.reset(); }
    bool empty() const { return !m_block; }

private:
    // Texts go in chunks of about this many characters.
    static constexpr size_t kTextChunk = 64 * N;

    struct Block {
        size_t used = 0;
        // The free text of the current chunk, and where the last record's text began.
        wchar_t* textAt = nullptr;
        wchar_t* textEnd = nullptr;
        wchar_t* lastText = nullptr;
        std::vector<std::unique_ptr<wchar_t[]>> chunks;
        alignas(T) unsigned char storage[N * sizeof(T)];
        // Not value-initialised: the storage is left as it is.
        Block() {}
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block()
        {
            for (size_t i = 0; i < used; ++i)
                At(i)->~T();
        }
        T* At(size_t i) { return reinterpret_cast<T*>(storage + i * sizeof(T)); }
        // A copy of text; first when it is the first text of the record made last (the
        // last record's texts begin in the current chunk).
        std::wstring_view Copy(std::wstring_view text, bool first)
        {
            wchar_t* const at = Take(text.size(), first);
            if (!text.empty())
                std::memcpy(at, text.data(), text.size() * sizeof(wchar_t));
            return std::wstring_view(at, text.size());
        }
        // Room for n characters of text, as Copy takes it.
        wchar_t* Take(size_t n, bool first)
        {
            if (size_t(textEnd - textAt) < n) {
                const size_t size = std::max(kTextChunk, n);
                chunks.push_back(std::unique_ptr<wchar_t[]>(new wchar_t[size]));
                textAt = chunks.back().get();
                textEnd = textAt + size;
                lastText = textAt;
            }
            if (first)
                lastText = textAt;
            wchar_t* const at = textAt;
            textAt += n;
            return at;
        }
    };
    void Room()
    {
        if (!m_block || m_block->used == N)
            m_block = std::make_shared<Block>();
    }
    template <class... Args>
    std::shared_ptr<T> Place(Args&&... args)
    {
        T* record = new (m_block->At(m_block->used)) T(std::forward<Args>(args)...);
        ++m_block->used;
        return std::shared_ptr<T>(m_block, record);
    }
    std::shared_ptr<Block> m_block;
};

class CSymbolCatalog {
public:
    struct Entry {
        // The placement's own path.
        std::wstring_view first;
        SymbolInstancePtr second;
    };
    using value_type = Entry;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    CSymbolCatalog() = default;
    CSymbolCatalog(const CSymbolCatalog&) = delete;
    CSymbolCatalog& operator=(const CSymbolCatalog&) = delete;

    // A new symbol and a new placement, held in the catalogue's blocks (not yet in the
    // catalogue). DropLast ends the one made last when its pointer is the only one.
    std::shared_ptr<CSymbol> NewSymbol() { return m_symbols.Make(); }
    void DropLast(std::shared_ptr<CSymbol>& symbol) { m_symbols.DropLast(symbol); }
    // A copy of text held for the symbol made last (by NewSymbol), as long as it lives.
    RecordText KeepSymbolText(std::wstring_view text) { return RecordText::Held(m_symbols.Keep(text)); }
    // The placement's path is copied into the catalogue's blocks.
    SymbolInstancePtr NewInstance(std::shared_ptr<CSymbol> symbol, std::wstring_view path)
    {
        return m_instances.MakeWithText(path, std::move(symbol), CSymbolInstance::HeldPath{});
    }
    // The same with the path given a byte a character (each below U+0100).
    SymbolInstancePtr NewInstance(std::shared_ptr<CSymbol> symbol, std::u8string_view path)
    {
        return m_instances.MakeWithBytes(path, std::move(symbol), CSymbolInstance::HeldPath{path.data()});
    }
    void DropLast(SymbolInstancePtr& instance) { m_instances.DropLast(instance); }

    // False when a placement of that path was already there (the new one replaces it).
    bool Insert(SymbolInstancePtr instance);
    // The same with the path's hash (SymbolUtil::HashText) already known, and the path a
    // byte a character when bytes is not null.
    bool Insert(SymbolInstancePtr instance, uint64_t hash, const char8_t* bytes = nullptr);
    // Asks for the table slot of a path's hash ahead of its Insert (a hint only: the
    // address is not read, so an empty table needs no test; GCC drops a prefetch
    // behind one).
    void Prefetch(uint64_t hash) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_slots.data()) + (hash & (m_slots.size() - 1)) * sizeof(Slot);
        __builtin_prefetch(reinterpret_cast<const void*>(at));
    }
    // Room for about this many more placements, so that the additions do not grow step by
    // step (an estimate: fewer or more may come).
    void Reserve(size_t placements);
    void clear();
    // Whether nothing was made or placed since it was built or cleared.
    bool Untouched() const
    {
        return m_entries.empty() && m_pending.empty() && m_symbols.empty() && m_instances.empty();
    }

    iterator begin() { return Settled().begin(); }
    iterator end() { return Settled().end(); }
    const_iterator begin() const { return Settled().begin(); }
    const_iterator end() const { return Settled().end(); }
    size_t size() const { return Settled().size(); }
    bool empty() const { return Settled().empty(); }
    const_iterator find(std::wstring_view path) const;
    iterator find(std::wstring_view path);
    size_t count(std::wstring_view path) const { return find(path) != end() ? 1 : 0; }

private:
    std::vector<Entry>& Settled() const
    {
        if (!m_pending.empty())
            Settle();
        return m_entries;
    }
    void Settle() const;
    // Open addressing over the paths present: a slot holds the low half of the path's
    // hash and which placement owns the path (1 + its index in m_owners; 0 when empty).
    // Eight bytes a slot keep the table small.
    struct Slot {
        uint32_t tag;
        uint32_t owner;
    };
    Slot* FindSlot(std::wstring_view path, uint64_t hash);
    // Moves the paths present to a table of size slots (a power of two).
    void Rehash(size_t slots);
    // Adds a pending path to m_pendingBytes, or ends them.
    void KeepBytes(std::wstring_view path);
    // Room for n more bytes in m_pendingBytes.
    void BytesRoom(size_t n);
    void DropBytes();

    // The pending paths a byte a character, one after another, while every character
    // is below U+0100 (they then sort as these bytes); dropped at the first other.
    std::unique_ptr<char8_t[]> m_pendingBytes;
    mutable size_t m_pendingBytesUsed = 0;
    size_t m_pendingBytesRoom = 0;
    mutable bool m_pendingWide = false;

    RecordBlocks<CSymbol, 64> m_symbols;
    RecordBlocks<CSymbolInstance, 128> m_instances;
    mutable std::vector<Entry> m_entries;
    mutable std::vector<Entry> m_pending;
    std::vector<Slot> m_slots;
    std::vector<const CSymbolInstance*> m_owners;
    size_t m_used = 0;
    // Insertions since the last settling that replaced a placement of the same path.
    mutable size_t m_replaced = 0;
};
