// The globals manager's user-interface texts: the localized property-bar definition,
// the options file's texts and the "Created using" line.
#include <langinfo.h>
#include <locale.h>

#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/private_profile.h"
#include "core/res_string.h"
#include "platform/win32/unicode.h"
#include "lines/image_host.h"
#include "shapes/dgm_scale.h"
#include "core/desktop_open.h"
#include "shell/globals_mgr.h"
#include "shell/property_bar_text.h"

// Returns the property-bar XML with its texts localized, built on the first successful call and
// served from m_propertyBarXml afterwards. An empty m_propertyBarXml means "not built yet", so a
// later change of language or settings has no effect on the result while the stored text stays in
// place.
std::wstring CGlobalsMgr::GetPropBarDefinition()
{
    if (!m_propertyBarXml.empty())
        return m_propertyBarXml;
    std::wstring path;
    // The user's own definition file takes precedence, and its setting may contain folder tokens.
    // Without user settings the path stays empty and the default below applies.
    if (m_userSettings)
        path = ExpandFolderTokens(Settings().GetProfileStringW(L"ToolXml", L"PropBar", L""));
    // An empty m_systemFolder falls back to the "System" folder under the install folder, giving
    // <install>/System/propbar.xml.
    if (path.empty())
        path = FileUtil::JoinPath(m_systemFolder.empty() ? FileUtil::JoinPath(m_installFolder, L"System") : m_systemFolder,
                                  L"propbar.xml");
    XmlCursor doc;
    // Nothing is stored on failure, so the next call tries the file again. Callers must be ready
    // for an empty definition.
    if (!doc.Load(path) || !doc.IsWellFormed())
        return {};
    {
        // Restored however the localisation ends.
        struct WaitCursor {
            // Null when there is no user interface or no cursor callback is set; the destructor
            // then does nothing.
            const std::function<void(bool)>* show;
            ~WaitCursor()
            {
                if (show)
                    (*show)(false);
            }
        } wait{userInterface && m_waitCursor ? &m_waitCursor : nullptr};
        if (wait.show)
            m_waitCursor(true);
        LocalizePropBarDefinition(doc);
    }
    // Stored after localization, so that the cached text is the translated one.
    m_propertyBarXml = doc.GetDoc();
    return m_propertyBarXml;
}

void CGlobalsMgr::LocalizePropBarDefinition(XmlCursor& doc) const
{
    // A key without a translation yields an empty string here, which LocalizePropertyBarDefinition
    // receives as it is.
    LocalizePropertyBarDefinition(doc, [this](const std::wstring& section, const std::wstring& key) {
        return GetLocalizedString(section, key, L"");
    });
}

// Reads one text from the [UIText] section of opt.ini, where "~" stands for a line break. A
// missing key gives an empty string.
std::wstring CGlobalsMgr::GetOptionText(const std::wstring& key) const
{
    const std::wstring path = FileUtil::JoinPath(m_installFolder, L"opt.ini");
    std::wstring text = GetPrivateProfileStringW(L"UIText", key, L"", path);
    // The limit of 511 characters applies to the raw text. Each "~" then grows into two
    // characters, so the result can be longer: "a~b" has 3 characters in the file and 4 when
    // returned.
    if (text.size() > 511)
        text.resize(511);
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'~')
            out += L"\r\n";
        else
            out += c;
    }
    return out;
}

std::wstring CGlobalsMgr::GetCreatedUsingText() const
{
    std::wstring text = GetLocalizedString(L"SystemForm_Text", L"CREATED_USING", L"Created using");
    // Trailing blanks and line ends of the translation are dropped so that exactly one space
    // separates it from the product name. A translation made up of blanks alone leaves just the
    // space and the name.
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r' ||
                             text.back() == L'\n'))
        text.pop_back();
    return text + L" " + m_productName;
}

// Overwrites text even on failure: an id that yields no string leaves it empty and returns false.
bool CGlobalsMgr::LoadStringText(std::wstring& text, uint32_t stringId)
{
    text = LoadResString(stringId);
    return !text.empty();
}

// ---- document launchers, number format, image export tables ----------------------------

void CGlobalsMgr::LoadDocumentLaunchers()
{
    struct Entry {
        std::wstring* member;
        const wchar_t* folder;
    };
    const Entry entries[] = {{&userGuide, L"UserGuide"},
                             {&quickStart, L"QuickStart"},
                             {&tipSheet, L"TipSheet"},
                             {&releaseNotes, L"ReleaseNotes"},
                             {&attribution, L"Attribution"}};
    for (const Entry& e : entries) {
        // Each document sits in a folder of its own name below the locale, for example
        // <util>/en-US/UserGuide/UserGuide.pdf.
        const std::wstring file = std::wstring(e.folder) + L"/" + e.folder + L".pdf";
        std::wstring path = FileUtil::JoinPath(FileUtil::JoinPath(m_utilFolder, m_locale), file);
        // The en-US path is stored without a further check, so a launcher can name a file that
        // does not exist.
        if (!FileUtil::FileExists(path))
            path = FileUtil::JoinPath(FileUtil::JoinPath(m_utilFolder, L"en-US"), file);
        *e.member = path;
    }
}

const std::wstring& CGlobalsMgr::GetDocumentLauncher(DocumentKind kind) const
{
    switch (kind) {
    case DocumentKind::UserGuide: return userGuide;
    case DocumentKind::QuickStart: return quickStart;
    case DocumentKind::TipSheet: return tipSheet;
    case DocumentKind::ReleaseNotes: return releaseNotes;
    // Leaves the switch for the return below, which also serves a kind outside the enumeration, so
    // that every path returns a reference to a member.
    case DocumentKind::Attribution: break;
    }
    return attribution;
}

bool CGlobalsMgr::OpenDocument(DocumentKind kind) const
{
    return OpenWithDesktop(GetDocumentLauncher(kind));
}

void CGlobalsMgr::LoadNumberFormat()
{
    // Reset first, so that the early return below leaves the neutral format and not the separators
    // of an earlier locale.
    numberFormat = NumberFormat{};
    std::string name = Unicode::ToUtf8(m_locale);
    // The system names its locales with an underscore: "en-US" becomes "en_US", and ".UTF-8" is
    // added below.
    for (char& c : name)
        if (c == '-')
            c = '_';
    // A separate locale object is used, so the process-wide locale stays as it is.
    locale_t loc = name.empty() ? locale_t(0) : newlocale(LC_NUMERIC_MASK, (name + ".UTF-8").c_str(), locale_t(0));
    if (!loc)
        return; // the locale is not installed on this system: the neutral format
    auto separator = [&](nl_item item, const wchar_t* fallback) {
        // The returned pointer belongs to the locale object, so the text is copied into a wstring
        // before freelocale runs.
        std::wstring text = Unicode::FromUtf8(nl_langinfo_l(item, loc));
        if (text.size() > 3)
            text.resize(3);
        return text.empty() && fallback ? std::wstring(fallback) : text;
    };
    numberFormat.decimalSep = separator(RADIXCHAR, L".");
    // No fallback here: an empty separator is a valid answer and means that the locale does not
    // group digits.
    numberFormat.thousandSep = separator(THOUSEP, nullptr);
    freelocale(loc);
}

void CGlobalsMgr::LoadImageExportTables()
{
    // Display names are the string-table texts of the rows' ids, cut to their record sizes.
    struct Depth {
        uint32_t stringId;
        int32_t bitsPerPixel;
    };
    static const Depth kDepths[] = {{6685, 8}, {6686, 24}};
    // Both lists are emptied first, so a second call rebuilds the rows and does not append them
    // twice.
    imageExportFilters.clear();
    imageColorBits.clear();
    for (const ImageExportFormat& f : kImageExportFormats)
        imageExportFilters.push_back({f.stringId, f.DisplayName(), f.pattern, f.mimeType});
    // The name is cut to 29 characters; substr from position 0 accepts shorter and empty texts
    // too.
    for (const Depth& d : kDepths)
        imageColorBits.push_back({d.stringId, LoadResString(d.stringId).substr(0, 29), d.bitsPerPixel});
}

void CGlobalsMgr::SetMeasurementUnits(int32_t system, int32_t usLinear, int32_t metricLinear)
{
    measurementSystem = system;
    uomUsLinear = usLinear;
    uomMetricLinear = metricLinear;
    // Before InstallDrawingScaleEnvironment has run there is no shared state. The members keep the
    // values, and the installation copies them over.
    if (m_scaleState) {
        // Only system 1 counts as metric; any other value selects the US side.
        m_scaleState->metric = measurementSystem == 1;
        m_scaleState->usStyle = uomUsLinear;
    }
}

void CGlobalsMgr::InstallDrawingScaleEnvironment()
{
    // Installed once; later reloads only change the shared measurement values, so that
    // readers on other threads never see the environment replaced.
    if (!m_scaleState) {
        m_scaleState = std::make_shared<ScaleState>();
        DgmScaleEnvironment env;
        env.userSettings = m_userSettings;
        if (!m_unitWords.empty())
            env.userWords = std::make_shared<const kWorldUnitList>(m_unitWords);
        if (!m_pointWords.empty())
            env.userPointWords = std::make_shared<const std::vector<std::wstring>>(m_pointWords);
        // The callbacks hold their own reference to the state, so they stay usable even if this
        // manager is destroyed before the environment.
        std::shared_ptr<const ScaleState> state = m_scaleState;
        // Relaxed order is enough for one independent value, but a reader may see a new metric
        // flag together with an old US style.
        env.isMetric = [state] { return state->metric.load(std::memory_order_relaxed); };
        env.usLinearStyle = [state] { return state->usStyle.load(std::memory_order_relaxed); };
        DgmScale::SetEnvironment(std::move(env));
        DgmScale::SetDisplayDpi(GetDisplayLogPixelsY());
    }
    // Runs on every call, the first included, to bring the shared values in line with the members.
    m_scaleState->metric = measurementSystem == 1;
    m_scaleState->usStyle = uomUsLinear;
}
