#pragma once
// The generated English resource library, current and serving the core's string loader
// for the tests of a suite: derive the suite from EnglishLibrarySuite.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/res_string.h"
#include "platform/resources/resource_library.h"

namespace test_resources {

class EnglishLibrarySuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto lib = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        ASSERT_NE(l, nullptr) << error;
        ResourceLibrary::SetCurrent(l);
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite()
    {
        SetResStringLoader({});
        ResourceLibrary::SetCurrent(nullptr);
    }
};

} // namespace test_resources
