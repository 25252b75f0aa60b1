// Feeds arbitrary bytes to the readers of the spelling files: the options file, the
// user and custom word lists, the replacement list (archive form with its text-form
// fallback) and the pair text. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/archive/archive.h"
#include "spelling/spell_dictionary.h"
#include "spelling/spell_options.h"
#include "spelling/spell_replace.h"

namespace {

class MemoryList : public CSpellWordList {
protected:
    void ReportFileError(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        CSpellOptions options;
        try {
            CArchive ar(std::span<const uint8_t>(data + 1, size - 1));
            options.ReadFrom(ar, true);
        } catch (const ArchiveException&) {
        }
        break;
    }
    case 1: {
        MemoryList list;
        try {
            list.LoadFromBytes(bytes);
        } catch (const ArchiveException&) {
        }
        for (const auto& w : list.m_words)
            (void)list.CheckWord(w);
        break;
    }
    case 2: {
        CSpellDictionaryReplace list;
        list.m_memoryOnly = true;
        list.LoadFromBytes(bytes);
        for (const auto& [key, pair] : list.m_pairs)
            (void)list.GetReplacement(pair.m_wrong);
        break;
    }
    default: {
        CSpellDictionaryReplace list;
        list.m_memoryOnly = true;
        list.AddTextLines(bytes);
        break;
    }
    }
    return 0;
}
