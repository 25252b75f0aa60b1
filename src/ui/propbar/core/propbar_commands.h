#pragma once
// What a change in the attribute panel sends: the dimension fields, the small-length
// and text height edits and the colour pickers. Each planner parses the typed text
// against the current value and answers the command, or that nothing is to be sent,
// or that the text does not parse.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/propbar/core/propbar_selection.h"

class DgmScale;

namespace propbar {

struct PropBarPlan {
    bool parsed = false;     // false: the text was refused (the caller shows its message)
    std::wstring display;    // the normalised text for the edit (small lengths, heights)
    std::optional<PropBarCommand> command; // empty: nothing to send
};

// One dimension edit change (step 0 commit, 1 up, 2 down).
struct DimensionRequest {
    std::wstring key;
    std::wstring text;
    int step = 0;
    std::wstring dimensions;   // the shape's dimension list
    std::wstring description;  // the action description of the key
    bool streetComponent = false;
    int32_t componentId = 0;
    bool singlePathWithParent = false;
    int lengthOptions = 2;     // 3 in metric
};
PropBarPlan PlanDimension(const DimensionRequest& request, const DgmScale& scale);
// The text a dimension edit shows for the key's value in the dimension list.
std::wstring FormatDimensionField(const std::wstring& key, const std::wstring& dimensions, const DgmScale& scale);

// A small length (line width, arrow width, element sizes): `current` is the shown
// text of the selection's common value, empty when it disagrees.
PropBarPlan PlanSmallLength(const std::wstring& word, const std::wstring& text, int step, int smallOptions,
                            const std::wstring& current, const DgmScale& scale, int multiplier = 1);
// The text height edit: points through the point words, else a length.
PropBarPlan PlanTextHeight(const std::wstring& text, int step, int lengthOptions, const std::wstring& current,
                           const DgmScale& scale);
// A colour picked in a picker of `kind`; `fillPattern` is the first path's pattern.
std::optional<PropBarCommand> PlanColorPick(int kind, int32_t colour, int16_t fillPattern);

// Step kinds of the small-length spins: 3/4, or 5/6 on Person and Vehicle scenes.
std::pair<int, int> SmallLengthSteps(int sceneType);
// Parse options (default unit kinds) of lengths and small lengths.
int LengthOptions(bool metric);
int SmallLengthOptions(bool metric, int sceneType);

} // namespace propbar
