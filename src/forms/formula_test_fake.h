/*
 * Holds forms, items and lookup tables in memory and answers the formula code's questions from
 * them. Build compiles the stored formulas and then records on the referenced items who depends on
 * them; Type stores a value and follows those records, through RecalcDependents or through the
 * literal cascade defined here. World::literal chooses the scheme in both places, so it has to be
 * set before Build and kept. The world owns the items, and other code reaches them by plain
 * pointer or by id.
 */
#pragma once
// A small world of forms and items for formula and recalculation tests.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/edit_table.h"
#include "forms/form_recalc.h"
#include "forms/formula.h"

namespace formula_fake {

class World;

class Item : public formRecalcItem {
public:
    // Not owned. AddItem sets it, and reference lookup and recalculation need it, so items should
    // be made through AddItem.
    World* world = nullptr;
    int32_t form = 0;
    int32_t id = 0;
    std::wstring name;
    // For a formula item this is the last recalculated result, kept to detect a change; reads
    // compute the formula anew.
    std::wstring value;
    std::wstring formula;
    std::wstring format;
    std::wstring textCase;
    std::wstring requiredMessage;  // non-empty: CheckRequiredValue fails with it
    std::unique_ptr<ftFormula> tree;
    // The items that read this one, not those it reads.
    std::vector<kDep> deps;
    int recalcs = 0;
    int changes = 0;
    int rules = 0;
    std::function<void(Item&, const formulaContext&)> onRule;  // the enablement rule, when any

    std::wstring GetFormulaItemName() const override { return name; }
    int32_t GetFormulaItemId() const override { return id; }
    bool ResolveReference(const formulaContext& ctx, const std::wstring& ref, int32_t& formId,
                          int32_t& itemId) override;
    bool ResolveFirstRowReference(const formulaContext& ctx, const std::wstring& ref) override;
    std::wstring GetFormulaValue(const formulaContext& ctx, const std::wstring& modifier) override;
    void AddDependent(const kDep& dep) override;
    const std::vector<kDep>& GetDependents() const override { return deps; }
    ftFormula* GetCompiledFormula() override { return tree.get(); }
    bool CheckRequiredValue(std::wstring& message) override;
    void FireChangeEvent(const formulaContext&) override { ++changes; }
    void Recalculate(const formulaContext& ctx) override;
    void ApplyEnableRule(const formulaContext& ctx) override
    {
        ++rules;
        if (onRule)
            onRule(*this, ctx);
    }
};

struct Form {
    int32_t id = 0;
    std::wstring name;
    bool dynamicRows = false;
    int32_t rowCount = 0;
    // Held by pointer so that item addresses survive growth of the vector; World::index and the
    // tests keep such addresses.
    std::vector<std::unique_ptr<Item>> items;
};

class World : public formulaEnv {
public:
    std::vector<std::unique_ptr<Form>> forms;
    std::map<std::wstring, kEditTable> tables;
    // The scheme recalculation follows: false the running pass, true the literal
    // depth-first cascade over transitive records.
    bool literal = false;
    // Forms and items draw from one counter, so generated ids differ across both. Small ids such
    // as 1 or 7 stay free for tests that make an item disappear.
    int32_t nextId = 100;
    // Keyed by the ids at the time of adding and not updated later; an entry has to go when its
    // item is destroyed.
    std::map<int64_t, Item*> index;  // (form id, item id) -> item

    Form& AddForm(const std::wstring& name, int32_t id = 0);
    Item& AddItem(Form& form, const std::wstring& name, const std::wstring& value = {},
                  const std::wstring& formula = {});
    Item* Find(int32_t formId, const std::wstring& name);
    formulaContext Ctx(const Form& form) { return formulaContext{this, form.id, nullptr}; }

    // Compiles every formula, then registers (direct or, literally, transitive).
    bool Build(std::wstring* firstError = nullptr);
    // Sets a typed value and recalculates what depends on it.
    void Type(Item& item, const std::wstring& value);

    formulaItem* FindFormulaItem(int32_t formId, int32_t itemId) override;
    bool FormHasDynamicRows(const formulaContext& ctx) override;
    int32_t FormRowCount(const formulaContext& ctx) override;
    int32_t FindFormNear(const formulaContext& ctx, const std::wstring& name) override;
    std::wstring ExpandItemPattern(int32_t formId, const std::wstring& pattern) override;
    const kEditTable* GetEditTableByName(const formulaContext& ctx, const std::wstring& name) override;

    Form* FormById(int32_t id);
    void LiteralRecalcDependents(Item& item, const formulaContext& ctx);
    void LiteralRegister(ftFormula& tree, const formulaContext& ctx, int32_t dependentId, std::set<Item*>& visiting);
};


// ---- implementation (header only: tests, fuzz target and benchmark share it) ----

inline Form& World::AddForm(const std::wstring& name, int32_t id)
{
    auto f = std::make_unique<Form>();
    // 0 asks for a generated id, so no form added here has id 0, which FindFormNear returns for
    // "not found".
    f->id = id ? id : nextId++;
    f->name = name;
    forms.push_back(std::move(f));
    return *forms.back();
}

inline Item& World::AddItem(Form& form, const std::wstring& name, const std::wstring& value,
                            const std::wstring& formula)
{
    auto it = std::make_unique<Item>();
    it->world = this;
    it->form = form.id;
    it->id = nextId++;
    it->name = name;
    it->value = value;
    it->formula = formula;
    form.items.push_back(std::move(it));
    // The form id fills the upper 32 bits, and the cast to uint32_t keeps a negative item id from
    // spreading its sign over them. Form 100 and item 102 give 100 * 2^32 + 102 = 429496729702.
    index[(int64_t(form.id) << 32) | uint32_t(form.items.back()->id)] = form.items.back().get();
    return *form.items.back();
}

inline Form* World::FormById(int32_t id)
{
    for (auto& f : forms)
        if (f->id == id)
            return f.get();
    return nullptr;
}

inline Item* World::Find(int32_t formId, const std::wstring& name)
{
    Form* f = FormById(formId);
    if (!f)
        return nullptr;
    for (auto& it : f->items)
        if (it->name == name)
            return it.get();
    return nullptr;
}

inline formulaItem* World::FindFormulaItem(int32_t formId, int32_t itemId)
{
    auto hit = index.find((int64_t(formId) << 32) | uint32_t(itemId));
    if (hit == index.end() || hit->second->id != itemId || hit->second->form != formId)
        return nullptr;  // tests change ids to make items disappear
    return hit->second;
}

inline bool World::FormHasDynamicRows(const formulaContext& ctx)
{
    Form* f = FormById(ctx.formId);
    return f && f->dynamicRows;
}

inline int32_t World::FormRowCount(const formulaContext& ctx)
{
    Form* f = FormById(ctx.formId);
    return f ? f->rowCount : 0;
}

inline int32_t World::FindFormNear(const formulaContext&, const std::wstring& name)
{
    for (auto& f : forms)
        if (f->name == name)
            return f->id;
    return 0;
}

// Name matches pattern when every "[*]" of the pattern stands for a bracketed index.
inline bool NameMatchesRowPattern(const std::wstring& itemName, const std::wstring& pattern)
{
    // Collects the pattern with each wildcard replaced by what the name has in that place;
    // comparing it with the whole name at the end also rules out extra text. For Sec[2]:Item[1]
    // and Sec[2]:Item[*] it grows from "Sec[2]:Item[1" to the full name, a match.
    std::wstring filled;
    size_t p = 0, n = 0;
    for (;;) {
        size_t star = pattern.find(L"[*]", p);
        if (star == std::wstring::npos) {
            filled += pattern.substr(p);
            break;
        }
        size_t upto = star + 1 - p;  // through the "["
        if (itemName.compare(n, upto, pattern, p, upto) != 0)
            return false;
        size_t close = itemName.find(L']', n + upto);
        if (close == std::wstring::npos)
            return false;
        filled += itemName.substr(n, close - n);
        // Both positions stop on the "]" so that it is compared as part of the next stretch of
        // fixed text.
        n = close;
        p = star + 2;
    }
    return filled == itemName;
}

inline std::wstring World::ExpandItemPattern(int32_t formId, const std::wstring& pattern)
{
    Form* f = FormById(formId);
    if (!f)
        return {};
    std::wstring prefix, suffix, core = pattern;
    // Item names carry neither form nor modifier, so both are taken off for matching and put back
    // on each hit: "Form2!X[*].text" is matched as "X[*]". The form searched comes from formId,
    // not from the prefix.
    size_t bang = core.find(L'!');
    if (bang != std::wstring::npos) {
        prefix = core.substr(0, bang + 1);
        core = core.substr(bang + 1);
    }
    size_t dot = core.rfind(L'.');
    if (dot != std::wstring::npos) {
        suffix = core.substr(dot);
        core = core.substr(0, dot);
    }
    std::wstring out;
    for (auto& it : f->items) {
        if (!NameMatchesRowPattern(it->name, core))
            continue;
        if (!out.empty())
            out += L',';
        out += prefix + it->name + suffix;
    }
    return out;
}

inline const kEditTable* World::GetEditTableByName(const formulaContext&, const std::wstring& name)
{
    auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
}

inline bool World::Build(std::wstring* firstError)
{
    bool ok = true;
    // Registration waits for a second pass. This one clears the record lists, so registering
    // within it would lose records on items visited later, and a transitive walk needs the trees
    // of the other items.
    for (auto& f : forms)
        for (auto& it : f->items) {
            it->deps.clear();
            it->tree.reset();
            if (it->formula.empty())
                continue;
            std::wstring error;
            it->tree = CompileFormulaText(it->formula, Ctx(*f), it.get(), error);
            if (!it->tree) {
                // ok is still true only at the first failure, so later errors do not replace that
                // text; the remaining formulas are compiled all the same.
                if (ok && firstError)
                    *firstError = error;
                ok = false;
            }
        }
    for (auto& f : forms)
        for (auto& it : f->items) {
            if (!it->tree)
                continue;
            if (literal) {
                std::set<Item*> visiting{it.get()};
                LiteralRegister(*it->tree, Ctx(*f), it->id, visiting);
            } else {
                it->tree->RegisterDependencies(Ctx(*f), it->id);
            }
        }
    return ok;
}

inline void World::LiteralRegister(ftFormula& tree, const formulaContext& ctx, int32_t dependentId,
                                   std::set<Item*>& visiting)
{
    std::vector<const ftRef*> refs;
    tree.CollectRefs(refs);
    for (const ftRef* r : refs) {
        auto* target = static_cast<Item*>(FindFormulaItem(r->GetFormId(), r->GetItemId()));
        if (!target)
            continue;
        // ctx stays that of the original dependent through the recursion, so a record made several
        // levels down still names its form.
        kDep d;
        d.sceneId = uint32_t(ctx.formId);
        d.itemId = uint32_t(dependentId);
        // Recording comes before the visited test, so an item in a cycle is also recorded on
        // itself.
        target->AddDependent(d);
        if (target->tree && visiting.insert(target).second)
            LiteralRegister(*target->tree, ctx, dependentId, visiting);
    }
}

inline void World::LiteralRecalcDependents(Item& item, const formulaContext& ctx)
{
    // The recursion goes through Item::Recalculate, which has no parameter for the set, so the
    // calls of one thread share it.
    static thread_local std::set<Item*> visiting;
    // An item reached again within its own cascade still counts this change but goes no further.
    item.FireChangeEvent(ctx);
    if (!visiting.insert(&item).second)
        return;
    for (size_t i = 0; i < item.deps.size(); ++i) {
        // Copied, and looped over by index, because the rule below can run code that adds to deps.
        kDep d = item.deps[i];
        auto* dep = static_cast<Item*>(FindFormulaItem(int32_t(d.sceneId), int32_t(d.itemId)));
        if (!dep)
            continue;
        formulaContext c = ctx;
        c.formId = int32_t(d.sceneId);
        // The value is refreshed first so that the rule sees the new one; the rule runs even when
        // the value did not change.
        dep->Recalculate(c);
        dep->ApplyEnableRule(c);
    }
    // The set holds the current path and not all items seen, so an item reached by two separate
    // branches is recalculated for each.
    visiting.erase(&item);
}

inline void World::Type(Item& item, const std::wstring& value)
{
    // Stored before the cascade because dependents read it. The old value is not compared, so
    // typing the same text again cascades too.
    item.value = value;
    Form* f = FormById(item.form);
    if (literal)
        LiteralRecalcDependents(item, Ctx(*f));
    else
        RecalcDependents(item, Ctx(*f));
}

inline bool Item::ResolveReference(const formulaContext& ctx, const std::wstring& ref, int32_t& formId,
                                   int32_t& itemId)
{
    std::wstring name = ref;
    int32_t f = ctx.formId;
    size_t bang = ref.find(L'!');
    if (bang != std::wstring::npos) {
        f = world->FindFormNear(ctx, ref.substr(0, bang));
        name = ref.substr(bang + 1);
    }
    if (!name.empty() && (name[0] == L':' || name[0] == L'-'))
        name = ResolveRelativeItemName(this->name, name);
    Item* it = world->Find(f, name);
    if (!it)
        return false;
    formId = f;
    itemId = it->id;
    return true;
}

inline bool Item::ResolveFirstRowReference(const formulaContext& ctx, const std::wstring& ref)
{
    std::wstring zero;
    for (size_t i = 0; i < ref.size(); ++i) {
        size_t close = ref[i] == L'[' ? ref.find(L']', i) : std::wstring::npos;
        // Brackets with nothing but digits in them become [0]: "Amount[7]" turns into "Amount[0]",
        // while "[]" and "[*]" are copied as they are.
        if (close != std::wstring::npos && close > i + 1 &&
            ref.find_first_not_of(L"0123456789", i + 1) == close) {
            zero += L"[0]";
            i = close;
        } else {
            zero += ref[i];
        }
    }
    int32_t f = 0, it = 0;
    return ResolveReference(ctx, zero, f, it);
}

inline std::wstring Item::GetFormulaValue(const formulaContext& ctx, const std::wstring& modifier)
{
    // Format and case apply to formula items only; a plain value is returned as stored. A
    // timestamp is made from the formatted text.
    std::wstring out = tree ? FormulaValueOf(*this, *tree, ctx, format, textCase) : value;
    if (modifier == L"astimestamp")
        out = FormulaTimestamp(out);
    return out;
}

inline void Item::AddDependent(const kDep& dep)
{
    for (const kDep& d : deps)
        if (d.sceneId == dep.sceneId && d.itemId == dep.itemId)
            return;
    deps.push_back(dep);
}

inline bool Item::CheckRequiredValue(std::wstring& message)
{
    message = requiredMessage;
    return requiredMessage.empty();
}

inline void Item::Recalculate(const formulaContext& ctx)
{
    ++recalcs;
    if (!tree)
        return;
    std::wstring v = GetFormulaValue(ctx, L"");
    if (v == value)
        return;
    // Stored before cascading, so a cycle that returns here compares with the new value.
    value = v;
    if (world->literal)
        world->LiteralRecalcDependents(*this, ctx);
    else
        RecalcDependents(*this, ctx);
}

} // namespace formula_fake
