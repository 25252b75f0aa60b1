#pragma once
// Test utility: the block reader's fuzz seeds are drawings the tests build. Each is kept
// under its name in tests/data/fuzz/fuzz_ombrel_block; VISTREL_WRITE_SEEDS writes it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "shapes/shape.h"

namespace OmbrelSeeds {

// The drawing's archive bytes (null when it does not store), after checking that the seed
// file of that name is there.
inline std::unique_ptr<ShapeMemBlock> StoredSeed(const std::string& name, const CObject& drawing)
{
    const char* data = std::getenv("VISTREL_TEST_DATA_DIR");
    const std::filesystem::path file =
        std::filesystem::path(data ? data : VISTREL_TEST_DATA_DIR) / "fuzz" / "fuzz_ombrel_block" / name;
    std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(drawing);
    if (block && std::getenv("VISTREL_WRITE_SEEDS"))
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(block->data()), std::streamsize(block->size()));
    EXPECT_TRUE(std::filesystem::exists(file)) << name;
    return block;
}

} // namespace OmbrelSeeds
