#include "lines/link_symb.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "platform/archive/archive.h"
#include "platform/archive/collections.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/text_style.h"

extern char** environ;

IMPLEMENT_SERIAL(kLinkSymb, kRSymb, 1)

namespace {

kLinkSymbHost& Host()
{
    static kLinkSymbHost host;
    return host;
}

std::string ToUtf8(const std::wstring& w)
{
    std::string out;
    for (wchar_t c : w) {
        const uint32_t u = uint32_t(c);
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (u >> 18)));
            out.push_back(char(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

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

void SetLinkSymbHost(kLinkSymbHost host)
{
    Host() = std::move(host);
}

const kLinkSymbHost& LinkSymbHost()
{
    return Host();
}

bool OpenFileWithDesktop(const std::wstring& path)
{
    const std::string p = ToUtf8(path);
    struct stat st {};
    if (p.empty() || p.find('\0') != std::string::npos || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(p.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open hands the file to the opener and exits; do not leave a zombie.
    int status = 0;
    waitpid(pid, &status, WNOHANG);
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

void kLinkSymb::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == 3) {
        if (LinkType == 1 && !LinkFile.empty()) {
            if (Host().openFile)
                Host().openFile(LinkFile);
            else
                OpenFileWithDesktop(LinkFile);
        } else if (LinkType == 2 && !LinkTarget.empty()) {
            if (Host().openTarget && (!Host().modeAllowsOpen || Host().modeAllowsOpen()))
                Host().openTarget(LinkTarget);
            return;
        }
        kShape::Ntfy_mouse(e, m);
        return;
    }
    if (e.kind == 5) {
        if (kToolContext* ctx = e.GetToolContext()) {
            ctx->contextMenu = 2568;
            ctx->menuX = e.point.x;
            ctx->menuY = e.point.y;
        }
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

void kLinkSymb::AnnounceLink(bool added)
{
    if (LinkType != 2 || LinkTarget.empty())
        return;
    if (Host().bumpAttachments)
        Host().bumpAttachments(nullptr);
    if (Host().linkChanged)
        Host().linkChanged(added, LinkTarget);
}

void kLinkSymb::Ntfy_AddedToDocument()
{
    AnnounceLink(true);
}

void kLinkSymb::Ntfy_ReaddedToDocument()
{
    AnnounceLink(true);
}

void kLinkSymb::RemoveCompanionShape(kToolContext& context)
{
    AnnounceLink(false);
    kRSymb::RemoveCompanionShape(context);
}

void kLinkSymb::Draw(SDC& dc)
{
    if (ksText* t = GetTextElement(); t && dc.m_attachments && Host().exhibitLabel) {
        const std::wstring label = Host().exhibitLabel(dc.m_attachments, LinkTarget);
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
    kRSymb::Ntfy_Broadcast(code, argument, record);
}
