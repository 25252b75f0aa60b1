// Archives of form items: every schema branch from fixtures a Python script writes
// from the field lists, the load repairs, and round trips of the current schema.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "platform/archive/archive.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

class ItemFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("forms/write_item_fixtures.py"); }
    static std::unique_ptr<formItem> Item(const char* name)
    {
        std::unique_ptr<kShape> s = Load(ReadAll(dir->path() / (std::string(name) + ".bin")));
        auto* item = dynamic_cast<formItem*>(s.get());
        if (item)
            s.release();
        return std::unique_ptr<formItem>(item);
    }
};

TEST_F(ItemFixtures, SchemasAndLoadRepairs)
{
    struct Case {
        const char* name;
        uint32_t itemFlags;
        uint32_t shapeFlags;
        std::map<uint16_t, std::wstring> props;  // expected; an empty text: absent
        bool stable = true;                      // a second load keeps what the first gave
    };
    const uint32_t hidden = ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint;
    const Case cases[] = {
        // rule 64 sets "Value is Required"; \\Root\A becomes /Root/A; a+b gets its "="
        {"item_s5", 0x10 | ItemFlag::ValueRequired, 0,
         {{1114, L"64"}, {1101, L"/Root/A"}, {1103, L"=a+b"}, {63, L"Colors"}, {55, L""}, {56, L""}}},
        // only the part after the first separator is kept, on every load
        {"item_s5_table", 0, 0, {{63, L"Sub/Colors"}}, false},
        {"item_s5_blanks", ItemFlag::ValueRequired, 0, {{1101, L"/x"}, {1103, L"PROP(Label)"}}},
        // an empty rule with the bit set loads as 32; flag( formulas stay
        {"item_s5_flagformula", ItemFlag::ValueRequired, 0, {{1114, L"32"}, {1103, L"Flag(ReadOnly)"}}},
        // the obsolete bit hides the item; briefing output 10 makes a case note
        {"item_s4_obsolete", ItemFlag::ValueRequired | ItemFlag::CaseNote, hidden, {{1114, L"32"}}},
        {"item_s3", 0, 0, {{17, L"Speed"}, {1114, L"0"}}},
        {"item_s2", 0, 0, {{17, L"Speed"}}},
        {"text_s2", ItemFlag::TextMultiline, 0, {{17, L"Make"}, {1103, L"=Model"}}},
        {"combo_s3", 0, 0, {{68, L"M"}, {69, L"Male"}}},
        {"combo_s2", 0, 0, {{68, L"F"}, {69, L"Female"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<formItem> item = Item(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ItemFlags, c.itemFlags);
        EXPECT_EQ(item->FlagWord & hidden, c.shapeFlags);
        for (const auto& [id, value] : c.props)
            EXPECT_EQ(item->GetProperty(id), value) << id;
        // The current schema keeps what was loaded.
        std::unique_ptr<kShape> again = Load(Store(*item));
        auto* back = dynamic_cast<formItem*>(again.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetRuntimeClass(), item->GetRuntimeClass());
        EXPECT_EQ(back->ItemFlags, item->ItemFlags);
        if (c.stable) {
            EXPECT_EQ(Store(*back), Store(*item));
        }
    }
}

TEST_F(ItemFixtures, OldTextSchemaIsBroughtUpToDate)
{
    std::unique_ptr<formItem> item = Item("text_s1");
    ASSERT_NE(dynamic_cast<fiText*>(item.get()), nullptr);
    EXPECT_EQ(item->Flags & 0x7u, CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain);
    EXPECT_FALSE(item->HasItemFlag(ItemFlag::TextMultiline));
}

TEST_F(ItemFixtures, UnknownSchemasAndCutArchivesFail)
{
    for (const char* name : {"item_s6", "item_s0", "combo_s2_cut"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Item(name), ArchiveException);
    }
}

TEST(FormItemArchive, ClonesKeepFlagsAndKind)
{
    fiCombo combo(WorldRect{0, 100, 100, 0}, L"Sex");
    combo.ItemFlags = ItemFlag::LimitToList | ItemFlag::ReadOnly;
    combo.SetProperty(ItemProp::ComboValueCode, L"M");
    std::unique_ptr<kShape> copy(combo.Clone());
    auto* c = dynamic_cast<fiCombo*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ItemFlags, combo.ItemFlags);
    EXPECT_EQ(c->GetCode(), L"M");
    EXPECT_EQ(Store(*c), Store(combo));
}

} // namespace
