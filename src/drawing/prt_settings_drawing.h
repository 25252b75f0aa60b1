#pragma once
// kPrtSettingsDrawing: the print settings older drawing archives carry. The drawing
// reads them to get past them and keeps nothing.
#include <cstdint>

#include "core/prt_settings.h"
#include "platform/archive/runtime_class.h"

class kPrtSettingsDrawing : public CObject {
    DECLARE_SERIAL(kPrtSettingsDrawing)
public:
    static constexpr uint8_t kSchema = 1;

    kPrtSettingsEx settings;
    int16_t copies = 1;
    int16_t fitToPage = 0;

    // Schema byte, printer name, orientation, paper size, paper source, the four texts,
    // copies and the fit-to-page flag.
    void Serialize(CArchive& ar) override;
};
