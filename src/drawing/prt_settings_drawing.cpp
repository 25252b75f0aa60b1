/*
 * Writes a fixed run of print settings to an archive and reads them back in the same order, behind
 * a schema byte that is checked before any field is taken.
 */
#include "drawing/prt_settings_drawing.h"

#include "platform/archive/archive.h"

IMPLEMENT_SERIAL(kPrtSettingsDrawing, CObject, 1)

void kPrtSettingsDrawing::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kSchema;
        ar.WriteString(settings.printerName);
        ar << settings.orientation << settings.paperSize << settings.paperSource;
        for (const std::wstring& t : settings.texts)
            ar.WriteString(t);
        ar << copies << fitToPage;
        return;
    }
    const uint8_t schema = ar.ReadValue<uint8_t>();
    // Schemas start at 1, so 0 is refused like a number above kSchema; while kSchema is 1, only 1
    // passes.
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "kPrtSettingsDrawing schema");
    settings.printerName = ar.ReadString();
    settings.orientation = ar.ReadValue<int16_t>();
    settings.paperSize = ar.ReadValue<int16_t>();
    settings.paperSource = ar.ReadValue<int16_t>();
    for (std::wstring& t : settings.texts)
        t = ar.ReadString();
    copies = ar.ReadValue<int16_t>();
    fitToPage = ar.ReadValue<int16_t>();
}
