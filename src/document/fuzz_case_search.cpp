// Fuzz target: arbitrary bytes as a case file on disk, searched as the case-search
// thread searches it (compound or legacy, whatever loads).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/log.h"
#include "core/search_data.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = [] {
        Log::GetLogger().SetMask(0);  // refused files are logged, which only slows the run
        return "/tmp/fuzz_case_search_" + std::to_string(::getpid()) + ".vqs";
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    kSearchData search;
    search.path = GlobalUtil::FromUtf8(file);
    search.term = L"a";
    CDossekDoc doc;
    std::wstring error;
    const int searched = doc.Exec_SearchDossek(search, L"fuzz.vqs", error);
    if (searched == 0 && !search.results.empty())
        std::abort();  // an unsearched file has no hits
    ::unlink(file.c_str());
    return 0;
}
