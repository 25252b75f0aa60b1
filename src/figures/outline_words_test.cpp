// The words the attribute editor reads of every outline kind: the class key, the word
// choosing the owning line's dimension editor, and the size text.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "shapes/figure.h"

TEST(OutlineWords, ClassKeysKindWordsAndSizes)
{
    const olLn line(SPoint(0, 0), SPoint(100, 0));
    const olArc straight(SPoint(0, 0), SPoint(100, 0));
    const olArc curved(SPoint(100, 0), SPoint(0, 100), 2, SPoint(0, 0));
    const olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    const olPolyArc oneStraight(straight), oneCurved(curved);
    const olOffsetArc offset(straight, 10.0, 0.0, 0.5);
    const olPolyOffsetArc polyOffset(chain);
    const olPolyOffsetArc polyOffsetStraight(oneStraight), polyOffsetCurved(oneCurved);
    const olStrp stripe(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 0)));
    const outlineFigure base;
    struct Case {
        const outlineFigure& figure;
        std::wstring type, kind;
        const wchar_t* size;  // null: not checked here
        int nameId;           // the display name's string id
    };
    const Case cases[] = {
        // A line pointing along +x reports a full turn, not 0.
        {line, L"line", L"line", L"_length_=100;_rotation_=6.283185", 5385},
        // A straight segment is edited as a line.
        {straight, L"line", L"arc_s", L"_length_=100;_rotation_=6.283185;_radius_=0;_ordinate_=0.0", 5016},
        {curved, L"arc", L"arc_c", nullptr, 5016},
        {chain, L"polyarc", L"polyarc", L"", 5423},
        // A chain of one segment gives that segment's size text.
        {oneStraight, L"polyarc", L"polyarc", L"_length_=100;_rotation_=6.283185;_radius_=0;_ordinate_=0.0", 5423},
        {oneCurved, L"polyarc", L"polyarc", L"_length_=-1;_rotation_=2.356194;_radius_=100;_ordinate_=29.289322;_chord_=141.421356", 5423},
        {offset, L"outlinefigure", L"offsetarc", nullptr, 5405},
        {polyOffset, L"polyoffsetarc", L"", L"", 5422},
        // A shifted chain reports the size text of the outline it computed.
        {polyOffsetStraight, L"polyoffsetarc", L"", L"_length_=100;_rotation_=6.283185;_radius_=0;_ordinate_=0.0", 5422},
        {polyOffsetCurved, L"polyoffsetarc", L"", L"_length_=-1;_rotation_=2.356194;_radius_=100;_ordinate_=29.289322;_chord_=141.421356", 5422},
        {base, L"outlinefigure", L"", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(typeid(c.figure).name()));
        EXPECT_EQ(c.figure.GetTypeName(), c.type);
        EXPECT_EQ(c.figure.GetKindWord(), c.kind);
        EXPECT_EQ(c.figure.GetTypeNameId(), c.nameId);
        if (c.size) {
            EXPECT_EQ(c.figure.GetDimensionString(), c.size);
        }
    }
    EXPECT_EQ(stripe.GetTypeName(), L"outlinestripe");
}
