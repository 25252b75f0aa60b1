// Runs untrusted bytes as an image preparation request (outputs go to a temporary folder).
#include "parvex/ostrim/ostrim.h"

#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string request(reinterpret_cast<const char*>(data), size);
    // Outputs may only land in the temporary folder.
    if (request.find("ImageFilepathOut>/") != std::string::npos &&
        request.find("ImageFilepathOut>/tmp/fuzz_ostrim") == std::string::npos)
        return 0;
    if (request.find("ImageFilepathOut>") != std::string::npos &&
        request.find("ImageFilepathOut>/tmp/fuzz_ostrim") == std::string::npos)
        return 0;
    (void)parvex::OstrimInt_ProcessImages(request);
    std::error_code ec;
    std::filesystem::remove("/tmp/fuzz_ostrim_out.png", ec);
    std::filesystem::remove("/tmp/fuzz_ostrim_out.jpg", ec);
    return 0;
}
