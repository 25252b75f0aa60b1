#pragma once
// The web editor host's rules that need no window: the image export's choices and checks,
// the user's symbol favourites file, location and map texts for the page and the ribbon,
// the editor's create options and the control ids its views take.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webeditor {

// ---- image export ----
// The export dialog's first file type from the [Export] defaults: type 1 PNG, 2 JPEG.
struct ExportFormat {
    int typeIndex = 1;
    std::string extension = ".png";
    std::string mime = "image/png";
};
ExportFormat InitialExportFormat(const std::string& settingExtension, const std::string& settingMime);
// The MIME type of a chosen file's extension ("png", ".JPG"); fallback for any other.
std::string ExportMimeOfExtension(const std::string& extension, const std::string& fallback);

// The image options' resolution box: 0 High (300), 1 Medium (150), 2 Low (75).
int ResolutionIndexOfPpi(int ppi);
int PpiOfResolutionIndex(int index);
inline constexpr int kMinImageSide = 100, kMaxImageSide = 10000, kMinMargin = 0, kMaxMargin = 5000;
// The first of width (4091), height (4092) and margin (4093) out of its range, with the
// range's bounds; nullopt when all three are in range.
struct RangeFault {
    int controlId;
    int low, high;
};
std::optional<RangeFault> FirstImageSizeFault(int width, int height, int margin);
// The JPEG quality text a spin step gives ("%.02f" of (position + delta) / 10), or nullopt
// when it leaves 0 to 1.
std::optional<std::string> JpegQualityAfterSpin(int position, int delta);

// ---- symbol favourites ----
// The favourites file for the page's favourites JSON (an array of objects with id, name,
// type and filename); text that is not such an array gives the list without symbols.
std::string SymbolFavoritesXml(const std::string& json, const std::string& buildVersion);
// {"favorites":[...]} of the favourites file's Symbol elements, their attributes in file
// order ({"favorites":[]} without a SymbolFavoritesList root); empty when the text is not XML.
std::string SymbolFavoritesJson(const std::string& xml);
// The favourites JSON of the user's favourites file: empty when the file does not exist,
// and empty with the ERR line "Could not load symbol favorites file: <path>" when it
// exists but cannot be read or is not XML.
std::string UserSymbolFavoritesJson(const std::wstring& path);
// The page's preferences: the favourites object with the ids of the inactive symbol
// collections and regions added as "excludedSymbolCollections" and "excludedSymbolRegions"
// (UTF-8, in the order given); empty favourites stay empty, so no preferences are sent.
std::string SymbolPreferencesJson(const std::string& favoritesJson, const std::vector<std::string>& inactiveCollections,
                                  const std::vector<std::string>& inactiveRegions);

// ---- locations and maps ----
// "%f" in the C locale, whatever the process's locale.
std::string FixedText(double value);
// The number of such a text (0 when it is none).
double FixedTextValue(const std::string& text);
// A location event of the page: latitude and longitude (0 when missing or not numbers)
// and description; nullopt when the text is not a JSON object.
struct PageLocation {
    double latitude = 0, longitude = 0;
    std::string description;
};
std::optional<PageLocation> ParsePageLocation(const std::string& json);
// {"latitude":..,"longitude":..,"description":".."} for the page's setLocation.
std::string PageLocationJson(double latitude, double longitude, const std::string& description);
// The map services a page lists, by value: each object's "label" (a text; "None", in any
// case, is left out), "value" (an integer, else 0) and "data/hasConfigDialog"; the first
// entry of a value stays. Nothing for text that is not an array.
struct MapService {
    std::string label;
    bool hasConfigDialog = false;
};
std::map<int, MapService> ParseMapServices(const std::string& json);
// The caption of a ribbon markup label showing text (empty: the label hides).
std::wstring RibbonLabelMarkup(const std::wstring& text);

// ---- a page that failed to load ----
// The address of the page shown instead of one that failed: a white page saying "Failed to
// load URL <url> with error <text> (<code>)." (URL and text HTML-escaped), as a Base64 data
// URL whose Base64 text is escaped as a URL query value.
std::string LoadErrorPageUrl(const std::string& failedUrl, const std::string& errorText, int errorCode);

// ---- editors of a frame ----
inline constexpr int kFirstEditorId = 59652, kLastEditorId = 59702;
// The lowest editor control id that is not taken; nullopt when all 51 are.
std::optional<int> FirstFreeEditorId(const std::function<bool(int)>& taken);
struct CreateOptionsInput {
    bool touch = false, readOnly = false, templateMode = false, rightToLeft = false;
    std::string userSettingsJson;  // object; empty: left out
    bool templateActions = true;
    std::wstring editCaption = L"Edit", propertiesCaption = L"Properties", deleteCaption = L"Delete";
};
std::string EditorCreateOptions(const CreateOptionsInput& in);
// The page's diagram draws nothing: an SVG document whose root holds no element but
// metadata, definitions, a title or a description (the page keeps its sheet's size, so
// such a diagram still has a viewBox). False for a text that is no SVG document.
bool DiagramDrawsNothing(const std::string& svg);
// How long a diagram file of `characters` may take to load into the page.
int LoadDiagramTimeoutMs(size_t characters);
// The size an imported picture is reduced to: above 6250000 pixels its longer side
// becomes 2500 and the other keeps the proportion; nullopt when it stays as it is.
std::optional<std::pair<uint32_t, uint32_t>> ImportedImageSize(uint32_t width, uint32_t height);

// ---- the ribbon's views boxes ----
struct ViewsBoxItem {
    std::wstring name;
    int key = 0;
    bool suppressMap = false;  // the view hides the diagram's map
};
// The items of a views box from the diagram's views (their JSON list): each view's name
// with its key in list order, then, when the first view's key is above 0, the whole
// diagram under its display name with key 0. Anything but a list gives no items.
std::vector<ViewsBoxItem> ViewsBoxItems(std::wstring_view viewsJson, const std::wstring& diagramName);
// The index of the item of the key, else 0.
// The page's command that places the symbol of a file dropped as an attachment, by the
// file's extension (with or without its dot, any case).
std::string AttachmentSymbolCommand(std::wstring extension);

int ViewsBoxSelection(const std::vector<ViewsBoxItem>& items, int key);

} // namespace webeditor
