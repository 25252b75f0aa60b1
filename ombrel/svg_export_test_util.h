#pragma once
// Test utility of the shape writers: a drawing's document or one shape written alone, the
// written text parsed, and the check every family's block-reader seed goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "ombrel/block_seed_test_util.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_ink_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace OmbrelSvgTest {

// The drawing's document as the writers leave it (before the post-pass).
inline std::wstring WrittenDocument(kDrawing& drawing, const SvgOptionMap& options = {})
{
    OmbrelGlobals::EnsureStarted();
    CMerrowindDoc doc;
    ShapePathContext state;
    state.document = &doc;
    state.workbook = doc.GetWorkbook();
    state.drawing = &drawing;
    state.scale = &drawing.GetScale();
    XmlCursor markup;
    SvgWriter writer(markup, options);
    drawing.Dgm_WriteSvgDocument(writer, state, false);
    return markup.GetDoc();
}

// One shape written alone on a layer of a drawing under a container stack (the shape
// last), with the running bounds handed in and back; the text is the `<svg>` wrapper.
inline std::wstring WrittenAlone(kShape& shape, kDrawing& drawing, kLayer& layer, WorldRect& bounds,
                                 std::vector<kShape*> containers = {})
{
    OmbrelGlobals::EnsureStarted();
    XmlCursor markup;
    markup.SetDoc(L"<svg/>");
    markup.FindElem();
    markup.IntoElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    ShapePathContext state;
    state.drawing = &drawing;
    state.layer = &layer;
    state.layerName = layer.GetName();
    state.scale = &drawing.GetScale();
    state.shapes = std::move(containers);
    state.Push(&shape);
    shape.Dgm_ExportSvg(writer, state, bounds);
    markup.OutOfElem();
    return markup.GetDoc();
}

inline pugi::xml_document Parse(const std::wstring& text)
{
    pugi::xml_document doc;
    const std::string utf8 = Unicode::ToUtf8(text);
    doc.load_buffer(utf8.data(), utf8.size());
    return doc;
}

inline std::string Meta(pugi::xml_node node, const char* name)
{
    return node.child("metadata").attribute(name).value();
}

// The drawing is kept as the block reader's seed of that name; it and the drawing read
// back from its bytes write a finite document with a layer group.
inline void ExpectSeedConverts(const std::string& name, kDrawing& drawing, const SvgOptionMap& options = {})
{
    const std::unique_ptr<ShapeMemBlock> block = OmbrelSeeds::StoredSeed(name, drawing);
    ASSERT_TRUE(block) << name;
    std::unique_ptr<kShape> loaded = LoadObjectFromMemory(block.get());
    auto* back = dynamic_cast<kDrawing*>(loaded.get());
    ASSERT_TRUE(back) << name;
    for (kDrawing* d : {&drawing, back}) {
        const std::wstring svg = WrittenDocument(*d, options);
        EXPECT_EQ(svg.find(L"nan"), std::wstring::npos) << name;
        EXPECT_EQ(svg.find(L"inf"), std::wstring::npos) << name;
        EXPECT_EQ(std::count(svg.begin(), svg.end(), L'\0'), 0) << name;
        EXPECT_TRUE(Parse(svg).child("svg").child("g")) << name;
    }
}

// The drawing's written document and the program's renderer ink the same pixels of the
// 10,000-unit square at the origin, within 2 pixels, but for a fiftieth either way.
inline void ExpectInkMatches(kDrawing& drawing, const SvgOptionMap& options = {})
{
    const WorldRect region{0, 10000, 10000, 0};
    OmbrelInk::InkWindow window;
    const OmbrelInk::InkMask program = OmbrelInk::DrawingInk(drawing, region, 200, window);
    ASSERT_GT(program.Count(), 100u);
    const std::wstring svg = WrittenDocument(drawing, options);
    const OmbrelInk::InkMask written = OmbrelInk::SvgInk(svg, window, program.width, program.height);
    ASSERT_EQ(written.width, program.width);
    ASSERT_GT(written.Count(), 100u);
    EXPECT_LT(OmbrelInk::UnmatchedInk(written, program, 2), written.Count() / 50) << Unicode::ToUtf8(svg);
    EXPECT_LT(OmbrelInk::UnmatchedInk(program, written, 2), program.Count() / 50);
}

} // namespace OmbrelSvgTest
