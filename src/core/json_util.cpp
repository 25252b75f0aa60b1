/*
 * Parses wide-character JSON text into RapidJSON documents, and finds, sets and serializes values
 * addressed by slash-joined paths. ParseJson counts the nesting first, then runs the reader over a
 * ViewStream, whose events pass through DocumentHandler into the document. The typed getters look
 * values up with Find, which creates nothing, while the setters go through Reach, which builds
 * missing objects. The two treat empty segments differently: Find skips them and Reach refuses the
 * path. Values built for a document take their memory from the allocator passed in, so it has to
 * live as long as the tree they end up in.
 */
#include "core/json_util.h"

#include "core/log.h"
#include "core/text_util.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>

namespace JsonUtil {
namespace {

constexpr wchar_t kEmptyNameError[] = L"name cannot be empty in this context";

// Nesting depth of a JSON text, counted outside strings; stops early past limit.
int NestingDepth(std::wstring_view text, int limit)
{
    // Unbalanced text may drive depth below zero; that is left for the parser to refuse, as only
    // the maximum matters here.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and throw off the count.
            if (c == L'\\')
                ++i;
            else if (c == L'"')
                inString = false;
            continue;
        }
        if (c == L'"') {
            inString = true;
        } else if (c == L'[' || c == L'{') {
            // With limit 2, the third bracket of "[[[[" raises deepest to 3 and returns at once,
            // so the result is exact only up to the limit.
            if (++depth > deepest && (deepest = depth) > limit)
                return deepest;
        } else if (c == L']' || c == L'}') {
            --depth;
        }
    }
    return deepest;
}

// Input stream over a view (RapidJSON's string stream needs a terminated text).
struct ViewStream {
    using Ch = wchar_t;
    // Read position; b is the start of the text and e is one past its last character.
    const Ch* p;
    const Ch* b;
    const Ch* e;
    // The reader takes a zero character as the end of the text, so the end of the view is reported
    // as one instead of being read past.
    Ch Peek() const { return p < e ? *p : Ch(0); }
    Ch Take() { return p < e ? *p++ : Ch(0); }
    size_t Tell() const { return size_t(p - b); }
    // The reader's stream interface asks for the writing functions, but it calls them only when
    // parsing in situ, which is not done here.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }
};

// Parse events for a document. RapidJSON 1.1.0 goes wrong reading decimals at full precision
// (a zero significand with a far exponent, "0e107", comes back as a random double; some far
// negative exponents read past its power table), so the reader runs at normal precision and
// each double is read again from its text here.
struct DocumentHandler {
    using Ch = wchar_t;
    JsonDocument& doc;
    const ViewStream& stream; // read in place, so just past a number when Double is called
    bool tooBig = false;      // a number beyond the range of double was refused

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t i) { return doc.Uint64(i); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { return doc.EndObject(n); }
    bool StartArray() { return doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return doc.EndArray(n); }

    bool Double(double d)
    {
        // Walks back from the reader's position to the start of the number: in "[1,2.5]" it passes
        // 5, the point and 2, and stops at the comma. In valid JSON a number follows a bracket,
        // colon, comma, white space or the start of the text, so no earlier token is picked up.
        const Ch* begin = stream.p;
        while (begin > stream.b && IsNumberChar(begin[-1]))
            --begin;
        std::string text(size_t(stream.p - begin), '\0');
        // IsNumberChar lets only ASCII through, so narrowing to char for from_chars loses nothing.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char(begin[i]);
        double exact;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exact);
        if (ec == std::errc() && end == text.data() + text.size())
            d = exact; // else out of range: an underflow keeps RapidJSON's value
        // Returning false makes the reader stop with a general termination error; tooBig lets
        // ParseJson report the real cause.
        if (!std::isfinite(d)) {
            tooBig = true;
            return false;
        }
        return doc.Double(d);
    }

    static bool IsNumberChar(Ch c)
    {
        return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'.' || c == L'e' || c == L'E';
    }
};

// Splits path at "/" into its segments (empty segments kept).
std::vector<std::wstring_view> Split(std::wstring_view path)
{
    // "a//b" gives "a", "" and "b". An empty path gives one empty segment, not none, so callers
    // test for the empty path themselves. The parts are views into the text behind path.
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find(L'/', start);
        parts.push_back(path.substr(start, slash == std::wstring_view::npos ? path.npos : slash - start));
        if (slash == std::wstring_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

bool ParseIndex(std::wstring_view s, size_t& index)
{
    // At most nine digits, so the largest index, 999999999, fits RapidJSON's 32-bit SizeType.
    // Leading zeros are accepted: "007" is 7.
    if (s.empty() || s.size() > 9)
        return false;
    index = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9')
            return false;
        index = index * 10 + size_t(c - L'0');
    }
    return true;
}

// One body serves const and mutable values. The result points into the tree, so it must not be
// kept across changes to the containers that hold it.
template <class V>
V* Find(V& value, std::wstring_view path)
{
    V* cur = &value;
    if (path.empty())
        return cur;
    for (std::wstring_view seg : Split(path)) {
        if (seg.empty())
            continue;
        // The kind of the current value decides how a segment is read: "1" is a member name in an
        // object but an index in an array.
        if (cur->IsObject()) {
            // StringRef wraps the segment without copying, and the explicit length means no
            // terminator is needed. Among duplicate names the first one is found.
            auto it = cur->FindMember(JsonValue(rapidjson::StringRef(seg.data(), seg.size())));
            if (it == cur->MemberEnd())
                return nullptr;
            cur = &it->value;
        } else if (size_t index; cur->IsArray() && ParseIndex(seg, index)) {
            if (index >= cur->Size())
                return nullptr;
            cur = &(*cur)[rapidjson::SizeType(index)];
        } else {
            return nullptr;
        }
    }
    return cur;
}

// Copies the text into the allocator, so the value does not depend on s afterwards.
JsonValue MakeString(std::wstring_view s, JsonAllocator& a)
{
    return JsonValue(s.data(), rapidjson::SizeType(s.size()), a);
}

// The member name of object, created (as null) when missing.
JsonValue& Member(JsonValue& object, std::wstring_view name, JsonAllocator& a)
{
    auto it = object.FindMember(JsonValue(rapidjson::StringRef(name.data(), name.size())));
    if (it != object.MemberEnd())
        return it->value;
    // AddMember appends, which keeps members in insertion order. It may also move the member
    // array, so references to other members of this object taken earlier can become invalid.
    object.AddMember(MakeString(name, a), JsonValue(), a);
    return (object.MemberEnd() - 1)->value;
}

// The value at path below root, creating objects on the way (what stands in the way is
// replaced). Null pointer for an empty segment; root is untouched then.
JsonValue* Reach(JsonValue& root, std::wstring_view path, JsonAllocator& a)
{
    std::vector<std::wstring_view> segs = Split(path);
    // The whole path is checked before the first object is created, so a refusal such as "a//b"
    // does not leave a half-built "a" behind.
    for (std::wstring_view s : segs)
        if (s.empty())
            return nullptr;
    JsonValue* cur = &root;
    for (std::wstring_view seg : segs) {
        // An array counts as standing in the way too, as segments are only member names here. With
        // root {"a":1}, path "a/b" turns a into an object and returns its new null member b.
        if (!cur->IsObject())
            cur->SetObject();
        cur = &Member(*cur, seg, a);
    }
    return cur;
}

JsonValue ToValue(const NamedValue& v, JsonAllocator& a)
{
    return std::visit(
        [&](const auto& x) -> JsonValue {
            using T = std::decay_t<decltype(x)>;
            // A double that is not finite becomes null here, since the writer would refuse it and
            // the whole text would be lost.
            if constexpr (std::is_same_v<T, bool>)
                return JsonValue(x);
            else if constexpr (std::is_same_v<T, int32_t>)
                return JsonValue(x);
            else if constexpr (std::is_same_v<T, double>)
                return std::isfinite(x) ? JsonValue(x) : JsonValue();
            else
                return MakeString(x, a);
        },
        v);
}

} // namespace

bool ParseJson(std::wstring_view text, JsonDocument& doc, std::wstring& errorText)
{
    errorText.clear();
    // Checked before parsing because walking the finished tree, as Accept does, recurses once per
    // level and could exhaust the stack. The iterative flag below keeps the parser itself from
    // recursing.
    if (NestingDepth(text, kMaxDepth) > kMaxDepth) {
        doc.SetNull();
        errorText = L"JSON nests deeper than " + std::to_wstring(kMaxDepth) + L" levels";
        LOG_WRN(errorText);
        return false;
    }
    ViewStream stream{text.data(), text.data(), text.data() + text.size()};
    rapidjson::ParseResult result;
    DocumentHandler handler{doc, stream};
    // Populate takes its generator by non-const reference, hence the named lambda. It moves the
    // new root into doc only when this returns true; otherwise doc keeps its old value, which is
    // why the error branch sets it to null.
    auto parse = [&](JsonDocument&) {
        result = rapidjson::GenericReader<JsonEncoding, JsonEncoding>().Parse<
            rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
        return !result.IsError();
    };
    doc.Populate(parse);
    // For "{}", NUL, "{}" the reader succeeds and stops at offset 2 of 5. By then doc already
    // holds the first object, so it is cleared again.
    if (!result.IsError() && stream.p != stream.e) {
        // A NUL inside the text ended the parse early.
        errorText = GlobalUtil::FormatText(L"JSON parse error at offset %d: stray NUL character", int(stream.Tell()));
        doc.SetNull();
        LOG_WRN(errorText);
        return false;
    }
    if (result.IsError()) {
        // RapidJSON's messages are narrow strings, hence %S.
        errorText = GlobalUtil::FormatText(L"JSON parse error at offset %d: %S", int(result.Offset()),
                                           rapidjson::GetParseError_En(handler.tooBig ? rapidjson::kParseErrorNumberTooBig
                                                                                      : result.Code()));
        doc.SetNull();
        LOG_WRN(errorText);
        return false;
    }
    return true;
}

bool ParseJson(std::wstring_view text, JsonDocument& doc)
{
    std::wstring error;
    return ParseJson(text, doc, error);
}

std::wstring ToJsonString(const JsonValue& value)
{
    rapidjson::GenericStringBuffer<JsonEncoding> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<JsonEncoding>, JsonEncoding, JsonEncoding> writer(buffer);
    if (!value.Accept(writer)) {
        LOG_WRN(L"A JSON value could not be written");
        return {};
    }
    // GetSize counts bytes, so it is divided by the size of one character.
    return std::wstring(buffer.GetString(), buffer.GetSize() / sizeof(wchar_t));
}

const JsonValue* FindValueByPath(const JsonValue& value, std::wstring_view path) { return Find(value, path); }
JsonValue* FindValueByPath(JsonValue& value, std::wstring_view path) { return Find(value, path); }

std::wstring GetString(const JsonValue& value, std::wstring_view path, std::wstring_view def)
{
    const JsonValue* v = Find(value, path);
    // Passing the length keeps NUL characters inside the string.
    return v && v->IsString() ? std::wstring(v->GetString(), v->GetStringLength()) : std::wstring(def);
}

int GetInt(const JsonValue& value, std::wstring_view path, int def)
{
    const JsonValue* v = Find(value, path);
    // IsInt holds only for integers that fit 32 bits, so both 3000000000 and 5.0 give def.
    return v && v->IsInt() ? v->GetInt() : def;
}

double GetDouble(const JsonValue& value, std::wstring_view path, double def)
{
    const JsonValue* v = Find(value, path);
    // IsNumber accepts integers as well, and GetDouble converts them.
    return v && v->IsNumber() ? v->GetDouble() : def;
}

bool GetBool(const JsonValue& value, std::wstring_view path, bool def)
{
    const JsonValue* v = Find(value, path);
    return v && v->IsBool() ? v->GetBool() : def;
}

std::optional<JsonRect> GetRect(const JsonValue& value, std::wstring_view path)
{
    std::wstring base(path);
    // Path "r" leads to "r/left"; an empty path adds no slash and reads the members of value
    // itself.
    if (!base.empty() && base.back() != L'/')
        base += L'/';
    const JsonValue* left = Find(value, base + L"left");
    if (!left || !left->IsNumber())
        return std::nullopt;
    JsonRect r;
    r.x = left->GetDouble();
    r.y = GetDouble(value, base + L"top");
    r.width = GetDouble(value, base + L"width");
    r.height = GetDouble(value, base + L"height");
    return r;
}

bool SetNamedValue(JsonValue& object, std::wstring_view memberPath, const NamedValue& value,
                   JsonAllocator& allocator)
{
    JsonValue v = ToValue(value, allocator);
    return SetValueByPath(object, memberPath, v, allocator);
}

bool SetNamedValues(JsonValue& value, std::wstring_view path, const NamedValues& values, JsonAllocator& allocator)
{
    // Reach refuses an empty path, so value itself is chosen here.
    JsonValue* target = path.empty() ? &value : Reach(value, path, allocator);
    if (!target) {
        LOG_WRN(kEmptyNameError);
        return false;
    }
    if (!target->IsObject())
        target->SetObject();
    bool ok = true;
    // The call stands before "&& ok" so that one refused pair does not keep the later ones from
    // being written.
    for (const NamedValuePair& p : values)
        ok = SetNamedValue(*target, p.path, p.value, allocator) && ok;
    return ok;
}

std::wstring NamedValuesToJson(const NamedValues& values)
{
    JsonDocument doc;
    doc.SetObject();
    // The result is not used: a pair with an empty member name is logged and left out of the text,
    // and the others still appear.
    SetNamedValues(doc, {}, values, doc.GetAllocator());
    return ToJsonString(doc);
}

bool SetValueByPath(JsonValue& root, std::wstring_view path, JsonValue& newValue, JsonAllocator& allocator,
                    std::wstring* errorText)
{
    // On refusal newValue has not been touched, so the caller can use it again; on success the
    // move leaves it null.
    JsonValue* target = path.empty() ? nullptr : Reach(root, path, allocator);
    if (!target) {
        if (errorText)
            *errorText = kEmptyNameError;
        LOG_WRN(GlobalUtil::FormatText(L"%s: \"%s\"", kEmptyNameError, path));
        return false;
    }
    if (errorText)
        errorText->clear();
    *target = newValue; // moves
    return true;
}

} // namespace JsonUtil
