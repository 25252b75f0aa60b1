#pragma once
// Formulas of form items: the term tree, its parser and its evaluation.
//
// A formula never touches shapes directly: terms find forms and items through a
// formulaEnv (the workbook side of the operation's context) and read or register
// with items through formulaItem, which form items implement.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "drawing/drawing.h"  // kDep: (form id, item id) of a dependent

class kEditTable;
class ftFormula;
class formulaEnv;
class formulaStore;

// The context a formula is parsed or evaluated in: the workbook side and the form
// the formula is computed for. `resources` is passed back untouched to the env and
// the items (the caller's kParentResources, or null in tests).
struct formulaContext {
    formulaEnv* env = nullptr;
    int32_t formId = 0;
    void* resources = nullptr;
};

// What formulas need of a form item.
class formulaItem {
public:
    virtual ~formulaItem() = default;

    // Name (17) of the item.
    virtual std::wstring GetFormulaItemName() const = 0;
    // The path relative names start from: the name before its last ':' (rows: the
    // whole name).
    virtual std::wstring GetFormulaNamePath() const;
    // Shape id of the item.
    virtual int32_t GetFormulaItemId() const = 0;

    // formItem::Qry_LinkedDossekItem: resolves a reference held by this item to a
    // form and an item (shape ids).
    virtual bool ResolveReference(const formulaContext& ctx, const std::wstring& name, int32_t& formId,
                                  int32_t& itemId) = 0;
    // formItem::ResolveFirstRowReference.
    virtual bool ResolveFirstRowReference(const formulaContext& ctx, const std::wstring& name) = 0;

    // formItem::GetFormulaValue(item, ctx, modifier) (the value as formulas read it).
    // Items normally forward to FormulaValueOf (below), which evaluates their tree.
    virtual std::wstring GetFormulaValue(const formulaContext& ctx, const std::wstring& modifier) = 0;

    // formItem::AddDependent: appends unless an equal record is there.
    virtual void AddDependent(const kDep& dep) = 0;
    // The item's dependents in order (a formula's item is registered with everything
    // its references read, transitively).
    virtual const std::vector<kDep>& GetDependents() const = 0;

    // The compiled formula, or null.
    virtual ftFormula* GetCompiledFormula() = 0;

    // formItem::CheckRequiredValue on the item's layer; message filled on failure.
    virtual bool CheckRequiredValue(std::wstring& message) = 0;
};

// What formulas need of the workbook side of the context.
class formulaEnv {
public:
    virtual ~formulaEnv() = default;

    // The item of that id on the "Form Entry" layer of form formId, when it is a form
    // item; null when the form, the layer or the item is missing.
    virtual formulaItem* FindFormulaItem(int32_t formId, int32_t itemId) = 0;

    // kDrawing::Form_HasDynamicRows of the context's form.
    virtual bool FormHasDynamicRows(const formulaContext& ctx) = 0;
    // Row count (1017) of the context's form, read as an integer.
    virtual int32_t FormRowCount(const formulaContext& ctx) = 0;
    // kWrkBk::FindSceneNear(name, ctx.formId): the form's id, or 0.
    virtual int32_t FindFormNear(const formulaContext& ctx, const std::wstring& name) = 0;
    // kLayer::ExpandItemPattern of the "Form Entry" layer of form formId (empty when
    // the form or the layer is missing).
    virtual std::wstring ExpandItemPattern(int32_t formId, const std::wstring& pattern) = 0;
    // formItem::CheckRequiredValue of item (item itemId of form formId, as FindFormulaItem
    // gave it) for the "Form Entry" layer of that form; message filled on failure.
    virtual bool CheckRequiredValue(formulaItem& item, int32_t formId, std::wstring& message)
    {
        (void)formId;
        return item.CheckRequiredValue(message);
    }
    // CGlobalsMgr::GetEditTableByName for the context; null when there is none.
    virtual const kEditTable* GetEditTableByName(const formulaContext& ctx, const std::wstring& name) = 0;

    // A context for form formId derived from ctx (the child context of a reference).
    // The default keeps env and resources and only changes the form.
    virtual formulaContext ChildContext(const formulaContext& ctx, int32_t formId)
    {
        formulaContext c = ctx;
        c.formId = formId;
        return c;
    }
};

// Operation numbers.
enum formulaOp : int32_t {
    kOpNone = 0,
    kOpAdd = 1,
    kOpSub = 2,
    kOpMul = 3,
    kOpDiv = 4,
    kOpCopy = 5,
    kOpConcat = 6,
    kOpLeft = 7,
    kOpRight = 8,
    kOpMid = 9,
    kOpExtract = 10,
    kOpLen = 11,
    kOpToUpper = 12,
    kOpToLower = 13,
    kOpTrimLeft = 14,
    kOpTrimRight = 15,
    kOpTrim = 16,
    kOpCompress = 17,
    kOpIf = 18,
    kOpEq = 19,
    kOpNe = 20,
    kOpLt = 21,
    kOpLe = 22,
    kOpGt = 23,
    kOpGe = 24,
    kOpLookup = 25,
};

class formulaTerm : public CObject {
    DECLARE_DYNAMIC(formulaTerm)
public:
    ~formulaTerm() override = default;

    virtual bool Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item,
                       std::wstring& error);
    virtual bool Evaluate(const formulaContext& ctx, std::wstring& out);
    virtual void RegisterDependencies(const formulaContext& ctx, int32_t dependentId);
    // Messages are appended to messages.
    virtual bool Check(formulaEnv& env, std::vector<std::wstring>& messages);

    // Within a tree, a view into the tree's own memory.
    std::wstring_view GetText() const { return m_text; }

protected:
    friend class formulaStore;
    // A copy of text that lives as long as the term: in its tree's store, or its own.
    std::wstring_view KeepText(const std::wstring& text);

    std::wstring_view m_text;
    formulaStore* m_home = nullptr;          // the store of the tree the term belongs to
    std::unique_ptr<wchar_t[]> m_ownText;  // a term outside a tree
};

// The terms of a tree and the texts they view live in one store owned by the tree's
// root and are released with it; they own nothing else.
class ftFormula : public formulaTerm {
    DECLARE_DYNAMIC(ftFormula)
public:
    ftFormula();
    ~ftFormula() override;
    ftFormula(const ftFormula&) = delete;
    ftFormula& operator=(const ftFormula&) = delete;

    bool Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item,
               std::wstring& error) override;
    bool Evaluate(const formulaContext& ctx, std::wstring& out) override;
    void RegisterDependencies(const formulaContext& ctx, int32_t dependentId) override;
    bool Check(formulaEnv& env, std::vector<std::wstring>& messages) override;

    int32_t GetOp() const { return m_op; }
    std::wstring_view GetTarget() const { return m_target; }
    std::span<formulaTerm* const> GetOperands() const { return {m_operands, m_count}; }

    // Every reference of the tree, in order (the direct dependencies of its item).
    void CollectRefs(std::vector<const class ftRef*>& out) const;

private:
    friend std::unique_ptr<ftFormula> CompileFormulaText(const std::wstring& text, const formulaContext& ctx,
                                                         formulaItem* item, std::wstring& error);
    // marks: the characters the text may hold (those its enclosing text holds).
    bool ParseAt(std::wstring_view text, formulaStore& store, const formulaContext& ctx, formulaItem* item,
                 std::wstring& error, int depth, unsigned marks);
    // A literal or reference (formula is trimmed and not empty); its term in memory when
    // that is given.
    bool ParseLeaf(std::wstring_view formula, formulaStore& store, const formulaContext& ctx, formulaItem* item,
                   std::wstring& error, void* memory = nullptr);

    int32_t m_op = kOpNone;
    uint32_t m_count = 0;
    formulaTerm** m_operands = nullptr;
    std::wstring_view m_target;
    std::unique_ptr<formulaStore> m_store;  // set on the root of a tree
};

class ftRef : public formulaTerm {
    DECLARE_DYNAMIC(ftRef)
public:
    bool Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item,
               std::wstring& error) override;
    bool Evaluate(const formulaContext& ctx, std::wstring& out) override;
    void RegisterDependencies(const formulaContext& ctx, int32_t dependentId) override;
    bool Check(formulaEnv& env, std::vector<std::wstring>& messages) override;

    int32_t GetFormId() const { return m_formId; }
    int32_t GetItemId() const { return m_itemId; }
    std::wstring_view GetModifier() const { return m_modifier; }

private:
    friend class ftFormula;
    bool ParseView(std::wstring_view text, const formulaContext& ctx, formulaItem* item, std::wstring& error);

    int32_t m_formId = 0;
    int32_t m_itemId = 0;
    std::wstring_view m_modifier;
};

class ftLitStr : public formulaTerm {
    DECLARE_DYNAMIC(ftLitStr)
    friend class ftFormula;
public:
    bool Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item,
               std::wstring& error) override;
    bool Evaluate(const formulaContext& ctx, std::wstring& out) override;
};

class ftLitNbr : public formulaTerm {
    DECLARE_DYNAMIC(ftLitNbr)
    friend class ftFormula;
public:
    bool Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item,
               std::wstring& error) override;
    bool Evaluate(const formulaContext& ctx, std::wstring& out) override;
};

// Nesting deeper than this (parentheses or operand levels) is an invalid formula.
inline constexpr int kFormulaMaxDepth = 64;
// A "[*]" expansion over more rows than this cannot be resolved.
inline constexpr int32_t kFormulaMaxRows = 10000;

// formItem::ResolveRelativeItemName for an item named itemName.
std::wstring ResolveRelativeItemName(const std::wstring& itemName, const std::wstring& name);
// The same from a name path: ":" names an item of the path, "-N:" climbs N levels.
std::wstring ResolveRelativeToPath(std::wstring path, const std::wstring& name);
// The item's name path: its Name before the last ':' (empty without one).
std::wstring FormulaNamePath(const std::wstring& itemName);

// Replaces the text of the first bracket group by number when it differs.
std::wstring ReplaceFirstRowIndex(const std::wstring& name, const std::wstring& number);

// Compiles formula text for item: a tree, or null with error set.
std::unique_ptr<ftFormula> CompileFormulaText(const std::wstring& text, const formulaContext& ctx,
                                              formulaItem* item, std::wstring& error);

// The formula part of formItem::GetFormulaValue: the value of item's compiled
// formula, formatted with format (59) and text case (1105) when the formula has no
// target. Empty when the tree fails. Guards against reference cycles.
std::wstring FormulaValueOf(formulaItem& item, ftFormula& tree, const formulaContext& ctx,
                            const std::wstring& format, const std::wstring& textCase);

// Modifier "astimestamp": value read as a date and time in the user's locale and
// written as YYYYMMDD-HHMMSS; unchanged when it does not read.
std::wstring FormulaTimestamp(const std::wstring& value);

// Integer and real readings of a value, as evaluation uses them.
int32_t FormulaReadInt(const std::wstring& value);
double FormulaReadReal(const std::wstring& value);
