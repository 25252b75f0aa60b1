#pragma once
// kLinkSymb: a symbol that stands for a link, either a file opened with the desktop's
// opener (type 1) or a scene or attachment of the case (type 2) whose exhibit label it
// shows and which the main frame opens on a double-click.
#include <functional>
#include <string>
#include <vector>

#include "lines/r_symb.h"

class kAttachColl;
class kViewWindow;

// What a linked symbol needs of the layers above: installed by the shell; every
// member may stay empty.
struct kLinkSymbHost {
    // Message 1763 to the frame of the view (null when the event has none): open the
    // linked scene or attachment (the host keeps its own copy).
    std::function<void(kViewWindow* view, const std::wstring& target)> openTarget;
    // Message 1767 (sent to the frame of the view, null when the context has none): the
    // link entered (true) or left (false) a layer.
    std::function<void(kViewWindow* view, bool added, const std::wstring& target)> linkChanged;
    // The exhibit label of an attachment or scene; empty when unknown.
    std::function<std::wstring(kAttachColl*, const std::wstring& target)> exhibitLabel;
    // Whether the application's mode flag 2 is set.
    std::function<bool()> modeAllowsOpen;
    // Opens a file with the desktop's opener; the default spawns xdg-open.
    std::function<bool(const std::wstring& path)> openFile;
};
void SetLinkSymbHost(kLinkSymbHost host);
const kLinkSymbHost& LinkSymbHost();

// A link symbol's type and target as an evidence link; false for any other shape.
bool ReadLinkSymbEvidence(const kShape& shape, int& kind, std::wstring& text);

class kLinkSymb : public kRSymb {
    DECLARE_SERIAL(kLinkSymb)
public:
    static constexpr uint8_t kSchema = 1;
    // The editor's attachment marker.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;

    kLinkSymb() = default;
    // A link made from a library symbol (copied), with the target and type 2.
    kLinkSymb(const kRSymb& symbol, const std::wstring& target);
    kLinkSymb(const kLinkSymb& other);
    ~kLinkSymb() override;

    uint8_t LinkOption = 0;
    uint8_t LinkType = 0;
    std::wstring LinkFile;
    std::wstring LinkTarget;
    std::vector<std::wstring> LinkInfo;

    void Serialize(CArchive& ar) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_AddedToDocument(kToolContext& context, const kShapePath& record) override;
    void Ntfy_ReaddedToDocument(kToolContext& context, const kShapePath& record) override;
    void RemoveCompanionShape(kToolContext& context) override;
    void Draw(SDC& dc) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2568; }
    // The status text: the lines of LinkInfo, not the frame's.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    std::wstring GetStatusText() const;
    kShape* Clone() const override { return new kLinkSymb(*this); }
    kShape* DeepCopy() const override;

private:
    void AnnounceLink(kToolContext& context, bool added);
};
