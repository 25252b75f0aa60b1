// Imports untrusted bytes as a DXF drawing with a progress that only counts, then
// bounds and stores the symbol. Any input must end in a symbol or an error text,
// never a crash, a hang or memory beyond what the bytes describe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/dxf_importer.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DgmScale scale(2, 2, 10.0, 100);
    int steps = 0;
    CDxfImporter importer;
    importer.SetProgress({[](const std::wstring&, int) {}, [&steps] { ++steps; }, [] {}});
    std::wstring error;
    std::unique_ptr<kRSymb> s(importer.ImportBytes(std::string(reinterpret_cast<const char*>(data), size), &scale, error));
    if (s) {
        s->GetBounds();
        CArchive out;
        out.WriteObject(s.get());
    }
    return steps > 100 ? 1 : 0;
}
