#pragma once
// The symbol library's documents as the program reads them: the loader of a catalogue
// symbol's document (a stream of the compound symbol data file or the symbol's
// canonical file), the rings' view of the catalogue, and the scene the paint tool
// places. InstallSymbolServices puts all three in place over one manager.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shapes/symbol_ring.h"
#include "symbols/symbol_commands.h"

class CDossekDoc;
class CSymbolMgr;
class IStorage;
class kDrawing;
class kWrkBk;

// A loaded symbol document.
class CSymbolDocument : public ISymbolDocument {
public:
    explicit CSymbolDocument(std::unique_ptr<CDossekDoc> doc);
    ~CSymbolDocument() override;
    kShape* GetSymbolLayer(Missing& missing) override;
    std::wstring GetFirstSceneName() override;
    bool Archive(std::vector<uint8_t>& bytes) override;
    CDossekDoc& Document() { return *m_doc; }
    // The first scene of the workbook, or null.
    kDrawing* FirstScene();

private:
    std::unique_ptr<CDossekDoc> m_doc;
};

class CSymbolDocumentLoader : public ISymbolDocumentLoader {
public:
    explicit CSymbolDocumentLoader(CSymbolMgr& mgr) : m_mgr(mgr) {}
    std::unique_ptr<ISymbolDocument> LoadSymbolDocument(const SymbolInstancePtr& instance, std::wstring& path,
                                                        std::wstring& error) override;
    // The document from an open compound symbol data file (null storage: none).
    std::unique_ptr<CSymbolDocument> LoadFromStorage(IStorage* storage, const SymbolInstancePtr& instance,
                                                     const std::wstring& storagePath, std::wstring& error);
    std::unique_ptr<CSymbolDocument> LoadCanonical(const SymbolInstancePtr& instance, std::wstring& path,
                                                   std::wstring& error);
    // Both sources in the order the configuration asks for.
    std::unique_ptr<CSymbolDocument> Load(const SymbolInstancePtr& instance, std::wstring& path, std::wstring& error,
                                          IStorage* storage = nullptr);

private:
    CSymbolMgr& m_mgr;
};

// Largest symbol document read from the compound symbol data file.
inline constexpr uint64_t kMaxSymbolStreamBytes = uint64_t(64) << 20;

// The rings' catalogue over the manager's catalogue.
class CSymbolCatalogueAdapter : public kSymbolCatalogue {
public:
    CSymbolCatalogueAdapter(CSymbolMgr& mgr, CSymbolDocumentLoader& loader) : m_mgr(mgr), m_loader(loader) {}
    bool FindSymbol(const std::wstring& path, kRingSymbol& out) override;
    bool FindNeighbour(const kRingSymbol& from, bool next, kRingSymbol& out) override;
    kShape* LoadSymbolShape(const kRingSymbol& symbol, const DgmScale& scale, std::wstring& error) override;
    kShape* LoadRingSymbolShape(const kRingSymbol& symbol, const DgmScale& scale, std::wstring& error,
                                LoadFailure& failed) override;
    // A file ring's scene: the drawing document at `file` (a load failure is shown to
    // the user), its scene named `scene`.
    kShape* LoadSceneShape(const std::wstring& file, const std::wstring& scene, const std::wstring& fileName,
                           const DgmScale& scale) override;

private:
    CSymbolMgr& m_mgr;
    CSymbolDocumentLoader& m_loader;
};

// The catalogue instance a paint command's text names: a symbol path, or (a file path,
// "\" and) a symbol name; null when none matches.
SymbolInstancePtr FindSymbolForPaintText(const CSymbolMgr& mgr, const std::wstring& text);

// The first scene of a symbol's document, detached, its File property (8) the symbol's
// file name; null with the reason when it cannot be loaded, null with no reason when it
// holds no scene.
std::unique_ptr<kDrawing> LoadSymbolScene(CSymbolDocumentLoader& loader, const SymbolInstancePtr& instance,
                                          std::wstring& error,
                                          kSymbolCatalogue::LoadFailure* failed = nullptr);

// The symbol services of the program over one manager: the document loader, the rings'
// catalogue and the paint tool's scene source. Uninstalls them when destroyed.
class CSymbolServices {
public:
    explicit CSymbolServices(CSymbolMgr& mgr);
    ~CSymbolServices();
    CSymbolServices(const CSymbolServices&) = delete;
    CSymbolServices& operator=(const CSymbolServices&) = delete;
    CSymbolDocumentLoader& Loader() { return m_loader; }

private:
    CSymbolMgr& m_mgr;
    CSymbolDocumentLoader m_loader;
    CSymbolCatalogueAdapter m_catalogue;
};
