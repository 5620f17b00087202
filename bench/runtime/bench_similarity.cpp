// НАЙ_БЛИЗКИ and БЕЗ_СХОДНИ over 2,000 abstracts of 1,500 characters (budget
// 200 ms each), beside python3 (standard library) computing the same
// trigram-idf cosine on the same texts in the same run.
#include "bench/BenchTiming.h"
#include "script/runtime/Bridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Abstracts = 2000;
constexpr int Length = 1500;

// Each text draws over two hundred words from this small vocabulary, so the abstracts share many
// of their trigrams. The space ending the first literal keeps "вода" and "soil" apart when the two
// are joined.
QStringList abstracts()
{
    static const QStringList words =
        QStringLiteral(
            "почва азот торене пшеница добив влага корен лист растеж опит контрола доза сезон климат вода "
            "soil nitrogen yield wheat growth trial effect model data field plot sample measure rate")
            .split(u' ');
    // The fixed seed gives the same texts on each run, so figures from different runs compare.
    QRandomGenerator random(7);
    QStringList texts;
    for (int i = 0; i < Abstracts; ++i) {
        QString text;
        // The last word may overshoot, and the cut below brings the text to exactly `Length`: at
        // 1497 characters "nitrogen " makes 1506, of which 1500 stay, ending inside the word.
        while (text.size() < Length)
            text += words.at(int(random.bounded(words.size()))) + u' ';
        texts.append(text.left(Length));
    }
    return texts;
}

// The script reads the clock itself, after its imports and after reading the file, so interpreter
// start-up and input are not in the figure.
double pythonMs(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import math, sys, time
texts = open(sys.argv[1], encoding='utf-8').read().split('\n')
def profile(t):
    w = ' '
    for ch in t.lower():
        if ch.isalnum():
            w += ch
        elif not w.endswith(' '):
            w += ' '
    if not w.endswith(' '):
        w += ' '
    p = {}
    for i in range(len(w) - 2):
        g = w[i:i+3]
        p[g] = p.get(g, 0) + 1
    return p
def unit(p):
    n = math.sqrt(sum(v * v for v in p.values()))
    return {k: v / n for k, v in p.items()} if n else p
def cos(a, b):
    if len(a) > len(b):
        a, b = b, a
    return min(1.0, max(0.0, sum(v * b[k] for k, v in a.items() if k in b)))
start = time.perf_counter()
ps = [profile(t) for t in texts]
df = {}
for p in ps:
    for g in p:
        df[g] = df.get(g, 0) + 1
n = len(ps)
ps = [unit({g: v * (math.log((n + 1) / (df[g] + 1)) + 1) for g, v in p.items()}) for p in ps]
q = profile(texts[0])
q = unit({g: v * (math.log((n + 1) / (df.get(g, 0) + 1)) + 1) for g, v in q.items()})
scores = sorted(range(n), key=lambda i: -cos(ps[i], q))[:10]
print((time.perf_counter() - start) * 1000)
)"),
                  path});
    // Ten minutes at most. A python3 that cannot start also fails the wait, so the report then
    // shows -1 ms.
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList texts = abstracts();
    auto list = Script::makeList(0);
    for (const QString& text : texts)
        list->items.emplace_back(text);
    const Script::Value items(list);

    Script::Value closest;
    // The query is itself the first of the items; the script likewise ranks all texts against
    // `texts[0]` and keeps ten.
    const double closestMs = BenchTiming::fastestMs(3, [&] {
        Script::Bridge::call(QStringLiteral("НАЙ_БЛИЗКИ"),
                             {Script::Value(texts.first()), items, Script::Value(10)}, &closest);
    });
    Script::Value distinct;
    const double distinctMs = BenchTiming::fastestMs(1, [&] {
        Script::Bridge::call(QStringLiteral("БЕЗ_СХОДНИ"), {items, Script::Value(0.9)}, &distinct);
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abstracts.txt"));
    QFile file(path);
    // Texts hold only words and spaces, so splitting at newlines gives back the same 2,000. A
    // newline at the end would add an empty one to the script's count.
    if (file.open(QIODevice::WriteOnly))
        file.write(texts.join(u'\n').toUtf8());
    // Closing writes out what is still buffered before python3 opens the file by its path.
    file.close();
    const double anchorMs = pythonMs(path);

    std::printf("НАЙ_БЛИЗКИ over %d abstracts of %d characters: %.0f ms (budget 200 ms); python3 same "
                "ranking: %.0f ms\n",
                Abstracts, Length, closestMs, anchorMs);
    // No python3 figure stands here, since the script does the ranking only.
    std::printf("БЕЗ_СХОДНИ over the same abstracts (threshold 0.9, %zu kept): %.0f ms (budget 200 ms)\n",
                distinct.list()->items.size(), distinctMs);
    return 0;
}
