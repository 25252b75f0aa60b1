// Decides drops of arbitrary blocks under both formats (drags come from any program): a
// decision never reads past the block, and a refused block yields no texts.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ui/views/drop_decision.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the format and the read-only state.
    static const wchar_t* const kFormats[] = {L"Vistrel163_Doc", L"Vistrel163_Cmd", L"Vistrel163_Shape", L"_Cmd"};
    const std::span<const uint8_t> block(data + 1, size - 1);
    const dnd::DropDecision d = dnd::DecideDrop(kFormats[data[0] & 3], block, (data[0] & 4) != 0);
    if (d.kind == dnd::DropKind::kRefused && (!d.cmd.empty() || !d.s1.empty() || !d.path.empty()))
        std::abort();
    if ((d.kind == dnd::DropKind::kCommand || d.kind == dnd::DropKind::kEvidenceLink) &&
        (d.cmd.empty() || d.cmd.size() > 292 || d.s1.size() > 512 || d.further.size() > 128))
        std::abort();
    return 0;
}
