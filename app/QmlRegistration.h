#pragma once

#include "app/editor/EditorText.h"
#include "app/editor/ScriptHighlighter.h"
#include "app/editor/WaveLine.h"
#include "app/editor/WaveRows.h"
#include "app/models/RowModel.h"
#include "app/scripts/ScriptStore.h"
#include "app/views/ResultsView.h"
#include "app/views/RunState.h"
#include "services/settings/SettingsController.h"
#include "services/update/Updater.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// Controllers of lower layers as singletons of the QML module "Velmora":
// the layers below know nothing of QML.

// A controller per engine, owned by it.
struct SettingsControllerForeign {
    Q_GADGET
    QML_FOREIGN(SettingsController)
    QML_NAMED_ELEMENT(SettingsController)
    QML_SINGLETON
};

// The one updater of the process, never owned by an engine.
struct UpdaterForeign {
    Q_GADGET
    QML_FOREIGN(Updater)
    QML_NAMED_ELEMENT(Updater)
    QML_SINGLETON

public:
    static Updater* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

// The script store per engine, owned by it; the library under it is the process's one.
struct ScriptStoreForeign {
    Q_GADGET
    QML_FOREIGN(ScriptStore)
    QML_NAMED_ELEMENT(ScriptStore)
    QML_SINGLETON
};

// The script colouring a QML text control attaches to its document.
struct ScriptHighlighterForeign {
    Q_GADGET
    QML_FOREIGN(ScriptHighlighter)
    QML_NAMED_ELEMENT(ScriptHighlighter)
};

// The exact text of a script editor's document, and its clipboard.
struct EditorTextForeign {
    Q_GADGET
    QML_FOREIGN(EditorText)
    QML_NAMED_ELEMENT(EditorText)
};

// The waves under a text area's checks, and one wave.
struct WaveRowsForeign {
    Q_GADGET
    QML_FOREIGN(WaveRows)
    QML_NAMED_ELEMENT(WaveRows)
};

struct WaveLineForeign {
    Q_GADGET
    QML_FOREIGN(WaveLine)
    QML_NAMED_ELEMENT(WaveLine)
};

// The results' summary, read in QML as RunController.results.cycle, ….
struct ResultsSummaryForeign {
    Q_GADGET
    QML_FOREIGN(Results::Summary)
    QML_VALUE_TYPE(resultsSummary)
};

// The list models of the areas, made by the session controller only.
struct RowModelForeign {
    Q_GADGET
    QML_FOREIGN(RowModel)
    QML_NAMED_ELEMENT(RowModel)
    QML_UNCREATABLE("Създава се от контролерите")
};

// The states a session's run is shown in, read in QML as RunState.Running, ….
namespace RunStateForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(RunState)
QML_NAMED_ELEMENT(RunState)
} // namespace RunStateForeign
