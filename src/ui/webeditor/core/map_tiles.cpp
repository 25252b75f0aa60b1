/*
 * Takes a tile from the page's URL to picture bytes in three steps that callers run in order:
 * ParseTileRequest reads the query, MapTileTarget checks it against the user's configuration and
 * builds the address, and FetchMapTile downloads it with libcurl. A refusal in the second step
 * travels as text in the target and becomes the JSON answer in the third without a connection. The
 * address is checked only while it is built, not again before the fetch. MapTileTarget leaves the
 * proxy at its default, so a caller with another setting fills it in between. The only shared
 * state is libcurl's one-time setup.
 */
#include "ui/webeditor/core/map_tiles.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "src/rasterizer/editor_resource_db.h"

namespace webeditor {

namespace {

// The query's value of name (first occurrence, decoded); nullopt when absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name)
{
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(at, end - at);
        // Splits at the first '=', so "a=b=c" has the value "b=c"; a piece without '=' is skipped.
        // Names are compared as they stand, undecoded.
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return Rasterizer::UriDecode(pair.substr(eq + 1));
        at = end + 1;
    }
    return std::nullopt;
}

template <typename T>
bool WholeNumber(const std::optional<std::string>& text, T& value)
{
    // Succeeds only if the number uses up the whole text: "1e3" stops at the 'e' and fails, and so
    // does a value too large for T. A leading minus is accepted, so callers still have to check
    // the range.
    if (!text || text->empty() || text->size() > 12)
        return false;
    const char* end = text->data() + text->size();
    auto [p, ec] = std::from_chars(text->data(), end, value);
    return ec == std::errc() && p == end;
}

bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    // Only text is lowered, so head must be given in lower case.
    if (text.size() < head.size())
        return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != head[i])
            return false;
    return true;
}

// An http or https address with a host and no blanks, controls or user part.
bool AcceptableAddress(std::string_view url)
{
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return false;
    // The host part ends at the first '/', '?' or '#', or at the end of the address. An '@' is
    // refused only there; one in the path or query is allowed.
    const std::string_view authority = url.substr(rest, url.find_first_of("/?#", rest) - rest);
    return !authority.empty() && authority.find('@') == std::string_view::npos;
}

void ReplaceAll(std::string& text, std::string_view what, const std::string& with)
{
    // The search resumes after the inserted text, so a replacement that contains what is not
    // replaced again. An empty what would match everywhere and must not be passed.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The quadrant key of a tile (one digit a zoom level).
std::string QuadKey(int z, long long x, long long y)
{
    std::string key;
    // Goes from the highest bit down, adding 1 for x and 2 for y. With z=3, x=3 (011) and y=5
    // (101) the digits are 2, 1, 3, giving "213"; zoom 0 gives an empty key.
    for (int i = z; i > 0; --i) {
        const long long mask = 1LL << (i - 1);
        key += char('0' + ((x & mask) ? 1 : 0) + ((y & mask) ? 2 : 0));
    }
    return key;
}

std::string TileName(const TileRequest& r)
{
    return std::to_string(r.z) + "/" + std::to_string(r.x) + "/" + std::to_string(r.y);
}

std::string StringMember(const rapidjson::Value& v, const char* name)
{
    // v must be a JSON object. A missing member and one that is not a string both give an empty
    // result.
    auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                       : std::string();
}

// Addresses of the services the map page names; {z}, {x}, {y}, {q} (the quadrant key)
// and {key} (the user's key, encoded) are filled in.
struct NamedService {
    const char* name;
    const char* pattern;
};
// Names are matched exactly, case included, against the source's name in the configuration. The
// ESRI pattern takes y before x.
constexpr NamedService kNamedServices[] = {
    {"Google", "https://tile.googleapis.com/v1/2dtiles/{z}/{x}/{y}?key={key}"},
    {"Bing", "https://ecn.t0.tiles.virtualearth.net/tiles/a{q}.jpeg?g=1&key={key}"},
    {"NearMap", "https://api.nearmap.com/tiles/v3/Vert/{z}/{x}/{y}.jpg?apikey={key}"},
    {"ESRI", "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"},
};

std::string FillPattern(std::string pattern, const TileRequest& r, const std::string& key)
{
    ReplaceAll(pattern, "{z}", std::to_string(r.z));
    ReplaceAll(pattern, "{x}", std::to_string(r.x));
    ReplaceAll(pattern, "{y}", std::to_string(r.y));
    ReplaceAll(pattern, "{q}", QuadKey(r.z, r.x, r.y));
    // The key goes in encoded, so braces in it become %7B and %7D and cannot be taken for a
    // placeholder.
    ReplaceAll(pattern, "{key}", PercentEncode(key));
    return pattern;
}

size_t KeepBounded(char* data, size_t size, size_t count, void* record)
{
    auto* body = static_cast<std::string*>(record);
    // Bounds the body even when the server announces no length. Returning fewer bytes than were
    // handed over makes libcurl end with CURLE_WRITE_ERROR, which FetchMapTile reports as too
    // large.
    const size_t n = size * count;
    if (body->size() + n > kMaxTileBytes)
        return 0;  // aborts the transfer
    body->append(data, n);
    return n;
}

void GlobalCurlOnce()
{
    // Fetches may start on several threads at once; call_once lets one run the setup while the
    // others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::optional<TileRequest> ParseTileRequest(const std::string& url)
{
    const std::string path = Rasterizer::ResourcePathOfUrl(url);
    if (path != kMapTileRoute)
        return std::nullopt;
    const size_t q = url.find('?');
    if (q == std::string::npos)
        return std::nullopt;
    // Leaves out a fragment: "?z=3#top" yields "z=3". Without '#' the length is far too large and
    // substr cuts it at the end.
    const std::string_view query = std::string_view(url).substr(q + 1, url.find('#', q) - q - 1);
    TileRequest r;
    const std::optional<std::string> source = QueryValue(query, "source");
    if (!source || source->empty())
        return std::nullopt;
    r.source = *source;
    // The layer may be absent and then stays 0, but one that is present and malformed refuses the
    // whole request.
    if (const auto layer = QueryValue(query, "layer"); layer && !WholeNumber(layer, r.layer))
        return std::nullopt;
    if (!WholeNumber(QueryValue(query, "z"), r.z) || !WholeNumber(QueryValue(query, "x"), r.x) ||
        !WholeNumber(QueryValue(query, "y"), r.y))
        return std::nullopt;
    return r;
}

TileTarget MapTileTarget(const TileRequest& r, const std::string& userSettingsJson)
{
    TileTarget t;
    const std::string tile = "Tile " + TileName(r) + " of " + r.source + ": ";
    rapidjson::Document doc;
    doc.Parse(userSettingsJson.c_str(), userSettingsJson.size());
    // Settings that do not parse, or lack this path, leave no list and end in the same "not set
    // up" error as an unknown source.
    const rapidjson::Value* list = doc.HasParseError() ? nullptr
                                                       : rapidjson::Pointer("/userSettings/gisConfiguration/mapSources").Get(doc);
    const rapidjson::Value* source = nullptr;
    // The loop does not stop at a match, so the last of several entries with the same name is
    // used.
    if (list && list->IsArray())
        for (const rapidjson::Value& v : list->GetArray())
            if (v.IsObject() && StringMember(v, "name") == r.source)
                source = &v;
    if (!source) {
        t.error = tile + "the map source is not set up in Map Options";
        return t;
    }
    // A configured limit is held to 0 through kMaxTileZoom: 30 becomes 22 and -1 becomes 0. A
    // value that is not an integer is ignored.
    int maxZoom = kMaxTileZoom;
    if (auto it = source->FindMember("maxZoom"); it != source->MemberEnd() && it->value.IsInt())
        maxZoom = std::min(kMaxTileZoom, std::max(0, it->value.GetInt()));
    // The zoom is tested first, which keeps the shifts in range. At zoom 2 there are 4 tiles a
    // side, so x and y run from 0 to 3.
    if (r.z < 0 || r.z > maxZoom || r.x < 0 || r.y < 0 || r.x >= (1LL << r.z) || r.y >= (1LL << r.z)) {
        t.error = tile + "no such tile";
        return t;
    }
    std::string address;
    if (r.source == "ESRICustom") {
        auto it = source->FindMember("urls");
        std::vector<std::string> urls;
        if (it != source->MemberEnd() && it->value.IsArray())
            for (const rapidjson::Value& u : it->value.GetArray())
                if (u.IsString())
                    urls.emplace_back(u.GetString(), u.GetStringLength());
        // Layers count from 0 over the string entries only, while the message counts from 1: layer
        // 1 of a single address reports "no address 2".
        if (r.layer < 0 || size_t(r.layer) >= urls.size()) {
            t.error = tile + "the map source has no address " + std::to_string(r.layer + 1);
            return t;
        }
        std::string base = urls[size_t(r.layer)];
        if (base.find("{z}") != std::string::npos) {
            address = FillPattern(base, r, "");
        } else {
            // A map server's address: its tiles are under "tile/z/y/x".
            while (!base.empty() && base.back() == '/')
                base.pop_back();
            // A path appended after '?' or '#' would become part of the query or fragment, so such
            // an address needs the placeholders.
            if (base.find_first_of("?#") != std::string::npos) {
                t.error = tile + "the address " + base + " holds no {z}, {x} and {y}";
                return t;
            }
            address = base + "/tile/" + std::to_string(r.z) + "/" + std::to_string(r.y) + "/" + std::to_string(r.x);
        }
    } else {
        for (const NamedService& s : kNamedServices)
            if (r.source == s.name)
                address = FillPattern(s.pattern, r, StringMember(*source, "key"));
        if (address.empty()) {
            t.error = tile + "unknown map source";
            return t;
        }
    }
    // Checks the finished address, so custom and named sources pass the same test after all
    // placeholders are filled.
    if (!AcceptableAddress(address)) {
        t.error = tile + "only http and https addresses are used";
        return t;
    }
    t.url = address;
    return t;
}

std::string PercentEncode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Works byte by byte, so a UTF-8 "é" becomes %C3%A9 and a blank %20.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string TileImageType(std::string_view bytes)
{
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "image/png";
    if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3))
        return "image/jpeg";
    return {};
}

std::string TileErrorJson(const std::string& text)
{
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    w.Key("error");
    // The writer escapes quotes and control characters, and the explicit length keeps text after a
    // zero byte.
    w.String(text.c_str(), rapidjson::SizeType(text.size()));
    w.EndObject();
    return out.GetString();
}

TileAnswer FetchMapTile(const TileRequest& r, const TileTarget& target, long timeoutSeconds)
{
    const std::string tile = "Tile " + TileName(r) + " of " + r.source + ": ";
    if (target.url.empty())
        return {"application/json", TileErrorJson(target.error.empty() ? tile + "no address" : target.error)};
    GlobalCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return {"application/json", TileErrorJson(tile + "no connection could be made")};
    std::string body;
    // libcurl writes its detailed message here, so the buffer must outlive the handle. It stays
    // empty when there is no detail, and the general text for the code is used instead.
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Connecting gets at most 10 seconds of the total: 20 allows 10, and 5 allows 5. libcurl takes
    // a total of 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(timeoutSeconds, 10L));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxTileBytes));
    // Keeps libcurl from using signals for timeouts, which matters when fetches run on threads
    // other than the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Vistrel");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    // The lowered copy only decides the case; a named proxy is passed on as written. For "system"
    // nothing is set, so libcurl reads the environment itself, while the empty NOPROXY below stops
    // the environment from exempting hosts from a named proxy.
    std::string proxy = target.proxy;
    std::transform(proxy.begin(), proxy.end(), proxy.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (proxy.empty() || proxy == "disabled") {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // none, whatever the environment says
    } else if (proxy != "system") {
        curl_easy_setopt(curl, CURLOPT_PROXY, target.proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepBounded);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // The status has to be read before the handle is freed; after redirects it is that of the last
    // answer.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED)
        return {"application/json",
                TileErrorJson(tile + "the answer is larger than " + std::to_string(kMaxTileBytes >> 20) + " MB")};
    if (code != CURLE_OK)
        return {"application/json", TileErrorJson(tile + (*reason ? reason : curl_easy_strerror(code)))};
    if (status != 200)
        return {"application/json", TileErrorJson(tile + "the map source answered HTTP " + std::to_string(status))};
    // The type comes from the leading bytes, not the server's header, so a sign-in page sent as
    // image/png ends as an error.
    std::string mime = TileImageType(body);
    if (mime.empty())
        return {"application/json", TileErrorJson(tile + "the map source sent no PNG or JPEG picture")};
    return {std::move(mime), std::move(body)};
}

} // namespace webeditor
