// What the built-in methods keep in memory at their peak, beside the bound a
// method run gets by default and the memory of this machine:
// - each built-in method runs to its end against a loopback model whose
//   replies are the sample replies with every free text lengthened to
//   `ReplyText` characters (longer than real replies, so the figure errs
//   high), and the loopback literature index;
// - "kept": the smallest bound on a ladder of powers of two at which the run
//   still ends as it does under the default bound, the interpreter's own
//   measure of what the method keeps alive;
// - "process": how far the process's peak resident memory rose in that run
//   (Linux: VmHWM after resetting it through /proc/self/clear_refs).
#include "script/builtin/BuiltinRunKit.h"
#include "script/library/Bundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace BuiltinRunKit;

constexpr int ReplyText = 3000;

// VmRSS or VmHWM of this process, in MB.
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool isCode(const QJsonObject& schema)
{
    return schema.value("description").toString().startsWith(QStringLiteral("Код"));
}

// The sample value with each free text (no choices, no code) made long.
QJsonValue lengthened(const QJsonObject& schema, const QJsonValue& value)
{
    if (value.isString() && !schema.contains("enum") && !isCode(schema)) {
        QString text = value.toString();
        while (text.size() < ReplyText)
            text += QStringLiteral(" Удълженият текст стои вместо по-дълъг отговор на модела.");
        return text;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value("properties").toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = lengthened(properties.value(it.key()).toObject(), it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = lengthened(schema.value("items").toObject(), array.at(i));
        return array;
    }
    return value;
}

struct Outcome {
    QString end; // "finished", or the error's text
    double seconds = 0;
    double processMb = 0;
};

Outcome runOnce(const Environment& env, const QString& base, qint64 bound)
{
    Script::RunSetup setup = setupOf(base);
    const Script::ScriptInfo info = library().info(idOf(base));
    if (info.wantsData && !attachFixture(&setup, QStringLiteral("penguins.csv")))
        return {QStringLiteral("no data fixture")};
    setup.memoryBound = bound;
    resetPeak();
    const double before = statusMb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    Outcome outcome;
    {
        Run run(setup, env.services());
        if (!run.finish(600000))
            return {QStringLiteral("did not end")};
        outcome.end = run.finished() ? QStringLiteral("finished") : run.errors();
    }
    outcome.seconds = timer.elapsed() / 1000.0;
    outcome.processMb = statusMb("VmHWM:") - before;
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& question) {
        const QJsonObject sample = ModelServer::asksForCode(question.schema)
            ? ModelServer::sampleWithCode(
                question,
                [] { return QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ -д.късно\nКРАЙ"); })
            : LlmClient::fakeValue(question.schema, question.index, question.prompt).toObject();
        return lengthened(question.schema, sample).toObject();
    });

    const qint64 defaultBound = Script::methodMemoryBound;
    double largestKept = 0;
    double largestProcess = 0;
    std::printf("%-22s %8s %10s %12s  %s\n", "method", "seconds", "kept, MB", "process, MB", "end");
    for (const Script::ScriptInfo& info : library().scripts()) {
        const QString base = info.id.mid(QStringLiteral("builtin:").size());
        if (!info.builtin || info.isFunctions || info.isTask || info.schemaOnly)
            continue;
        const Outcome full = runOnce(env, base, defaultBound);
        // The smallest power of two that lets the run end the same way.
        double kept = -1;
        for (qint64 mb = 1; (mb << 20) <= defaultBound; mb *= 2) {
            if (runOnce(env, base, mb << 20).end == full.end) {
                kept = double(mb);
                break;
            }
        }
        largestKept = std::max(largestKept, kept);
        largestProcess = std::max(largestProcess, full.processMb);
        std::printf("%-22s %8.1f %10.0f %12.0f  %s\n", qPrintable(base), full.seconds, kept, full.processMb,
                    qPrintable(full.end.left(100).replace(u'\n', u' ')));
        std::fflush(stdout);
    }
    const double machineMb = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    std::printf(
        "largest kept by a built-in method: %.0f MB (interpreter's measure), largest process rise: %.0f MB; "
        "default bound of a method run: %lld MB; this machine: %.0f MB\n",
        largestKept, largestProcess, defaultBound >> 20, machineMb);
    return 0;
}
