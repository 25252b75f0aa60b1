// Fuzz target: recognition of SVG diagrams and templates from the first elements of a
// stream, in both modes; a decided scan answers only what it was asked.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "document/xml_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool wantTemplate : {false, true}) {
        std::istringstream in(bytes);
        const XmlUtil::SvgStreamScan scan = XmlUtil::ScanSvgStream(in, wantTemplate);
        if (scan.outcome == XmlUtil::SvgStreamScan::Outcome::Decided && (wantTemplate ? scan.isDiagram : scan.isTemplate))
            std::abort();
    }
    return 0;
}
