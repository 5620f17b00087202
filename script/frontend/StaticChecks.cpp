#include "script/frontend/Parser.h"

#include "script/frontend/FunctionTable.h"
#include "script/frontend/KeywordTables.h"
#include "script/frontend/ParserHelpers.h"
#include "script/frontend/ParserMessages.h"

namespace Script {

using namespace ParserMessages;

namespace {

QString nodeKindWord(NodeKind kind)
{
    return KeywordTables::nodeKinds.value(int(kind));
}

bool kindFits(const QString& command, NodeKind kind, QString* kindsText)
{
    if (command == u"РАБОТИ") {
        *kindsText = kindsWorking;
        return kind == NodeKind::Agent || kind == NodeKind::Tool || kind == NodeKind::Evaluation;
    }
    if (command == u"ОБНОВИ") {
        *kindsText = kindsData;
        return kind == NodeKind::Data || kind == NodeKind::Result;
    }
    *kindsText = kindsHuman;
    return kind == NodeKind::Human || kind == NodeKind::Experiment;
}

const FunctionDecl* firstFunction(const Program& program, const QString& name)
{
    for (const auto& function : program.functions) {
        if (function->name == name)
            return function.get();
    }
    return nullptr;
}

} // namespace

void Parser::noteCall(const Token& name)
{
    const QString& n = name.text;
    const FunctionInfo* function = FunctionTable::find(n);
    if (!function)
        return;
    if (pure && !function->pure && !(allowRandom && function->random))
        throw errorAt(name, notInPureCode.arg(n));
    if (!function->nodeWork)
        return;
    if (context->inParams)
        throw errorAt(name, notInParams.arg(n));
    const QString& requirement = function->capability;
    if (!requirement.isEmpty() && !context->requirementUses.contains(requirement))
        context->requirementUses.insert(requirement, positionOf(name));
    if (context->workDepth == 0 && !context->inFunction)
        context->callsOutsideWork.append({n, positionOf(name)});
}

void Parser::addProgramError(const QString& message)
{
    Diagnostic d;
    d.message = message;
    d.length = 1;
    diagnostics.append(d);
}

void Parser::checkNodes(Program& program)
{
    if (functionsOnly)
        return;
    QSet<QString> worked;
    checkBlock(program.statements, program, worked);
    for (const auto& function : program.functions)
        checkBlock(function->body, program, worked);
    if (program.schema.nodes.isEmpty() || program.header.isSchemaOnly())
        return;
    for (const SchemaNode& node : program.schema.nodes) {
        const bool working =
            node.kind == NodeKind::Agent || node.kind == NodeKind::Tool || node.kind == NodeKind::Evaluation;
        if (working && !worked.contains(node.name)) {
            addError(node, nodeNeverWorked.arg(node.name), Diagnostic::Warning);
        }
    }
}

void Parser::checkBlock(const Block& block, const Program& program, QSet<QString>& worked)
{
    for (const StmtPtr& statement : block.statements) {
        const Stmt* s = statement.get();
        switch (s->kind) {
        case StmtKind::Assign:
            checkExpr(static_cast<const AssignStmt*>(s)->value.get(), program, worked);
            break;
        case StmtKind::Expr:
            checkExpr(static_cast<const ExprStmt*>(s)->expr.get(), program, worked);
            break;
        case StmtKind::If: {
            const auto* ifStmt = static_cast<const IfStmt*>(s);
            for (const Block& branch : ifStmt->branches)
                checkBlock(branch, program, worked);
            checkBlock(ifStmt->elseBody, program, worked);
            break;
        }
        case StmtKind::ForEach:
            checkBlock(static_cast<const ForEachStmt*>(s)->body, program, worked);
            break;
        case StmtKind::ForRange:
            checkBlock(static_cast<const ForRangeStmt*>(s)->body, program, worked);
            break;
        case StmtKind::While:
            checkBlock(static_cast<const WhileStmt*>(s)->body, program, worked);
            break;
        case StmtKind::Section:
            checkBlock(static_cast<const SectionStmt*>(s)->body, program, worked);
            break;
        case StmtKind::Switch: {
            const auto* switchStmt = static_cast<const SwitchStmt*>(s);
            for (const CaseClause& clause : switchStmt->cases)
                checkBlock(clause.body, program, worked);
            checkBlock(switchStmt->elseBody, program, worked);
            break;
        }
        case StmtKind::Try: {
            const auto* tryStmt = static_cast<const TryStmt*>(s);
            checkBlock(tryStmt->body, program, worked);
            checkBlock(tryStmt->handler, program, worked);
            break;
        }
        case StmtKind::Work: {
            const auto* work = static_cast<const WorkStmt*>(s);
            checkNodeUse(work->node, work->nodePosition, QStringLiteral("РАБОТИ"), program);
            worked.insert(work->node);
            checkBlock(work->body, program, worked);
            break;
        }
        case StmtKind::Update: {
            const auto* update = static_cast<const UpdateStmt*>(s);
            checkNodeUse(update->node, update->nodePosition, QStringLiteral("ОБНОВИ"), program);
            break;
        }
        default:
            break;
        }
    }
}

void Parser::checkExpr(const Expr* expr, const Program& program, QSet<QString>& worked)
{
    if (!expr)
        return;
    if (expr->kind == ExprKind::Parallel) {
        checkBlock(static_cast<const ParallelExpr*>(expr)->body, program, worked);
    } else if (expr->kind == ExprKind::Wait) {
        const auto* wait = static_cast<const WaitExpr*>(expr);
        checkNodeUse(wait->node, wait->nodePosition, QStringLiteral("ИЗЧАКАЙ"), program);
    }
}

void Parser::checkNodeUse(const QString& name, const Node& at, const QString& command, const Program& program)
{
    const Schema& schema = program.schema;
    if (!schema.present) {
        addError(at, nodeNoSchema.arg(name), Diagnostic::Error);
        return;
    }
    if (const SchemaNode* node = schema.node(name)) {
        QString kinds;
        if (!kindFits(command, node->kind, &kinds)) {
            addError(at, commandKindMismatch.arg(command, kinds, name, nodeKindWord(node->kind)),
                     Diagnostic::Error);
        }
        return;
    }
    if (schema.stage(name)) {
        addError(at, stageNotNode.arg(name, command), Diagnostic::Error);
        return;
    }
    addError(at, nodeUndeclared.arg(name), Diagnostic::Error);
}

void Parser::checkUses(Program& program)
{
    const Header& header = program.header;
    if (header.name.isEmpty())
        return;
    static const QStringList checked{QStringLiteral("МОДЕЛ"), QStringLiteral("ЛИТЕРАТУРА"),
                                     QStringLiteral("ОЦЕНИТЕЛ"), QStringLiteral("КОД")};
    for (const QString& word : checked) {
        const auto use = context->requirementUses.constFind(word);
        if (use == context->requirementUses.constEnd() || header.requirements.contains(word))
            continue;
        const QString written = source.text.mid(use->offset, use->length);
        addError(*use, needsRequirement.arg(written, word), Diagnostic::Error);
    }
    if (header.isFunctions || header.isTask)
        return;
    for (const CallOutsideWork& call : context->callsOutsideWork) {
        addError(call.position, outsideNode.arg(call.name), Diagnostic::Warning);
    }
}

void Parser::checkTask(Program& program)
{
    const Header& header = program.header;
    if (!header.isTask) {
        if (!header.evolves.isEmpty() && !header.name.isEmpty())
            addProgramError(evolvesOutsideTask);
        return;
    }
    const auto requireOneParameter = [&](const QString& name, const QString& parameter) {
        const FunctionDecl* function = firstFunction(program, name);
        if (!function)
            addProgramError(taskNeedsFunction.arg(name, parameter));
        else if (function->params.size() != 1)
            addError(*function, oneParameter.arg(name, parameter), Diagnostic::Error);
    };
    requireOneParameter(QStringLiteral("оцени"), QStringLiteral("вход"));
    requireOneParameter(QStringLiteral("входове"), QStringLiteral("набор"));
    if (const FunctionDecl* comparisons = firstFunction(program, QStringLiteral("сравнения"))) {
        if (!comparisons->params.empty())
            addError(*comparisons, comparisonsNoParameters, Diagnostic::Error);
    }
    if (header.evolves.isEmpty())
        addProgramError(taskEvolvesNothing);
    for (const QString& name : header.evolves) {
        if (name == u"оцени" || name == u"входове" || name == u"сравнения")
            addProgramError(evolvesFixedFunction.arg(name));
        else if (!firstFunction(program, name))
            addProgramError(evolvesMissingFunction.arg(name));
    }
    if (!header.includes.isEmpty())
        addProgramError(includeInTask);
    if (!header.requirements.isEmpty())
        addProgramError(requiresInTask);
}

} // namespace Script
