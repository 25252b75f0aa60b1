#pragma once
// Recalculation of the items that depend on a changed item.
//
// A formula registers its item with the items it references and, transitively,
// with the items their formulas read; a rule registers with the items it reads.
// When an item changes, every item
// reachable from it is recalculated once, in dependency order; formula values
// read during that pass are computed once and remembered until an item's value
// changes again.
#include <cstdint>
#include <string>

#include "forms/formula.h"

// What recalculation needs of a form item on top of formulaItem.
class formRecalcItem : public formulaItem {
public:
    // The item's "change" script event (7).
    virtual void FireChangeEvent(const formulaContext& ctx) = 0;
    // formItem::Recalculate: the kind re-evaluates its formula or link and stores the
    // value; when the value changed it calls formItem::RecalcDependents, which goes
    // to RecalcDependents below.
    virtual void Recalculate(const formulaContext& ctx) = 0;
    // formItem::ApplyEnableRule.
    virtual void ApplyEnableRule(const formulaContext& ctx) = 0;
};

// formItem::RecalcDependents(origin, ctx): fires origin's change event, then brings
// every item reachable through the dependents lists up to date: each one's
// Recalculate and ApplyEnableRule run once, an item after the items it depends on
// (within the reached set). A call made while a pass runs (an item whose value
// changed) adds that item's dependents to the running pass.
void RecalcDependents(formRecalcItem& origin, const formulaContext& ctx);

// The context for a dependent on form formId (the same context when that is the
// context's form).
formulaContext RecalcContextFor(const formulaContext& ctx, int32_t formId);

// Target of a formula result ("prop(Name)" or "flag(Name)", any letter case):
// kind 'p' or 'f' and the name between the first "(" and the first ")"; false for
// any other target or an empty name.
bool ParseFormulaTarget(const std::wstring& target, char& kind, std::wstring& name);

// Reference cycles met while evaluating or registering: each is logged once per item.
// Resets the once-only memory (tests).
void ResetFormulaCycleLog();
// How many cycle lines were logged since the last reset.
int FormulaCycleLogCount();
