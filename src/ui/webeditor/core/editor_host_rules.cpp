/*
 * Turns settings, JSON, XML and sizes into the values and texts exchanged between a native host
 * and its embedded web editor, and back. The functions are free and keep no state between calls,
 * so they need no set-up and no order. Symbol favorites pass through the longest chain:
 * UserSymbolFavoritesJson reads a file, SymbolFavoritesJson converts its XML, and
 * SymbolPreferencesJson can add lists to an object of that shape. Malformed input is answered
 * through the return value, as an empty string, nullopt, a default or the input itself, so callers
 * have to tell these apart. Numbers written through streams use the classic locale, which keeps
 * the decimal point independent of the user's region.
 */
#include "src/ui/webeditor/core/editor_host_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <sstream>

#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "src/core/file_util.h"
#include "src/core/json_util.h"
#include "src/core/log.h"
#include "src/core/svg_diagram_view.h"

namespace webeditor {

namespace {

std::string Lower(std::string s)
{
    // The parameter is unsigned because tolower is undefined for negative char values, which UTF-8
    // bytes can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Only the ends are trimmed, so ".tar.gz." becomes "tar.gz". Text made of nothing but dots becomes
// empty.
std::string WithoutDots(const std::string& s)
{
    const size_t first = s.find_first_not_of('.');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of('.') - first + 1);
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Passes the length explicitly, so a zero character inside the string does not cut it short.
void WriteString(JsonWriter& w, const std::string& s) { w.String(s.data(), rapidjson::SizeType(s.size())); }

// The order here is the order of the attributes in the XML that SymbolFavoritesXml writes.
constexpr const char* kFavoriteAttributes[] = {"id", "name", "type", "filename"};

} // namespace

// The trimmed, lower-case copy serves only the comparison; the result carries the setting's own
// spelling, so ".PNG" is returned as ".PNG". Anything but png and jpg gives the
// default-constructed format.
ExportFormat InitialExportFormat(const std::string& settingExtension, const std::string& settingMime)
{
    const std::string ext = Lower(WithoutDots(settingExtension));
    if (ext == "png")
        return {1, settingExtension, settingMime};
    if (ext == "jpg")
        return {2, settingExtension, settingMime};
    return {};
}

std::string ExportMimeOfExtension(const std::string& extension, const std::string& fallback)
{
    const std::string ext = Lower(WithoutDots(extension));
    if (ext == "png")
        return "image/png";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    return fallback;
}

// Pairs with PpiOfResolutionIndex, but not one to one: 75 and 100 share index 2, so 100 comes back
// as 75. An unlisted value takes index 0 and comes back as 300.
int ResolutionIndexOfPpi(int ppi)
{
    switch (ppi) {
    case 150: return 1;
    case 75:
    case 100: return 2;
    default: return 0;
    }
}

int PpiOfResolutionIndex(int index) { return index == 1 ? 150 : index == 2 ? 75 : 300; }

// Checks width, then height, then margin, and reports only the first failure together with the
// range it broke. Both limits of a range are allowed values.
std::optional<RangeFault> FirstImageSizeFault(int width, int height, int margin)
{
    if (width < kMinImageSide || width > kMaxImageSide)
        return RangeFault{4091, kMinImageSide, kMaxImageSide};
    if (height < kMinImageSide || height > kMaxImageSide)
        return RangeFault{4092, kMinImageSide, kMaxImageSide};
    if (margin < kMinMargin || margin > kMaxMargin)
        return RangeFault{4093, kMinMargin, kMaxMargin};
    return std::nullopt;
}

// Position and delta count tenths: position 9 with delta 1 gives "1.00", while position 10 with
// delta 1 would be 1.1 and gives nullopt, meaning the spin is to be refused.
std::optional<std::string> JpegQualityAfterSpin(int position, int delta)
{
    const double value = double(position + delta) / 10.0;
    if (value < 0.0 || value > 1.0)
        return std::nullopt;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(2);
    out << value;
    return out.str();
}

// Expects a bare JSON array, unlike the object with a "favorites" member that SymbolFavoritesJson
// produces. Text that does not parse, or is no array, still yields a valid document with an empty
// root.
std::string SymbolFavoritesXml(const std::string& json, const std::string& buildVersion)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("SymbolFavoritesList");
    root.append_attribute("buildver") = buildVersion.c_str();
    rapidjson::Document favorites;
    // With this flag, invalid UTF-8 counts as a parse error and so does not get into the XML.
    favorites.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    if (!favorites.HasParseError() && favorites.IsArray())
        for (const auto& element : favorites.GetArray()) {
            pugi::xml_node symbol = root.append_child("Symbol");
            for (const char* name : kFavoriteAttributes) {
                // Stays empty for a missing or non-string member, so a Symbol has all four
                // attributes even when the element is no object.
                std::string value;
                if (element.IsObject())
                    if (auto m = element.FindMember(name); m != element.MemberEnd() && m->value.IsString())
                        value.assign(m->value.GetString(), m->value.GetStringLength());
                symbol.append_attribute(name) = value.c_str();
            }
        }
    std::ostringstream out;
    // The declaration is written by hand, and format_no_declaration below stops pugixml from
    // adding a second one.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    doc.save(out, "\t", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// An empty string means the XML did not parse. Well-formed XML without the expected root gives
// {"favorites":[]}, because a null pugixml node simply has no children.
std::string SymbolFavoritesJson(const std::string& xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return {};
    pugi::xml_node root = doc.child("SymbolFavoritesList");
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("favorites");
    w.StartArray();
    for (pugi::xml_node symbol : root.children("Symbol")) {
        w.StartObject();
        // Attributes are copied whatever their names, and their values become JSON strings even
        // when they look like numbers.
        for (pugi::xml_attribute a : symbol.attributes()) {
            w.Key(a.name());
            w.String(a.value());
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

// An empty path or an absent file is a normal case and returns empty without a log entry. A file
// that exists but cannot be read or parsed also returns empty, but is logged.
std::string UserSymbolFavoritesJson(const std::wstring& path)
{
    if (path.empty() || !FileUtil::FileExists(path))
        return {};
    // ReadSmallFile refuses a folder, pipe or device without blocking.
    std::string bytes;
    std::wstring reason;
    std::string json;
    if (FileUtil::ReadSmallFile(path, bytes, reason))
        json = SymbolFavoritesJson(bytes);
    if (json.empty())
        LOG_SCOPE(Log::ERR, "CSvgEditorManager", L"Could not load symbol favorites file: " + path);
    return json;
}

// Input that is empty, malformed or no JSON object is returned unchanged, without the two lists.
// Otherwise both lists are written, even when they are empty.
std::string SymbolPreferencesJson(const std::string& favoritesJson, const std::vector<std::string>& inactiveCollections,
                                  const std::vector<std::string>& inactiveRegions)
{
    rapidjson::Document doc;
    if (favoritesJson.empty() || doc.Parse(favoritesJson.c_str()).HasParseError() || !doc.IsObject())
        return favoritesJson;
    auto& alloc = doc.GetAllocator();
    auto add = [&](const char* name, const std::vector<std::string>& ids) {
        rapidjson::Value list(rapidjson::kArrayType);
        // The id is copied into the document's allocator, so the value does not depend on the
        // caller's vector.
        for (const std::string& id : ids)
            list.PushBack(rapidjson::Value(id.c_str(), rapidjson::SizeType(id.size()), alloc), alloc);
        // AddMember does not look for an existing name, so without this removal a list already in
        // the input would appear twice.
        doc.RemoveMember(name);
        // StringRef stores the pointer without copying; this holds because the names passed in are
        // string literals.
        doc.AddMember(rapidjson::StringRef(name), list, alloc);
    };
    add("excludedSymbolCollections", inactiveCollections);
    add("excludedSymbolRegions", inactiveRegions);
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    doc.Accept(w);
    return buffer.GetString();
}

std::string FixedText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(6);
    out << value;
    return out.str();
}

// Reads the leading number and ignores what follows, so "12.5 km" gives 12.5. Text without a
// number, or with one out of range, gives 0.
double FixedTextValue(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    return in >> value ? value : 0.0;
}

// Only broken JSON or a non-object gives nullopt. Missing or wrongly typed members fall back to
// zero or empty, so "{}" is a location at 0, 0.
std::optional<PageLocation> ParsePageLocation(const std::string& json)
{
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject())
        return std::nullopt;
    PageLocation location;
    const auto number = [&doc](const char* name) {
        auto m = doc.FindMember(name);
        return m != doc.MemberEnd() && m->value.IsNumber() ? m->value.GetDouble() : 0.0;
    };
    location.latitude = number("latitude");
    location.longitude = number("longitude");
    if (auto m = doc.FindMember("description"); m != doc.MemberEnd() && m->value.IsString())
        location.description.assign(m->value.GetString(), m->value.GetStringLength());
    return location;
}

std::map<int, MapService> ParseMapServices(const std::string& json)
{
    std::map<int, MapService> services;
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsArray())
        return services;
    for (const auto& e : doc.GetArray()) {
        if (!e.IsObject())
            continue;
        auto label = e.FindMember("label");
        if (label == e.MemberEnd() || !label->value.IsString())
            continue;
        MapService service;
        service.label.assign(label->value.GetString(), label->value.GetStringLength());
        std::string lower = service.label;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // An entry labelled "none", in any letter case, is left out of the map.
        if (lower == "none")
            continue;
        auto value = e.FindMember("value");
        const int key = value != e.MemberEnd() && value->value.IsInt() ? value->value.GetInt() : 0;
        if (auto data = e.FindMember("data"); data != e.MemberEnd() && data->value.IsObject())
            if (auto c = data->value.FindMember("hasConfigDialog"); c != data->value.MemberEnd() && c->value.IsBool())
                service.hasConfigDialog = c->value.GetBool();
        // emplace keeps the first service for a key. Entries without an integer value share key 0,
        // so only the first of them survives.
        services.emplace(key, std::move(service));
    }
    return services;
}

// Writes the same three keys that ParsePageLocation reads, so the two must change together.
std::string PageLocationJson(double latitude, double longitude, const std::string& description)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("latitude");
    w.Double(latitude);
    w.Key("longitude");
    w.Double(longitude);
    w.Key("description");
    WriteString(w, description);
    w.EndObject();
    return buffer.GetString();
}

std::wstring RibbonLabelMarkup(const std::wstring& text)
{
    if (text.empty())
        return {};
    std::wstring escaped;
    if (text.find_first_not_of(L' ') == std::wstring::npos) {
        // In text of spaces only, the first becomes a character reference so that the run is not
        // mere literal whitespace, which markup readers may drop.
        escaped = L"&#32;" + text.substr(1);
    } else {
        for (wchar_t c : text)
            switch (c) {
            case L'<': escaped += L"&lt;"; break;
            case L'>': escaped += L"&gt;"; break;
            case L'&': escaped += L"&amp;"; break;
            case L'"': escaped += L"&quot;"; break;
            case L'\'': escaped += L"&apos;"; break;
            default: escaped += c;
            }
    }
    return L"<TextBlock TextAlignment='Center' TextWrapping='Wrap' MaxWidth='100'><Bold><Run Foreground='#222f5b'>" +
           escaped + L"</Run></Bold></TextBlock>";
}

namespace {

// Works in one pass over the input, so the ampersands of the entities it adds are not escaped
// again.
std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    return out;
}

} // namespace

// The URL and the error text are escaped before they enter the HTML, so markup characters in them
// show as text. The page travels inside the URL itself, so showing it needs no further request.
std::string LoadErrorPageUrl(const std::string& failedUrl, const std::string& errorText, int errorCode)
{
    const std::string html = "<html><body bgcolor=\"white\"><h2>Failed to load URL " + HtmlEscaped(failedUrl) +
                             " with error " + HtmlEscaped(errorText) + " (" + std::to_string(errorCode) +
                             ").</h2></body></html>";
    const std::string base64 = Base64::Encode(reinterpret_cast<const uint8_t*>(html.data()), html.size());
    std::string url = "data:text/html;base64,";
    static const char* const hex = "0123456789ABCDEF";
    for (unsigned char c : base64) {
        if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
            url += char(c);
        } else {
            // Base64 also uses plus, slash and equals signs, which have to be percent-encoded
            // here: '=' is 0x3D, so its high and low halves give "%3D".
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Returns the lowest free id, with both range ends included, or nullopt when all are taken.
// Nothing is reserved here, so the caller has to record the id before asking again.
std::optional<int> FirstFreeEditorId(const std::function<bool(int)>& taken)
{
    for (int id = kFirstEditorId; id <= kLastEditorId; ++id)
        if (!taken(id))
            return id;
    return std::nullopt;
}

std::string EditorCreateOptions(const CreateOptionsInput& in)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("pointerDevice");
    w.String(in.touch ? "touch" : "mouse");
    w.Key("readOnlyMode");
    w.Bool(in.readOnly);
    w.Key("templateMode");
    w.Bool(in.templateMode);
    w.Key("layoutRTL");
    w.Bool(in.rightToLeft);
    rapidjson::Document settings;
    settings.Parse(in.userSettingsJson.data(), in.userSettingsJson.size());
    // The settings are parsed first and then replayed into the writer as a nested object. Broken
    // or non-object text leaves the key out instead of spoiling the whole options text.
    if (!settings.HasParseError() && settings.IsObject()) {
        w.Key("userSettings");
        settings.Accept(w);
    }
    if (in.templateActions) {
        w.Key("templateActions");
        w.StartObject();
        w.Key("actionEdit");
        WriteString(w, Unicode::ToUtf8(in.editCaption));
        w.Key("actionProperties");
        WriteString(w, Unicode::ToUtf8(in.propertiesCaption));
        w.Key("actionDelete");
        WriteString(w, Unicode::ToUtf8(in.deleteCaption));
        w.EndObject();
    }
    w.EndObject();
    return buffer.GetString();
}

// Twenty seconds plus three milliseconds per thousand characters: 1,000,000 characters give 23000.
int LoadDiagramTimeoutMs(size_t characters) { return 20000 + int(double(characters) * 0.003); }

// Returns nullopt when the image may keep its size. The limit is on the area, so 10000 by 500
// passes, while 5000 by 2000 exceeds it and is scaled by 2 to 2500 by 1000.
std::optional<std::pair<uint32_t, uint32_t>> ImportedImageSize(uint32_t width, uint32_t height)
{
    constexpr uint64_t kMaxPixels = 6250000;
    constexpr double kSide = 2500;
    // The cast comes before the multiplication because the product of two 32-bit sides can
    // overflow 32 bits.
    if (uint64_t(width) * height <= kMaxPixels)
        return std::nullopt;
    // An area above 2500 by 2500 needs a longer side above 2500, so the scale here exceeds 1 and
    // the image only shrinks.
    const double scale = double(std::max(width, height)) / kSide;
    return std::make_pair(uint32_t(std::lround(width / scale)), uint32_t(std::lround(height / scale)));
}

std::vector<ViewsBoxItem> ViewsBoxItems(std::wstring_view viewsJson, const std::wstring& diagramName)
{
    std::vector<ViewsBoxItem> items;
    JsonDocument doc;
    if (!JsonUtil::ParseJson(viewsJson, doc) || !doc.IsArray())
        return items;
    for (const JsonValue& entry : doc.GetArray())
        if (auto view = Rasterizer::svgDiagramView::FromJson(entry))
            items.push_back({view->name, view->key, view->suppressMap});
    // Only the first view's key decides whether the whole diagram is added as key 0: views keyed 1
    // and 2 give three items, the diagram last. An empty list stays empty.
    if (!items.empty() && items.front().key > 0)
        items.push_back({diagramName, 0});
    return items;
}

// Removes one leading dot and ignores case, so ".JPG" counts as an image. An unknown or empty
// extension is treated as a document.
std::string AttachmentSymbolCommand(std::wstring extension)
{
    if (!extension.empty() && extension[0] == L'.')
        extension.erase(0, 1);
    for (wchar_t& c : extension)
        c = wchar_t(std::towlower(c));
    static const std::wstring kImages[] = {L"bmp", L"gif", L"jpeg", L"jpg", L"png", L"tif", L"tiff"};
    static const std::wstring kVideos[] = {L"asf", L"avi", L"mp4", L"m4v", L"mov", L"mpg", L"mpeg", L"swf", L"wmv"};
    if (std::find(std::begin(kImages), std::end(kImages), extension) != std::end(kImages))
        return "addImageAttachmentSymbol";
    if (std::find(std::begin(kVideos), std::end(kVideos), extension) != std::end(kVideos))
        return "addVideoAttachmentSymbol";
    return "addDocumentAttachmentSymbol";
}

// Returns 0 both for a match in first place and for no match, even with an empty list, so the
// result is no proof that the key exists.
int ViewsBoxSelection(const std::vector<ViewsBoxItem>& items, int key)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].key == key)
            return int(i);
    return 0;
}

// True only for a parsed SVG whose root holds no elements beyond the four descriptive kinds.
// Unreadable text or another root gives false, so it is not mistaken for an empty diagram. Only
// direct children are examined: an empty group already counts as drawing.
bool DiagramDrawsNothing(const std::string& svg)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(svg.data(), svg.size()))
        return false;
    // Drops a namespace prefix, so "svg:defs" is compared as "defs".
    const auto local = [](const char* name) {
        const char* colon = std::strrchr(name, ':');
        return std::string(colon ? colon + 1 : name);
    };
    const pugi::xml_node root = doc.document_element();
    if (local(root.name()) != "svg")
        return false;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string name = local(child.name());
        if (name != "metadata" && name != "defs" && name != "title" && name != "desc")
            return false;
    }
    return true;
}

} // namespace webeditor
