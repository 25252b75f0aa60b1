#include "drawing/strm_wrap_drawing.h"

#include <cwctype>
#include <fstream>
#include <system_error>

#include "core/text_util.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"

IMPLEMENT_SERIAL(kStrmWrapDrawing, kDrawing, 1)

namespace {

std::filesystem::path ToPath(const std::wstring& text)
{
    return std::filesystem::path(Unicode::ToUtf8(text));
}

std::wstring Extension(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

}  // namespace

kStrmWrapDrawing::kStrmWrapDrawing(const std::wstring& name, const DgmScale& scale, const std::wstring& path,
                                   kResult& result)
    : kDrawing(name, scale), m_path(path)
{
    std::error_code ec;
    std::filesystem::path p = ToPath(path);
    bool regular = std::filesystem::is_regular_file(p, ec);
    uint64_t size = regular ? std::filesystem::file_size(p, ec) : 0;
    std::ifstream probe(p, std::ios::binary);
    if (!regular || ec || !probe) {
        result = KRESULT(0);
        result.AddMessage(5195, true).ReplaceArg(path, 1);
        result.AddException(L"The file cannot be opened", true);
        m_path.clear();
        return;
    }
    if (size == 0) {
        result = KRESULT(0);
        result.AddMessage(6794, true).ReplaceArg(path, 1);
        m_path.clear();
        return;
    }
    if (size >= kMaxFileBytes) {
        result = KRESULT(0);
        result.AddMessage(6782, true).ReplaceArg(Unicode::FromUtf8(p.filename().string()), 1);
        m_path.clear();
        return;
    }
    result = kResult(1);
    result.AddMessageText(L"", true);
    std::wstring ext = Extension(path);
    for (auto& c : ext)
        c = wchar_t(std::towupper(c));
    SetProperty(1501, ext.empty() ? L"File" : ext + L" File");
    SetProperty(1503, std::to_wstring((size + 1024) / 1024) + L" KB");
}

void kStrmWrapDrawing::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kDrawing::Serialize(ar);
        ar.WriteString(m_path);
        if (m_linkedName.empty() && !m_content.empty()) {
            ar << uint32_t(m_content.size());
            ar.Write(m_content.data(), m_content.size());
        } else {
            ar << uint32_t(0);
        }
        ar.WriteString(m_linkedName);
        return;
    }
    uint8_t schema = SerializeByte(ar, 0);
    kDrawing::Serialize(ar);
    m_path = ar.ReadString();
    uint32_t n = ar.ReadValue<uint32_t>();
    m_content.clear();
    if (n > 0) {
        if (n > ar.BytesLeft())
            throw ArchiveException(ArchiveException::badCount, "wrapped file bytes");
        std::span<const uint8_t> bytes = ar.ReadBlock(n);
        m_content.assign(bytes.begin(), bytes.end());
    }
    m_linkedName = schema >= 2 ? ar.ReadString() : std::wstring();
}

kShape* kStrmWrapDrawing::Clone() const
{
    auto* copy = new kStrmWrapDrawing();
    copy->m_content = m_content;
    copy->m_path = m_path;
    copy->CopyFrom(*this);
    // The copy shows the same stored file.
    copy->m_linkedName = m_linkedName;
    return copy;
}

void kStrmWrapDrawing::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument,
                                      kBroadcastResources& record)
{
    if (code == BroadcastCode::GuidsAttachReplaced && !m_linkedName.empty()) {
        if (record.guidMap) {
            auto it = record.guidMap->find(m_linkedName);
            if (it != record.guidMap->end())
                m_linkedName = it->second;
        }
        return;
    }
    kDrawing::Ntfy_Broadcast(code, argument, record);
}

std::wstring kStrmWrapDrawing::MakeTemporaryFileName() const
{
    bool bare = !m_linkedName.empty() && m_linkedName.find_first_of(L"\\/:") == std::wstring::npos &&
                m_linkedName.find(L"..") == std::wstring::npos;
    std::wstring name = bare ? m_linkedName : GlobalUtil::NewGuidString();
    std::wstring ext = Extension(m_path);
    bool plain = !ext.empty();
    for (wchar_t c : ext)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
            plain = false;
    return plain ? name + L"." + ext : name;
}

bool kStrmWrapDrawing::ExportContentTo(const std::filesystem::path& folder, std::filesystem::path& outPath) const
{
    if (m_content.empty())
        return false;
    outPath = folder / ToPath(MakeTemporaryFileName());
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_content.data()), std::streamsize(m_content.size()));
    return bool(out);
}
