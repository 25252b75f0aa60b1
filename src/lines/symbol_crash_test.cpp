// Corrupted symbol archives: every byte flip, cut and splice of the script-written
// archives either loads and survives rebuilding, posing, walking, drawing, hit tests
// and storing, or fails with the archive exception.
#include <gtest/gtest.h>

#include <random>

#include "lines/artic.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

// The suite set-up runs once before its first test and writes the archives that Bytes(name) reads
// later.
class SymbolCrash : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-symb/write_fixtures.py"); }
};

// Nothing is compared here: the calls have to return. An ArchiveException thrown from here is
// counted by the caller's catch like one thrown by Load.
void ExerciseSymbol(kShape& s, SDC& dc)
{
    s.GetBounds();
    s.GetExtent(dc, true);
    s.Draw(dc);
    s.DrawSelection(dc);
    s.HitTest(SPoint(10, -10), 3);
    s.DistanceTo(SPoint(-7, 4));
    s.Qry_DimensionString();
    if (auto* a = dynamic_cast<kArtic*>(&s)) {
        for (const auto& j : a->joints) {
            a->RotateSubtree(j->parentId, 0.3, SPoint(0, 0));
            a->OffsetSubtree(j->childId, SPoint(3, 3));
        }
        // posedPivot is read after the subtree calls above, so the drag starts where the first
        // joint lies now.
        if (!a->joints.empty()) {
            a->BeginJointDrag(0, a->joints[0]->posedPivot);
            a->DragTo(SPoint(500, 500));
        }
        a->PartAt(SPoint(0, 0));
    }
    // The remaining edits go to a clone, so the store at the end still writes the loaded object.
    std::unique_ptr<kShape> copy(s.Clone());
    if (copy) {
        Matrix m(3, 3);
        m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
        copy->Transform(m);
        copy->Scale(0.75);
        copy->Offset(13, -17);
        copy->RotateAbout(0.7, SPoint(1, 2));
        copy->MirrorAboutVertical(5);
        copy->Draw(dc);
        if (auto* a = dynamic_cast<kArtic*>(copy.get()); a && a->parts.GetCount() > 1)
            a->RemovePart(a->parts.Shapes().back()->GetId());
    }
    CArchive out;
    out.WriteObject(&s);
}

} // namespace

TEST_F(SymbolCrash, CorruptedArchivesLoadOrFailCleanly)
{
    CDC image;
    image.CreateImageDC(32, 32);
    DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&image, &scale, 1);
    dc.SetWorldWindow(RECT{0, 0, 32, 32}, SPoint());
    // The fixed seed repeats the same damage on each run. The generator is shared by all the
    // archives, so adding or reordering a name changes the damage done to those after it.
    std::mt19937 rng(24);
    int loaded = 0, failed = 0;
    for (const char* name : {"rsymb_s3", "rsymb_s2", "icon_s1", "navitem_s1", "linksymb_s1", "artic_s2",
                             "artic_cycles"}) {
        const std::vector<uint8_t> seed = Bytes(name);
        ASSERT_FALSE(seed.empty());
        for (int i = 0; i < 400; ++i) {
            std::vector<uint8_t> b = seed;
            const int kind = int(rng() % 3);
            if (kind == 0) {
                // The bound is drawn again before each pass. Pass 0 runs because the bound is at
                // least 1 and pass 4 cannot because it is at most 4, so one to four flips are
                // made.
                for (int k = 0; k < 1 + int(rng() % 4); ++k)
                    b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
            } else if (kind == 1) {
                // The new length is 0 to size - 1, so a cut drops at least one byte and can leave
                // an empty archive.
                b.resize(rng() % b.size());
            } else {
                const size_t at = rng() % b.size();
                b[at] = uint8_t(rng() % 2 ? 0xFF : 0x7F);
            }
            try {
                std::unique_ptr<kShape> s = Load(b);
                if (s)
                    ExerciseSymbol(*s, dc);
                // A load that returns null counts as loaded too.
                ++loaded;
            } catch (const ArchiveException&) {
                ++failed;
            }
        }
    }
    // Both outcomes have to occur among the 7 x 400 = 2800 damaged archives, or one of the two
    // paths went unexercised.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
}
