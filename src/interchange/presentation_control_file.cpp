/*
 * Gathers sections and keys in memory and stores them as one INI file. Write puts values into
 * vectors that keep the order of first writing, while maps from folded names to vector positions
 * serve the lookups of Write, Get and HasSection. Bytes turns the vectors into text, and Save
 * stores those bytes through a temporary file. Entries are not removed or reordered, which keeps
 * the stored positions valid.
 */
#include "interchange/presentation_control_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "core/log.h"
#include "platform/win32/unicode.h"

namespace {

std::wstring FoldProfileName(std::wstring_view name)
{
    std::wstring folded(name);
    for (wchar_t& c : folded)
        c = wchar_t(std::towlower(wint_t(c)));
    return folded;
}

// Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
// and 0xDE00, stored as the bytes 3D D8 00 DE. Values past 0x10FFFF have no UTF-16 form and become
// 0xFFFD.
void AppendUtf16Le(std::string& out, std::wstring_view text)
{
    for (wchar_t c : text) {
        uint32_t cp = uint32_t(c);
        auto unit = [&out](uint32_t u) {
            out.push_back(char(u & 0xFF));
            out.push_back(char((u >> 8) & 0xFF));
        };
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else if (cp > 0x10FFFF) {
            unit(0xFFFD);
        } else {
            unit(cp);
        }
    }
}

} // namespace

std::wstring BriefingLineBreaks(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            // Skipping the LF makes a CR LF pair one break, not two.
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out += L"<br />";
        } else if (c == L'\n') {
            out += L"<br />";
        } else {
            out += c;
        }
    }
    return out;
}

void PresentationControlFile::Write(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    // Only the value is cleaned, so section and key must come without line ends of their own.
    std::wstring clean = BriefingLineBreaks(value);
    std::erase(clean, L'\0');
    const std::wstring sectionKey = FoldProfileName(section);
    auto found = m_index.find(sectionKey);
    if (found == m_index.end()) {
        // The size before push_back is the position the new section is about to get.
        found = m_index.emplace(sectionKey, m_sections.size()).first;
        m_sections.push_back({std::wstring(section), {}, {}});
    }
    Section& s = m_sections[found->second];
    const std::wstring keyName = FoldProfileName(key);
    // A rewrite keeps the first spelling of the key: Title=A followed by TITLE=B is saved as
    // Title=B.
    if (auto at = s.index.find(keyName); at != s.index.end()) {
        s.entries[at->second].value = std::move(clean);
        return;
    }
    s.index.emplace(keyName, s.entries.size());
    s.entries.push_back({std::wstring(key), std::move(clean)});
}

void PresentationControlFile::WriteInt(std::wstring_view section, std::wstring_view key, long long value)
{
    Write(section, key, std::to_wstring(value));
}

std::wstring PresentationControlFile::Get(std::wstring_view section, std::wstring_view key) const
{
    const auto s = m_index.find(FoldProfileName(section));
    if (s == m_index.end())
        return {};
    const Section& sec = m_sections[s->second];
    const auto k = sec.index.find(FoldProfileName(key));
    return k == sec.index.end() ? std::wstring() : sec.entries[k->second].value;
}

bool PresentationControlFile::HasSection(std::wstring_view section) const
{
    return m_index.count(FoldProfileName(section)) != 0;
}

std::string PresentationControlFile::Bytes() const
{
    std::string out("\xFF\xFE", 2);
    std::wstring line;
    for (const Section& s : m_sections) {
        line.assign(L"[").append(s.name).append(L"]\r\n");
        AppendUtf16Le(out, line);
        for (const Entry& e : s.entries) {
            line.assign(e.key).append(L"=").append(e.value).append(L"\r\n");
            AppendUtf16Le(out, line);
        }
    }
    return out;
}

bool PresentationControlFile::Save(const std::wstring& path) const
{
    const std::string target = Unicode::ToUtf8(path);
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkstemp gives it owner-only access, which the saved file keeps.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        LOG_SCOPE(Log::ERR, "PresentationControlFile::Save", L"Unable to create a file beside " + path);
        return false;
    }
    const std::string bytes = Bytes();
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // close stands first in the expression so that the descriptor is released even after a failed
    // write; its own error also counts as a failure.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    LOG_SCOPE(Log::ERR, "PresentationControlFile::Save", L"Unable to write " + path);
    return false;
}
