// Resource directories and the stored formats inside them, from untrusted bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/resources/accelerator_table.h"
#include "platform/resources/menu_template.h"
#include "platform/resources/resource_directory.h"
#include "platform/resources/string_block.h"
#include "platform/resources/version_block.h"

namespace {

// Hands an entry's bytes to the parser for its numeric type; named types and other numbers are
// passed over.
void ReadAs(const ResKey& type, std::span<const uint8_t> bytes)
{
    if (type.IsName())
        return;
    switch (type.Number()) {
    case RT_STRING:
        for (uint32_t i = 0; i < 16; ++i)
            StringBlock::Entry(bytes, i);
        break;
    case RT_MENU:
        MenuTemplate::Parse(bytes);
        break;
    case RT_ACCELERATOR:
        AcceleratorTable::Parse(bytes);
        break;
    case RT_VERSION:
        VersionBlock::Parse(bytes);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> raw(data, size);
    // The raw input also goes straight to each format, so these parsers run even when the bytes
    // form no directory.
    MenuTemplate::Parse(raw);
    AcceleratorTable::Parse(raw);
    VersionBlock::Parse(raw);
    StringBlock::Entry(raw, uint32_t(size % 16));

    // Make the checksum right so that mutations reach the entries.
    std::vector<uint8_t> copy(data, data + size);
    if (size >= ResourceDirectory::kHeaderSize) {
        uint32_t total;
        std::memcpy(&total, copy.data() + 12, 4);
        // The stored length at offset 12 must lie inside the copy, or the hash loop would read
        // past it; otherwise the copy stays as it was.
        if (total >= ResourceDirectory::kHeaderSize && total <= size) {
            // FNV-1a over the bytes after the header up to total; the result is written back at
            // offset 28.
            uint32_t h = 0x811C9DC5u;
            for (size_t i = ResourceDirectory::kHeaderSize; i < total; ++i)
                h = (h ^ copy[i]) * 0x01000193u;
            std::memcpy(copy.data() + 28, &h, 4);
        }
    }
    auto dir = ResourceDirectory::Parse(copy);
    if (!dir)
        return 0;
    for (const auto& e : dir->Entries()) {
        ReadAs(e.type, e.data);
        // Looks each entry up by its own key, so the search runs on keys that exist.
        dir->Find(e.type, e.id);
    }
    return 0;
}
