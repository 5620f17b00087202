/*
 * Turns environment variables into a fixed sequence of steps on the loaded window: run goes
 * through them in order, calls QML root functions by name and the controllers directly, and leaves
 * later steps to timers. The order carries meaning: key and provider, then the session with its
 * parameters, then confirmations, scripts and views. captureAndQuit is the common end, so the
 * first capture timer to fire decides the image and the exit code. The parsing helpers keep no
 * state and read a malformed item as a default or as plain text instead of failing.
 */
#include "app/AutomationHooks.h"

#include "app/RunController.h"
#include "app/scripts/ScriptStore.h"
#include "services/settings/SettingsController.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace AutomationHooks {

namespace {

constexpr int defaultCaptureDelayMs = 1500;
constexpr int quitAfterRunMs = 1500;
constexpr int openHypothesisAfterMs = 300;
constexpr int openChatAfterMs = 400;

// True also for a variable set to nothing, so switches such as QX_PLAY need no value; active tests
// the value itself.
bool isSet(const char* name)
{
    return qEnvironmentVariableIsSet(name);
}

QString value(const char* name)
{
    return qEnvironmentVariable(name);
}

// A null grab or a failed save overrides the code passed in: a failed run whose image cannot be
// written ends with 1, not 2.
void captureAndQuit(QQuickWindow* window, int exitCode)
{
    const QString path = value("QX_SCREENSHOT");
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path)) {
        qWarning("Screenshot not written: %s", qPrintable(path));
        exitCode = exitImageNotWritten;
    }
    QGuiApplication::exit(exitCode);
}

// The window's root functions take their one argument as a QML value.
void callRoot(QQuickWindow* window, const char* function, const QVariantList& args = {})
{
    bool called = false;
    // invokeMethod looks the function up by name at run time, so a renamed QML function shows up
    // only as the warning below. Only the first element of args is passed on.
    if (args.isEmpty())
        called = QMetaObject::invokeMethod(window, function);
    else
        called = QMetaObject::invokeMethod(window, function, Q_ARG(QVariant, args.first()));
    if (!called)
        qWarning("The main window has no function %s", function);
}

// An id below 0 means that no type is registered under this name in Velmora 1.0. Otherwise the
// engine makes the singleton on the first request, so asking is itself a side effect, and QML gets
// the same instance.
template <typename T>
T* singleton(QQmlApplicationEngine& engine, const char* name)
{
    const int id = qmlTypeId("Velmora", 1, 0, name);
    return id < 0 ? nullptr : engine.singletonInstance<T*>(id);
}

// Gives the method for the new session: the id of a script filled from QX_SCRIPT_FILE, or
// QX_CREATE_METHOD when the file cannot be opened, no script is created or its text is refused.
QString scriptMethod(ScriptStore* scripts)
{
    QString method = value("QX_CREATE_METHOD");
    if (!isSet("QX_SCRIPT_FILE") || !scripts)
        return method;
    QFile file(value("QX_SCRIPT_FILE"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("QX_SCRIPT_FILE not read: %s", qPrintable(file.fileName()));
        return method;
    }
    const QString id = scripts->create();
    if (!id.isEmpty() && scripts->setText(id, QString::fromUtf8(file.readAll())))
        method = id;
    return method;
}

// True when a session was made. The parameters go in with it: without the
// scientist in the loop its run starts inside createSession. A refusal is
// logged with its reason, as the new-research dialog would show it.
bool createSession(RunController* controller, ScriptStore* scripts)
{
    // Comes before the goal check, so QX_SCRIPT_FILE stores a script even when no session is asked
    // for.
    const QString method = scriptMethod(scripts);
    if (!isSet("QX_CREATE_GOAL"))
        return false;
    const QUrl data = isSet("QX_CREATE_DATA") ? QUrl::fromLocalFile(value("QX_CREATE_DATA")) : QUrl();
    // A repeated key keeps its last value here: n=1,n=2 passes only n as 2.
    QVariantMap initial;
    const auto items = params(value("QX_PARAMS"));
    for (const auto& [key, param] : items)
        initial.insert(key, param);
    // An empty result from the controller counts as a refusal. The loop is on unless QX_NO_LOOP is
    // set.
    const bool made = !controller
                           ->createSession({}, value("QX_CREATE_GOAL"), value("QX_CREATE_CONSTRAINTS"),
                                           fileUrls(value("QX_CREATE_FILES")), !isSet("QX_NO_LOOP"), method,
                                           value("QX_CREATE_TASK"), data, {}, {}, initial)
                           .isEmpty();
    if (!made)
        qWarning("QX_CREATE_GOAL: no session was made: %s", qUtf8Printable(controller->createError()));
    return made;
}

void confirmAll(RunController* controller)
{
    if (controller->scripted()) {
        // A scripted session names its own groups. They are held in a local list, so a confirm
        // that changes the controller's groups cannot disturb the loop; other sessions use the
        // three fixed keys below.
        const QVariantList groups = controller->paramGroups();
        for (const QVariant& group : groups)
            controller->confirm(group.toMap().value(QStringLiteral("key")).toString());
        return;
    }
    for (const char* group : {"tot", "alg", "crit"})
        controller->confirm(QLatin1String(group));
}

void openScript(QQuickWindow* window, ScriptStore* scripts)
{
    QString id = value("QX_SCRIPT");
    // The word new is replaced by the id of a fresh script before the append, so the added line
    // lands in the script that is then opened. Any other value is used as an id as it stands.
    if (id == QLatin1String("new") && scripts)
        id = scripts->create();
    if (isSet("QX_SCRIPT_APPEND") && scripts)
        scripts->setText(id, scripts->text(id) + value("QX_SCRIPT_APPEND") + u'\n');
    callRoot(window, "openScript", {id});
}

void dumpModels(const SettingsController* settings)
{
    const QVariantMap lists = settings->modelLists();
    const QVariantMap status = settings->modelStatus();
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        QStringList ids;
        const QVariantList rows = it.value().toList();
        for (const QVariant& row : rows)
            ids << row.toMap().value(QStringLiteral("id")).toString();
        // A key without a status entry, or without live in it, reads false and is printed as
        // резервен.
        const bool live = status.value(it.key()).toMap().value(QStringLiteral("live")).toBool();
        qInfo("%s %s: %s", qPrintable(it.key()), live ? "API" : "резервен", qPrintable(ids.join(u", ")));
    }
}

// Keys and deletions touch what a user keeps: automation may change them only
// in the test folders.
bool allowedOnTestData(const char* name)
{
    if (isSet("QX_TEST_DATA"))
        return true;
    qWarning("%s is ignored without QX_TEST_DATA", name);
    return false;
}

} // namespace

bool active()
{
    return !value("QX_SCREENSHOT").isEmpty();
}

int captureDelayMs()
{
    const int delay = value("QX_SCREENSHOT_DELAY").toInt();
    return delay < 1 ? defaultCaptureDelayMs : delay;
}

QVariantList fileUrls(const QString& list)
{
    QVariantList urls;
    const QStringList paths = list.split(u';', Qt::SkipEmptyParts);
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// The list 1.5|hi;3 gives hi after 1500 ms and an empty text after 3000 ms. Only the first bar
// splits an item, so a text may hold more bars but no semicolon.
QList<TimedMessage> timedMessages(const QString& list)
{
    QList<TimedMessage> messages;
    const QStringList items = list.split(u';', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype bar = item.indexOf(u'|');
        const double seconds = item.left(bar < 0 ? item.size() : bar).toDouble();
        messages.append({int(seconds * 1000), bar < 0 ? QString() : item.mid(bar + 1)});
    }
    return messages;
}

QList<QPair<QString, QVariant>> params(const QString& list)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    QList<QPair<QString, QVariant>> result;
    const QStringList items = list.split(u',', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        const QString key = eq < 0 ? item : item.left(eq);
        const QString text = eq < 0 ? QString() : item.mid(eq + 1);
        bool ok = false;
        // A number needs both the pattern and a value that fits an int: +7 becomes 7, while 1.5
        // fails the pattern and 3000000000 overflows toInt, so both stay text.
        const int number = integer.match(text).hasMatch() ? text.toInt(&ok) : 0;
        result.append({key, ok ? QVariant(number) : QVariant(text)});
    }
    return result;
}

QPair<QString, QString> keyAssignment(const QString& value)
{
    const qsizetype eq = value.indexOf(u'=');
    // Without = the whole value is the name and the key is empty, and run passes that empty key on
    // to setKey.
    if (eq < 0)
        return {value, {}};
    return {value.left(eq), value.mid(eq + 1)};
}

void run(QQuickWindow* window, QQmlApplicationEngine& engine)
{
    if (isSet("QX_SETTINGS"))
        callRoot(window, "openSettings", {value("QX_SETTINGS")});

    // A missing controller skips the session steps, but not the window's functions or the final
    // capture.
    auto* controller = singleton<RunController>(engine, "RunController");
    if (!controller)
        qWarning("Automation hooks: a controller of the module Velmora is missing");
    // The settings and the scripts are made only for the variables that use
    // them, as the window itself makes them only when it needs them.
    const bool wantsSettings = isSet("QX_SET_KEY") || isSet("QX_PROVIDER") || isSet("QX_DUMP_MODELS");
    const bool wantsScripts = isSet("QX_SCRIPT_FILE") || isSet("QX_SCRIPT");
    auto* settings = wantsSettings ? singleton<SettingsController>(engine, "SettingsController") : nullptr;
    auto* scripts = wantsScripts ? singleton<ScriptStore>(engine, "ScriptStore") : nullptr;
    if ((wantsSettings && !settings) || (wantsScripts && !scripts))
        qWarning("Automation hooks: a controller of the module Velmora is missing");

    if (controller && isSet("QX_RESTART"))
        controller->restart();
    if (isSet("QX_NEW_RESEARCH"))
        callRoot(window, "openNewResearch", {value("QX_NEW_METHOD")});
    if (isSet("QX_METHODS_MENU"))
        callRoot(window, "openMethodsMenu");
    // The key and the provider come before the session: a run that starts at
    // once reads them when it starts.
    if (settings && isSet("QX_SET_KEY") && allowedOnTestData("QX_SET_KEY")) {
        const auto [name, key] = keyAssignment(value("QX_SET_KEY"));
        // With the settings dialog open the key is typed there and the
        // dialog saves it, as by its button: a save that fails shows why.
        QObject* dialog = isSet("QX_SETTINGS") ? window->findChild<QObject*>("settings") : nullptr;
        if (dialog && settings->draft()) {
            settings->draft()->setKey(name, key);
            QMetaObject::invokeMethod(dialog, "save");
        } else {
            settings->setKey(name, key);
            settings->save();
        }
        if (!settings->saveError().isEmpty())
            qWarning("QX_SET_KEY: the settings were not saved: %s", qPrintable(settings->saveError()));
    }
    if (settings && isSet("QX_PROVIDER"))
        settings->setProvider(value("QX_PROVIDER"));
    bool created = false;
    if (controller) {
        created = createSession(controller, scripts);
        if (isSet("QX_PLAY"))
            controller->togglePlay();
        if (isSet("QX_SEND_FILES"))
            controller->sendMessage(value("QX_SEND_TEXT"), fileUrls(value("QX_SEND_FILES")));
        const QList<TimedMessage> later = timedMessages(value("QX_SEND_LATER"));
        for (const TimedMessage& message : later) {
            // The lambda takes its own copy of the text, since the list is gone when the timer
            // fires. With the controller as context, the call is dropped if the controller is
            // destroyed first.
            const QString text = message.text;
            QTimer::singleShot(message.delayMs, controller,
                               [controller, text] { controller->sendMessage(text); });
        }
    }
    if (controller) {
        // A session made here already has them; otherwise they go to the current one.
        const auto items = created ? QList<QPair<QString, QVariant>>() : params(value("QX_PARAMS"));
        for (const auto& [key, param] : items)
            controller->setParam(key, param);
        if (isSet("QX_CONFIRM"))
            confirmAll(controller);
    }
    if (isSet("QX_SCRIPT"))
        openScript(window, scripts);
    if (isSet("QX_CHECK_TASK"))
        callRoot(window, "checkOpenTask");
    if (isSet("QX_SCRIPT_PANE"))
        callRoot(window, "setScriptPane", {value("QX_SCRIPT_PANE")});
    if (isSet("QX_ASK_DELETE"))
        callRoot(window, "askDeleteCurrent");
    if (controller && isSet("QX_DELETE") && allowedOnTestData("QX_DELETE"))
        controller->deleteSession(value("QX_DELETE"));
    if (isSet("QX_SELECT"))
        callRoot(window, "pickSession", {value("QX_SELECT")});
    if (isSet("QX_OPEN_HYP")) {
        // Saving sits in the same callback so that it follows the opening; QX_SAVE_CODE does
        // nothing without QX_OPEN_HYP.
        QTimer::singleShot(openHypothesisAfterMs, window, [window] {
            const QString hypothesis = value("QX_OPEN_HYP");
            if (hypothesis == QLatin1String("overview"))
                callRoot(window, "openOverview");
            else
                callRoot(window, "openHypothesis", {hypothesis});
            if (isSet("QX_SAVE_CODE"))
                callRoot(window, "saveOpenCode");
        });
    }
    if (isSet("QX_NODE"))
        callRoot(window, "toDiagram", {value("QX_NODE")});
    // At 400 ms this is due after the 300 ms timer above, so with both variables set the chat is
    // asked for last.
    if (isSet("QX_CHAT"))
        QTimer::singleShot(openChatAfterMs, window,
                           [window] { callRoot(window, "toChat", {value("QX_CHAT")}); });

    if (controller && isSet("QX_QUIT_WHEN_DONE")) {
        // Once per process: a later run in the same process changes nothing.
        auto quitWhenDone = [controller, window] {
            static bool seen = false;
            const RunState::State state = controller->runState();
            if (seen || (state != RunState::State::Error && state != RunState::State::Review))
                return;
            seen = true;
            const int code = state == RunState::State::Error ? exitRunFailed : 0;
            // The final capture set at the end of run still counts down and wins if it is due
            // first: for a run done after 4 s and captured 1.5 s later, QX_SCREENSHOT_DELAY must
            // exceed 5500 for this code to be the one returned.
            QTimer::singleShot(quitAfterRunMs, window, [window, code] { captureAndQuit(window, code); });
        };
        QObject::connect(controller, &RunController::stateChanged, window, quitWhenDone);
        // A run refused at its start has failed before anything could notify.
        QTimer::singleShot(0, window, quitWhenDone);
    }
    if (settings && isSet("QX_DUMP_MODELS")) {
        // Printed at quit, so the lists are shown as they stand after the run, not as they were at
        // the start.
        QPointer<SettingsController> guarded(settings);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, settings, [guarded] {
            if (guarded)
                dumpModels(guarded);
        });
    }
    QTimer::singleShot(captureDelayMs(), window, [window] { captureAndQuit(window, 0); });
}

void captureLater(QQuickWindow* window)
{
    // frameSwapped comes with every frame, and the single-shot connection keeps later frames from
    // starting more timers. The window as context brings the call to its own thread, whose event
    // loop the timer needs, even when the signal comes from the render thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] { QTimer::singleShot(captureDelayMs(), window, [window] { captureAndQuit(window, 0); }); },
        Qt::SingleShotConnection);
}

} // namespace AutomationHooks
