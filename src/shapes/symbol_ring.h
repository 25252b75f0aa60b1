#pragma once
// Symbol rings: library rings through the symbol catalogue the symbol library installs,
// and file rings listed in Rings.ini.
#include <cstdint>
#include <string>
#include <vector>

class kShape;
class DgmScale;

// A catalogue symbol as the rings see it.
struct kRingSymbol {
    std::wstring path;      // symbol path ("\"-separated parts)
    std::wstring fileName;
    int32_t ringCount = 0;  // > 0 when the symbol belongs to a ring
    std::wstring prevFile, nextFile;
    std::wstring text;      // the symbol's own text; empty when it has none
};

// What the rings need of the symbol library and of drawing documents.
class kSymbolCatalogue {
public:
    virtual ~kSymbolCatalogue() = default;
    // The catalogue entry of a symbol path; false (an empty entry) when unknown.
    virtual bool FindSymbol(const std::wstring& path, kRingSymbol& out)
    {
        (void)path, (void)out;
        return false;
    }
    // The instance whose file name is `file` and whose neighbour on the other side is
    // `from`'s file.
    virtual bool FindNeighbour(const kRingSymbol& from, bool next, kRingSymbol& out)
    {
        (void)from, (void)next, (void)out;
        return false;
    }
    // The symbol shape of the first scene of a symbol document, made for the scale;
    // null with the error text when the document cannot be loaded.
    virtual kShape* LoadSymbolShape(const kRingSymbol& symbol, const DgmScale& scale, std::wstring& error)
    {
        (void)symbol, (void)scale;
        error = L"no symbol library";
        return nullptr;
    }
    // The step of a library ring load that failed; NoShape: the scene made no shape.
    enum class LoadFailure { Document, Workbook, Scene, NoShape };
    // LoadSymbolShape for the rings, telling which step failed when it gives null: the
    // document, its workbook, the workbook's first scene or the shape itself.
    virtual kShape* LoadRingSymbolShape(const kRingSymbol& symbol, const DgmScale& scale, std::wstring& error,
                                        LoadFailure& failed)
    {
        failed = LoadFailure::Document;
        return LoadSymbolShape(symbol, scale, error);
    }
    // The symbol shape of the named scene of a drawing document, its File property set
    // to `fileName`, made for the scale; null when the file or scene is missing.
    virtual kShape* LoadSceneShape(const std::wstring& file, const std::wstring& scene, const std::wstring& fileName,
                                   const DgmScale& scale)
    {
        (void)file, (void)scene, (void)fileName, (void)scale;
        return nullptr;
    }
};
// Installs the catalogue (null: none); returns the previous one.
kSymbolCatalogue* SetSymbolCatalogue(kSymbolCatalogue* catalogue);
// The installed catalogue (one that knows no symbol when none is installed).
kSymbolCatalogue& SymbolCatalogue();

// The Rings.ini file: the System folder's symbols\Rings.ini.
std::wstring RingsIniPath();
// The entries of the shape's file ring and the index of its own entry, or -1.
int32_t GetRingsIniEntries(const kShape& shape, std::vector<std::wstring>& entries);
