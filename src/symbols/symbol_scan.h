#pragma once
// A one-pass reader of plain XML text for the symbol catalogue. It hands out the child
// elements of an element one at a time, each subtree built in storage reused for the
// next, and gives up on anything outside a plain subset: UTF-8 with an optional BOM
// and declaration, elements, attributes in ' or ", the five predefined entities and
// numeric character references, comments, white space and text. The caller then reads
// the file as a document instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace SymbolScan {

struct Attr {
    const char* name;
    const char* value;
    size_t size; // of the value
    Attr* next;
};

// An element (text is its name) or a text.
struct Item {
    const char* text;
    Item* first;
    Item* last;
    Item* next;
    Attr* attrs;
    Attr* lastAttr;
    bool element;
    bool blank;
    bool hasElement;
};

// Handles shaped as the document library's: a pointer, empty when null.
class AttrRef {
public:
    AttrRef() = default;
    explicit AttrRef(Attr* a) : m_a(a) {}
    const char* name() const { return m_a ? m_a->name : ""; }
    const char* value() const { return m_a ? m_a->value : ""; }
    AttrRef next_attribute() const { return AttrRef(m_a ? m_a->next : nullptr); }
    std::string_view view() const { return m_a ? std::string_view(m_a->value, m_a->size) : std::string_view(); }

private:
    Attr* m_a = nullptr;
};

class Node {
public:
    Node() = default;
    explicit Node(Item* i) : m_i(i) {}
    // As the library's, an empty handle gives empty handles and texts.
    bool IsElement() const { return m_i && m_i->element; }
    const char* name() const { return m_i && m_i->element ? m_i->text : ""; }
    const char* value() const { return m_i && !m_i->element ? m_i->text : ""; }
    Node first_child() const { return Node(m_i ? m_i->first : nullptr); }
    Node last_child() const { return Node(m_i ? m_i->last : nullptr); }
    Node next_sibling() const { return Node(m_i ? m_i->next : nullptr); }
    AttrRef first_attribute() const { return AttrRef(m_i ? m_i->attrs : nullptr); }
    Item* item() const { return m_i; }

private:
    Item* m_i = nullptr;
};

class Scanner {
public:
    static constexpr size_t kPadding = 16;
    // text holds size bytes and kPadding NUL bytes after them; it is rewritten in place (names and
    // values end with a NUL, references decoded), so handles point into it.
    Scanner(char* text, size_t size);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Reads up to and including the start tag of the top element; false to give up.
    // The top element is open after it unless empty is set.
    bool Open(Node& top, bool& empty);
    enum Step { kChild, kEnd, kGiveUp };
    // Reads to the next child element of the innermost open element (its start tag read:
    // the child is open unless it was empty) or past that element's end tag. The handles
    // of the previous child are invalid afterwards.
    Step Next(Node& child);
    // Whether the child from Next is open (it was not an empty element).
    bool ChildOpen() const { return !m_childEmpty; }
    // Reads the rest of child (from Next) into its subtree; false to give up.
    bool Build(Node child);
    // Reads past the rest of child (from Next); false to give up.
    bool Skip(Node child);
    // After the top element: white space and comments to the end; false to give up.
    bool Close();
    // Where the reading is, from the start of the text.
    size_t Offset() const { return size_t(m_p - m_begin); }
    size_t Size() const { return size_t(m_end - m_begin); }

private:
    enum Token { kStart, kEndTag, kText, kEof, kBad };
    Token Read(bool keep);
    bool Tag(bool keep, Token& token);
    bool Reference(const char*& s, char*& w);
    void Reset();

    char* m_begin;
    char* m_p;
    char* m_end;
    // A '<' was read just before m_p (a text ending at it may have been cut there).
    bool m_lt = false;
    // The last start tag was an empty element's; the last child's from Next.
    bool m_empty = false, m_childEmpty = false;
    // The last text was white space only.
    bool m_blank = false;
    Item* m_item = nullptr;
    const char* m_text = nullptr;
    // The open elements' names (start, length): the first m_depth entries.
    std::vector<std::pair<const char*, size_t>> m_open;
    size_t m_depth = 0;
    std::vector<Item*> m_stack;
    // Storage of the subtree being read, reused for the next.
    template <class T>
    struct Pool {
        std::vector<std::unique_ptr<T[]>> chunks;
        size_t chunk = 0;
        T *at = nullptr, *end = nullptr;
        T* New() { return at != end ? at++ : More(); }
        T* More();
        void Reset()
        {
            chunk = 0;
            at = end = nullptr;
        }
    };
    Pool<Item> m_items;
    Pool<Attr> m_attrs;
};

} // namespace SymbolScan
