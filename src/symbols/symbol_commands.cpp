/*
 * Prepares what a symbol from the list hands over when it is dragged or double-clicked. Both paths
 * load the symbol's document through a loader and read numbered properties from its symbol layer.
 * A drag gives either the archived document or a command record of fixed size; a double click
 * gives a command id with an argument. The record's writer and reader share one field table, so
 * both sides must agree on it. A step that fails ends in an empty optional.
 */
#include "symbols/symbol_commands.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/log.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "shapes/shape.h"

namespace {

// Held without ownership: whoever sets the loader keeps it alive for as long as calls may reach
// it. Being atomic protects the pointer itself, not the lifetime of the loader behind it.
std::atomic<ISymbolDocumentLoader*> g_loader{nullptr};

// Symbol layer properties.
constexpr uint16_t kPropCmd = 1;
constexpr uint16_t kPropSubCmd = 2;
constexpr uint16_t kPropDCMode = 3;
// StampSymbolLayer writes this property and those numbered 505, 511 and 512. The remaining ones
// are only read here.
constexpr uint16_t kPropFileName = 9;
constexpr uint16_t kPropS1 = 23;
constexpr uint16_t kPropS2 = 24;
constexpr uint16_t kPropDragCursor = 25;
constexpr uint16_t kPropSymbolPath = 505;
constexpr uint16_t kPropResizeDelta = 511;
constexpr uint16_t kPropUnitLabel = 512;

struct CommandField {
    size_t offset;  // in code units
    size_t length;
};
// The fields lie end to end: each offset is the one before plus its length, as in 324 + 32 = 356,
// and the last ends at 1256 + 128 = 1384, the size of the record. Changing one length moves the
// fields after it, and records from a side with the old table no longer read correctly.
constexpr CommandField kFields[7] = {{0, 292}, {292, 32}, {324, 32}, {356, 512}, {868, 128}, {996, 260}, {1256, 128}};
constexpr size_t kRecordUnits = 1384;

// The lines are logged under the symbol dialog's handlers that run these steps.
constexpr const char* kDragScope = "CSymbolDialog::OnListSymbolDrag";
constexpr const char* kDblClkScope = "CSymbolDialog::OnLButtonDblClkList";

// Writes UTF-16 with the low byte first, whatever the byte order of the machine. It adds no
// terminator and relies on the buffer being zeroed.
void PutField(std::vector<uint8_t>& bytes, const CommandField& f, const std::wstring& text)
{
    const std::u16string u = Unicode::ToUtf16(text);
    // A longer text is cut to the field. A text that fills the field exactly leaves no zero behind
    // it, which GetField allows for by also stopping at the field's length.
    const size_t n = std::min(u.size(), f.length);
    for (size_t i = 0; i < n; ++i) {
        bytes[(f.offset + i) * 2] = uint8_t(u[i] & 0xFF);
        bytes[(f.offset + i) * 2 + 1] = uint8_t(u[i] >> 8);
    }
}

std::wstring GetField(const uint8_t* data, const CommandField& f)
{
    std::u16string u;
    for (size_t i = 0; i < f.length; ++i) {
        const char16_t c = char16_t(data[(f.offset + i) * 2] | (data[(f.offset + i) * 2 + 1] << 8));
        if (c == 0)
            break;
        u.push_back(c);
    }
    return Unicode::FromUtf16(u);
}

} // namespace

std::vector<uint8_t> WriteSymbolCommandRecord(const SymbolCommandFields& fields)
{
    std::vector<uint8_t> bytes(kRecordUnits * 2, 0);
    // The order must match kFields and the list in ReadSymbolCommandRecord, since position alone
    // ties a text to its field.
    const std::wstring* texts[7] = {&fields.command, &fields.subCommand, &fields.dragCursor, &fields.text,
                                    &fields.text2,   &fields.symbolPath, &fields.drawingName};
    for (size_t i = 0; i < 7; ++i)
        PutField(bytes, kFields[i], *texts[i]);
    return bytes;
}

bool ReadSymbolCommandRecord(const uint8_t* data, size_t size, SymbolCommandFields& fields)
{
    // A record takes 2768 bytes. A larger buffer is accepted and its tail ignored; with a smaller
    // or null one the caller's fields stay as they were.
    if (!data || size < kRecordUnits * 2)
        return false;
    std::wstring* texts[7] = {&fields.command, &fields.subCommand, &fields.dragCursor, &fields.text,
                              &fields.text2,   &fields.symbolPath, &fields.drawingName};
    for (size_t i = 0; i < 7; ++i)
        *texts[i] = GetField(data, kFields[i]);
    return true;
}

// The application code in front keeps the formats of different applications apart: QWZ gives
// QWZ163_Doc.
std::wstring SymbolDocFormatName(const std::wstring& appCode) { return appCode + L"163_Doc"; }
std::wstring SymbolCmdFormatName(const std::wstring& appCode) { return appCode + L"163_Cmd"; }

void SetSymbolDocumentLoader(ISymbolDocumentLoader* loader) { g_loader = loader; }
ISymbolDocumentLoader* GetSymbolDocumentLoader() { return g_loader; }

std::unique_ptr<ISymbolDocument> DiagramUtil::LoadSymbolDocument(const SymbolInstancePtr& instance, std::wstring& path,
                                                                 std::wstring& error)
{
    // Cleared first, so that a failure does not leave the caller with texts from an earlier call.
    path.clear();
    error.clear();
    // Read once, so the null check and the call use the same loader even if another thread sets a
    // new one in between.
    ISymbolDocumentLoader* loader = g_loader;
    if (!loader) {
        error = L"No symbol document loader";
        return nullptr;
    }
    return loader->LoadSymbolDocument(instance, path, error);
}

void StampSymbolLayer(kShape& layer, const SymbolInstancePtr& instance)
{
    const CSymbol& symbol = *instance->GetSymbol();
    layer.SetProperty(kPropSymbolPath, std::wstring(instance->GetSymbolPath()));
    layer.SetProperty(kPropResizeDelta, std::to_wstring(symbol.ResizeDelta));
    layer.SetProperty(kPropUnitLabel, std::to_wstring(symbol.UnitLabel));
    layer.SetProperty(kPropFileName, std::wstring(symbol.Filename));
}

// Stamps the layer before archiving, because the archived bytes are what the drop receives. A
// missing document, layer or command string is logged and ends the drag without data.
std::optional<SymbolDragData> PrepareSymbolDrag(const SymbolInstancePtr& instance, ISymbolDocumentLoader& loader)
{
    if (!instance)
        return std::nullopt;
    const std::wstring symbolPath(instance->GetSymbolPath());
    const CSymbol& symbol = *instance->GetSymbol();
    std::wstring filePath, error;
    auto doc = loader.LoadSymbolDocument(instance, filePath, error);
    if (!doc) {
        LOG_SCOPE(::Log::ERR, kDragScope, L"Unable to create CDossekDoc for symbol: " + symbolPath + L" Error message: " + error);
        return std::nullopt;
    }
    ISymbolDocument::Missing missing = ISymbolDocument::Missing::None;
    kShape* layer = doc->GetSymbolLayer(missing);
    if (!layer) {
        if (missing == ISymbolDocument::Missing::Workbook)
            LOG_SCOPE(::Log::ERR, kDragScope, L"Unable to obtain workbook for symbol: " + symbolPath);
        else if (missing == ISymbolDocument::Missing::Scene)
            LOG_SCOPE(::Log::ERR, kDragScope, L"Unable to obtain drawing for symbol: " + symbolPath);
        else
            LOG_SCOPE(::Log::ERR, kDragScope, L"Unable to obtain layer for symbol: " + symbolPath);
        return std::nullopt;
    }
    StampSymbolLayer(*layer, instance);

    SymbolDragData data;
    data.dragCursor = layer->GetProperty(kPropDragCursor);
    // Whatever is not a command travels as a whole document, including types such as widget.
    if (symbol.Type != L"command") {
        data.kind = SymbolDragData::Kind::Document;
        if (!doc->Archive(data.bytes))
            return std::nullopt;
        return data;
    }
    SymbolCommandFields fields;
    fields.command = layer->GetProperty(kPropCmd);
    if (fields.command.empty()) {
        LOG_SCOPE(::Log::ERR, kDragScope, L"Unable to obtain command string for symbol cmd: " + symbolPath);
        return std::nullopt;
    }
    fields.subCommand = layer->GetProperty(kPropSubCmd);
    fields.dragCursor = data.dragCursor;
    // The text from the catalogue goes first, since it was chosen for the locale. The one stored
    // in the drawing fills in when there is none.
    fields.text = symbol.SymbolText.empty() ? layer->GetProperty(kPropS1) : std::wstring(symbol.SymbolText);
    fields.text2 = layer->GetProperty(kPropS2);
    fields.symbolPath = symbolPath;
    fields.drawingName = doc->GetFirstSceneName();
    data.kind = SymbolDragData::Kind::Command;
    data.bytes = WriteSymbolCommandRecord(fields);
    return data;
}

// The command is tested before the mode: with SETPATTERN the mode is never looked at, and an
// unknown sub-command gives no result.
std::optional<SymbolDoubleClickCommand> ChooseDoubleClickCommand(const std::wstring& cmd, const std::wstring& subCmd,
                                                                 const std::wstring& dcMode,
                                                                 const std::wstring& symbolPath,
                                                                 const std::wstring& filePath,
                                                                 const std::wstring& symbolName)
{
    using GlobalUtil::EqualsNoCase;
    if (EqualsNoCase(cmd, L"SETPATTERN")) {
        static const struct {
            const wchar_t* sub;
            int id;
        } kPatterns[] = {{L"DASH", kCmdPatternDash},           {L"SINGLESOLID", kCmdPatternSingleSolid},
                         {L"DOUBLESOLID", kCmdPatternDoubleSolid}, {L"DASHSOLID", kCmdPatternDashSolid},
                         {L"INVISIBLE", kCmdPatternInvisible},   {L"DOUBLEDASH", kCmdPatternDoubleDash}};
        for (const auto& p : kPatterns) {
            if (EqualsNoCase(subCmd, p.sub))
                return SymbolDoubleClickCommand{p.id, {}};
        }
        return std::nullopt;
    }
    if (EqualsNoCase(dcMode, L"LPaint"))
        return SymbolDoubleClickCommand{kCmdLinePaint, symbolPath};
    const bool sPaint = EqualsNoCase(dcMode, L"SPaint");
    if (sPaint || EqualsNoCase(dcMode, L"PPaint")) {
        // Composed with its mode prefix, which is then cut off again.
        const std::wstring composed = (sPaint ? L"SPaint:" : L"PPaint:") + filePath + L"\\" + symbolName;
        // Both prefixes are seven characters long, so the cut leaves the file path, a backslash
        // and the name. A prefix of another length would need another number here.
        return SymbolDoubleClickCommand{sPaint ? kCmdSymbolPaint : kCmdPatternPaint, composed.substr(7)};
    }
    return std::nullopt;
}

// Nothing is stamped on the layer here, since the document is discarded on return and only the id
// and the argument text leave the function.
std::optional<SymbolDoubleClickCommand> PrepareSymbolDoubleClick(const SymbolInstancePtr& instance,
                                                                 ISymbolDocumentLoader& loader)
{
    if (!instance)
        return std::nullopt;
    std::wstring filePath, error;
    auto doc = loader.LoadSymbolDocument(instance, filePath, error);
    if (!doc) {
        LOG_SCOPE(::Log::ERR, kDblClkScope, L"Unable to create CDossekDoc from symbol: " + std::wstring(instance->GetSymbolPath()));
        return std::nullopt;
    }
    ISymbolDocument::Missing missing = ISymbolDocument::Missing::None;
    kShape* layer = doc->GetSymbolLayer(missing);
    if (!layer)
        return std::nullopt;
    return ChooseDoubleClickCommand(layer->GetProperty(kPropCmd), layer->GetProperty(kPropSubCmd),
                                    layer->GetProperty(kPropDCMode), std::wstring(instance->GetSymbolPath()), filePath,
                                    std::wstring(instance->GetSymbol()->SymbolName));
}
