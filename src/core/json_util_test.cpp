/*
 * Checks the JSON helpers by parsing literal texts, reading or changing the documents, and
 * comparing the compact text written back. Most tests run a table of cases through one loop and
 * print the failing input. The last test sends text through Python's json module in both
 * directions, as a check that does not depend on RapidJSON, and so needs /usr/bin/python3 on the
 * machine.
 */
#include "core/json_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs python's json module over text and returns what the script prints.
std::string Python(const std::string& script, const std::string& input)
{
    TempDir dir("json_util_test");
    // The unnamed streams are destroyed at the end of their statements, so both files are flushed
    // and closed before Python opens them.
    std::ofstream(dir / "in.json", std::ios::binary) << input;
    std::ofstream(dir / "check.py") << "import json,sys\ndata=open(sys.argv[1],encoding='utf-8').read()\n" << script;
    // Error output is merged into the result, so a Python traceback shows up in the failed
    // comparison instead of vanishing.
    std::string cmd = "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "in.json").string() + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

TEST(JsonUtil, ParseAndFindByPath)
{
    JsonDocument doc;
    ASSERT_TRUE(JsonUtil::ParseJson(
        LR"({"a":{"b":{"c":5,"s":"t\u00e9\ud83d\ude00"}},"list":[1,{"x":true}],"n":null})", doc));
    // "a/b/c/d" fails because c is the number 5, "list/2" is one past the last index, and "list/x"
    // is no index. The leading slash in "/a/b/c" makes an empty segment, which lookups skip.
    struct Case {
        const wchar_t* path;
        bool found;
    } cases[] = {
        {L"", true}, {L"a/b/c", true}, {L"/a/b/c", true}, {L"a/b/zz", false}, {L"a/b/c/d", false},
        {L"list/1/x", true}, {L"list/2", false}, {L"list/x", false}, {L"n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonUtil::FindValueByPath(doc, c.path) != nullptr, c.found) << c.path;
    EXPECT_EQ(JsonUtil::GetInt(doc, L"a/b/c"), 5);
    // The escaped surrogate pair is joined into the single character U+1F600.
    EXPECT_EQ(JsonUtil::GetString(doc, L"a/b/s"), L"t\u00E9\U0001F600");
    EXPECT_EQ(JsonUtil::GetString(doc, L"a/b/c", L"def"), L"def"); // wrong type
    EXPECT_TRUE(JsonUtil::GetBool(doc, L"list/1/x"));

    // Element 0 is the integer 1 and adds 1; element 1 is an object and adds 10 * 1, so 11 shows
    // that both the values and the indexes arrive.
    int sum = 0;
    EXPECT_EQ(JsonUtil::ForEachArrayElement(*JsonUtil::FindValueByPath(doc, L"list"),
                                            [&](const JsonValue& v, int i) { sum += v.IsInt() ? v.GetInt() : 10 * i; }),
              2);
    EXPECT_EQ(sum, 11);
    int calls = 0;
    // The root is an object, not an array, so the callback must not run.
    EXPECT_EQ(JsonUtil::ForEachArrayElement(doc, [&](const JsonValue&) { ++calls; }), -1);
    EXPECT_EQ(calls, 0);
}

TEST(JsonUtil, MalformedTextIsRefused)
{
    // 513 levels, one more than allowed, against exactly 512 in ok; both are balanced, so only the
    // depth separates them.
    std::wstring deep(JsonUtil::kMaxDepth + 1, L'[');
    deep += std::wstring(JsonUtil::kMaxDepth + 1, L']');
    std::wstring ok(JsonUtil::kMaxDepth, L'[');
    ok += std::wstring(JsonUtil::kMaxDepth, L']');
    // The text with the NUL is built with an explicit length of 5, as the literal alone would end
    // at the NUL.
    struct Case {
        std::wstring text;
        bool ok;
    } cases[] = {
        {L"", false}, {L"{", false}, {L"{}x", false}, {L"{} {}", false}, {L"[1,]", false},
        {L"{'a':1}", false}, {L"\"\\ud800\"", false}, {L"NaN", false}, {std::wstring(L"{}\0{}", 5), false},
        {deep, false}, {ok, true}, {L" 12 ", true}, {L"\"[\\\"\"", true},
    };
    for (const Case& c : cases) {
        JsonDocument doc;
        // A new document is already null, so it is made an object first; otherwise the IsNull
        // check would prove nothing.
        doc.SetObject();
        std::wstring error;
        EXPECT_EQ(JsonUtil::ParseJson(c.text, doc, error), c.ok) << Unicode::ToUtf8(c.text.substr(0, 20));
        if (!c.ok) {
            EXPECT_TRUE(doc.IsNull());
            EXPECT_FALSE(error.empty());
        }
    }
    // A view into a longer text parses only the view.
    std::wstring text = L"[1,2]trailing";
    // The view ends right after "]", so reading one character further would meet the "t" and fail.
    JsonDocument doc;
    EXPECT_TRUE(JsonUtil::ParseJson(std::wstring_view(text).substr(0, 5), doc));
}

TEST(JsonUtil, NumbersReadToTheirValue)
{
    // Zero significands with far exponents once came back as random doubles.
    struct Case {
        // written is what ToJsonString must give. "-0" has no fraction or exponent, so it is read
        // as the integer 0 and loses its sign, while "-0E110" is a double and keeps it.
        // 18446744073709551616 is one more than an unsigned 64-bit integer holds, so it becomes a
        // double.
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {
        {L"[0e107]", L"[0.0]"}, {L"[-0E110]", L"[-0.0]"}, {L"[0.000000000000000000000000000000]", L"[0.0]"},
        {L"[-0.000e-300]", L"[-0.0]"}, {L"[0, -0, 0.0]", L"[0,0,0.0]"}, {L"[1e2, 2.50, -3e-2]", L"[100.0,2.5,-0.03]"},
        {L"[4294967296, -2147483649, 18446744073709551616]", L"[4294967296,-2147483649,18446744073709553000.0]"},
        {L"[0.1000000000000000055511151231257827021181583404541015625]", L"[0.1]"},
        {L"[-68526.418221729064440761e-19, 2.5e-320, 1e-400]", L"[-6.852641822172906e-15,2.5e-320,0.0]"},
        {L"[29.1592294988256176473143e-348]", L"[0.0]"},
    };
    for (const Case& c : cases) {
        JsonDocument doc;
        ASSERT_TRUE(JsonUtil::ParseJson(c.text, doc)) << Unicode::ToUtf8(c.text);
        EXPECT_EQ(JsonUtil::ToJsonString(doc), c.written) << Unicode::ToUtf8(c.text);
    }
    JsonDocument doc;
    ASSERT_TRUE(JsonUtil::ParseJson(L"[-0,7,-7,3000000000]", doc));
    // 3000000000 is above 2147483647, so it is unsigned but not an int.
    EXPECT_TRUE(doc[0].IsInt() && doc[1].IsInt() && doc[2].IsInt() && doc[3].IsUint());
    // Both lie beyond the largest double, about 1.8e308; the second is about -8.1e310 although its
    // exponent alone looks harmless.
    for (const wchar_t* tooBig : {L"[1e309]", L"[-8126571522397352587149872e286]"}) {
        std::wstring error;
        EXPECT_FALSE(JsonUtil::ParseJson(tooBig, doc, error));
        EXPECT_NE(error.find(L"Number too big"), error.npos) << Unicode::ToUtf8(error);
    }
}

TEST(JsonUtil, SetValuesKeepOrderAndReplace)
{
    JsonDocument doc;
    doc.SetObject();
    auto& a = doc.GetAllocator();
    EXPECT_TRUE(JsonUtil::SetNamedValue(doc, L"z", 1, a));
    EXPECT_TRUE(JsonUtil::SetNamedValue(doc, L"a/b", std::wstring(L"x\"y\n\u00E9"), a));
    EXPECT_TRUE(JsonUtil::SetNamedValue(doc, L"z", true, a)); // replaces in place
    EXPECT_TRUE(JsonUtil::SetNamedValue(doc, L"d", NAN, a));  // not finite: null
    EXPECT_TRUE(JsonUtil::SetNamedValue(doc, L"z/deeper", 2.5, a)); // a scalar in the way is replaced
    EXPECT_EQ(JsonUtil::ToJsonString(doc), LR"({"z":{"deeper":2.5},"a":{"b":"x\"y\n)" L"\u00E9" LR"("},"d":null})");

    std::wstring error;
    JsonValue v(3);
    const wchar_t* bad[] = {L"", L"a//b", L"/a", L"a/"};
    // Each path has an empty segment. The same v serves all rounds, since a refused call does not
    // move from it.
    for (const wchar_t* path : bad) {
        std::wstring before = JsonUtil::ToJsonString(doc);
        EXPECT_FALSE(JsonUtil::SetValueByPath(doc, path, v, a, &error)) << path;
        EXPECT_EQ(error, L"name cannot be empty in this context");
        EXPECT_EQ(JsonUtil::ToJsonString(doc), before);
    }
    JsonValue arr(rapidjson::kArrayType);
    arr.PushBack(1, a);
    EXPECT_TRUE(JsonUtil::SetValueByPath(doc, L"p/q", arr, a, &error));
    // The loop above left a message in error, so this shows that success clears it.
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(JsonUtil::ToJsonString(*JsonUtil::FindValueByPath(doc, L"p")), L"{\"q\":[1]}");

    JsonDocument base;
    // Starts as an array to show that writing at the empty path turns the root into an object.
    base.SetArray();
    EXPECT_TRUE(JsonUtil::SetNamedValues(base, {}, {{L"k", 1}, {L"m/n", std::wstring(L"v")}}, base.GetAllocator()));
    EXPECT_EQ(JsonUtil::ToJsonString(base), L"{\"k\":1,\"m\":{\"n\":\"v\"}}");
    // m already holds n, which must survive when o is added beside it.
    EXPECT_TRUE(JsonUtil::SetNamedValues(base, L"m/o", {{L"x", false}}, base.GetAllocator()));
    EXPECT_EQ(JsonUtil::ToJsonString(base), L"{\"k\":1,\"m\":{\"n\":\"v\",\"o\":{\"x\":false}}}");
}

TEST(JsonUtil, RectNeedsANumericLeft)
{
    JsonDocument doc;
    // In r, width is missing and height is a string, so both read 0; in s, left is a string, so
    // there is no rectangle at all.
    ASSERT_TRUE(JsonUtil::ParseJson(LR"({"r":{"left":1.5,"top":2,"height":"x"},"s":{"left":"1"}})", doc));
    auto r = JsonUtil::GetRect(doc, L"r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, 1.5);
    EXPECT_EQ(r->y, 2);
    EXPECT_EQ(r->width, 0);
    EXPECT_EQ(r->height, 0);
    EXPECT_FALSE(JsonUtil::GetRect(doc, L"s"));
    EXPECT_FALSE(JsonUtil::GetRect(doc, L"none"));
}

TEST(JsonUtil, WrittenTextReadsTheSameInPython)
{
    // The smallest int is written as a subtraction because 2147483648 is not an int literal, and
    // its negation would have a wider type.
    std::wstring text = JsonUtil::NamedValuesToJson({
        {L"text", std::wstring(L"quote\" back\\ tab\t nl\n ctl\x01 \u00E9\u4E2D\U0001F600 </script>")},
        {L"int", -2147483647 - 1},
        {L"dbl", 0.1},
        {L"big", 1e300},
        {L"flag", true},
        {L"nested/deeper/value", 7},
    });
    // The first blank must be the one just before "back"; a blank after a colon or comma would
    // come earlier.
    EXPECT_EQ(text.find(L' '), text.find(L"back") - 1); // compact: the only blanks are inside strings
    // Python's dict keeps insertion order, so listing the keys also checks the member order.
    std::string out = Python(
        "v=json.loads(data)\n"
        "print(json.dumps([v['text'], v['int'], v['dbl'], v['big'], v['flag'], v['nested']['deeper']['value'],"
        " list(v.keys())]))\n",
        Unicode::ToUtf8(text));
    EXPECT_EQ(out,
              "[\"quote\\\" back\\\\ tab\\t nl\\n ctl\\u0001 \\u00e9\\u4e2d\\ud83d\\ude00 </script>\", -2147483648, "
              "0.1, 1e+300, true, 7, [\"text\", \"int\", \"dbl\", \"big\", \"flag\", \"nested\"]]\n");
    // And what python writes parses back to the same values here.
    JsonDocument doc;
    // Python puts blanks after commas and colons and ends with a line break, so the text parsed
    // here differs in form and only its values and order can make the results equal.
    ASSERT_TRUE(JsonUtil::ParseJson(Unicode::FromUtf8(Python("print(json.dumps(json.loads(data)))", Unicode::ToUtf8(text))), doc));
    EXPECT_EQ(JsonUtil::ToJsonString(doc), text);
}
