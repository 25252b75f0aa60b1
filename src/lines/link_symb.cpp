/*
 * Gives a symbol shape a link that a double click opens, either a file (type 1) or a target named
 * by text (type 2). The work outside the shape goes through a table of callbacks shared by the
 * whole program, which SetLinkSymbHost fills and which is tested entry by entry before use. Adding
 * or removing a type 2 link is announced to that host, and broadcasts rewrite the target when what
 * it names is renamed. The label is refreshed from the host at drawing time.
 */
#include "lines/link_symb.h"

#include <string>

#include "core/desktop_open.h"
#include "drawing/workbook_coll.h"
#include "platform/archive/archive.h"
#include "platform/archive/collections.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kLinkSymb, kRSymb, 1)

namespace {

// A function-local static is built on first use, so the host can be set even during static
// initialisation elsewhere.
kLinkSymbHost& Host()
{
    static kLinkSymbHost host;
    return host;
}

// The length test comes first and keeps b[i] within range in the loop.
bool NoCaseEqual(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace

// Replaces the whole table; a callback left empty in the new host is gone, not kept from the old
// one.
void SetLinkSymbHost(kLinkSymbHost host)
{
    Host() = std::move(host);
}

const kLinkSymbHost& LinkSymbHost()
{
    return Host();
}

// For a shape that is not a link symbol it returns false and leaves kind and text untouched.
bool ReadLinkSymbEvidence(const kShape& shape, int& kind, std::wstring& text)
{
    auto* link = dynamic_cast<const kLinkSymb*>(&shape);
    if (!link)
        return false;
    kind = link->LinkType;
    text = link->LinkTarget;
    return true;
}

kLinkSymb::kLinkSymb(const kRSymb& symbol, const std::wstring& target) : kRSymb(symbol)
{
    LinkTarget = target;
    LinkType = 2;
}

kLinkSymb::kLinkSymb(const kLinkSymb& other) : kRSymb(other)
{
    LinkOption = other.LinkOption;
    LinkType = other.LinkType;
    LinkFile = other.LinkFile;
    LinkTarget = other.LinkTarget;
    LinkInfo = other.LinkInfo;
}

kLinkSymb::~kLinkSymb() = default;

// AssignFrom is called for the shape as a whole, then the link fields are set one by one. A new
// link field has to be added here, in the copy constructor and in both halves of Serialize.
kShape* kLinkSymb::DeepCopy() const
{
    auto* copy = new kLinkSymb();
    copy->AssignFrom(*this);
    copy->LinkOption = LinkOption;
    copy->LinkType = LinkType;
    copy->LinkFile = LinkFile;
    copy->LinkTarget = LinkTarget;
    copy->LinkInfo = LinkInfo;
    return copy;
}

void kLinkSymb::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kRSymb::Serialize(ar);
        ar << LinkOption << LinkType;
        ar.WriteString(LinkFile);
        ar.WriteString(LinkTarget);
        ar.WriteCount(LinkInfo.size());
        for (const std::wstring& s : LinkInfo)
            ar.WriteString(s);
        return;
    }
    // Takes the schema byte off the archive without looking at its value, so the reads below must
    // match the storing order exactly.
    SerializeByte(ar, 0);
    kRSymb::Serialize(ar);
    ar >> LinkOption >> LinkType;
    LinkFile = ar.ReadString();
    LinkTarget = ar.ReadString();
    const size_t n = ar.ReadCount(1);
    LinkInfo.clear();
    for (size_t i = 0; i < n; ++i)
        LinkInfo.push_back(ar.ReadString());
}

// Each entry is split at its first tilde: "Size~12" gives "Size=12", "a~b~c" gives "a=b~c", and an
// entry without a tilde gets an empty value. Three spaces follow each pair.
std::wstring kLinkSymb::GetStatusText() const
{
    std::wstring out;
    for (const std::wstring& line : LinkInfo) {
        const size_t at = line.find(L'~');
        const std::wstring name = at == std::wstring::npos ? line : line.substr(0, at);
        const std::wstring value = at == std::wstring::npos ? std::wstring() : line.substr(at + 1);
        out += name + L"=" + value + L"   ";
    }
    return out;
}

void kLinkSymb::AppendStatusText(std::wstring& out, const DgmScale&) const
{
    out += GetStatusText();
}

void kLinkSymb::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == MouseKind::LeftDouble) {
        if (LinkType == 1 && !LinkFile.empty()) {
            if (Host().openFile)
                Host().openFile(LinkFile);
            else
                OpenWithDesktop(LinkFile);
        } else if (LinkType == 2 && !LinkTarget.empty()) {
            kToolContext* ctx = e.GetToolContext();
            // Without a modeAllowsOpen callback opening is allowed. A refusal still uses up the
            // click, whereas a type 1 link goes on to kShape after opening its file.
            if (Host().openTarget && (!Host().modeAllowsOpen || Host().modeAllowsOpen()))
                Host().openTarget(ctx ? ctx->window : nullptr, LinkTarget);
            return;
        }
        kShape::Ntfy_mouse(e, m);
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        // The menu is only requested here, by leaving its number and position in the tool context.
        if (kToolContext* ctx = e.GetToolContext()) {
            ctx->contextMenu = 2568;
            ctx->menuX = e.point.x;
            ctx->menuY = e.point.y;
        }
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

void kLinkSymb::AnnounceLink(kToolContext& context, bool added)
{
    if (LinkType != 2 || LinkTarget.empty())
        return;
    // The counter rises on removal as well as on adding, so it tells that something changed, not
    // how many links exist.
    if (kAttachColl* attachments = context.document ? context.document->GetAttachColl() : nullptr)
        ++attachments->ChangeCount;
    if (Host().linkChanged)
        Host().linkChanged(context.window, added, LinkTarget);
}

void kLinkSymb::Ntfy_AddedToDocument(kToolContext& context, const kShapePath&)
{
    AnnounceLink(context, true);
}

void kLinkSymb::Ntfy_ReaddedToDocument(kToolContext& context, const kShapePath&)
{
    AnnounceLink(context, true);
}

void kLinkSymb::RemoveCompanionShape(kToolContext& context)
{
    // Announced before the base class removes anything, while the target is still at hand.
    AnnounceLink(context, false);
    kRSymb::RemoveCompanionShape(context);
}

void kLinkSymb::Draw(SDC& dc)
{
    if (ksText* t = GetTextElement(); t && dc.m_attachments && Host().exhibitLabel) {
        const std::wstring label = Host().exhibitLabel(dc.m_attachments, LinkTarget);
        // Text and layout are touched only when the label differs, so an ordinary repaint does not
        // lay the text out again.
        if (label != t->TheText) {
            t->SetText(label);
            t->InvalidateLayout();
        }
    }
    kRSymb::Draw(dc);
}

void kLinkSymb::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"SCNMCHANGE") {
        // The argument reads old=new and is split at the first equals sign: "Plan A=Plan B" turns
        // a target of "plan a" into "Plan B". The guidMap lookup below has no such case folding of
        // its own.
        const size_t eq = argument.find(L'=');
        if (eq != std::wstring::npos && NoCaseEqual(argument.substr(0, eq), LinkTarget))
            LinkTarget = argument.substr(eq + 1);
    } else if (code == L"GUIDS_ATTACH_REPLACED") {
        if (!LinkTarget.empty() && record.guidMap) {
            auto it = record.guidMap->find(LinkTarget);
            if (it != record.guidMap->end())
                LinkTarget = it->second;
        }
    }
    // Passed on for every code, including the two handled above, so the base class can update its
    // own data.
    kRSymb::Ntfy_Broadcast(code, argument, record);
}
