/*
 * Serves the script functions that ask the language model or search the literature, and counts
 * what they cost. A call is matched by name against a table of member functions; other names go on
 * to the bridge, and the clients' exceptions are turned into the interpreter's own. A model
 * question copies the role and the request gate under a mutex, then sends requests until a reply
 * fits the schema or the third one fails. Its cost goes into the run's totals and into
 * thread-local counters, so takeCallCost has to run on the thread that made the call.
 */
#include "script/runtime/ScriptServices.h"

#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/Bridge.h"
#include "script/runtime/ReplySchema.h"
#include "script/runtime/RuntimeMessages.h"

#include <QMutexLocker>

#include <utility>

namespace {

// Differs from the main configuration in the model alone; a fast model of only blanks falls back
// to config.model.
LlmConfig fastConfig(const ScriptServices::Config& config)
{
    const QString fast = config.fastModel.trimmed();
    return LlmConfig{config.provider, fast.isEmpty() ? config.model : fast, config.apiKey};
}

// Any word other than low and high means medium, so this cannot fail.
Effort effortOf(const QString& wire)
{
    return wire == u"low" ? Effort::Low : wire == u"high" ? Effort::High : Effort::Medium;
}

// The tokens of the calling thread's last question, until they are taken.
thread_local qint64 t_inputTokens = 0;
// Kept per thread because branches ask at the same time, and a shared pair would hand one branch
// the tokens of another. Literature calls do not reset these, so a cost left untaken would be
// reported after a later call.
thread_local qint64 t_outputTokens = 0;

// What one question costs, however it ends: into the run's totals and into
// the thread's last cost.
class QuestionCost
{
public:
    // The totals are only pointed to and must outlive this object.
    explicit QuestionCost(LlmUsage* totals) : m_totals(totals) {}
    // Doing this in the destructor counts a question that ends in an exception too. The thread's
    // values are replaced while the totals grow: with 2000 input tokens in the totals, a question
    // of 900 leaves 900 for the thread and 2900 for the run.
    ~QuestionCost()
    {
        t_inputTokens = m_cost.inputTokens.load();
        t_outputTokens = m_cost.outputTokens.load();
        m_totals->calls += m_cost.calls.load();
        m_totals->inputTokens += t_inputTokens;
        m_totals->outputTokens += t_outputTokens;
    }
    // A copy would add the same cost to the totals twice.
    QuestionCost(const QuestionCost&) = delete;
    QuestionCost& operator=(const QuestionCost&) = delete;
    LlmUsage* usage() { return &m_cost; }

private:
    LlmUsage* m_totals;
    LlmUsage m_cost;
};

} // namespace

// Members are initialised in the order the header declares them, so m_config must stay first: the
// others read it, not the moved-from parameter. m_literature keeps pointers to m_literatureUsage
// and m_cancel, which therefore have to be declared before it.
ScriptServices::ScriptServices(Config config)
    : m_config(std::move(config)), m_mainModel{m_config.provider, m_config.model, m_config.apiKey},
      m_fastModel(fastConfig(m_config)), m_literature(m_config.openAlexKey, &m_literatureUsage, &m_cancel)
{}

// False means the name is not served and leaves *result untouched. A HostError thrown by a member
// passes through unchanged.
bool ScriptServices::call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result)
{
    try {
        using Member = Script::Value (ScriptServices::*)(const std::vector<Script::Value>&);
        static const std::pair<const char16_t*, Member> members[] = {
            {u"ПОПИТАЙ", &ScriptServices::ask},      {u"ТЪРСИ", &ScriptServices::search},
            {u"ТРУД", &ScriptServices::work},        {u"ТРУДОВЕ", &ScriptServices::works},
            {u"ЦИТИРАЩИ", &ScriptServices::citing},  {u"ТЕМИ", &ScriptServices::topics},
            {u"ПРИКАЧЕН", &ScriptServices::attached}};
        for (const auto& [served, member] : members) {
            if (name == QStringView(served)) {
                // Without a reader the answer is false at once; the name is not offered to the
                // bridge.
                if (member == &ScriptServices::attached && !m_config.readFile)
                    return false;
                *result = (this->*member)(args);
                return true;
            }
        }
        return Script::Bridge::call(name, args, result);
    } catch (const LlmError& error) {
        // The fatal flag travels in the field that the literature functions fill with their limit
        // flag.
        throw Script::HostError{error.message(), error.fatal};
    } catch (const Cancelled&) {
        throw Script::Cancelled();
    }
}

void ScriptServices::setRole(const QString& role)
{
    // Branch threads may be copying the role in ask at this moment. A question already under way
    // keeps the role it copied.
    QMutexLocker lock(&m_roleMutex);
    m_role = role;
}

QVariantMap ScriptServices::takeCallCost()
{
    // Reading also clears, so a second call without a question in between gives zeros.
    return {{QStringLiteral("inputTokens"), std::exchange(t_inputTokens, 0)},
            {QStringLiteral("outputTokens"), std::exchange(t_outputTokens, 0)}};
}

QVariantMap ScriptServices::usage() const
{
    // A running question is missing here, since its tokens are added only when it ends.
    return {{QStringLiteral("inputTokens"), qint64(m_modelUsage.inputTokens.load())},
            {QStringLiteral("outputTokens"), qint64(m_modelUsage.outputTokens.load())},
            {QStringLiteral("openAlexSearches"), m_literatureUsage.searches.load()},
            {QStringLiteral("openAlexLimited"), m_literatureUsage.limited.load()}};
}

void ScriptServices::cancel()
{
    // Only raises the flag that the clients and the file reading were given; it does not wait for
    // them. Nothing lowers it again, so an instance serves a single run.
    m_cancel = true;
}

void ScriptServices::setRequestGate(std::function<void()> gate)
{
    QMutexLocker lock(&m_roleMutex);
    m_gate = std::move(gate);
}

const Script::RecordData* ScriptServices::options(const std::vector<Script::Value>& args, size_t index,
                                                  const QString& function, const QStringList& allowed)
{
    // A missing argument and an explicit nothing are treated alike, and callers then keep their
    // defaults.
    if (args.size() <= index || args[index].isNothing())
        return nullptr;
    const Script::Value& value = args[index];
    if (!value.isRecord())
        throw Script::HostError{Script::Messages::optionsRecord.arg(function, allowed.first()), false};
    for (const QString& key : std::as_const(value.record()->keys)) {
        if (!allowed.contains(key))
            throw Script::HostError{
                Script::Messages::optionsUnknown.arg(function, key, allowed.join(QStringLiteral(", "))),
                false};
    }
    // The record still belongs to the argument, so the pointer is good only while args lives.
    return value.record().get();
}

Script::Value ScriptServices::ask(const std::vector<Script::Value>& args)
{
    namespace Bridge = Script::Bridge;
    if (args.size() < 2 || args.size() > 3)
        throw Script::HostError{Script::Messages::askUsage, false};
    const QString prompt = Script::ValueOps::toText(args[0]);
    if (prompt.trimmed().isEmpty())
        throw Script::HostError{Script::Messages::askEmptyPrompt, false};
    const Bridge::ReplySchema schema(args[1]);

    QString role;
    std::function<void()> gate;
    {
        // The lock covers just the two copies. Holding it during the requests would make setRole
        // and the other branches wait for the model.
        QMutexLocker lock(&m_roleMutex);
        role = m_role;
        gate = m_gate;
    }
    QString effort = QStringLiteral("medium");
    const LlmConfig* model = &m_mainModel;
    if (const Script::RecordData* settings =
            options(args, 2, QStringLiteral("ПОПИТАЙ"),
                    {QStringLiteral("усилие"), QStringLiteral("роля"), QStringLiteral("модел")})) {
        if (const Script::Value* word = settings->find(QStringLiteral("усилие")))
            effort = Bridge::effort(Script::ValueOps::toText(*word));
        // A role given in the settings replaces the run's role for this question; a blank one
        // leaves the style rules alone.
        if (const Script::Value* own = settings->find(QStringLiteral("роля")))
            role = Script::ValueOps::toText(*own);
        if (const Script::Value* chosen = settings->find(QStringLiteral("модел")))
            model = Bridge::fastModel(Script::ValueOps::toText(*chosen)) ? &m_fastModel : &m_mainModel;
    }
    const QString trimmedRole = role.trimmed();
    const QString system =
        trimmedRole.isEmpty() ? styleRules() : trimmedRole + QStringLiteral("\n\n") + styleRules();

    // Created after the argument checks, so a rejected call counts nothing. It is declared before
    // the client, which writes into it and so must be destroyed first.
    QuestionCost cost(&m_modelUsage);
    const LlmClient client(*model, &m_cancel, cost.usage());
    for (int attempt = 1;; ++attempt) {
        // Every request after the first, here or inside the client, passes the
        // run's cap.
        if (attempt > 1 && gate)
            gate();
        const QJsonObject reply = client.json(system, prompt, schema.schema(), effortOf(effort), gate);
        try {
            // Only a reply that does not fit the schema leads to another attempt. An error from
            // client.json is raised outside this try and ends the question at once.
            return schema.read(reply);
        } catch (const Script::HostError&) {
            // After a third unfitting reply the schema's own error reaches the script.
            if (attempt == 3)
                throw;
        }
    }
}

QString ScriptServices::styleRules()
{
    // Backslashes are escaped for C++ here: \\sum reaches the model as \sum, while the closing
    // sample arrives with two backslashes, the form it must use inside JSON.
    return QStringLiteral(
               "Текстовете, които пишеш, се показват на учения като Markdown. Пиши на кратки абзаци. Стъпки, "
               "изброявания и условия давай като списък, всяка точка на нов ред (номериран за стъпки, с "
               "тирета за "
               "останалото) - не „1) … 2) …“ в един абзац. Ключовите понятия може да са **удебелени**. Не "
               "слагай "
               "заглавия с #, освен ако подканата иска раздели.\n"
               "Всяка формула, променлива с индекс и математически знак пиши в LaTeX: в реда като $L_t = "
               "\\sum_i "
               "w_i$, а важна формула - на отделен ред като $$p = \\frac{P}{\\sum_t L_t}$$. Не пиши формули "
               "с "
               "Unicode знаци (Σ, ≤, σ²) и не ги слагай в код. Думите във формула пиши с \\text{…}.\n"
               "Заглавия, заявки за търсене, имена и отговори от зададен избор са чист текст, без Markdown и "
               "LaTeX. "
               "Код и програми се пишат само като код, без ограда и без обяснения. В JSON всяка обратна "
               "наклонена "
               "черта се удвоява: ")
        + QStringLiteral("\"\\\\frac\".");
}
