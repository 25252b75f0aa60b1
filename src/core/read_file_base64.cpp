/*
 * Reads a whole stream into memory and turns it into line-broken Base64, leaving the stream
 * rewound for the next reader.
 */
#include "core/read_file_base64.h"

#include <istream>
#include <iterator>
#include <vector>

#include "platform/xml/base64.h"

bool ReadFileToString(std::istream& source, std::wstring& text)
{
    text.clear();
    // Error flags left by an earlier read would make the seek fail, so they are cleared first.
    source.clear();
    source.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes;
    char buf[1 << 16];
    // The last, partly filled read fails but still has a count above zero, so its bytes are kept;
    // the next one yields zero and ends the loop.
    while (source.read(buf, sizeof buf) || source.gcount() > 0)
        bytes.insert(bytes.end(), buf, buf + source.gcount());
    // Must be taken before clear() below, which wipes the flag.
    bool ok = !source.bad();
    source.clear();
    source.seekg(0, std::ios::beg);
    if (!ok || bytes.empty())
        return false;
    text = Base64::EncodeLinesW(bytes.data(), bytes.size());
    return true;
}
