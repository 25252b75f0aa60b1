#pragma once
// kSearchData: the record of a case search: the file searched, the term and the hits
// found so far (each a location text). The case search thread fills one per file and
// hands it to the search page with how the file went.
#include <string>
#include <vector>

struct kSearchData {
    std::wstring path;
    std::wstring term;
    bool matchCase = false;
    std::vector<std::wstring> results;
    // The case search's own fields.
    int fileIndex = 0;
    std::wstring fileName;
    int searched = 0;   // 1 when the file was opened and searched
    std::wstring error; // why it was not
    bool isLast = false;
};
