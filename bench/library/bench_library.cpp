// Opens a script library of 31 built-in scripts and 500 user scripts with 20
// versions each, and checks a method of 3,000 lines as the editor's live
// check does. Anchors from the same run: python3 loading the same
// scripts.json, and python3 ast.parse on a Python file of 3,000 lines.
#include "app/models/RowModel.h"
#include "app/scripts/ScriptStore.h"
#include "bench/BenchTiming.h"
#include "script/library/Bundle.h"
#include "script/library/ScriptCheck.h"
#include "script/library/ScriptLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

namespace {

const int Runs = 7;

QString fixture(const char* name)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/tests/script/frontend/fixtures/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing: %s", name);
    return QString::fromUtf8(file.readAll());
}

// A helper function of 12 lines; %1 makes its name unique.
const char* const helperUnit = R"(
ФУНКЦИЯ помощ_%1(списък; праг = 0,5)
  общо = 0
  ЗА ВСЕКИ х В списък
    АКО х.оценка > праг
      общо += х.оценка
    ИНАЧЕ
      ЛОГ „под прага“; х.ид
    КРАЙ
  КРАЙ
  ВЪРНИ {сума: общо; брой: ДЪЛЖИНА(списък)}
КРАЙ
)";

const char* const pythonUnit = R"(
def helper_%1(items, threshold=0.5):
    total = 0
    for x in items:
        if x.score > threshold:
            total += x.score
        else:
            print("below the threshold", x.id)
    return {"sum": total, "count": len(items)}



)";

// The text renamed, with helper functions appended up to `lines` lines.
QString grown(QString text, const QString& oldName, const QString& newName, int lines,
              const char* unit = helperUnit)
{
    text.replace(QStringLiteral("„%1“").arg(oldName), QStringLiteral("„%1“").arg(newName));
    for (int i = 1; text.count(u'\n') + 12 <= lines; ++i)
        text += QString::fromUtf8(unit).arg(i);
    return text;
}

QString timeText(const QDateTime& time)
{
    return time.toString(Qt::ISODateWithMs);
}

double pythonMedian(const QString& code, const QString& argument)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), code, argument, QString::number(Runs)});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

// %1 the module, %2 what is done once, %3 what is timed.
const QString pythonTiming =
    QStringLiteral("import %1, sys, time\n"
                   "%2\n"
                   "times = []\n"
                   "for _ in range(int(sys.argv[2])):\n"
                   "    t = time.perf_counter(); %3; times.append(time.perf_counter() - t)\n"
                   "times.sort()\n"
                   "print(times[len(times) // 2] * 1000)\n");

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString method = fixture("metod-s-paralelno.txt");
    const QString functions = fixture("biblioteka-obshti.txt");
    const QString task = fixture("zadacha-razpisanie.txt");

    // 22 methods of about 400 lines, 8 function libraries of about 200, one task.
    const QString builtins = dir.filePath(QStringLiteral("scripts"));
    QDir().mkpath(builtins);
    auto writeBuiltin = [&](const QString& base, const QString& text) {
        QFile file(builtins + QLatin1Char('/') + base + QStringLiteral(".txt"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(base));
        file.write(text.toUtf8());
    };
    int builtinLines = 0;
    for (int i = 1; i <= 22; ++i) {
        const QString text =
            grown(method, QStringLiteral("Турнир на идеи"), QStringLiteral("Метод %1").arg(i), 400);
        builtinLines += int(text.count(u'\n'));
        writeBuiltin(QStringLiteral("metod-%1").arg(i), text);
    }
    for (int i = 1; i <= 8; ++i) {
        const QString text =
            grown(functions, QStringLiteral("общи за хипотези"), QStringLiteral("функции %1").arg(i), 200);
        builtinLines += int(text.count(u'\n'));
        writeBuiltin(QStringLiteral("funkcii-%1").arg(i), text);
    }
    builtinLines += int(task.count(u'\n'));
    writeBuiltin(QStringLiteral("zadacha"), task);

    // 500 user methods of about 150 lines, each with 20 earlier versions.
    const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    QJsonArray scripts;
    int userLines = 0;
    for (int i = 1; i <= 500; ++i) {
        const QString text =
            grown(method, QStringLiteral("Турнир на идеи"), QStringLiteral("Мой метод %1").arg(i), 150);
        userLines += int(text.count(u'\n'));
        QJsonArray versions;
        for (int v = 20; v >= 1; --v) {
            versions.append(QJsonObject{{"text", text + QStringLiteral("ЛОГ „версия %1“\n").arg(v)},
                                        {"saved", timeText(start.addSecs(v * 300))}});
        }
        scripts.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {"name", QStringLiteral("Мой метод %1").arg(i)},
                                   {"text", text},
                                   {"modified", timeText(start.addDays(1))},
                                   {"lastVersion", timeText(start.addDays(1))},
                                   {"versions", versions}});
    }
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(
            QJsonDocument(QJsonObject{{"format", 1}, {"scripts", scripts}}).toJson(QJsonDocument::Indented));
    }
    std::printf("library: 31 built-in scripts (%d lines), 500 user scripts (%d lines) with 20 versions each; "
                "scripts.json %.1f MB\n",
                builtinLines, userLines, double(QFileInfo(path).size()) / 1e6);

    int listed = 0;
    double loadMs = 0;
    const double openMs = BenchTiming::medianMs(Runs, [&] {
        QElapsedTimer timer;
        timer.start();
        Script::ScriptLibrary library(path);
        library.loadBuiltins(builtins);
        if (!library.load())
            qFatal("%s", qPrintable(library.lastError()));
        loadMs = timer.nsecsElapsed() / 1e6;
        // What the interface shows first: every library with its scripts.
        ScriptStore store(&library);
        listed = int(store.scriptList()->values(QStringLiteral("kind")).count(QStringLiteral("header")));
    });
    std::printf("opening (read, parse every header, list %d libraries): %.1f ms median of %d (reading alone "
                "%.1f ms); "
                "target <= 150 ms\n",
                listed, openMs, Runs, loadMs);
    const double pythonJson =
        pythonMedian(pythonTiming.arg(QStringLiteral("json"), QString(),
                                      QStringLiteral("json.load(open(sys.argv[1], encoding='utf-8'))")),
                     path);
    if (pythonJson > 0)
        std::printf("python3 json.load of the same scripts.json: %.1f ms\n", pythonJson);

    // Every change writes the whole file at once.
    Script::ScriptLibrary edited(path);
    edited.loadBuiltins(builtins);
    edited.load();
    const QString someone = edited.entries().last().id;
    int edit = 0;
    const double saveMs = BenchTiming::medianMs(Runs, [&] {
        edited.setText(someone, edited.text(someone) + QStringLiteral("ЛОГ %1\n").arg(++edit));
    });
    std::printf("one edit written (%.1f MB through a save file): %.1f ms median of %d%s\n",
                double(QFileInfo(path).size()) / 1e6, saveMs, Runs,
                edited.lastError().isEmpty() ? "" : qPrintable(QStringLiteral(", ") + edited.lastError()));
    const double pythonDump = pythonMedian(
        pythonTiming.arg(
            QStringLiteral("json"), QStringLiteral("d = json.load(open(sys.argv[1], encoding='utf-8'))"),
            QStringLiteral("json.dump(d, open(sys.argv[1] + '.py', 'w', encoding='utf-8'), indent=4, "
                           "ensure_ascii=False)")),
        path);
    if (pythonDump > 0)
        std::printf("python3 json.dump of the same data: %.1f ms\n", pythonDump);

    // The live check of a 3,000-line method with the library it includes.
    Script::ScriptSnapshot snapshot;
    snapshot.name = QStringLiteral("Голям метод");
    snapshot.text = grown(method, QStringLiteral("Турнир на идеи"), snapshot.name, 3000);
    snapshot.includes.append(
        {QStringLiteral("турнири"),
         grown(functions, QStringLiteral("общи за хипотези"), QStringLiteral("турнири"), 120)
             .replace(QStringLiteral("ФУНКЦИЯ помощ_"), QStringLiteral("ФУНКЦИЯ турнир_"))});
    const int lines = int(snapshot.text.count(u'\n'));
    Script::ScriptCheck::Request request;
    request.found = true;
    request.text = snapshot.text;
    request.bundle = snapshot;
    QList<Script::Diagnostic> found;
    const double checkMs = BenchTiming::medianMs(Runs, [&] { found = Script::ScriptCheck::run(request); });
    std::printf("live check of a %d-line method with its include: %.1f ms median of %d, %d diagnostics%s%s; "
                "target <= 30 ms\n",
                lines, checkMs, Runs, int(found.size()), found.isEmpty() ? "" : ", first: ",
                found.isEmpty() ? "" : qPrintable(found.first().toString()));

    const QString pythonPath = dir.filePath(QStringLiteral("anchor.py"));
    {
        QFile file(pythonPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QString python;
        for (int i = 1; python.count(u'\n') + 12 <= lines; ++i)
            python += QString::fromUtf8(pythonUnit).arg(i);
        file.write(python.toUtf8());
    }
    const double pythonParse =
        pythonMedian(pythonTiming.arg(QStringLiteral("ast"),
                                      QStringLiteral("src = open(sys.argv[1], encoding='utf-8').read()"),
                                      QStringLiteral("ast.parse(src)")),
                     pythonPath);
    if (pythonParse > 0)
        std::printf("python3 ast.parse of a %d-line Python file: %.1f ms\n", lines, pythonParse);
    return 0;
}
