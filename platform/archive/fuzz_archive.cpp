// Feeds arbitrary bytes to the archive loader: objects of any or a required class,
// references, strings, counts and every collection form. The first byte picks the
// order of the reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/archive/archive_test_classes.h"
#include "platform/archive/collections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::unique_ptr<CObject>> kept;
    CArchive ar(std::span<const uint8_t>(data + 1, size - 1));
    try {
        for (int i = 0; i < 64 && ar.BytesLeft(); ++i) {
            switch ((data[0] + i) % 8) {
            case 0: kept.push_back(ar.ReadObject(nullptr)); break;
            case 1: kept.push_back(ar.ReadObject<TNode>()); break;
            case 2: ar.ReadObjectReference(nullptr); break;
            case 3: ar.ReadString(); break;
            case 4: {
                CStringArray strings;
                SerializeStrings(ar, strings);
                break;
            }
            case 5: {
                TBag bag;
                bag.Serialize(ar);
                break;
            }
            case 6: {
                OwnedObList<TNode> nodes;
                LoadObjects<TNode>(ar, nodes);
                break;
            }
            case 7: ar.ReadCount(); break;
            }
        }
    } catch (const ArchiveException&) {
    }
    // What loaded stores again and loads back (a peer outside the stored object
    // legitimately fails as a reference to a new object).
    for (const auto& obj : kept) {
        try {
            CArchive out;
            out.WriteObject(obj.get());
            std::vector<uint8_t> bytes = out.TakeStoredBytes();
            CArchive in(bytes);
            in.ReadObject(nullptr);
        } catch (const ArchiveException&) {
        }
    }
    return 0;
}
