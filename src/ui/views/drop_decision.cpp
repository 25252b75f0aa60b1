/*
 * Turns a drag block into a decision in two steps: the format name's ending selects document or
 * command, then the bytes are checked for that kind. A document is judged by size alone, while a
 * command is parsed and its texts moved into the result.
 */
#include "ui/views/drop_decision.h"

#include <cwctype>

#include "drawing/icon_layer.h"

namespace dnd {

namespace {

bool DropNameEndsWith(std::wstring_view name, std::wstring_view suffix)
{
    // The name must be longer than the suffix: "A_Doc" matches, "_Doc" alone does not. Testing the
    // size first also keeps the subtraction from wrapping.
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::wstring DropUpper(std::wstring s)
{
    for (wchar_t& c : s)
        c = wchar_t(std::towupper(wint_t(c)));
    return s;
}

} // namespace

DropFormat ClassifyDropFormat(std::wstring_view formatName)
{
    if (DropNameEndsWith(formatName, L"_Doc"))
        return DropFormat::kDocument;
    if (DropNameEndsWith(formatName, L"_Cmd"))
        return DropFormat::kCommand;
    return DropFormat::kNone;
}

DropDecision DecideDrop(std::wstring_view formatName, std::span<const uint8_t> bytes, bool readOnly)
{
    // Starts as refused, so each early return below is a refusal unless kind was set.
    DropDecision d;
    if (readOnly)
        return d;
    switch (ClassifyDropFormat(formatName)) {
    case DropFormat::kDocument:
        if (!bytes.empty() && bytes.size() <= kMaxDroppedDocument)
            d.kind = DropKind::kDocument;
        return d;
    case DropFormat::kCommand: {
        if (bytes.size() != kCommandRecord::kSize)
            return d;
        kCommandRecord r;
        if (!kCommandRecord::Read(bytes, r) || r.cmd.empty())
            return d;
        d.cmd = DropUpper(std::move(r.cmd));
        // Compared after upper-casing, so "*DimLine" matches too; every text stays empty for this
        // kind.
        if (d.cmd == L"*DIMLINE") {
            d.cmd.clear();
            d.kind = DropKind::kDimensionLine;
            return d;
        }
        d.subCmd = DropUpper(std::move(r.subCmd));
        d.dragCursor = DropUpper(std::move(r.dragCursor));
        d.s1 = std::move(r.s1);
        d.s2 = std::move(r.s2);
        d.path = std::move(r.symbolSetPath);
        d.further = std::move(r.drawingName);
        d.kind = d.cmd == L"LINKEV" ? DropKind::kEvidenceLink : DropKind::kCommand;
        return d;
    }
    case DropFormat::kNone:
        break;
    }
    return d;
}

} // namespace dnd
