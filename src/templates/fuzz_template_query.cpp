// Fuzz target: search texts and group names from the web editor against a small
// template database. No text may make a query fail or change its shape: every call
// returns a list (a malformed full-text expression gives an empty one).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "templates/template_database_sqlite.h"

namespace {

struct Database {
    Database()
    {
        char tmpl[] = "/tmp/fuzz_template_query-XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        folder = tmpl;
        for (const char* locale : {"en-US", "de-DE"}) {
            auto& store = locale[0] == 'e' ? en : de;
            store.open(folder + "/" + locale, locale);
            int n = 0;
            for (const char* name : {"Main St", "fire station", "a_b", "100% done", "Quote \"q\"", "x/y"}) {
                tdb::Template t;
                t.name = name;
                t.groupName = n % 2 ? "Streets" : "Other";
                t.keywords = "fire;truck";
                t.source = "/t/" + std::to_string(n++) + ".svg";
                t.templateSvg = "<svg/>";
                store.insertTemplate(t);
            }
        }
    }
    ~Database()
    {
        en.close();
        de.close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    tdb::CTemplateDatabaseSqlite en, de;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Database db;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\x01');
    const std::string text = input.substr(0, split);
    const std::string group = split == std::string::npos ? "Streets" : input.substr(split + 1);
    try {
        for (tdb::CTemplateDatabaseSqlite* store : {&db.en, &db.de}) {
            if (store->findAllTemplates(text, 100).size() > 6)
                std::abort();
            if (store->findTemplates(group, text, 100).size() > 6)
                std::abort();
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
