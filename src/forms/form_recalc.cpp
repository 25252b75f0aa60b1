#include "forms/form_recalc.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/log.h"
#include "core/safe_format.h"
#include "core/text_util.h"

using GlobalUtil::StartsWithNoCase;
using GlobalUtil::ToLower;
using GlobalUtil::ToUpper;
#include "platform/win32/ole_date.h"

namespace {

// References followed deeper than this are treated like a cycle (a safety net:
// the items a formula reads are evaluated beforehand, deepest first).
constexpr size_t kMaxRefDepth = 1000;
// How often one item may be brought up to date within one pass.
constexpr int kMaxVisitsPerPass = 8;

uint64_t KeyOf(int32_t form, int32_t item)
{
    return (uint64_t(uint32_t(form)) << 32) | uint32_t(item);
}

struct Pass {
    formulaContext ctx;
    std::vector<std::pair<int32_t, formRecalcItem*>> pending;  // (form id, item) in order
    size_t next = 0;
    formRecalcItem* current = nullptr;
    std::unordered_map<formulaItem*, int> visits;
};

struct State {
    Pass* pass = nullptr;
    // Items whose formula is being evaluated, innermost last.
    std::vector<formulaItem*> evaluating;
    std::unordered_set<formulaItem*> evaluatingSet;
    // Items being evaluated that were found to lie on a reference cycle.
    std::unordered_set<formulaItem*> onCycle;
    // Raw formula values: valid during a pass, or during one outermost evaluation.
    std::unordered_map<formulaItem*, std::wstring> memo;
    // Outermost evaluations in progress.
    int sessions = 0;
    std::set<std::pair<int32_t, std::wstring>> logged;
    int logCount = 0;
};

State& St()
{
    thread_local State s;
    return s;
}

void LogCycleOnce(formulaItem& item, const wchar_t* what)
{
    State& s = St();
    if (!s.logged.insert({item.GetFormulaItemId(), item.GetFormulaItemName()}).second)
        return;
    ++s.logCount;
    Log::Write(Log::WRN, "formItem::GetFormulaValue", __FILE__, __LINE__,
               std::wstring(what) + item.GetFormulaItemName());
}

// Reverse postorder over the dependents graph from roots (in their order), so
// that an item comes before the items that depend on it. Iterative: chains may be
// long.
std::vector<std::pair<int32_t, formRecalcItem*>> OrderFrom(formulaEnv& env, const std::vector<kDep>& roots,
                                                            const formulaItem* exclude)
{
    std::vector<std::pair<int32_t, formRecalcItem*>> post;
    std::unordered_set<uint64_t> seen;
    struct Frame {
        int32_t form;
        formRecalcItem* item;
        size_t child;  // children left to visit, counted down
    };
    std::vector<Frame> stack;
    auto enter = [&](const kDep& d) {
        int32_t form = int32_t(d.sceneId), id = int32_t(d.itemId);
        if (!seen.insert(KeyOf(form, id)).second)
            return;
        auto* item = dynamic_cast<formRecalcItem*>(env.FindFormulaItem(form, id));
        if (!item || item == exclude)
            return;
        stack.push_back({form, item, item->GetDependents().size()});
    };
    for (size_t r = roots.size(); r-- > 0;) {
        enter(roots[r]);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.child == 0) {
                post.emplace_back(f.form, f.item);
                stack.pop_back();
                continue;
            }
            --f.child;
            kDep d = f.item->GetDependents()[f.child];
            enter(d);
        }
    }
    std::reverse(post.begin(), post.end());
    return post;
}

void RunPass(Pass& pass)
{
    while (pass.next < pass.pending.size()) {
        auto [form, item] = pass.pending[pass.next++];
        if (++pass.visits[item] > kMaxVisitsPerPass) {
            LogCycleOnce(*item, L"Recalculation stopped at an item that keeps changing: ");
            continue;
        }
        formulaContext c = RecalcContextFor(pass.ctx, form);
        pass.current = item;
        item->Recalculate(c);
        item->ApplyEnableRule(c);
        pass.current = nullptr;
    }
}

} // namespace

formulaContext RecalcContextFor(const formulaContext& ctx, int32_t formId)
{
    if (formId == ctx.formId || !ctx.env)
        return ctx;
    return ctx.env->ChildContext(ctx, formId);
}

void RecalcDependents(formRecalcItem& origin, const formulaContext& ctx)
{
    origin.FireChangeEvent(ctx);
    if (!ctx.env)
        return;
    State& s = St();
    if (Pass* running = s.pass) {
        if (&origin == running->current)
            return;  // its dependents come after it in the running pass
        // A value changed aside (a rule or target cleared it): what depends on it is
        // brought up to date again, together with what is still waiting.
        s.memo.clear();
        std::vector<kDep> roots = origin.GetDependents();
        for (size_t i = running->next; i < running->pending.size(); ++i) {
            kDep d;
            d.sceneId = uint32_t(running->pending[i].first);
            d.itemId = uint32_t(running->pending[i].second->GetFormulaItemId());
            roots.push_back(d);
        }
        running->pending = OrderFrom(*ctx.env, roots, &origin);
        running->next = 0;
        return;
    }
    Pass pass;
    pass.ctx = ctx;
    pass.pending = OrderFrom(*ctx.env, origin.GetDependents(), &origin);
    s.pass = &pass;
    s.memo.clear();
    RunPass(pass);
    s.pass = nullptr;
    s.memo.clear();
}

bool ParseFormulaTarget(const std::wstring& target, char& kind, std::wstring& name)
{
    if (StartsWithNoCase(target, L"prop("))
        kind = 'p';
    else if (StartsWithNoCase(target, L"flag("))
        kind = 'f';
    else
        return false;
    size_t open = target.find(L'(');
    size_t close = target.find(L')');
    if (close == std::wstring::npos || close <= open + 1)
        return false;
    name = target.substr(open + 1, close - open - 1);
    return true;
}

void ResetFormulaCycleLog()
{
    St().logged.clear();
    St().logCount = 0;
}

int FormulaCycleLogCount()
{
    return St().logCount;
}

namespace {

// Evaluates the formula items that root's tree reads, transitively, deepest first,
// so that evaluating root afterwards finds their values remembered and does not
// recurse along long chains.
void PreEvaluate(formulaItem& root, ftFormula& tree, const formulaContext& ctx)
{
    if (!ctx.env)
        return;
    State& s = St();
    struct Frame {
        formulaItem* item;
        formulaContext ctx;
        std::vector<const ftRef*> refs;
        size_t next = 0;
    };
    std::unordered_set<formulaItem*> seen{&root};
    std::vector<Frame> stack;
    stack.push_back({&root, ctx, {}, 0});
    tree.CollectRefs(stack.back().refs);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs.size()) {
            Frame done = std::move(stack.back());
            stack.pop_back();
            if (done.item != &root && !s.memo.count(done.item))
                done.item->GetFormulaValue(done.ctx, std::wstring());
            continue;
        }
        const ftRef* r = f.refs[f.next++];
        formulaItem* target = ctx.env->FindFormulaItem(r->GetFormId(), r->GetItemId());
        if (!target || s.memo.count(target) || !seen.insert(target).second)
            continue;
        ftFormula* sub = target->GetCompiledFormula();
        if (!sub)
            continue;
        Frame next{target, ctx.env->ChildContext(f.ctx, r->GetFormId()), {}, 0};
        sub->CollectRefs(next.refs);
        stack.push_back(std::move(next));
    }
}

} // namespace

std::wstring FormulaValueOf(formulaItem& item, ftFormula& tree, const formulaContext& ctx,
                            const std::wstring& format, const std::wstring& textCase)
{
    State& s = St();
    std::wstring out;
    auto hit = s.memo.find(&item);
    if (hit != s.memo.end()) {
        out = hit->second;
    } else if (s.evaluatingSet.count(&item)) {
        LogCycleOnce(item, L"Formula reference cycle through item ");
        // Every item from this one to the innermost reads the next: all lie on the
        // cycle, and each of them reads as empty text whatever order they are met in.
        for (auto at = std::find(s.evaluating.begin(), s.evaluating.end(), &item); at != s.evaluating.end(); ++at)
            s.onCycle.insert(*at);
        return {};
    } else if (s.evaluating.size() >= kMaxRefDepth) {
        LogCycleOnce(item, L"Formula references nested too deeply at item ");
        return {};
    } else {
        const bool outermost = s.evaluating.empty();
        ++s.sessions;
        s.evaluating.push_back(&item);
        s.evaluatingSet.insert(&item);
        if (outermost)
            PreEvaluate(item, tree, ctx);
        if (!tree.Evaluate(ctx, out))
            out.clear();
        if (s.onCycle.erase(&item))
            out.clear();
        s.evaluating.pop_back();
        s.evaluatingSet.erase(&item);
        s.memo[&item] = out;
        if (--s.sessions == 0 && !s.pass)
            s.memo.clear();
    }
    if (tree.GetTarget().empty() && !out.empty() && !format.empty()) {
        std::wstring formatted;
        switch (SafeFormat::Classify(format)) {
        case SafeFormat::Kind::Integer:
            if (SafeFormat::FormatInt(format, FormulaReadInt(out), formatted))
                out = std::move(formatted);
            break;
        case SafeFormat::Kind::Real:
            if (SafeFormat::FormatReal(format, FormulaReadReal(out), formatted))
                out = std::move(formatted);
            break;
        case SafeFormat::Kind::Invalid:
            break;
        }
        if (textCase == L"1")
            out = ToUpper(out);
        else if (textCase == L"2")
            out = ToLower(out);
    }
    return out;
}

std::wstring FormulaTimestamp(const std::wstring& value)
{
    COleDateTime when;
    if (!when.ParseDateTime(value) || when.GetStatus() != COleDateTime::valid)
        return value;
    return when.Format(L"%Y%m%d-%H%M%S");
}
