#pragma once
// The formsets installed with the program (".zkvt" files of the Forms folder) and the
// lookup of a document's formset master: the installed formset of that name, else the
// copy stored in the case file, read once and cached.
//
// Formset files are case documents. Reading them belongs to the case-document layer,
// which installs a FormsetLoader; until it does, the formsets are discovered and found
// by file name, and no master is loaded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDossekDoc;

// A loaded formset master, as the case-document layer hands it over.
class IFormsetMaster {
public:
    virtual ~IFormsetMaster() = default;
    virtual std::wstring GetDocProperty(uint16_t id) const = 0;
    virtual void SetDocProperty(uint16_t id, const std::wstring& value) = 0;
    // The case document behind the master; null for a master of another kind.
    virtual CDossekDoc* GetDocument() { return nullptr; }
};

struct FormsetLoader {
    // Loads an installed formset file with the given option bits; null on failure (the
    // loader logs it).
    std::function<std::unique_ptr<IFormsetMaster>(const std::wstring& path, int options)> loadFile;
    // Loads the master stored in a saved case ("FormsetMaster"/"Contents"); null when the
    // case holds none or it does not load.
    std::function<std::unique_ptr<IFormsetMaster>(const std::wstring& caseFile)> loadEmbedded;
};

class CFormsetRegistry {
public:
    static constexpr uint16_t kPropFsMasterFile = 1;
    static constexpr uint16_t kPropFsCustSettings = 9;
    static constexpr uint16_t kPropDocType = 22;
    static constexpr int kLoadOptions = 7;

    void SetLoader(FormsetLoader loader) { m_loader = std::move(loader); }
    void SetFormsFolder(std::wstring folder) { m_formsFolder = std::move(folder); }
    const std::wstring& GetFormsFolder() const { return m_formsFolder; }

    // A formset name is a bare file name: no separators, no "..", not empty.
    static bool IsBareFormsetName(const std::wstring& name);
    // The ".zkvt" files of the Forms folder (any case of the extension, regular files
    // only, links not followed), in listing order.
    std::vector<std::wstring> FindInstalledFormsetFiles() const;
    // The installed file of that name, compared without regard to case; empty when the
    // name is not bare or no such file is installed.
    std::wstring FindInstalledFormsetFile(const std::wstring& name) const;

    void LoadFormsets();
    void ClearFormsets();
    // Loads the installed formsets unless they were loaded since the last clear (also
    // when none was found), so that masters read from cases stay cached.
    void EnsureFormsetsLoaded();
    const std::vector<std::unique_ptr<IFormsetMaster>>& GetInstalledFormsets() const { return m_installed; }
    size_t GetCachedMasterCount() const { return m_cache.size(); }

    // The master of a document: itself when docType is 1; else by its formset file name
    // among the installed formsets and the cache (unless embeddedOnly), else the copy
    // stored in caseFile (when it names a saved case).
    IFormsetMaster* GetFormsetMaster(IFormsetMaster* document, int docType, const std::wstring& formsetFileName,
                                     const std::wstring& caseFile, bool embeddedOnly);
    // The same lookup with the embedded copy read by loadEmbedded (null: none).
    IFormsetMaster* GetFormsetMaster(IFormsetMaster* document, int docType, const std::wstring& formsetFileName,
                                     const std::function<std::unique_ptr<IFormsetMaster>()>& loadEmbedded,
                                     bool embeddedOnly);
    // The text of the first "setting" element under the root whose "name" is name.
    static std::wstring GetSettingFromXml(const std::wstring& settingsXml, const std::wstring& name);
    std::wstring GetFormsetMasterSetting(IFormsetMaster* master, const std::wstring& name) const;

    // The installed formset for converting diagram workbooks and its transform file.
    bool GetFormsetForDiagramWorkbookImport(const std::wstring& settingValue, std::wstring& formset,
                                            std::wstring& transform, std::wstring& errorText);

private:
    FormsetLoader m_loader;
    std::wstring m_formsFolder;
    std::vector<std::unique_ptr<IFormsetMaster>> m_installed;
    std::vector<std::unique_ptr<IFormsetMaster>> m_cache;
    bool m_loaded = false;
};
