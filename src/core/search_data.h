#pragma once
// kSearchData: the record of a case search: the file searched, the term and the hits
// found so far (each a location text).
#include <string>
#include <vector>

struct kSearchData {
    std::wstring path;
    std::wstring term;
    bool matchCase = false;
    std::vector<std::wstring> results;
};
