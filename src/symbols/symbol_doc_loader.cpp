/*
 * Turns catalogue entries into documents, scenes and shapes. The loader reads a symbol's document
 * from its stream in the compound file or from its canonical file. LoadSymbolScene takes the first
 * scene out of that document, and the catalogue adapter makes shapes from such scenes for the
 * rings. CSymbolServices installs loader, adapter and the paint tool's scene source as hooks and
 * removes them again. Failures come back as null or false, with a text or a failure step where the
 * caller can use one.
 */
#include "symbols/symbol_doc_loader.h"

#include "core/compound_file_open.h"
#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "drawing/workbook.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"

namespace {

constexpr int kPropFile = 8;

// The record holds no pointer to the instance: path is the key by which FindNeighbour and
// LoadRingSymbolShape look the entry up again.
void FillRingSymbol(const CSymbolInstance& inst, kRingSymbol& out)
{
    const CSymbol& s = *inst.GetSymbol();
    out.path = inst.GetSymbolPath();
    out.fileName = s.Filename;
    out.ringCount = s.RingOrder;
    out.prevFile = s.RingFilePrev;
    out.nextFile = s.RingFileNext;
    out.text = s.SymbolText;
}

} // namespace

// ---- the document ---------------------------------------------------------------------

CSymbolDocument::CSymbolDocument(std::unique_ptr<CDossekDoc> doc) : m_doc(std::move(doc)) {}
CSymbolDocument::~CSymbolDocument() = default;

// The scene still belongs to the workbook; LoadSymbolScene detaches it when it has to outlive the
// document.
kDrawing* CSymbolDocument::FirstScene()
{
    kWrkBk* wb = m_doc ? m_doc->GetWorkbook() : nullptr;
    if (!wb)
        return nullptr;
    const std::vector<kDrawing*> scenes = wb->GetScenes();
    return scenes.empty() ? nullptr : scenes.front();
}

// Checks workbook, scene and layer in that order, and missing names the first one that is absent.
// Only the first scene is searched, for a layer named exactly "Symbol".
kShape* CSymbolDocument::GetSymbolLayer(Missing& missing)
{
    if (!m_doc || !m_doc->GetWorkbook()) {
        missing = Missing::Workbook;
        return nullptr;
    }
    kDrawing* scene = FirstScene();
    if (!scene) {
        missing = Missing::Scene;
        return nullptr;
    }
    scene->UnpackLayers();
    for (kLayer* layer : scene->GetLayers())
        if (layer && layer->GetName() == L"Symbol") {
            missing = Missing::None;
            return layer;
        }
    missing = Missing::Layer;
    return nullptr;
}

std::wstring CSymbolDocument::GetFirstSceneName()
{
    kDrawing* scene = FirstScene();
    return scene ? scene->GetName() : std::wstring();
}

// An archive without bytes counts as a failure too. When storing throws, bytes keeps its old
// content, since it is assigned only afterwards.
bool CSymbolDocument::Archive(std::vector<uint8_t>& bytes)
{
    if (!m_doc)
        return false;
    try {
        CArchive ar;
        m_doc->StoreArchive(ar, L"");
        bytes = ar.TakeStoredBytes();
    } catch (const std::exception& e) {
        LOG_ERR(L"The symbol document could not be archived: " + Unicode::FromUtf8(e.what()));
        return false;
    }
    return !bytes.empty();
}

// ---- the loader -------------------------------------------------------------------------

std::unique_ptr<CSymbolDocument> CSymbolDocumentLoader::LoadFromStorage(IStorage* storage,
                                                                        const SymbolInstancePtr& instance,
                                                                        const std::wstring& storagePath,
                                                                        std::wstring& error)
{
    // Returns without an error text; LoadSymbolScene then supplies a general one.
    if (!storage || !instance || instance->GetSymbolPath().empty())
        return nullptr;
    const std::wstring name(instance->GetSymbol()->Filename);
    StreamPtr stream;
    // The stream is named after the symbol's file. Structured storage requires exclusive sharing
    // for a stream opened inside a storage.
    if (name.empty() || FAILED(storage->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)) || !stream) {
        error = L"The symbol data file holds no stream " + name;
        return nullptr;
    }
    STATSTG stat;
    // The size is checked before ReadAll, so an oversized stream is never read into memory. A
    // stream of exactly kMaxSymbolStreamBytes still passes, and a failed Stat gives the same error
    // text.
    if (FAILED(stream->Stat(stat, STATFLAG_NONAME)) || stat.cbSize > kMaxSymbolStreamBytes) {
        error = L"The symbol stream " + name + L" is too large";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (FAILED(stream->ReadAll(bytes))) {
        error = L"The symbol stream " + name + L" cannot be read";
        return nullptr;
    }
    auto doc = std::make_unique<CDossekDoc>();
    // The content comes from bytes; the joined storage path and stream name only tell the document
    // where it came from.
    if (!doc->LoadFromFile(bytes, storagePath + L"\\" + name, error))
        return nullptr;
    return std::make_unique<CSymbolDocument>(std::move(doc));
}

std::unique_ptr<CSymbolDocument> CSymbolDocumentLoader::LoadCanonical(const SymbolInstancePtr& instance,
                                                                      std::wstring& path, std::wstring& error)
{
    const std::wstring file = m_mgr.GetSymbolCanonicalFilepath(instance);
    if (file.empty())
        return nullptr;
    // Set before loading, so the caller knows which file was tried even when it fails.
    path = file;
    auto doc = std::make_unique<CDossekDoc>();
    if (!doc->LoadFromFile(file, error))
        return nullptr;
    return std::make_unique<CSymbolDocument>(std::move(doc));
}

// Tries the compound file first and the canonical file only if that gave no document; without a
// configuration only the compound file is tried. Judge success by the returned pointer: the text
// of a failed first try may still be in error after the second succeeds.
std::unique_ptr<CSymbolDocument> CSymbolDocumentLoader::Load(const SymbolInstancePtr& instance, std::wstring& path,
                                                             std::wstring& error, IStorage* storage)
{
    if (!instance || !m_mgr.GetContext())
        return nullptr;
    std::shared_ptr<CSymbolConfig> config = m_mgr.GetContext()->GetSymbolConfig();
    const bool runtime = !config || config->DictReadsRuntime;
    const bool canonical = config && config->DictReadsCanonical;
    std::unique_ptr<CSymbolDocument> doc;
    if (runtime) {
        const std::wstring cfa = m_mgr.GetContext()->GetSymbolDataCompoundFilepathIn();
        std::shared_ptr<IStorage> opened;
        // A storage passed in is used as it is and stays the caller's. Otherwise the file is
        // opened here, if it exists, and held by opened until Load returns.
        if (!storage && FileUtil::IsFile(cfa))
            opened = OpenCompoundFile(cfa);
        if (IStorage* s = storage ? storage : opened.get()) {
            path = cfa;
            doc = LoadFromStorage(s, instance, cfa, error);
        }
    }
    if (!doc && canonical)
        doc = LoadCanonical(instance, path, error);
    return doc;
}

std::unique_ptr<ISymbolDocument> CSymbolDocumentLoader::LoadSymbolDocument(const SymbolInstancePtr& instance,
                                                                           std::wstring& path, std::wstring& error)
{
    return Load(instance, path, error);
}

// ---- the rings' catalogue -------------------------------------------------------------

bool CSymbolCatalogueAdapter::FindSymbol(const std::wstring& path, kRingSymbol& out)
{
    out = kRingSymbol{};
    if (path.empty())
        return false;
    SymbolInstancePtr inst = m_mgr.m_dictionary.GetSymbolInstance(path);
    if (!inst || inst->GetSymbolPath().empty())
        return false;
    FillRingSymbol(*inst, out);
    return true;
}

bool CSymbolCatalogueAdapter::FindNeighbour(const kRingSymbol& from, bool next, kRingSymbol& out)
{
    // from and out must be different objects, because out is cleared before from.path is read.
    out = kRingSymbol{};
    SymbolInstancePtr inst = m_mgr.m_dictionary.GetSymbolInstance(from.path);
    if (!inst || inst->GetSymbolPath().empty())
        return false;
    SymbolInstancePtr n = next ? m_mgr.m_dictionary.GetNextRingSymbol(inst) : m_mgr.m_dictionary.GetPrevRingSymbol(inst);
    if (!n || n->GetSymbolPath().empty())
        return false;
    FillRingSymbol(*n, out);
    return true;
}

kShape* CSymbolCatalogueAdapter::LoadSymbolShape(const kRingSymbol& symbol, const DgmScale& scale,
                                                 std::wstring& error)
{
    LoadFailure failed = LoadFailure::Document;
    return LoadRingSymbolShape(symbol, scale, error, failed);
}

kShape* CSymbolCatalogueAdapter::LoadRingSymbolShape(const kRingSymbol& symbol, const DgmScale& scale,
                                                     std::wstring& error, LoadFailure& failed)
{
    // An unknown symbol is reported as a Document failure, and LoadSymbolScene refines the step
    // from there.
    failed = LoadFailure::Document;
    SymbolInstancePtr inst = m_mgr.m_dictionary.GetSymbolInstance(symbol.path);
    if (!inst || inst->GetSymbolPath().empty()) {
        error = L"Unknown symbol: " + symbol.path;
        return nullptr;
    }
    std::unique_ptr<kDrawing> scene = LoadSymbolScene(m_loader, inst, error, &failed);
    if (!scene)
        return nullptr;
    scene->RescaleTo(scale);
    // Set ahead of the call so that a null shape is reported as NoShape. It therefore holds that
    // value on success too, and failed means something only when null is returned.
    failed = LoadFailure::NoShape;
    return scene->CreateSymbolShape(scale);
}

kShape* CSymbolCatalogueAdapter::LoadSceneShape(const std::wstring& file, const std::wstring& scene,
                                                const std::wstring& fileName, const DgmScale& scale)
{
    std::unique_ptr<CDossekDoc> doc = LoadDrawingDocFromFile(file, true);
    if (!doc)
        return nullptr;
    // The workbook is taken over before the document is destroyed, as the scene found below
    // belongs to it. Both are gone on return; only the shape is handed out.
    std::unique_ptr<kWrkBk> workbook(doc->DetachWorkbook());
    doc.reset();
    if (!workbook)
        return nullptr;
    kDrawing* drawing = workbook->FindSceneByName(scene);
    if (!drawing)
        return nullptr;
    drawing->SetProperty(kPropFile, fileName);
    drawing->RescaleTo(scale);
    return drawing->CreateSymbolShape(scale);
}

// ---- the paint tool's scene ----------------------------------------------------------

SymbolInstancePtr FindSymbolForPaintText(const CSymbolMgr& mgr, const std::wstring& text)
{
    if (text.empty())
        return nullptr;
    SymbolInstancePtr direct = mgr.m_dictionary.GetSymbolInstance(text);
    if (direct && !direct->GetSymbolPath().empty())
        return direct;
    // No entry has the text as its full path, so its last part is tried as a symbol name:
    // "A\B\Pump" looks for "Pump". The first entry in catalogue order with that name and a file
    // name wins.
    const size_t cut = text.rfind(L'\\');
    const std::wstring name = cut == std::wstring::npos ? text : text.substr(cut + 1);
    for (const auto& [path, inst] : mgr.m_dictionary.GetCatalog())
        if (inst && inst->GetSymbol()->SymbolName == name && !inst->GetSymbol()->Filename.empty())
            return inst;
    return nullptr;
}

// Null with a text in error means the document did not load; null with an empty error means it
// loaded but gave no scene. The detached scene belongs to the caller.
std::unique_ptr<kDrawing> LoadSymbolScene(CSymbolDocumentLoader& loader, const SymbolInstancePtr& instance,
                                          std::wstring& error, kSymbolCatalogue::LoadFailure* failed)
{
    auto fail = [failed](kSymbolCatalogue::LoadFailure step) {
        if (failed)
            *failed = step;
        return nullptr;
    };
    std::wstring path;
    std::unique_ptr<CSymbolDocument> doc = loader.Load(instance, path, error);
    if (!doc) {
        if (error.empty())
            error = L"The symbol document cannot be loaded";
        return fail(kSymbolCatalogue::LoadFailure::Document);
    }
    // A document without a scene paints nothing and is no error.
    kWrkBk* wb = doc->Document().PeekWorkbook();
    if (!wb) {
        error.clear();
        return fail(kSymbolCatalogue::LoadFailure::Workbook);
    }
    kDrawing* first = doc->FirstScene();
    if (!first) {
        error.clear();
        return fail(kSymbolCatalogue::LoadFailure::Scene);
    }
    // A symbol painted or flipped in from the catalogue knows its entry, as a dragged one.
    ISymbolDocument::Missing missing = ISymbolDocument::Missing::None;
    // Stamped while the scene is still in the document, since GetSymbolLayer looks for the layer
    // there. A missing layer is no failure.
    if (kShape* layer = doc->GetSymbolLayer(missing))
        StampSymbolLayer(*layer, instance);
    // Detaching lets the scene outlive doc, which is destroyed on return. If it fails, failed
    // keeps the value the caller gave it.
    std::unique_ptr<kDrawing> scene(wb->DetachSceneByName(first->GetName()));
    if (!scene) {
        error.clear();
        return nullptr;
    }
    scene->SetProperty(kPropFile, std::wstring(instance->GetSymbol()->Filename));
    return scene;
}

// ---- installation --------------------------------------------------------------------

CSymbolServices::CSymbolServices(CSymbolMgr& mgr) : m_mgr(mgr), m_loader(mgr), m_catalogue(mgr, m_loader)
{
    // The hooks receive pointers to members of this object, and the scene source captures this, so
    // the object must stay at its address while they are installed.
    SetSymbolDocumentLoader(&m_loader);
    SetSymbolCatalogue(&m_catalogue);
    SetSymbolSceneSource([this](const std::wstring& text, bool& found, std::wstring& error) {
        SymbolInstancePtr inst = FindSymbolForPaintText(m_mgr, text);
        // found separates a text that names no symbol from a symbol whose scene is null.
        found = inst != nullptr;
        return inst ? LoadSymbolScene(m_loader, inst, error) : nullptr;
    });
}

CSymbolServices::~CSymbolServices()
{
    SetSymbolSceneSource({});
    // Reset only while the hook still points to this object's loader, so a loader installed later
    // by someone else stays in place.
    if (GetSymbolDocumentLoader() == &m_loader)
        SetSymbolDocumentLoader(nullptr);
    SetSymbolCatalogue(nullptr);
}
