// Fuzz target: the metadata scan of template files and the insertion of default
// metadata. A file that scans cleanly and gets defaults must scan again with exactly
// those defaults, and the bytes before the insertion point stay as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/xml/xml_cursor.h"
#include "templates/svg_template_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SvgMetadataScan scan = ScanSvgTemplateMetadata(bytes);
    if (scan.outcome != SvgMetadataScan::Outcome::Parsed || scan.hasTemplate)
        return 0;
    const std::string group = "G \"<&>'\t\n";
    const std::string name = "N\xC3\xA9";
    const std::string out = InsertDefaultTemplateMetadata(bytes, scan, group, name);
    const size_t keep = scan.selfClosing ? scan.insertAt - 2 : scan.insertAt;
    if (out.compare(0, keep, bytes.substr(0, keep)) != 0)
        std::abort();
    const SvgMetadataScan again = ScanSvgTemplateMetadata(out);
    if (again.outcome != SvgMetadataScan::Outcome::Parsed)
        std::abort();
    if (scan.rootName == "svg") {
        if (!again.hasTemplate || again.found.templateAttributes.at("sgroup") != group
            || again.found.templateAttributes.at("sname") != name)
            std::abort();
        // the cursor reads the same metadata
        XmlCursor doc;
        SvgTemplateMetadata viaCursor;
        if (doc.SetDocUtf8(out) && ReadSvgTemplateMetadata(doc, viaCursor)
            && viaCursor.templateAttributes["sname"] != name)
            std::abort();
    }
    return 0;
}
