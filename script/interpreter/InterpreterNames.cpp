// Names and scopes: collecting the names of bodies, resolving every name site
// before the run, and reading and writing variables.
#include "script/interpreter/TreeWalker.h"

#include "script/frontend/FunctionTable.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"
#include "script/interpreter/compact/CompactCompiler.h"

namespace Script {

using namespace InterpreterMessages;

namespace {

// locals answers membership, slotNames keeps the order of first appearance. A name that is in
// locals beforehand, such as a parameter, is therefore not added to slotNames.
void addLocal(TreeWalker::FunctionScope& scope, const QString& name)
{
    if (!scope.locals.contains(name)) {
        scope.locals.insert(name);
        scope.slotNames.append(name);
    }
}

// The scope of a body whose frame starts with `first` (the parameters, or the
// ПАРАЛЕЛНО variable): those names, then the names the body assigns, without
// the ones it declares ГЛОБАЛНА. The first names keep their slots even when
// declared ГЛОБАЛНА, because the frame holds them from its start.
TreeWalker::FunctionScope makeScope(const QStringList& first, const Block& body)
{
    TreeWalker::FunctionScope scope;
    for (const QString& name : first)
        scope.locals.insert(name);
    // The first names are in locals already, so slotNames receives just the other assigned names.
    // Example: first = {a, b} and a body that assigns x, b and g and declares g ГЛОБАЛНА give
    // slotNames [x, g], then locals {a, b, x}, then the slots a = 0, b = 1, x = 2.
    TreeWalker::collectNames(body, scope);
    // Removal waits until the whole body is collected, because the ГЛОБАЛНА declaration can stand
    // after an assignment to the same name.
    for (const QString& name : std::as_const(scope.globals))
        scope.locals.remove(name);
    const QStringList assigned = scope.slotNames;
    scope.slotNames.clear();
    const auto addSlot = [&scope](const QString& name) {
        if (!scope.slotOf.contains(name)) {
            scope.slotOf.insert(name, int(scope.slotNames.size()));
            scope.slotNames.append(name);
        }
    };
    for (const QString& name : first)
        addSlot(name);
    for (const QString& name : assigned) {
        if (scope.locals.contains(name))
            addSlot(name);
    }
    return scope;
}

// Resolves every name site of the programs of one interpreter, once, before
// its run.
class Resolver
{
public:
    // With `record` false the walk only collects the ПАРАЛЕЛНО scopes and
    // the global names, and every site stays to be looked up by name.
    Resolver(TreeWalker::Shared& shared, bool record) : m_shared(shared), m_record(record) {}

    struct Context {
        const TreeWalker::FunctionScope* scope = nullptr;     // null: the top level of the method
        const TreeWalker::FunctionScope* enclosing = nullptr; // around a ПАРАЛЕЛНО body
        bool dynamic = false;                                  // default values: the caller's context
        std::vector<TreeWalker::SiteRef>* sites = nullptr;
    };

    // Finds or creates the index of a global. New names go to the end, so indexes handed out
    // earlier stay valid, and globalNames and globalSlotOf must grow together.
    int global(const QString& name)
    {
        const auto it = m_shared.globalSlotOf.constFind(name);
        if (it != m_shared.globalSlotOf.constEnd())
            return it.value();
        const int slot = int(m_shared.globalNames.size());
        m_shared.globalNames.append(name);
        m_shared.globalSlotOf.insert(name, slot);
        return slot;
    }

    void block(const Block& body, const Context& c)
    {
        for (const StmtPtr& s : body.statements)
            statement(*s, c);
    }

    // Accepts null, so callers can pass optional operands, such as a missing step or details,
    // without testing them.
    void expr(const Expr* e, const Context& c)
    {
        if (!e)
            return;
        switch (e->kind) {
        case ExprKind::Name: {
            const auto& name = static_cast<const NameExpr&>(*e);
            set(name.site, variable(name.name, c, false), c);
            return;
        }
        case ExprKind::Call: {
            const auto& call = static_cast<const CallExpr&>(*e);
            set(call.site, function(call), c);
            break;
        }
        case ExprKind::Parallel: {
            const auto& parallel = static_cast<const ParallelExpr&>(*e);
            // The expression's children belong to the surrounding context and are walked with c;
            // the body is walked separately with a scope of its own, and the return keeps the
            // common walk below from visiting the children twice.
            std::vector<const Expr*> children;
            parallel.collectChildren(children);
            for (const Expr* child : children)
                expr(child, c);
            const auto [it, fresh] =
                m_shared.branchScopes.try_emplace(&parallel, makeScope({parallel.variable}, parallel.body));
            Context inner = c;
            inner.scope = &it->second;
            // A body at the top level has no enclosing scope, so its outside names resolve to
            // globals. sites and dynamic are inherited from c, so inside a default value the
            // branch body stays dynamic too.
            inner.enclosing = c.scope;
            block(parallel.body, inner);
            return;
        }
        default:
            break;
        }
        std::vector<const Expr*> children;
        e->collectChildren(children);
        for (const Expr* child : children)
            expr(child, c);
    }

    void statement(const Stmt& s, const Context& c)
    {
        switch (s.kind) {
        case StmtKind::Assign: {
            const auto& a = static_cast<const AssignStmt&>(s);
            // A plain name is a write. An element or field target is walked as an expression, so
            // the container's own name in it is resolved as a read.
            if (a.target && a.target->kind == ExprKind::Name) {
                const auto& name = static_cast<const NameExpr&>(*a.target);
                set(name.site, variable(name.name, c, true), c);
            } else {
                expr(a.target.get(), c);
            }
            expr(a.value.get(), c);
            break;
        }
        case StmtKind::Expr:
            expr(static_cast<const ExprStmt&>(s).expr.get(), c);
            break;
        case StmtKind::If: {
            const auto& i = static_cast<const IfStmt&>(s);
            for (const ExprPtr& condition : i.conditions)
                expr(condition.get(), c);
            for (const Block& branch : i.branches)
                block(branch, c);
            block(i.elseBody, c);
            break;
        }
        // The loop variable has no NameExpr; the statement itself carries its site, resolved as a
        // write because the loop assigns it.
        case StmtKind::ForEach: {
            const auto& f = static_cast<const ForEachStmt&>(s);
            set(f.site, variable(f.variable, c, true), c);
            expr(f.items.get(), c);
            block(f.body, c);
            break;
        }
        case StmtKind::ForRange: {
            const auto& f = static_cast<const ForRangeStmt&>(s);
            set(f.site, variable(f.variable, c, true), c);
            expr(f.from.get(), c);
            expr(f.to.get(), c);
            expr(f.step.get(), c);
            block(f.body, c);
            break;
        }
        case StmtKind::While: {
            const auto& w = static_cast<const WhileStmt&>(s);
            expr(w.condition.get(), c);
            block(w.body, c);
            break;
        }
        case StmtKind::Switch: {
            const auto& w = static_cast<const SwitchStmt&>(s);
            expr(w.subject.get(), c);
            for (const CaseClause& clause : w.cases) {
                for (const ExprPtr& value : clause.values)
                    expr(value.get(), c);
                expr(clause.low.get(), c);
                expr(clause.high.get(), c);
                block(clause.body, c);
            }
            block(w.elseBody, c);
            break;
        }
        case StmtKind::Global:
            for (const QString& name : static_cast<const GlobalStmt&>(s).names)
                global(name);
            break;
        case StmtKind::Return:
            expr(static_cast<const ReturnStmt&>(s).value.get(), c);
            break;
        case StmtKind::Try: {
            const auto& t = static_cast<const TryStmt&>(s);
            block(t.body, c);
            if (!t.errorName.isEmpty())
                set(t.site, variable(t.errorName, c, true), c);
            block(t.handler, c);
            break;
        }
        case StmtKind::Stop:
            expr(static_cast<const StopStmt&>(s).message.get(), c);
            break;
        case StmtKind::Log:
            for (const ExprPtr& value : static_cast<const LogStmt&>(s).values)
                expr(value.get(), c);
            break;
        case StmtKind::Progress: {
            const auto& p = static_cast<const ProgressStmt&>(s);
            expr(p.percent.get(), c);
            expr(p.text.get(), c);
            break;
        }
        case StmtKind::Metric: {
            const auto& m = static_cast<const MetricStmt&>(s);
            expr(m.label.get(), c);
            expr(m.value.get(), c);
            expr(m.unit.get(), c);
            break;
        }
        case StmtKind::Table:
            expr(static_cast<const TableStmt&>(s).value.get(), c);
            break;
        case StmtKind::Section: {
            const auto& x = static_cast<const SectionStmt&>(s);
            expr(x.title.get(), c);
            expr(x.subtitle.get(), c);
            block(x.body, c);
            break;
        }
        case StmtKind::Item: {
            const auto& x = static_cast<const ItemStmt&>(s);
            expr(x.text.get(), c);
            expr(x.details.get(), c);
            break;
        }
        case StmtKind::Say:
            expr(static_cast<const SayStmt&>(s).text.get(), c);
            break;
        case StmtKind::Work: {
            const auto& w = static_cast<const WorkStmt&>(s);
            expr(w.text.get(), c);
            block(w.body, c);
            break;
        }
        case StmtKind::Report: {
            const auto& r = static_cast<const ReportStmt&>(s);
            expr(r.text.get(), c);
            expr(r.summary.get(), c);
            break;
        }
        case StmtKind::Update: {
            const auto& u = static_cast<const UpdateStmt&>(s);
            expr(u.value.get(), c);
            expr(u.badge.get(), c);
            break;
        }
        case StmtKind::Ranking: {
            const auto& r = static_cast<const RankingStmt&>(s);
            expr(r.items.get(), c);
            expr(r.field.get(), c);
            expr(r.measure.get(), c);
            break;
        }
        case StmtKind::Document: {
            const auto& d = static_cast<const DocumentStmt&>(s);
            expr(d.title.get(), c);
            expr(d.text.get(), c);
            break;
        }
        case StmtKind::Round: {
            const auto& r = static_cast<const RoundStmt&>(s);
            expr(r.number.get(), c);
            expr(r.total.get(), c);
            break;
        }
        case StmtKind::Role:
            expr(static_cast<const RoleStmt&>(s).text.get(), c);
            break;
        // These have no expression or body to walk. A new kind of statement needs a case in this
        // switch, or the name sites inside it keep their default SiteRef, and one in collectNames
        // if it assigns names or has a body.
        case StmtKind::Break:
        case StmtKind::Continue:
        case StmtKind::View:
            break;
        }
    }

private:
    // The ref is computed before this test, so the global names are collected even when recording
    // is off. A site outside the table, -1 for instance, is skipped; c.sites must be set whenever
    // a site can be stored.
    void set(int site, TreeWalker::SiteRef ref, const Context& c)
    {
        if (m_record && site >= 0 && size_t(site) < c.sites->size())
            (*c.sites)[size_t(site)] = ref;
    }

    // A variable read or written where the context says. The lookup rules of
    // the language pick the same variable at run time whenever the slot
    // holds a value; the interpreter falls back to them when it does not.
    TreeWalker::SiteRef variable(const QString& name, const Context& c, bool write)
    {
        using Ref = TreeWalker::SiteRef;
        // Default values run in the context of whichever caller left the argument out, so no fixed
        // slot fits, and no global is registered for the name.
        if (c.dynamic)
            return {Ref::Dynamic, -1};
        if (!c.scope)
            return {Ref::Global, global(name)};
        // The order is own scope, surrounding body, global. In a branch with variable i inside a
        // function with local total, i becomes Local, total becomes Outer and a name that neither
        // scope has becomes Global.
        const auto own = c.scope->slotOf.constFind(name);
        if (own != c.scope->slotOf.constEnd()) {
            // A parameter declared ГЛОБАЛНА is read from the frame but
            // written to the global: only the by-name rules get both right.
            if (write && c.scope->globals.contains(name))
                return {Ref::Dynamic, -1};
            return {Ref::Local, own.value()};
        }
        if (c.enclosing) {
            const auto outer = c.enclosing->slotOf.constFind(name);
            if (outer != c.enclosing->slotOf.constEnd())
                return {Ref::Outer, outer.value()};
        }
        // A name that nobody assigns gets a global slot too; the slot stays undefined, and reading
        // it ends in the by-name rules, which raise the error.
        return {Ref::Global, global(name)};
    }

    TreeWalker::SiteRef function(const CallExpr& call)
    {
        using Ref = TreeWalker::SiteRef;
        // A call marked as built-in is looked up in FunctionTable alone. A user function is found
        // by name and then by declaration in calleeOf, so prepare must have filled calleeOf before
        // a body is walked. A call that matches nothing becomes Unknown; no error is raised here.
        if (call.builtin) {
            const int row = FunctionTable::indexOf(call.name);
            return row < 0 ? Ref{Ref::Unknown, -1} : Ref{Ref::LanguageFunction, row};
        }
        const FunctionDecl* decl = m_shared.functions.value(call.name);
        const auto it = m_shared.calleeOf.find(decl);
        if (!decl || it == m_shared.calleeOf.end())
            return {Ref::Unknown, -1};
        return {Ref::UserFunction, it->second};
    }

    TreeWalker::Shared& m_shared;
    bool m_record;
};

} // namespace

// Walks the statements and their nested bodies but not the expressions, so the names assigned in a
// ПАРАЛЕЛНО body stay out of the surrounding scope. Globals are gathered apart and subtracted by
// makeScope, so the place of a declaration in the body does not matter.
void TreeWalker::collectNames(const Block& block, FunctionScope& scope)
{
    for (const StmtPtr& statement : block.statements) {
        const Stmt& s = *statement;
        switch (s.kind) {
        case StmtKind::Assign: {
            const auto& a = static_cast<const AssignStmt&>(s);
            // Storing to an element or field creates no variable, so a[1] = 5 alone does not make
            // a local of a.
            if (a.target && a.target->kind == ExprKind::Name)
                addLocal(scope, static_cast<const NameExpr&>(*a.target).name);
            break;
        }
        case StmtKind::ForEach: {
            const auto& f = static_cast<const ForEachStmt&>(s);
            addLocal(scope, f.variable);
            collectNames(f.body, scope);
            break;
        }
        case StmtKind::ForRange: {
            const auto& f = static_cast<const ForRangeStmt&>(s);
            addLocal(scope, f.variable);
            collectNames(f.body, scope);
            break;
        }
        case StmtKind::Try: {
            const auto& t = static_cast<const TryStmt&>(s);
            if (!t.errorName.isEmpty())
                addLocal(scope, t.errorName);
            collectNames(t.body, scope);
            collectNames(t.handler, scope);
            break;
        }
        case StmtKind::Global:
            for (const QString& name : static_cast<const GlobalStmt&>(s).names)
                scope.globals.insert(name);
            break;
        case StmtKind::If: {
            const auto& i = static_cast<const IfStmt&>(s);
            for (const Block& branch : i.branches)
                collectNames(branch, scope);
            collectNames(i.elseBody, scope);
            break;
        }
        case StmtKind::While:
            collectNames(static_cast<const WhileStmt&>(s).body, scope);
            break;
        case StmtKind::Switch: {
            const auto& w = static_cast<const SwitchStmt&>(s);
            for (const CaseClause& clause : w.cases)
                collectNames(clause.body, scope);
            collectNames(w.elseBody, scope);
            break;
        }
        case StmtKind::Section:
            collectNames(static_cast<const SectionStmt&>(s).body, scope);
            break;
        case StmtKind::Work:
            collectNames(static_cast<const WorkStmt&>(s).body, scope);
            break;
        default:
            break;
        }
    }
}

// Must run before prepare, which fetches the scope of every function with at(). The tables hold
// raw pointers into the program, so the program has to outlive them.
void TreeWalker::registerFunctions(const Program& program)
{
    for (const auto& function : program.functions) {
        QStringList parameters;
        for (const FunctionDecl::Param& p : function->params)
            parameters.append(p.name);
        // For a repeated name the later declaration replaces the earlier one in functions, while
        // scopes has an entry for each declaration.
        m_shared->functions.insert(function->name, function.get());
        m_shared->scopes.insert_or_assign(function.get(), makeScope(parameters, function->body));
    }
}

// Fills the tables in a fixed order: site tables, callees, top level, function bodies, then the
// storage of the globals. Once it has finished, a repeated call returns at once.
void TreeWalker::prepare()
{
    Shared& shared = *m_shared;
    if (shared.prepared)
        return;
    Resolver resolver(shared, shared.resolveNames);
    // Sized once, before anything takes data(): the callees below and the root frame keep raw
    // pointers into these vectors, which a later resize could leave dangling.
    for (const Program* program : shared.programs)
        shared.sites[program].assign(size_t(qMax(0, program->siteCount)), SiteRef());
    // Callees are all registered before any body is walked, so a call to a function declared
    // later, or in another program, resolves as well.
    for (const Program* program : shared.programs) {
        for (const auto& function : program->functions) {
            const FunctionDecl* decl = function.get();
            const FunctionScope& scope = shared.scopes.at(decl);
            // Counts the parameters without a default, wherever they stand: (a, b = 1, c) requires
            // 2.
            int required = 0;
            for (const FunctionDecl::Param& p : decl->params)
                required += p.defaultValue ? 0 : 1;
            shared.calleeOf[decl] = int(shared.callees.size());
            shared.callees.push_back({decl, &scope, shared.sites[program].data(),
                                      int(shared.sites[program].size()), required, int(decl->params.size()),
                                      int(scope.slotNames.size())});
            for (const QString& name : scope.globals)
                resolver.global(name);
        }
    }

    Resolver::Context top;
    top.sites = &shared.sites[m_program];
    for (const ParamsBlock& card : m_program->params) {
        for (const ParamField& field : card.fields) {
            resolver.global(field.name);
            resolver.expr(field.expr.get(), top);
        }
    }
    resolver.block(m_program->statements, top);

    for (const Program* program : shared.programs) {
        for (const auto& function : program->functions) {
            Resolver::Context inside;
            inside.scope = &shared.scopes.at(function.get());
            inside.sites = &shared.sites[program];
            // Same scope and sites, but the names are left to the run; the walk is still needed
            // for the calls inside the defaults.
            Resolver::Context defaults = inside;
            defaults.dynamic = true;
            for (const FunctionDecl::Param& p : function->params)
                resolver.expr(p.defaultValue.get(), defaults);
            resolver.block(function->body, inside);
        }
    }

    // Comes after all the walks because they add global names; sized earlier, the vector would
    // lack slots for the names found later.
    m_globals.resize(size_t(shared.globalNames.size()));
    m_rootFrame.sites = shared.sites[m_program].data();
    m_rootFrame.siteCount = int(shared.sites[m_program].size());
    // Compilation takes the site tables as input, so it runs after the walks and only when they
    // were recorded.
    if (shared.compact && shared.resolveNames)
        compileCompact();
    shared.prepared = true;
}

void TreeWalker::compileCompact()
{
    // Before the run, once: branches share the code and never change it.
    Shared& shared = *m_shared;
    for (Callee& callee : shared.callees) {
        auto body = Compact::compileBody(callee.decl->body, callee.sites, callee.siteCount, true);
        // The raw pointer is taken before ownership moves to compactBodies; the move leaves the
        // body at its address, so the pointer holds as long as compactBodies keeps it.
        callee.compact = body.get();
        shared.compactBodies.push_back(std::move(body));
    }
    const std::vector<SiteRef>& top = shared.sites[m_program];
    auto body = Compact::compileBody(m_program->statements, top.data(), int(top.size()), false);
    shared.compactTop = body.get();
    shared.compactBodies.push_back(std::move(body));
}

const TreeWalker& TreeWalker::mainInterpreter() const
{
    const TreeWalker* in = this;
    while (in->m_parent)
        in = in->m_parent;
    return *in;
}

// A frame without variables stands for the top level, whose names live in the global slots. The
// slot returned may still be undefined, so callers test defined; null means that the frame has no
// slot for the name.
const Slot* TreeWalker::findSlot(const Frame& frame, const QString& name) const
{
    if (!frame.variables) {
        const int slot = m_shared->globalSlotOf.value(name, -1);
        return slot < 0 ? nullptr : &globalSlot(slot);
    }
    if (!frame.scope)
        return nullptr;
    const int slot = frame.scope->slotOf.value(name, -1);
    return slot < 0 ? nullptr : &frame.variables[slot];
}

// Searches from the inside out and skips slots without a value. For a branch inside a function the
// order is the branch's frame, the function's frame, the globals. out is written only on success.
bool TreeWalker::lookup(const QString& name, Value* out) const
{
    const TreeWalker* in = this;
    const Frame* frame = m_frame;
    for (;;) {
        if (const Slot* slot = in->findSlot(*frame, name); slot && slot->defined) {
            *out = slot->current();
            return true;
        }
        // A function does not see its caller's variables: after its own frame only the globals
        // remain.
        if (frame->isFunction) {
            const int global = m_shared->globalSlotOf.value(name, -1);
            if (global < 0 || !globalSlot(global).defined)
                return false;
            *out = globalSlot(global).current();
            return true;
        }
        if (!in->m_parent)
            return false;
        in = in->m_parent;
        frame = in->m_frame;
    }
}

bool TreeWalker::isDefined(const QString& name) const
{
    Value ignored;
    return lookup(name, &ignored);
}

Value TreeWalker::readName(const NameExpr& e) const
{
    const FunctionScope* scope = m_frame->scope;
    // A local without a value is an error at once. Without this test lookup would pass over the
    // empty slot and could return a global of the same name.
    if (scope && scope->locals.contains(e.name)) {
        const Slot* own = findSlot(*m_frame, e.name);
        if (!own || !own->defined)
            throw runtimeError(e, unsetName.arg(e.name));
    }
    Value value;
    if (lookup(e.name, &value))
        return value;
    if (m_shared->functions.contains(e.name))
        throw runtimeError(e, nameIsFunction.arg(e.name));
    const QString near = ValueOps::closest(e.name, visibleNames());
    throw runtimeError(e, near.isEmpty() ? unsetName.arg(e.name) : unsetNameNear.arg(e.name, near));
}

QStringList TreeWalker::visibleNames() const
{
    const auto namesOf = [this](const Frame& frame) {
        QStringList names;
        if (!frame.variables) {
            const TreeWalker& main = mainInterpreter();
            for (qsizetype i = 0; i < m_shared->globalNames.size() && size_t(i) < main.m_globals.size();
                 ++i) {
                if (main.m_globals[size_t(i)].defined)
                    names.append(m_shared->globalNames.at(i));
            }
        } else if (frame.scope) {
            for (qsizetype i = 0; i < frame.scope->slotNames.size(); ++i) {
                if (frame.variables[i].defined)
                    names.append(frame.scope->slotNames.at(i));
            }
        }
        return names;
    };
    // A frame without variables makes namesOf return the globals. At the top level the walk below
    // adds them again, so the list can hold a name twice.
    Frame globalsOnly;
    QStringList names = namesOf(globalsOnly);
    const TreeWalker* in = this;
    const Frame* frame = m_frame;
    for (;;) {
        names += namesOf(*frame);
        if (frame->isFunction || !in->m_parent)
            break;
        in = in->m_parent;
        frame = in->m_frame;
    }
    return names;
}

// Rebuilds one shared view in the main interpreter on each call, so the returned reference shows
// the state at the last call and its content is replaced by the next one. Globals without a value
// are left out.
const QHash<QString, Value>& TreeWalker::globals() const
{
    const TreeWalker& main = mainInterpreter();
    main.m_globalsView.clear();
    for (qsizetype i = 0; i < m_shared->globalNames.size() && size_t(i) < main.m_globals.size(); ++i) {
        const Slot& slot = main.m_globals[size_t(i)];
        if (slot.defined)
            main.m_globalsView.insert(m_shared->globalNames.at(i), slot.current());
    }
    return main.m_globalsView;
}

void TreeWalker::writeName(const QString& name, const Value& value, const Node& at)
{
    const FunctionScope* scope = m_frame->scope;
    const bool declaredGlobal = scope && scope->globals.contains(name);
    // A declared global is refused in a branch and, in a function, passes on to the global store
    // below. Otherwise a frame with variables takes the value, and one without, the top level,
    // writes a global.
    if (declaredGlobal && (m_frame->isFunction || m_branchId != 0)) {
        if (m_branchId != 0)
            throw runtimeError(at, globalReadOnlyInBranch.arg(name));
    } else if (m_frame->variables) {
        // A function's own variable, or a variable of a branch.
        const int slot = scope ? scope->slotOf.value(name, -1) : -1;
        // No slot means the name was not among those collected for the body, so the frame has no
        // room for it.
        if (slot < 0)
            throw runtimeError(at, storeTarget);
        m_frame->variables[slot].assign(value);
        return;
    }
    Shared& shared = *m_shared;
    int slot = shared.globalSlotOf.value(name, -1);
    // A name that prepare did not meet becomes a global during the run. The names, the index and
    // the slot storage must grow together.
    if (slot < 0) {
        slot = int(shared.globalNames.size());
        shared.globalNames.append(name);
        shared.globalSlotOf.insert(name, slot);
        m_globalSlots->resize(size_t(slot) + 1);
    }
    // Taken after the resize, which may move the slots and leave earlier references dangling.
    Slot& global = globalSlot(slot);
    global.assign(value);
}

// Refuses a resolved Global or Outer site in a branch; other kinds and a null ref go to writeName,
// which applies the by-name rules and its own branch check.
void TreeWalker::writeElsewhere(const SiteRef* ref, const QString& name, const Value& value, const Node& at)
{
    // Outside its own variables a branch may only read.
    if (ref && (ref->kind == SiteRef::Global || ref->kind == SiteRef::Outer) && m_branchId != 0)
        throw runtimeError(at, globalReadOnlyInBranch.arg(name));
    writeName(name, value, at);
}

} // namespace Script
