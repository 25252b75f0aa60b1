#pragma once
// CLuaScriptUtil: the position conversions the scripts reach as the global Util, and the
// global functions GetDossekLocation and EscapeText.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

// One published table: field name -> text.
struct ScriptUtilTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;
};

class CLuaScriptUtil {
public:
    std::wstring GetErrMsg() const { return m_lastError; }
    // Decimal degrees text -> "deg min sec[.t] dir"; table Lat (kind 1), Long (2) or "".
    std::string ConvertToDegreeMinSecDir(const std::string& decimal, int kind, ScriptUtilTable& table);
    // "deg min sec dir" -> "%f" decimal degrees, or empty with the error message set.
    // A number token that does not convert throws std::invalid_argument.
    std::string ConvertToDecimalDegree(const std::string& text);
    // "lat, long"; table coordinates.
    std::string ConvertMGRSToGeodetic(const std::string& mgrs, ScriptUtilTable& table);
    // The MGRS text, empty on error; table MGRS. A number that does not convert throws.
    std::string ConvertGeodeticToMGRS(const std::string& latitude, const std::string& longitude,
                                      ScriptUtilTable& table);

private:
    std::wstring m_lastError;
};

// "&" "<" ">" escaped in one pass; quotes stay.
std::string EscapeScriptText(std::string_view text);
