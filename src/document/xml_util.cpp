/*
 * Reads typed values through an XML cursor and tells from the first elements of an SVG file
 * whether it is a diagram or a template. For the SVG question the file goes in pieces through a
 * clipper that shortens long tokens and on to expat, whose handlers track the depth in a shared
 * state and stop the parser once the answer is certain. A file in an encoding expat does not know
 * is opened again and read with the cursor instead. Content that breaks off or is malformed before
 * an answer counts as neither kind.
 */
#include "document/xml_util.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <string>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"

namespace XmlUtil {
namespace {

// Restores the position it found when it goes (the helpers below only read).
class PositionKeeper {
public:
    // Takes the mark before the caller moves the cursor, and the destructor returns to it on every
    // exit path. With keep false the cursor stays where the search left it. The cursor is held by
    // reference and must outlive the keeper.
    PositionKeeper(XmlCursor& doc, bool keep) : m_doc(doc), m_keep(keep)
    {
        if (m_keep)
            m_mark = m_doc.GetMark();
    }
    ~PositionKeeper()
    {
        if (m_keep)
            m_doc.GoToMark(m_mark);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    XmlCursor& m_doc;
    bool m_keep;
    XmlCursor::Mark m_mark{};
};

} // namespace

// Reads as far as the number goes and ignores the rest: "  -12abc" gives -12, and a lone "-" or
// "abc" gives 0.
int LeadingInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The limit is one above the largest int so that -2147483648 can still be formed. Clamping
        // at each digit also keeps the next multiplication by 10 far inside long long, however
        // many digits follow.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    // Only a positive number can still be one too large here: 2147483648 becomes 2147483647.
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<int>(value);
}

namespace {

bool HasSvgExtension(const std::wstring& path)
{
    return GlobalUtil::EqualsNoCase(FileUtil::GetExtension(path), L".svg");
}

// The cursor reports its result as XML, so a second cursor parses it. Without a file_error element
// nothing is logged and errorText stays as it was. A caller that passes errorText gets the message
// there, and only the path is logged.
void LogOpenFailure(const XmlCursor& doc, const std::wstring& path, std::wstring* errorText)
{
    XmlCursor result;
    if (!result.SetDoc(doc.GetResult()) || !result.FindElem(L"file_error"))
        return;
    const std::wstring message = result.GetAttrib(L"msg");
    if (errorText)
        *errorText = message;
    LOG_ERR(L"Unable to load xml file: " + path);
    if (!errorText)
        LOG_ERR(L"CMarkup Err: " + message);
}

// The cursor's reading of the first elements, for encodings expat does not know.
bool CursorIsTemplate(const std::wstring& path)
{
    XmlCursor doc;
    if (!doc.Open(path, XmlCursor::MDF_READFILE)) {
        LogOpenFailure(doc, path, nullptr);
        return false;
    }
    const bool found = doc.FindElem(L"/svg/metadata/template");
    doc.Close();
    return found;
}

bool CursorIsDiagram(const std::wstring& path, std::wstring& errorText)
{
    XmlCursor doc;
    if (!doc.Open(path, XmlCursor::MDF_READFILE)) {
        LogOpenFailure(doc, path, &errorText);
        return false;
    }
    bool result = false;
    // The order matters, as each step starts from the position the last one left: the attribute is
    // tested on the root before entering it. Only the first g at each level is looked at.
    if (doc.FindElem(L"/svg") && doc.HasAttrib(L"diagramVersion") && doc.IntoElem() && doc.FindElem(L"g")
        && doc.IntoElem() && doc.FindElem(L"g"))
        result = GlobalUtil::EqualsNoCase(doc.GetAttrib(L"data-dojo-attach-point"), L"viewport");
    doc.Close();
    return result;
}

// Shortens over-long attribute values, comments and processing instructions on their
// way to expat, which keeps a token whole until it ends (an embedded image of 50 MB
// would be held, and scanned again with every piece). Text and CDATA go through, as
// expat reports them in pieces. The result stays well-formed when the input was: cuts
// fall between characters and outside character references. UTF-16 input goes through
// unchanged.
class LongTokenClipper {
public:
    static constexpr size_t kKeep = 1024;
    // Extra bytes granted to a character reference that began before the limit, so that it can
    // reach its semicolon.
    static constexpr size_t kRefSlack = 64;

    // Replaces out with the filtered piece. The state lives in the members, so a token may be
    // split between calls at any byte, and the pieces must come in stream order.
    void Filter(const char* in, size_t n, std::string& out)
    {
        out.clear();
        size_t i = 0;
        if (!m_started && n > 0) {
            m_started = true;
            // Two bytes tell UTF-16: a byte order mark, or '<' with a zero byte before or after
            // it. The byte-wise states below would misread such input.
            const uint8_t b0 = uint8_t(in[0]), b1 = n > 1 ? uint8_t(in[1]) : 0;
            m_passThrough = (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || (b0 == '<' && b1 == 0) ||
                            (b0 == 0 && b1 == '<');
        }
        if (m_passThrough) {
            out.assign(in, n);
            return;
        }
        while (i < n) {
            // Text is copied in bulk up to the next '<'; the other states need every byte.
            if (m_state == Text) {
                const void* lt = std::memchr(in + i, '<', n - i);
                const size_t end = lt ? size_t(static_cast<const char*>(lt) - in) : n;
                out.append(in + i, end - i);
                i = end;
                if (lt) {
                    out += '<';
                    ++i;
                    m_state = Lt;
                }
                continue;
            }
            Step(in[i++], out);
        }
    }

private:
    enum State { Text, Lt, Tag, Value, Bang, Comment, CData, Pi, Decl };

    // Continuation bytes are kept past the limit so that a cut never splits a UTF-8 character: if
    // C3 is the last byte below the limit, the A9 after it still goes through.
    static bool IsContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

    // Whether byte c of a clipped run is kept; counts it.
    bool KeepInRun(char c, bool inRef)
    {
        // Once a run has begun to drop it drops to its end; otherwise a later continuation byte
        // would be let through alone.
        if (m_dropping)
            return false;
        if (m_count < kKeep || IsContinuation(c) || (inRef && m_count < kKeep + kRefSlack)) {
            ++m_count;
            return true;
        }
        m_dropping = true;
        return false;
    }

    // Starts a run with fresh counters. m_quote and m_depth are not reset, so states that use them
    // set them on entry.
    void Enter(State s)
    {
        m_state = s;
        m_count = 0;
        m_dropping = false;
        m_inRef = false;
        m_w1 = m_w2 = 0;
        m_lastKept = 0;
    }

    void Step(char c, std::string& out)
    {
        switch (m_state) {
        case Text:
            break;
        case Lt:
            out += c;
            if (c == '!') {
                m_bang.clear();
                m_state = Bang;
            } else if (c == '?') {
                Enter(Pi);
            } else {
                // Start and end tags share one state, since only quotes and '>' matter in them.
                m_state = c == '>' ? Text : Tag;
            }
            return;
        case Tag:
            out += c;
            if (c == '"' || c == '\'') {
                Enter(Value);
                m_quote = c;
            } else if (c == '>') {
                m_state = Text;
            }
            return;
        case Value:
            // The closing quote is written even while dropping, or the rest of the document would
            // fall into the value. The other kind of quote is plain content here.
            if (c == m_quote) {
                out += c;
                m_state = Tag;
                return;
            }
            {
                // The state before this byte is remembered so that the semicolon closing a
                // reference still gets the slack. With '&' as byte 1023 of a value, "&amp;" runs
                // to byte 1027 and is kept whole; the next character is dropped.
                const bool refOpen = m_inRef;
                // An '&' at or past the limit is dropped itself, so it must not earn the slack.
                if (!m_dropping && c == '&' && m_count < kKeep)
                    m_inRef = true;
                else if (c == ';')
                    m_inRef = false;
                if (KeepInRun(c, refOpen || m_inRef))
                    out += c;
            }
            return;
        case Bang: {
            out += c;
            m_bang += c;
            static constexpr std::string_view kComment = "--", kCData = "[CDATA[";
            // Characters collect until they spell one of the two openings or can no longer become
            // either: the 'D' of "<!DOCTYPE" fits neither and leads to Decl.
            if (m_bang == kComment) {
                Enter(Comment);
            } else if (m_bang == kCData) {
                Enter(CData);
            } else if (!kComment.starts_with(m_bang) && !kCData.starts_with(m_bang)) {
                Enter(Decl);
                m_depth = 0;
                m_quote = 0;
                // The byte is already written and the Decl step writes it again, so it is taken
                // back first. Stepping again lets a quote, bracket or '>' count at once.
                out.pop_back();
                Step(c, out);
            }
            return;
        }
        case Comment:
        case Pi: {
            const bool comment = m_state == Comment;
            // The last two bytes are tracked even while dropping, so the end is found in the part
            // cut away. Entering the state cleared them, so the dashes of "<!--" do not count
            // towards the end.
            const bool end = comment ? (m_w2 == '-' && m_w1 == '-' && c == '>') : (m_w1 == '?' && c == '>');
            m_w2 = m_w1;
            m_w1 = c;
            if (!m_dropping) {
                if (end || KeepInRun(c, false)) {
                    out += c;
                    m_lastKept = c;
                    if (end)
                        m_state = Text;
                    return;
                }
                // Reached once, at the first dropped byte. A kept '-' followed by the closing
                // "-->" would read "--->"; the space makes it "- -->".
                if (comment && m_lastKept == '-')
                    out += ' ';  // no "--" may appear where the comment is cut
            }
            if (end) {
                // The first bytes of the terminator were dropped with the run, so it is written
                // out whole.
                out += comment ? "-->" : "?>";
                m_state = Text;
            }
            return;
        }
        // Copied whole; the state exists only so that '<' and quotes inside are not taken for
        // markup before "]]>".
        case CData:
            out += c;
            if (m_w2 == ']' && m_w1 == ']' && c == '>')
                m_state = Text;
            m_w2 = m_w1;
            m_w1 = c;
            return;
        case Decl:
            out += c;
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '[') {
                ++m_depth;
            } else if (c == ']') {
                // A '>' ends the declaration only outside quotes and brackets. In "<!DOCTYPE svg
                // [<!ENTITY a 'x'>]>" the first '>' is at depth 1 and is passed over; the last is
                // at depth 0.
                --m_depth;
            } else if (c == '>' && m_depth <= 0) {
                m_state = Text;
            }
            return;
        }
    }

    State m_state = Text;
    bool m_started = false;
    bool m_passThrough = false;
    bool m_dropping = false;
    bool m_inRef = false;
    char m_quote = 0;
    char m_w1 = 0, m_w2 = 0;
    char m_lastKept = 0;
    size_t m_count = 0;
    int m_depth = 0;
    std::string m_bang;
};

// What the expat handlers share during one scan. The seen flags limit the search to the first
// metadata or g child of the root; the in flags say that element has been entered.
struct StreamState {
    XML_Parser parser = nullptr;
    bool wantTemplate = false;
    SvgStreamScan* scan = nullptr;
    int depth = 0;
    bool rootHasVersion = false;
    bool firstGroupSeen = false;
    bool inFirstGroup = false;
    bool metadataSeen = false;
    bool inMetadata = false;
};

// Records the answer before stopping. The stop makes XML_Parse return an error, and the outcome is
// what tells this from a real one.
void Decide(StreamState& s, bool value)
{
    if (s.wantTemplate)
        s.scan->isTemplate = value;
    else
        s.scan->isDiagram = value;
    s.scan->outcome = SvgStreamScan::Outcome::Decided;
    XML_StopParser(s.parser, XML_FALSE);
}

// expat passes names and values in turn, ended by a null; a missing name gives null.
const char* Attribute(const XML_Char** atts, const char* name)
{
    for (int i = 0; atts[i] && atts[i + 1]; i += 2)
        if (std::strcmp(atts[i], name) == 0)
            return atts[i + 1];
    return nullptr;
}

void XMLCALL OnStreamStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto& s = *static_cast<StreamState*>(data);
    // Handlers can still be called after the stop, and a late one must not overturn the answer.
    if (s.scan->outcome == SvgStreamScan::Outcome::Decided)
        return;
    // The root is 1, its children 2 and their children 3; deeper elements are only counted. For a
    // template, svg, metadata and template arrive at 1, 2 and 3 and the answer is true.
    ++s.depth;
    if (s.depth == 1) {
        if (std::strcmp(name, "svg") != 0 || (!s.wantTemplate && !Attribute(atts, "diagramVersion")))
            Decide(s, false);
    } else if (s.depth == 2) {
        if (s.wantTemplate && !s.metadataSeen && std::strcmp(name, "metadata") == 0)
            s.metadataSeen = s.inMetadata = true;
        else if (!s.wantTemplate && !s.firstGroupSeen && std::strcmp(name, "g") == 0)
            s.firstGroupSeen = s.inFirstGroup = true;
    } else if (s.depth == 3) {
        if (s.inMetadata && std::strcmp(name, "template") == 0) {
            Decide(s, true);
        } else if (s.inFirstGroup && std::strcmp(name, "g") == 0) {
            // The first inner g settles it either way: without the attribute, or with another
            // value, the file is no diagram, whatever follows.
            const char* point = Attribute(atts, "data-dojo-attach-point");
            Decide(s, point && GlobalUtil::EqualsNoCase(GlobalUtil::FromUtf8(point), L"viewport"));
        }
    }
}

void XMLCALL OnStreamEnd(void* data, const XML_Char*)
{
    auto& s = *static_cast<StreamState*>(data);
    if (s.scan->outcome == SvgStreamScan::Outcome::Decided)
        return;
    // the first group or metadata element, or the root, closed without an answer
    if (s.depth <= 2 && (s.depth == 1 || s.inFirstGroup || s.inMetadata))
        Decide(s, false);
    --s.depth;
}

// Opens an SVG file for scanning: only a regular file, checked without blocking, so a
// FIFO or device named like a diagram is never waited on. False with errno set.
bool OpenSvgFileStream(const std::wstring& path, std::ifstream& in)
{
    const std::string native = GlobalUtil::ToUtf8(path);
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer. O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Chosen before the close and put into errno after it, as closing may change errno. If fstat
    // failed, the zeroed st is no directory and the error is ENODEV.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    if (!regular) {
        errno = err;
        return false;
    }
    in.open(native, std::ios::binary);
    return bool(in);
}

} // namespace

SvgStreamScan ScanSvgStream(std::istream& in, bool wantTemplate)
{
    SvgStreamScan scan;
    XML_Parser parser = XML_ParserCreate(nullptr);
    // Without a parser the outcome stays Undecided and both flags false.
    if (!parser)
        return scan;
    StreamState state;
    state.parser = parser;
    state.wantTemplate = wantTemplate;
    // The handlers write the result through this pointer, so scan must stay in place until parsing
    // ends.
    state.scan = &scan;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStreamStart, OnStreamEnd);
    char buffer[64 * 1024];
    LongTokenClipper clipper;
    std::string piece;
    piece.reserve(sizeof buffer);
    for (;;) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        // A short read marks the end. A file of exactly 131072 bytes gives two full pieces and
        // then an empty one, which tells expat that the document is complete.
        const bool last = n < std::streamsize(sizeof buffer);
        clipper.Filter(buffer, size_t(n), piece);
        if (XML_Parse(parser, piece.data(), int(piece.size()), last) != XML_STATUS_OK) {
            // An error after the answer is known is the stop itself and leaves the outcome alone.
            // The unknown encoding is kept apart because callers then try the cursor.
            if (scan.outcome != SvgStreamScan::Outcome::Decided)
                scan.outcome = XML_GetErrorCode(parser) == XML_ERROR_UNKNOWN_ENCODING
                    ? SvgStreamScan::Outcome::UnknownEncoding
                    : SvgStreamScan::Outcome::Malformed;
            break;
        }
        if (last || scan.outcome == SvgStreamScan::Outcome::Decided)
            break;
    }
    XML_ParserFree(parser);
    return scan;
}

std::wstring ParseXmlString(XmlCursor& doc, std::wstring_view path, std::wstring_view def, bool keepPosition)
{
    PositionKeeper keeper(doc, keepPosition);
    std::wstring result;
    if (doc.FindElem(path))
        result = doc.GetData();
    // A missing element and an empty one are treated alike, and both take the default.
    if (result.empty() && !def.empty())
        result = def;
    return result;
}

int ParseXmlInt(XmlCursor& doc, std::wstring_view path, int def)
{
    PositionKeeper keeper(doc, true);
    if (!doc.FindElem(path))
        return def;
    const std::wstring text = doc.GetData();
    // Text without a leading number gives 0, not def: "abc" with def 5 returns 0.
    return text.empty() ? def : LeadingInt(text);
}

int ParseXmlInt(XmlCursor& doc, std::wstring_view path) { return ParseXmlInt(doc, path, 0); }

bool ParseXmlBool(XmlCursor& doc, std::wstring_view path, bool def)
{
    PositionKeeper keeper(doc, true);
    if (!doc.FindElem(path))
        return def;
    // The whole text must match, so "yes" or "10" returns def.
    const std::wstring text = GlobalUtil::ToLower(doc.GetData());
    if (text == L"true" || text == L"1")
        return true;
    if (text == L"false" || text == L"0")
        return false;
    return def;
}

bool IsXmlSVGTemplate(const std::wstring& path)
{
    // Decided by name first, so other files are never opened.
    if (!HasSvgExtension(path))
        return false;
    std::ifstream in;
    if (!OpenSvgFileStream(path, in)) {
        LOG_ERR(L"Unable to load xml file: " + path);
        LOG_ERR(L"CMarkup Err: " + FileUtil::SystemErrorText(errno));
        return false;
    }
    const SvgStreamScan scan = ScanSvgStream(in, true);
    if (scan.outcome == SvgStreamScan::Outcome::UnknownEncoding)
        return CursorIsTemplate(path);
    // Malformed input returns false, as the flag starts false. Damage behind the point where the
    // answer was found goes unnoticed, since parsing stopped there.
    return scan.isTemplate;
}

bool IsXmlSVGDiagram(const std::wstring& path, std::wstring& errorText)
{
    if (!HasSvgExtension(path))
        return false;
    std::ifstream in;
    if (!OpenSvgFileStream(path, in)) {
        // Taken before logging, which might change errno. A wrong extension or malformed content
        // also returns false but leaves errorText untouched.
        errorText = FileUtil::SystemErrorText(errno);
        LOG_ERR(L"Unable to load xml file: " + path);
        return false;
    }
    const SvgStreamScan scan = ScanSvgStream(in, false);
    if (scan.outcome == SvgStreamScan::Outcome::UnknownEncoding)
        return CursorIsDiagram(path, errorText);
    return scan.isDiagram;
}

} // namespace XmlUtil
