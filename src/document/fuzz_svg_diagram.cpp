// Fuzz target: recognition of SVG diagrams and templates from the first elements of a
// stream, in both modes; a decided scan answers only what it was asked, and a document
// that expat reads whole is never found malformed by the scan (the shortening of long
// tokens keeps documents well-formed).
#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "document/xml_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool wellFormed = XML_Parse(parser, bytes.data(), int(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    for (bool wantTemplate : {false, true}) {
        std::istringstream in(bytes);
        const XmlUtil::SvgStreamScan scan = XmlUtil::ScanSvgStream(in, wantTemplate);
        if (scan.outcome == XmlUtil::SvgStreamScan::Outcome::Decided && (wantTemplate ? scan.isDiagram : scan.isTemplate))
            std::abort();
        if (wellFormed && scan.outcome == XmlUtil::SvgStreamScan::Outcome::Malformed)
            std::abort();
    }
    return 0;
}
