/*
 * Makes one catalog file the source of the toolkit's translated texts. UseToolkitCatalog builds a
 * translations object around a loader bound to that file and language, and installs it only once
 * the standard catalog has loaded, so a failure leaves the current translations untouched.
 */
#include "ui/base/toolkit_catalog.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/translation.h>

namespace ui {

namespace {

// Serves the toolkit's own domains ("wxstd", "wxstd-3.2") from one catalog file.
class FileCatalogLoader : public wxTranslationsLoader {
public:
    FileCatalogLoader(wxString file, wxString language) : m_file(std::move(file)), m_language(std::move(language)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override
    {
        if (!IsToolkitDomain(domain) || language != m_language)
            return nullptr;
        return wxMsgCatalog::CreateFromFile(m_file, domain);
    }
    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString out;
        if (IsToolkitDomain(domain))
            out.push_back(m_language);
        return out;
    }

private:
    static bool IsToolkitDomain(const wxString& domain) { return domain == "wxstd" || domain.StartsWith("wxstd-"); }
    wxString m_file, m_language;
};

} // namespace

bool UseToolkitCatalog(const std::wstring& file, const std::wstring& locale)
{
    if (file.empty() || locale.empty() || !wxFileExists(wxString(file)))
        return false;
    wxString language(locale);
    // The toolkit writes language names with an underscore, so "es-ES" becomes "es_ES". The loader
    // gets the same spelling, since it compares names exactly.
    language.Replace("-", "_");
    wxLogNull quiet; // a damaged catalog leaves the English texts without a message
    auto* translations = new wxTranslations;
    translations->SetLanguage(language);
    translations->SetLoader(new FileCatalogLoader(wxString(file), language));
    if (!translations->AddStdCatalog()) {
        // Not installed yet, so it is still owned here; its loader goes with it.
        delete translations;
        return false;
    }
    wxTranslations::Set(translations); // the toolkit owns it
    return true;
}

} // namespace ui
