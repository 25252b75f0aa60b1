#pragma once
// kCfTxt: a wrapped rectangle that carries a text, drawn without fill and line. It can
// size itself to its text at every draw; drawn with the text tool it asks for its text
// at once and is added only when the text is not blank.
#include <string>

#include "figures/cf_wrap.h"

class ksText;

class kCfTxt : public kCfWrap {
    DECLARE_SERIAL(kCfTxt)
public:
    static constexpr uint8_t kSchema = 2;
    // "To draw a text box: ..."
    int GetPromptText(std::wstring& out) const override { return LoadPrompt(5091, out); }

    kCfTxt();
    explicit kCfTxt(const WorldRect& rect);
    kCfTxt(const ksText& text, const WorldRect& rect, double rotation);
    kCfTxt(const kCfTxt& other);

    uint8_t AutoSize = 0;
    const std::wstring& GetLaidOutText() const { return m_laidOut; }
    // A text box turns whatever its figure.
    bool Qry_CanRotate() const override { return true; }

    void Serialize(CArchive& ar) override;
    // The editor's SVG form: a cluster of the figure ("textBox") and the text.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    std::wstring GetTypeWord() const override { return L"textbox"; }
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    int Qry_CreateCursor(event_mouse& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    bool Exec_CommitCreate(kToolContext& context, kCmdMachine& machine, bool select) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override { (void)event, (void)machine; return 2518; }
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5611; }
    int GetCursorId() const override { return 4296; }
    virtual bool Qry_Reserved() const { return false; }

    // Fits the rectangle to the text (the AutoSize step of drawing).
    void FitToText(SDC& dc);

private:
    void InitStyle();
    std::wstring m_laidOut;
};
