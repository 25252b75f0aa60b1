#include "platform/archive/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "platform/archive/archive_test_classes.h"
#include "platform/archive/collections.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFixture(const char* name)
{
    std::ifstream in(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "archive" / name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian byte builder for hand-made archives.
struct B {
    Bytes b;
    B& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    B& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    B& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    B& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    B& raw(std::string_view s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    B& newClass(std::string_view name, uint16_t schema = 1) { return u16(0xFFFF).u16(schema).u16(uint16_t(name.size())).raw(name); }
    B& ustr(std::u16string_view s)  // UTF-16 form, short length
    {
        u8(0xFF).u16(0xFFFE).u8(uint8_t(s.size()));
        for (char16_t c : s)
            u16(c);
        return *this;
    }
    // TNode body after its class tag.
    B& node(int32_t value, std::u16string_view name) { return u8(1).u32(uint32_t(value)).ustr(name); }
};

template <class F>
ArchiveException::Cause CauseOf(F&& f)
{
    try {
        f();
    } catch (const ArchiveException& e) {
        return e.GetCause();
    }
    return ArchiveException::none;
}

Bytes Store(const CObject* obj)
{
    CArchive ar;
    ar.WriteObject(obj);
    return ar.TakeStoredBytes();
}

TEST(ArchiveScalars, RoundTripEveryWidthLittleEndian)
{
    CArchive out;
    out << uint8_t(0xAB) << int8_t(-2) << uint16_t(0x1234) << int16_t(-3) << uint32_t(0xDEADBEEF) << int32_t(-4)
        << uint64_t(0x0102030405060708ull) << int64_t(-5) << 1.5f << -2.25 << true << false << char16_t(0x20AC);
    Bytes bytes = out.TakeStoredBytes();
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 1 + 1 + 2);
    EXPECT_EQ(bytes[2], 0x34);  // low byte first
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(bytes[6], 0xEF);

    CArchive in(bytes);
    EXPECT_EQ(in.ReadValue<uint8_t>(), 0xAB);
    EXPECT_EQ(in.ReadValue<int8_t>(), -2);
    EXPECT_EQ(in.ReadValue<uint16_t>(), 0x1234);
    EXPECT_EQ(in.ReadValue<int16_t>(), -3);
    EXPECT_EQ(in.ReadValue<uint32_t>(), 0xDEADBEEF);
    EXPECT_EQ(in.ReadValue<int32_t>(), -4);
    EXPECT_EQ(in.ReadValue<uint64_t>(), 0x0102030405060708ull);
    EXPECT_EQ(in.ReadValue<int64_t>(), -5);
    EXPECT_EQ(in.ReadValue<float>(), 1.5f);
    EXPECT_EQ(in.ReadValue<double>(), -2.25);
    bool t = false, f = true;
    in >> t >> f;
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(in.ReadValue<char16_t>(), 0x20AC);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(CauseOf([&] { in.ReadValue<uint8_t>(); }), ArchiveException::endOfFile);
}

TEST(ArchiveScalars, DirectionAndBlocks)
{
    CArchive out;
    EXPECT_EQ(CauseOf([&] { out.ReadValue<uint8_t>(); }), ArchiveException::writeOnly);
    out.Write("abcd", 4);
    Bytes bytes = out.TakeStoredBytes();
    EXPECT_EQ(CauseOf([&] { out << uint8_t(1); }), ArchiveException::genericException);  // closed

    CArchive in(bytes);
    EXPECT_EQ(CauseOf([&] { in << uint8_t(1); }), ArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { in.WriteObject(nullptr); }), ArchiveException::readOnly);
    char two[2];
    in.Read(two, 2);
    EXPECT_EQ(std::string_view(two, 2), "ab");
    EXPECT_EQ(CauseOf([&] { in.ReadBlock(3); }), ArchiveException::endOfFile);
    EXPECT_EQ(in.ReadBlock(2).size(), 2u);
    EXPECT_TRUE(in.IsLoading());
}

TEST(ArchiveStrings, PublishedFormsLoad)
{
    Bytes bytes = ReadFixture("strings.bin");
    ASSERT_FALSE(bytes.empty());
    CArchive in(bytes);
    EXPECT_EQ(in.ReadString(), L"Hello");
    EXPECT_EQ(in.ReadString(), L"\u20AC");  // 8-bit text is Windows-1252
    EXPECT_EQ(in.ReadString(), L"ab\u20AC");
    EXPECT_EQ(in.ReadString(), L"");
    EXPECT_EQ(in.ReadString(), std::wstring(300, L'x'));
    EXPECT_EQ(in.ReadString(), std::wstring(256, L'y'));
    EXPECT_EQ(in.ReadString(), L"abc");
    EXPECT_EQ(in.ReadString(), L"ok");
    EXPECT_EQ(in.ReadString(), std::wstring(1, wchar_t(0x1F600)));
    EXPECT_EQ(in.BytesLeft(), 0u);
}

// Stored text loads as it was written and saves back unchanged: the bytes that
// Windows-1252 leaves undefined, and lone surrogates.
TEST(ArchiveStrings, OddTextLoadsAndSavesAsStored)
{
    Bytes bytes = ReadFixture("strings-faithful.bin");
    ASSERT_FALSE(bytes.empty());
    const std::wstring expect[] = {
        {wchar_t(0x81), wchar_t(0x8D), wchar_t(0x8F), wchar_t(0x90), wchar_t(0x9D)},
        {L'A', wchar_t(0x81), wchar_t(0x20AC)},
        {wchar_t(0xD800), L'A'},
        {wchar_t(0xDC00)},
        {wchar_t(0x1F600), wchar_t(0xDC00)},
    };
    CArchive in(bytes);
    CArchive out;
    for (const auto& text : expect) {
        const std::wstring got = in.ReadString();
        EXPECT_EQ(got, text);
        out.WriteString(got);
    }
    EXPECT_EQ(in.BytesLeft(), 0u);
    Bytes saved = out.TakeStoredBytes();
    // The Unicode strings go back byte for byte (the 8-bit ones as UTF-16).
    const size_t unicodeStart = 6 + 4;
    EXPECT_TRUE(std::equal(bytes.begin() + unicodeStart, bytes.end(), saved.end() - long(bytes.size() - unicodeStart)));
    CArchive again(saved);
    for (const auto& text : expect)
        EXPECT_EQ(again.ReadString(), text);
}

TEST(ArchiveStrings, WriterUsesShortestUnicodeForm)
{
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::wstring text(c.length, L'q');
        CArchive out;
        out << text;
        Bytes bytes = out.TakeStoredBytes();
        ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        CArchive in(bytes);
        std::wstring back;
        in >> back;
        EXPECT_EQ(back, text);
    }
    // Characters beyond the BMP count two units; an 8-bit string keeps the old form.
    CArchive out;
    out.WriteString(std::wstring(1, wchar_t(0x1F600)) + L"a");
    out.WriteStringA("hi");
    Bytes bytes = out.TakeStoredBytes();
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xFE, 0xFF, 3, 0x3D, 0xD8, 0x00, 0xDE, 'a', 0, 2, 'h', 'i'}));
}

TEST(ArchiveStrings, LengthBeyondDataIsRejectedBeforeAllocating)
{
    const Bytes cases[] = {
        B().u8(10).raw("short").b,
        B().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0xFFFFFFF0u).b,
        B().u8(0xFF).u16(0xFFFF).u32(0xFFFFFFFFu).u64(~0ull).b,
        B().u8(0xFF).u16(0xFFFE).u8(3).u16('a').b,
    };
    for (const Bytes& bytes : cases) {
        CArchive in(bytes);
        EXPECT_EQ(CauseOf([&] { in.ReadString(); }), ArchiveException::badCount);
    }
    Bytes marker = B().u8(0xFF).u16(0xFFFE).b;
    CArchive cut(marker);
    EXPECT_EQ(CauseOf([&] { cut.ReadString(); }), ArchiveException::endOfFile);
}

TEST(ArchiveCounts, FormsAndBounds)
{
    CArchive out;
    out.WriteCount(0xFFFE);
    out.WriteCount(0xFFFF);
    out.WriteCount(0xFFFFFFFFull);
    Bytes bytes = out.TakeStoredBytes();
    EXPECT_EQ(bytes, B().u16(0xFFFE).u16(0xFFFF).u32(0xFFFF).u16(0xFFFF).u32(0xFFFFFFFFu).u64(0xFFFFFFFFull).b);

    Bytes withData = B().u16(0xFFFF).u32(5).raw("12345").b;
    CArchive in(withData);
    EXPECT_EQ(in.ReadCount(), 5u);
    CArchive tooMany(withData);
    EXPECT_EQ(CauseOf([&] { tooMany.ReadCount(2); }), ArchiveException::badCount);
}

TEST(ArchiveCollections, RoundTrip)
{
    TBag bag;
    bag.objects.push_back(std::make_unique<TNode>(7, L"seven"));
    bag.objects.push_back(std::make_unique<TOther>());
    bag.nodes.push_back(std::make_unique<TNode>(8, L"eight"));
    bag.nodes.push_back(std::make_unique<TDerivedNode>());
    bag.strings = {L"", L"a", std::wstring(300, L'z')};
    bag.dwords = {1, 0xFFFFFFFFu, 0x01020304};
    bag.map = {{3, L"three"}, {0xFFFF, L""}};

    Bytes bytes = Store(&bag);
    CArchive in(bytes);
    std::unique_ptr<TBag> back = in.ReadObject<TBag>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->objects.size(), 2u);
    EXPECT_TRUE(back->objects[0]->IsKindOf(RUNTIME_CLASS(TNode)));
    EXPECT_TRUE(back->objects[1]->IsKindOf(RUNTIME_CLASS(TOther)));
    ASSERT_EQ(back->nodes.size(), 2u);
    EXPECT_EQ(back->nodes.front()->name, L"eight");
    EXPECT_EQ(back->nodes.back()->GetRuntimeClass(), RUNTIME_CLASS(TDerivedNode));
    EXPECT_EQ(back->strings, bag.strings);
    EXPECT_EQ(back->dwords, bag.dwords);
    EXPECT_EQ(back->map, bag.map);
    EXPECT_EQ(in.BytesLeft(), 0u);
    // Storing again gives the same bytes.
    EXPECT_EQ(Store(back.get()), bytes);
}

TEST(ArchiveCollections, HandBuiltForms)
{
    // DWord array: count, raw u32; map: count, (u16 key, string) with a repeated key.
    Bytes bytes = B().u16(2).u32(0x11223344).u32(5).u16(3).u16(9).ustr(u"a").u16(1).u8(1).raw("b").u16(9).ustr(u"c").b;
    CArchive in(bytes);
    CDWordArray dwords{99};
    SerializeDWords(in, dwords);
    EXPECT_EQ(dwords, (CDWordArray{0x11223344, 5}));
    CMapWordToString map{{42, L"old"}};
    SerializeWordToString(in, map);
    EXPECT_EQ(map, (CMapWordToString{{1, L"b"}, {9, L"c"}}));

    // Absurd counts fail before anything is allocated.
    for (const Bytes& absurd : {B().u16(0xFFFF).u32(0x7FFFFFFF).b, B().u16(0xFFFF).u32(0xFFFFFFFFu).u64(~0ull).b}) {
        CArchive a(absurd), b(absurd), c(absurd);
        CStringArray strings;
        CDWordArray values;
        OwnedObArray<TNode> nodes;
        EXPECT_EQ(CauseOf([&] { SerializeStrings(a, strings); }), ArchiveException::badCount);
        EXPECT_EQ(CauseOf([&] { SerializeDWords(b, values); }), ArchiveException::badCount);
        EXPECT_EQ(CauseOf([&] { LoadObjects<TNode>(c, nodes); }), ArchiveException::badCount);
    }
}

// root(1) -> kid(2) -> leaf(3, peer = kid): a new class, class back-references and an
// object back-reference to an object still being loaded.
TEST(ArchiveObjects, NestedFixtureLoadsAndStoresIdentically)
{
    Bytes bytes = ReadFixture("nested.bin");
    ASSERT_FALSE(bytes.empty());
    CArchive in(bytes);
    std::unique_ptr<TNode> root = in.ReadObject<TNode>();
    ASSERT_TRUE(root && root->child && root->child->child);
    TNode* kid = root->child.get();
    TNode* leaf = kid->child.get();
    EXPECT_EQ(root->value, 1);
    EXPECT_EQ(root->name, L"root");
    EXPECT_EQ(kid->name, L"kid");
    EXPECT_EQ(leaf->value, 3);
    EXPECT_EQ(leaf->peer, kid);
    EXPECT_EQ(root->peer, nullptr);
    EXPECT_EQ(in.ReadValue<int32_t>(), 0x12345678);

    CArchive out;
    out.WriteObject(root.get());
    out << int32_t(0x12345678);
    EXPECT_EQ(out.TakeStoredBytes(), bytes);
}

TEST(ArchiveObjects, TruncatedAnywhereThrows)
{
    Bytes bytes = ReadFixture("nested.bin");
    for (size_t n = 0; n + 4 < bytes.size(); ++n) {
        CArchive in(std::span<const uint8_t>(bytes.data(), n));
        auto cause = CauseOf([&] { in.ReadObject<TNode>(); });
        EXPECT_TRUE(cause == ArchiveException::endOfFile || cause == ArchiveException::badCount) << n;
    }
}

TEST(ArchiveObjects, MalformedReferencesRaiseDefinedCauses)
{
    struct Case {
        const char* what;
        Bytes bytes;
        ArchiveException::Cause cause;
    };
    const Case cases[] = {
        {"unknown class", B().newClass("TNope").b, ArchiveException::badClass},
        {"not serialisable", B().newClass("TTransient").b, ArchiveException::badClass},
        {"name too long", B().newClass(std::string(64, 'A')).b, ArchiveException::badClass},
        {"wrong kind", B().newClass("TOther").u64(0).b, ArchiveException::badClass},
        {"base where derived required", B().newClass("CObject").b, ArchiveException::badClass},
        {"schema mismatch", B().newClass("TNode", 2).b, ArchiveException::badSchema},
        {"newer versionable schema", B().newClass("TVersioned", 4).b, ArchiveException::badSchema},
        {"class index 0", B().u16(0x8000).b, ArchiveException::badIndex},
        {"class index unknown", B().u16(0x8005).b, ArchiveException::badIndex},
        {"big class index unknown", B().u16(0x7FFF).u32(0x80001000u).b, ArchiveException::badIndex},
        {"object back-reference where owned",
         B().newClass("TNode").node(1, u"a").u16(2).b, ArchiveException::badIndex},
        {"class index names an object",
         B().newClass("TNode").node(1, u"a").u16(0x8002).b, ArchiveException::badIndex},
        {"new object where a reference is expected",
         B().newClass("TNode").node(1, u"a").u16(0).u16(0x8001).b, ArchiveException::badIndex},
        {"reference beyond the table",
         B().newClass("TNode").node(1, u"a").u16(0).u16(9).b, ArchiveException::badIndex},
        {"reference to the class entry",
         B().newClass("TNode").node(1, u"a").u16(0).u16(1).b, ArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        CArchive in(c.bytes);
        EXPECT_EQ(CauseOf([&] { in.ReadObject<TNode>(); }), c.cause) << c.what;
    }
}

TEST(ArchiveObjects, ClassFilterAndSchemas)
{
    // Any class without a filter; a derived class where the base is required.
    Bytes other = Store(std::make_unique<TOther>().get());
    CArchive any(other);
    EXPECT_TRUE(any.ReadObject(nullptr)->IsKindOf(RUNTIME_CLASS(TOther)));
    Bytes derived = Store(std::make_unique<TDerivedNode>().get());
    CArchive asBase(derived);
    EXPECT_TRUE(asBase.ReadObject<TNode>());

    // A versionable class reads older schemas and learns which one.
    for (uint16_t schema : {1, 3}) {
        Bytes bytes = B().newClass("TVersioned", schema).u16(0x8001).b;
        CArchive in(bytes);
        EXPECT_EQ(in.ReadObject<TVersioned>()->loadedSchema, schema);
        EXPECT_EQ(in.ReadObject<TVersioned>()->loadedSchema, schema);  // via the class back-reference
    }
    EXPECT_EQ(Store(std::make_unique<TVersioned>().get()), B().newClass("TVersioned", 3).b);

    // Storing a class that is not serialisable.
    TTransient transient;
    CArchive out;
    EXPECT_EQ(CauseOf([&] { out.WriteObject(&transient); }), ArchiveException::notSerializable);
    EXPECT_FALSE(transient.IsSerializable());
    EXPECT_TRUE(transient.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_EQ(CRuntimeClass::FromName("TTransient"), RUNTIME_CLASS(TTransient));
    EXPECT_EQ(CRuntimeClass::FromName("tnode"), nullptr);

    // The base test by name walks the same chain, exact names only.
    const CRuntimeClass* derivedClass = RUNTIME_CLASS(TDerivedNode);
    EXPECT_TRUE(derivedClass->IsDerivedFromNamed("TDerivedNode"));
    EXPECT_TRUE(derivedClass->IsDerivedFromNamed("TNode"));
    EXPECT_TRUE(derivedClass->IsDerivedFromNamed("CObject"));
    EXPECT_FALSE(derivedClass->IsDerivedFromNamed("tnode"));
    EXPECT_FALSE(derivedClass->IsDerivedFromNamed("TNod"));
    EXPECT_FALSE(RUNTIME_CLASS(TNode)->IsDerivedFromNamed("TDerivedNode"));
}

TEST(ArchiveObjects, NestingDepthIsLimited)
{
    auto chain = [](int depth) {
        B b;
        b.newClass("TNode").node(0, u"");
        for (int i = 1; i < depth; ++i)
            b.u16(0x8001).node(i, u"");
        b.u16(0);  // the innermost child
        for (int i = 0; i < depth; ++i)
            b.u16(0);  // each peer on the way out
        return b.b;
    };
    Bytes ok = chain(CArchive::kMaxDepth);
    CArchive in(ok);
    std::unique_ptr<TNode> root = in.ReadObject<TNode>();
    ASSERT_TRUE(root);
    EXPECT_EQ(in.BytesLeft(), 0u);

    Bytes deep = chain(CArchive::kMaxDepth + 1);
    CArchive tooDeep(deep);
    EXPECT_EQ(CauseOf([&] { tooDeep.ReadObject<TNode>(); }), ArchiveException::tooDeep);
}

// A reference to an object that was loaded and then deleted is refused, not followed.
TEST(ArchiveObjects, ReferenceToDeletedObjectIsRefused)
{
    Bytes bytes = B().newClass("TNode").node(1, u"gone").u16(0).u16(0).u16(2).b;
    CArchive in(bytes);
    in.ReadObject<TNode>().reset();
    EXPECT_EQ(CauseOf([&] { in.ReadObjectReference(RUNTIME_CLASS(TNode)); }), ArchiveException::badIndex);
}

// The deleted object's entry stays refused when a later object takes its address
// (the allocator usually hands the freed block out again), and objects the archive
// did not load may come and go meanwhile.
TEST(ArchiveObjects, DeletedEntryStaysRefusedWhenItsAddressIsReused)
{
    Bytes bytes = B()
                      .newClass("TNode").node(1, u"gone").u16(0).u16(0)  // class 1, object 2
                      .u16(0x8001).node(2, u"next").u16(0).u16(0)        // object 3
                      .u16(2).u16(3).b;
    CArchive in(bytes);
    in.ReadObject<TNode>().reset();
    for (int i = 0; i < 1000; ++i)
        std::make_unique<TNode>(i, L"other").reset();
    std::unique_ptr<TNode> next = in.ReadObject<TNode>();
    ASSERT_TRUE(next);
    EXPECT_EQ(CauseOf([&] { in.ReadObjectReference(RUNTIME_CLASS(TNode)); }), ArchiveException::badIndex);
    EXPECT_EQ(in.ReadObjectReference(RUNTIME_CLASS(TNode)), next.get());
}

// Archives after archive on one thread reuse its tables, cleared whole or key by key:
// whatever came before, a store writes the bytes a thread's first archive writes.
TEST(ArchiveObjects, ReusedTablesStoreAsFreshOnes)
{
    auto storeNodes = [](const std::vector<std::unique_ptr<TNode>>& nodes) {
        CArchive out;
        for (const auto& n : nodes)
            out.WriteObject(n.get());
        return out.TakeStoredBytes();
    };
    auto makeNodes = [](int count) {
        std::vector<std::unique_ptr<TNode>> nodes;
        for (int i = 0; i < count; ++i)
            nodes.push_back(std::make_unique<TNode>(i, L"n"));
        for (int i = 1; i < count; ++i)
            nodes[size_t(i)]->peer = nodes[size_t(i - 1)].get();
        return nodes;
    };
    // A large load that forgets one of its objects, a large store, then small stores
    // (each small one leaves a large table with few keys to clear).
    Bytes many = storeNodes(makeNodes(3000));
    {
        CArchive in(many);
        auto kept = in.ReadObject<TNode>();
        ASSERT_TRUE(kept);
        in.ReadObject<TNode>().reset();
    }
    for (int count : {5000, 3, 7, 2}) {
        auto nodes = makeNodes(count);
        Bytes reused = storeNodes(nodes);
        Bytes fresh;
        std::thread([&] { fresh = storeNodes(nodes); }).join();
        EXPECT_EQ(reused, fresh) << count << " nodes";
    }
}

// Objects stored first in address order and then out of it, three classes taking
// indices between them, each node referring to one stored before it: every reference
// loads as the node it named, and the bytes store again unchanged (also from tables
// a thread keeps).
TEST(ArchiveObjects, ReferencesHoldInAnyAddressOrder)
{
    std::vector<std::unique_ptr<TNode>> nodes;
    for (int i = 0; i < 4000; ++i)
        nodes.push_back(i % 7 == 3 ? std::make_unique<TDerivedNode>() : std::make_unique<TNode>());
    std::mt19937 random(7);
    std::shuffle(nodes.begin() + 1000, nodes.end(), random);
    TBag bag;
    std::vector<TNode*> order;
    for (size_t k = 0; k < nodes.size(); ++k) {
        TNode* n = nodes[k].get();
        n->value = int32_t(k);
        if (k)
            n->peer = order[random() % k];
        order.push_back(n);
        if (k % 500 == 250)
            bag.objects.push_back(std::make_unique<TOther>());
        bag.objects.push_back(std::move(nodes[k]));
    }
    const Bytes bytes = Store(&bag);
    CArchive in(bytes);
    std::unique_ptr<TBag> back = in.ReadObject<TBag>();
    std::vector<TNode*> loaded;
    for (auto& o : back->objects)
        if (auto* n = DynamicDowncast<TNode>(o.get()))
            loaded.push_back(n);
    ASSERT_EQ(loaded.size(), order.size());
    for (size_t k = 1; k < order.size(); ++k) {
        ASSERT_EQ(loaded[k]->value, int32_t(k));
        ASSERT_EQ(loaded[k]->peer->value, order[k]->peer->value) << k;
        ASSERT_EQ(loaded[k]->GetRuntimeClass(), order[k]->GetRuntimeClass());
    }
    EXPECT_EQ(Store(back.get()), bytes);
    EXPECT_EQ(Store(&bag), bytes);
}

// Only a vtable pointer: two of them fit in 16 bytes.
class TBare : public CObject {
    DECLARE_SERIAL(TBare)
};
IMPLEMENT_SERIAL(TBare, CObject, 1)

// A type of its own without a class record of its own: stored as a TOther.
class TOtherWithoutRecord : public TOther {};

// The bytes of top-level WriteObject calls, written from a plain map of addresses:
// a back-reference, else the class (new record or class reference) and the body.
Bytes ModelStore(const std::vector<const CObject*>& objects)
{
    B b;
    std::map<const void*, uint32_t> index;
    uint32_t next = 1;
    for (const CObject* obj : objects) {
        if (auto it = index.find(obj); it != index.end()) {
            b.u16(uint16_t(it->second));
            continue;
        }
        const CRuntimeClass* cls = obj->GetRuntimeClass();
        if (auto it = index.find(cls); it != index.end()) {
            b.u16(uint16_t(0x8000 | it->second));
        } else {
            b.newClass(cls->m_lpszClassName);
            index[cls] = next++;
        }
        index[obj] = next++;
        if (auto* other = DynamicDowncast<TOther>(obj)) {
            uint64_t bits;
            std::memcpy(&bits, &other->weight, 8);
            b.u64(bits);
        }
    }
    return b.b;
}

// Objects placed at chosen addresses: sharing 16 bytes, in many megabytes of address
// space in falling order, of types sharing one class record, each stored again later;
// at rising addresses a fixed step apart, met again midway, with a new object between
// them, running into an object stored before them, across a megabyte boundary,
// changing type midway. Every store, on tables a thread keeps or on fresh ones,
// writes the model's bytes.
TEST(ArchiveObjects, AddressesNearAndFarAreToldApart)
{
    struct Layout {
        const char* name;
        std::vector<std::pair<size_t, int>> at;  // arena offset, kind (0 bare, 1 other, 2 other without record)
    };
    std::vector<Layout> layouts = {
        {"one cell", {{0, 0}, {8, 0}, {16, 1}, {8, 0}, {0, 0}, {16, 1}}},
        {"types alternate", {{0, 1}, {64, 2}, {128, 1}, {192, 0}, {224, 0}, {256, 2}, {64, 2}, {320, 1}}},
    };
    // Objects at offsets from, from + step, ... below to, of one kind.
    auto steps = [](size_t from, size_t to, size_t step, int kind) {
        std::vector<std::pair<size_t, int>> at;
        for (size_t offset = from; offset < to; offset += step)
            at.push_back({offset, kind});
        return at;
    };
    auto join = [](std::initializer_list<std::vector<std::pair<size_t, int>>> parts) {
        std::vector<std::pair<size_t, int>> at;
        for (const auto& part : parts)
            at.insert(at.end(), part.begin(), part.end());
        return at;
    };
    const size_t mb = size_t(1) << 20;
    layouts.push_back(
        {"steps, then again", join({steps(0, 640, 32, 1), {{160, 1}, {608, 1}, {0, 1}, {16, 0}, {640, 1}, {16, 0}}})});
    layouts.push_back({"steps into an earlier object", join({{{192, 1}}, steps(0, 352, 32, 1)})});
    layouts.push_back({"bare steps into a shared cell", join({{{40, 0}}, steps(0, 64, 8, 0), {{0, 0}, {56, 0}}})});
    layouts.push_back({"steps across a megabyte", join({steps(mb - 128, mb + 128, 32, 1), {{mb, 1}, {mb - 32, 1}}})});
    layouts.push_back({"steps changing type",
                       {{0, 1}, {32, 1}, {64, 2}, {96, 1}, {128, 0}, {160, 1}, {192, 1}, {64, 2}, {128, 0}, {224, 1}}});
    layouts.push_back({"long steps, then the first", join({steps(0, 5000 * 32, 32, 1), {{0, 1}, {4999 * 32, 1}}})});
    Layout far{"falling over 40 MB", {}};
    for (size_t i = 40; i-- > 0;)
        far.at.push_back({(i << 20) + (i % 3) * 24, int(i % 3)});
    for (size_t i = 0; i < 40; i += 7)
        far.at.push_back(far.at[i]);
    layouts.push_back(far);

    std::vector<std::byte> arena((41 << 20) + 64);
    std::byte* base = arena.data() + (16 - reinterpret_cast<uintptr_t>(arena.data()) % 16) % 16;
    for (const Layout& layout : layouts) {
        std::map<size_t, CObject*> made;
        std::vector<const CObject*> order;
        for (auto [offset, kind] : layout.at) {
            CObject*& obj = made[offset];
            if (!obj) {
                void* where = base + offset;
                if (kind == 0)
                    obj = new (where) TBare;
                else if (kind == 1)
                    obj = new (where) TOther;
                else
                    obj = new (where) TOtherWithoutRecord;
                if (auto* other = DynamicDowncast<TOther>(obj))
                    other->weight = double(offset) + 0.5;
            }
            order.push_back(obj);
        }
        auto store = [&] {
            CArchive out;
            for (const CObject* obj : order)
                out.WriteObject(obj);
            return out.TakeStoredBytes();
        };
        const Bytes expected = ModelStore(order);
        EXPECT_EQ(store(), expected) << layout.name;
        EXPECT_EQ(store(), expected) << layout.name << ", kept tables";
        Bytes fresh;
        std::thread([&] { fresh = store(); }).join();
        EXPECT_EQ(fresh, expected) << layout.name << ", fresh tables";
        for (auto& [offset, obj] : made)
            obj->~CObject();
    }
}

// Indices from 0x7FFF on use the big forms: 0x7FFF + u32 for objects and
// 0x7FFF + (0x80000000 | index) for classes.
TEST(ArchiveObjects, BigIndexForms)
{
    const uint32_t n = 0x8000;  // TNode class is entry 1, the nodes 2 .. n + 1
    TBag bag;
    for (uint32_t i = 0; i < n; ++i)
        bag.nodes.push_back(std::make_unique<TNode>());
    auto pointer = std::make_unique<TNode>(5, L"p");
    pointer->peer = bag.nodes.back().get();
    bag.nodes.push_back(std::move(pointer));

    // Hand-built: the bag with no loose objects and the node list, then two TOther.
    B b;
    b.newClass("TBag").u16(0);  // class 1, bag object 2, empty object array
    b.u16(uint16_t(n + 1));
    b.newClass("TNode").node(0, u"").u16(0).u16(0);  // class 3, node 4
    for (uint32_t i = 1; i < n; ++i)
        b.u16(0x8003).node(0, u"").u16(0).u16(0);  // nodes 5 .. n + 3
    const uint32_t last = n + 3;
    b.u16(0x8003).node(5, u"p").u16(0).u16(0x7FFF).u32(last);  // node n + 4, peer in the big form
    b.u16(0).u16(0).u16(0);  // strings, dwords, map
    b.newClass("TOther").u64(0);  // class n + 5, object n + 6
    b.u16(0x7FFF).u32(0x80000000u | (n + 5)).u64(0);  // big class back-reference

    CArchive out;
    out.WriteObject(&bag);
    TOther o1, o2;
    out.WriteObject(&o1);
    out.WriteObject(&o2);
    EXPECT_EQ(out.TakeStoredBytes(), b.b);

    CArchive in(b.b);
    std::unique_ptr<TBag> back = in.ReadObject<TBag>();
    ASSERT_EQ(back->nodes.size(), n + 1);
    EXPECT_EQ(back->nodes.back()->peer, std::prev(back->nodes.end(), 2)->get());
    EXPECT_TRUE(in.ReadObject<TOther>());
    EXPECT_TRUE(in.ReadObject<TOther>());
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(ArchiveFiles, StoreAndLoadThroughAFile)
{
    TempDir dir("archive_test");
    auto path = dir / "nodes.bin";
    {
        TBag bag;
        for (int i = 0; i < 20000; ++i)  // several write-through chunks
            bag.nodes.push_back(std::make_unique<TNode>(i, L"node"));
        CArchive out(path, CArchive::store);
        out.WriteObject(&bag);
        out << int32_t(-1);
        out.Close();
    }
    {
        CArchive in(path, CArchive::load);
        EXPECT_EQ(in.GetFilePath(), path);
        std::unique_ptr<TBag> bag = in.ReadObject<TBag>();
        ASSERT_EQ(bag->nodes.size(), 20000u);
        EXPECT_EQ(bag->nodes.back()->value, 19999);
        EXPECT_EQ(in.ReadValue<int32_t>(), -1);
    }
    EXPECT_EQ(CauseOf([&] { CArchive in(dir / "missing.bin", CArchive::load); }), ArchiveException::fileError);
    EXPECT_EQ(CauseOf([&] { CArchive out(dir / "no" / "such.bin", CArchive::store); }), ArchiveException::fileError);
}

TEST(ArchiveHelpers, SchemaByteAndOptionalValue)
{
    CArchive out;
    EXPECT_EQ(SerializeByte(out, 5), 5);
    uint32_t zero = 0, some = 0x01020304;
    SerializeOptionalUInt(out, zero, 5, 3);
    SerializeOptionalUInt(out, some, 5, 3);
    Bytes bytes = out.TakeStoredBytes();
    EXPECT_EQ(bytes, (Bytes{5, 0, 1, 4, 3, 2, 1}));

    CArchive in(bytes);
    EXPECT_EQ(SerializeByte(in, 99), 5);
    uint32_t v = 7;
    SerializeOptionalUInt(in, v, 2, 3);  // older schema: nothing read
    EXPECT_EQ(v, 0u);
    SerializeOptionalUInt(in, v, 3, 3);
    EXPECT_EQ(v, 0u);
    SerializeOptionalUInt(in, v, 3, 3);
    EXPECT_EQ(v, 0x01020304u);
}

} // namespace
