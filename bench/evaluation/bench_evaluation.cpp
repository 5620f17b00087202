// The built-in scheduling task: its starting version evaluated on all 100
// inputs beside the same serial schedule in python3 on the same projects, in
// one run; then the five ready-made rules' mean scores on both input sets.
#include "bench/BenchTiming.h"
#include "bench/SchedulingAnchor.h"
#include "script/evaluation/Evaluator.h"
#include "script/interpreter/ValueOps.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

// Loads the task script and its two input sets, then times the evaluator in this process against a
// python3 child process. An unreadable script or one with problems ends the run with exit code 1,
// while an absent python3 only leaves out its row and the ratio.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/zadacha-rcpsp.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("the task script is missing\n");
        return 1;
    }
    const Script::Evaluator evaluator(QString::fromUtf8(file.readAll()));
    if (!evaluator.problems().isEmpty()) {
        std::printf("the task has problems: %s\n", qPrintable(evaluator.problems().first()));
        return 1;
    }
    const Script::Value training = evaluator.inputs(QStringLiteral("обучение"), nullptr);
    const Script::Value test = evaluator.inputs(QStringLiteral("тест"), nullptr);
    const Script::Value inputs = SchedulingAnchor::allProjects(training, test);

    // Converted once, ahead of the rounds, so neither side's time includes it and each child gets
    // the same bytes.
    const QByteArray projectsJson = SchedulingAnchor::projectsJson(inputs);

    // Rounds alternate the two, so that load from elsewhere falls on both
    // alike; each figure is the fastest of its rounds.
    const int reps = 15;
    Script::Value result;
    // A negative time means nothing measured yet. Starting from 0 would make std::min keep 0
    // whatever the rounds took.
    double ours = -1;
    double theirs = -1;
    double theirScore = 0;
    for (int round = 0; round < reps; ++round) {
        // A single run per call, since the enclosing loop does the repeating and has to switch
        // sides between runs.
        const double ms =
            BenchTiming::fastestMs(1, [&] { result = evaluator.evaluate(evaluator.code(), inputs, {}); });
        ours = ours < 0 ? ms : std::min(ours, ms);
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), SchedulingAnchor::program(SchedulingAnchor::fastestOfRuns), QStringLiteral("1")});
        python.write(projectsJson);
        // Ends the child's standard input. A program that reads to the end of its input would
        // otherwise never finish, and the wait below has no time limit.
        python.closeWriteChannel();
        python.waitForFinished(-1);
        const QStringList anchor = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' '));
        // The reply is split into time and score: "12.5 0.8" gives 12.5 ms and 0.8. If python3 did
        // not start, the empty output splits into one piece, so the round is skipped and theirs
        // stays at -1.
        if (anchor.size() != 2)
            continue;
        theirs = theirs < 0 ? anchor.at(0).toDouble() : std::min(theirs, anchor.at(0).toDouble());
        theirScore = anchor.at(1).toDouble();
    }

    std::printf("starting version (LFT) on %zu projects, fastest of %d runs\n", inputs.list()->items.size(), reps);
    std::printf("%-12s %12s %14s\n", "", "ms", "mean score");
    std::printf("%-12s %12.1f %14.4f\n", "DE Diruve", ours, SchedulingAnchor::field(result, "оценка").number());
    if (theirs > 0) {
        std::printf("%-12s %12.1f %14.4f\n", "python3", theirs, theirScore);
        // For example, 30 ms against 40 ms prints 0.75, which meets the goal.
        std::printf("ratio (ours / python3): %.2f; goal: at most 1\n", ours / theirs);
    } else {
        std::printf("python3 not available\n");
    }

    std::printf("\nready-made rules, mean score (training | test)\n");
    // Each rule's code goes through the same evaluator, untimed, with the two sets kept apart so
    // that their means can be compared.
    for (const Script::Value& rule : evaluator.comparisons().list()->items) {
        const QString code = SchedulingAnchor::field(rule, "код").text();
        const Script::Value onTraining = evaluator.evaluate(code, training, {});
        const Script::Value onTest = evaluator.evaluate(code, test, {});
        std::printf("%-40s %9.3f | %9.3f\n", qPrintable(SchedulingAnchor::field(rule, "име").text()),
                    SchedulingAnchor::field(onTraining, "оценка").number(), SchedulingAnchor::field(onTest, "оценка").number());
    }
    return 0;
}
