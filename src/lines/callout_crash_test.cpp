// Archives of the callout, free stripe, tape, parking stalls and structure dimension
// line damaged byte by byte and cut short: a load either fails with the archive's
// exception or gives a shape that draws, bounds, hit-tests, transforms and stores
// without fault.
#include <gtest/gtest.h>

#include <filesystem>

#include "figures/wrap_test_support.h"
#include "lines/callout.h"
#include "lines/free_stripe.h"
#include "lines/parking.h"
#include "lines/struct_dim.h"
#include "lines/tape.h"
#include "platform/archive/archive.h"
#include "shapes/matrix.h"
#include "tests/support/archive_fixtures.h"

namespace {

// Loads every input made from the seed archives and puts each shape that comes out through its
// operations. The test reads the seed files, derives flipped and shortened copies and hands each
// loaded shape to Exercise. No values are compared there: the run itself is the check, so the
// order matters only in that the shape is drawn again and stored after its geometry has changed.
void Exercise(kShape& s, SDC& dc)
{
    s.Draw(dc);
    (void)s.GetBounds();
    (void)s.GetExtent(dc, true);
    (void)s.HitTest(SPoint(10, 10), 3);
    (void)s.DistanceTo(SPoint(-50, 70));
    Matrix m;
    m.Reset3x3(0);
    // Mirrors x and doubles y, so the matrix is uneven and its determinant is negative (-2).
    m.At(0, 0) = -1;
    m.At(1, 1) = 2;
    m.At(2, 2) = 1;
    s.Transform(m);
    s.Scale(0.5);
    s.RotateAbout(1.0, SPoint(0, 0));
    s.MirrorAboutVertical(3);
    s.Draw(dc);
    (void)SaveObjectToMemory(s);
}

TEST(LinesArchiveDamage, EverySeedSurvivesFlipsAndCuts)
{
    wtCanvas canvas(64, 64);
    const std::filesystem::path dir = std::string(VISTREL_TEST_DATA_DIR) + "/fuzz/fuzz_line_archive";
    int seeds = 0, loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lb_", 0) != 0)
            continue;
        ++seeds;
        const std::vector<uint8_t> seed = archive_fixtures::ReadAll(entry.path());
        std::vector<std::vector<uint8_t>> inputs{seed};
        for (size_t i = 0; i < seed.size(); ++i) {
            for (uint8_t x : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
                std::vector<uint8_t> b = seed;
                b[i] ^= x;
                inputs.push_back(std::move(b));
            }
            // The first i bytes only, from the empty archive up to one byte short. A seed of 100
            // bytes gives 1 + 4 * 100 = 401 inputs.
            inputs.emplace_back(seed.begin(), seed.begin() + long(i));
        }
        for (const auto& in : inputs) {
            std::unique_ptr<kShape> s;
            try {
                CArchive ar{std::span<const uint8_t>(in)};
                s = ar.ReadObject<kShape>();
            } catch (const ArchiveException&) {
                continue;
            }
            if (!s)
                continue;
            ++loaded;
            Exercise(*s, *canvas.dc);
        }
    }
    EXPECT_GE(seeds, 6);
    // Intact seeds account for at most one load each, so a higher count proves that damaged inputs
    // reached Exercise too.
    EXPECT_GT(loaded, seeds);
}

} // namespace
