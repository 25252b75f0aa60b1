// Degree and MGRS texts from a script. The first byte chooses the conversion (and the
// kind of ConvertToDegreeMinSecDir); a line break separates latitude and longitude.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "scripting/lua_script_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t op = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CLuaScriptUtil util;
    ScriptUtilTable table;
    try {
        switch (op % 4) {
        case 0:
            util.ConvertToDegreeMinSecDir(text, op / 4 % 4, table);
            break;
        case 1:
            util.ConvertToDecimalDegree(text);
            break;
        case 2:
            util.ConvertMGRSToGeodetic(text, table);
            break;
        default: {
            const size_t nl = text.find('\n');
            util.ConvertGeodeticToMGRS(text.substr(0, nl), nl == std::string::npos ? "" : text.substr(nl + 1), table);
            break;
        }
        }
    } catch (const std::invalid_argument&) {
        // A number that does not convert: a Lua error of the calling script.
    }
    return 0;
}
