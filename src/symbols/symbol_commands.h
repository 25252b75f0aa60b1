#pragma once
// What a symbol picked in the symbol list hands to a drawing: the stamped symbol
// document or the fixed-size command record of a drag, and the command of a
// double-click.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "symbols/symbol_records.h"

class kShape;

// The command record of a dragged command symbol: seven UTF-16 fields, each filled up
// to its length (no terminator when full), zero-filled after.
struct SymbolCommandRecord {
    char16_t command[292];
    char16_t subCommand[32];
    char16_t dragCursor[32];
    char16_t text[512];
    char16_t text2[128];
    char16_t symbolPath[260];
    char16_t drawingName[128];
};
static_assert(sizeof(SymbolCommandRecord) == 2768, "the command record is 2768 bytes");
static_assert(offsetof(SymbolCommandRecord, subCommand) == 584);
static_assert(offsetof(SymbolCommandRecord, dragCursor) == 648);
static_assert(offsetof(SymbolCommandRecord, text) == 712);
static_assert(offsetof(SymbolCommandRecord, text2) == 1736);
static_assert(offsetof(SymbolCommandRecord, symbolPath) == 1992);
static_assert(offsetof(SymbolCommandRecord, drawingName) == 2512);

// The record's texts as the model holds them.
struct SymbolCommandFields {
    std::wstring command, subCommand, dragCursor, text, text2, symbolPath, drawingName;
};

// The 2768 bytes of a record (UTF-16LE) built from the fields.
std::vector<uint8_t> WriteSymbolCommandRecord(const SymbolCommandFields& fields);
// Reads a record of another program: each field at most its length, up to its first
// zero. False when fewer than 2768 bytes are given.
bool ReadSymbolCommandRecord(const uint8_t* data, size_t size, SymbolCommandFields& fields);

// Registered clipboard format names: application code + "163" + "_Doc" / "_Cmd".
std::wstring SymbolDocFormatName(const std::wstring& appCode);
std::wstring SymbolCmdFormatName(const std::wstring& appCode);

// A loaded symbol document (a small case document): its first scene's "Symbol" layer.
class ISymbolDocument {
public:
    // What the document lacks.
    enum class Missing { None, Workbook, Scene, Layer };
    virtual ~ISymbolDocument() = default;
    // The layer named "Symbol" of the first scene (layers unpacked first), or null with
    // what is missing.
    virtual kShape* GetSymbolLayer(Missing& missing) = 0;
    // The name of the first scene.
    virtual std::wstring GetFirstSceneName() = 0;
    // The document's archive form in store mode (the bytes of the symbol document
    // clipboard format); false when it cannot be written.
    virtual bool Archive(std::vector<uint8_t>& bytes) = 0;
};

// Loads the document of a catalogue symbol from the compound symbol data file or its
// canonical file (installed by the case-document module).
class ISymbolDocumentLoader {
public:
    virtual ~ISymbolDocumentLoader() = default;
    // Null when the symbol cannot be loaded; path names the file read, error the cause.
    virtual std::unique_ptr<ISymbolDocument> LoadSymbolDocument(const SymbolInstancePtr& instance, std::wstring& path,
                                                                std::wstring& error) = 0;
};
void SetSymbolDocumentLoader(ISymbolDocumentLoader* loader);
ISymbolDocumentLoader* GetSymbolDocumentLoader();

namespace DiagramUtil {
// The installed loader's document of the symbol; null (with an error text) when none is
// installed or the symbol cannot be loaded.
std::unique_ptr<ISymbolDocument> LoadSymbolDocument(const SymbolInstancePtr& instance, std::wstring& path,
                                                    std::wstring& error);
} // namespace DiagramUtil

// The data a drag of a symbol puts on the clipboard: exactly one format.
struct SymbolDragData {
    enum class Kind { Document, Command } kind = Kind::Document;
    std::vector<uint8_t> bytes;
    std::wstring dragCursor;  // cursor resource name; empty for the default feedback
};
// Loads the symbol, stamps its "Symbol" layer (SymbolPath 505, ResizeDelta 511,
// UnitLabel 512, FileName 9) and builds the drag data; nothing (and an ERR line) when
// something is missing or a command symbol has no command.
// Marks a symbol document's "Symbol" layer with the catalogue entry it was loaded for
// (symbol path, resize delta, unit label, file name): the shape built from it keeps them.
void StampSymbolLayer(kShape& layer, const SymbolInstancePtr& instance);
std::optional<SymbolDragData> PrepareSymbolDrag(const SymbolInstancePtr& instance, ISymbolDocumentLoader& loader);

// The command of a double-click.
struct SymbolDoubleClickCommand {
    int id = 0;
    std::wstring text;
};
inline constexpr int kCmdPatternDash = 33365;
inline constexpr int kCmdPatternSingleSolid = 33366;
inline constexpr int kCmdPatternDoubleSolid = 33361;
inline constexpr int kCmdPatternDashSolid = 33359;
inline constexpr int kCmdPatternInvisible = 33363;
inline constexpr int kCmdPatternDoubleDash = 33360;
inline constexpr int kCmdLinePaint = 33137;
inline constexpr int kCmdSymbolPaint = 33829;
inline constexpr int kCmdPatternPaint = 40002;
// Chooses the command from the layer's Cmd, SubCmd and DCMode (case-insensitive);
// nothing when no row applies.
std::optional<SymbolDoubleClickCommand> ChooseDoubleClickCommand(const std::wstring& cmd, const std::wstring& subCmd,
                                                                 const std::wstring& dcMode,
                                                                 const std::wstring& symbolPath,
                                                                 const std::wstring& filePath,
                                                                 const std::wstring& symbolName);
// Loads the symbol and chooses its double-click command.
std::optional<SymbolDoubleClickCommand> PrepareSymbolDoubleClick(const SymbolInstancePtr& instance,
                                                                 ISymbolDocumentLoader& loader);
