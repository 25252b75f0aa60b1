/*
 * Supplies string resources during a test: the constructor installs a loader answering from a
 * fixed table, with an empty string for an unlisted id, and the destructor removes it, so an
 * instance must outlive the calls that load strings.
 */
#pragma once
// A small string table for the measurement tests, installed for one test.
#include <map>
#include <string>

#include "core/res_string.h"

struct MeasureStrings {
    MeasureStrings()
    {
        SetResStringLoader([](uint32_t id) -> std::wstring {
            static const std::map<uint32_t, std::wstring> table = {
                {5126, L"Edit Measurements"},
                {5587, L"Station Line Increment: "},
                {5814, L"Station Line Properties"},
                {5823, L"Triangulation Network Properties"},
                {5841, L"A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z"},
                {8616, L"N"},
                {8617, L"S"},
                {8618, L"E"},
                {8619, L"W"},
            };
            const auto it = table.find(id);
            return it == table.end() ? std::wstring() : it->second;
        });
    }
    ~MeasureStrings() { SetResStringLoader({}); }
    // A copy's destructor would remove the loader while the first object still needs it.
    MeasureStrings(const MeasureStrings&) = delete;
    MeasureStrings& operator=(const MeasureStrings&) = delete;
};
