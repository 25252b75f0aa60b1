/*
 * Checks the text that crosses from the host to the editor page: the options object, the page
 * address that carries it, and the script lines that call the page. Each test builds a string and
 * compares it whole or by fragments, so member order and escaping count as part of the contract.
 */
#include "src/rasterizer/editor_bridge.h"
#include "src/rasterizer/rasterizer_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Rasterizer;

TEST(EditorBridge, CreateOptionsKeepTheCallersMembersAndAddDefaultsInOrder)
{
    std::string out;
    ASSERT_TRUE(BuildEditorCreateOptions(R"({"readOnlyMode":"yes","pointerDevice":"touch"})", {"STRUCTURES", "GIS"},
                                         "", "PC", out));
    EXPECT_EQ(out, R"({"readOnlyMode":"yes","pointerDevice":"touch","ready":"onEditorReady","editorType":"editor",)"
                   R"("serviceUrl":"no-server","userId":"no-user","computerId":"PC","requestTimeout":15000,)"
                   R"("showToolbar":false,"maxLogExceptions":20,"beginZIndex":50,"maxImportedImageSize":6250000,)"
                   R"("scaledJPEGImageQuality":0.65,"viewAreasEnabled":true,"localRasterizerEnabled":true,)"
                   R"("showEmptyDiagramInfo":false,"desktopMode":true,"telemetryEnabled":false,"features":["STRUCTURES","GIS"]})");
    // Empty options: the eighteen defaults, features last; the caller's features, even none,
    // replace the handler's.
    ASSERT_TRUE(BuildEditorCreateOptions("", {"GIS"}, "u", "", out));
    EXPECT_EQ(out.find(R"({"ready":"onEditorReady",)"), 0u) << out;
    // Colons are counted to count members, which works because none of the values here holds a
    // colon.
    EXPECT_EQ(std::count(out.begin(), out.end(), ':'), 18) << out;
    EXPECT_NE(out.find(R"(,"features":["GIS"]})"), std::string::npos) << out;
    // A member the caller already has is left out of the defaults, even with another type: "9"
    // stays a string and 15000 is not added.
    ASSERT_TRUE(BuildEditorCreateOptions(R"({"features":[],"requestTimeout":"9"})", {"GIS"}, "u", "", out));
    EXPECT_EQ(out.find(R"({"features":[],"requestTimeout":"9","ready":)"), 0u) << out;
    EXPECT_EQ(out.find("GIS"), std::string::npos) << out;
    EXPECT_EQ(out.find("15000"), std::string::npos) << out;
    // Options must be a JSON object; an array is refused.
    EXPECT_FALSE(BuildEditorCreateOptions("[]", {}, "u", "", out));
    EXPECT_EQ(EditorUrl("{}"), "http://localhost/cef_editor.html?c=ewB9AA==");
}

TEST(EditorBridge, HostCallsCarryTextAsJsonLiterals)
{
    // A name with a quote (case data) stays a string; it never ends the call.
    EXPECT_EQ(HostCallText("renameView", "O'Brien\");alert(1);//\xE2\x80\xA8"),
              R"(window.korrin.cef.renameView("O'Brien\");alert(1);//\u2028");)");
    std::string out;
    // The JSON is parsed and written again without spaces, so text that is not one JSON value is
    // refused instead of reaching the script.
    ASSERT_TRUE(HostCallJson("setLocation", R"({ "description": "a'b", "latitude": 1.5 })", out));
    EXPECT_EQ(out, R"(window.korrin.cef.setLocation({"description":"a'b","latitude":1.5});)");
    EXPECT_FALSE(HostCallJson("setLocation", "1);evil(", out));
    ASSERT_TRUE(ExecuteCommandCall("rotate", "90", out));
    EXPECT_EQ(out, R"(window.korrin.cef.executeCommand("rotate",90);)");
    // An empty argument drops the second parameter, comma included.
    ASSERT_TRUE(ExecuteCommandCall("copy", "", out));
    EXPECT_EQ(out, R"(window.korrin.cef.executeCommand("copy");)");
}
