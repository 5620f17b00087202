#include "AppShellKit.h"
#include "app/RunController.h"
#include "app/Startup.h"
#include "app/scripts/ScriptStore.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// A new session of every built-in method in the main window, as a scientist
// opens it: in a 1440×900 window the whole method shows with its cards'
// text at 11 px or more; in a 1000×640 one a method that does not fit shows
// from its first card, top left, at that size, with scroll bars. No link
// runs through a stage's title as drawn. Each view is kept as a picture
// beside the app's captures (captures/methods).
class MethodDiagramCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyMethodOpensReadable();
};

namespace {

using AppShellKit::Shell;
using AppShellKit::Variables;

constexpr double readable = 11.0 / 11.5;

struct StageView {
    double scale = 0;
    QRectF canvas; // the scaled canvas on the stage
    QSizeF stage;
    bool hbar = false;
    bool vbar = false;
};

StageView viewOf(Shell& shell)
{
    QQuickItem* stage = shell.item("stage", shell.item("diagram"));
    QQuickItem* content = shell.item("content", stage);
    StageView view;
    view.scale = stage->property("sc").toDouble();
    view.canvas = QRectF(content->x(), content->y(), content->width() * view.scale, content->height() * view.scale);
    view.stage = stage->size();
    view.hbar = shell.item("hbar", stage)->isVisible();
    view.vbar = shell.item("vbar", stage)->isVisible();
    return view;
}

// Titles of the cards on the stage, in the order of their rows.
QStringList shownTitles(Shell& shell)
{
    QQuickItem* stage = shell.item("stage", shell.item("diagram"));
    QObject* cards = shell.item("cards", stage);
    QStringList titles;
    const int count = cards->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(cards, "itemAt", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, i));
        titles << (card ? card->property("title").toString() : QString());
    }
    return titles;
}

// The points of an SVG path as the schema writes it: "M x y L x y ...".
QList<QPointF> pathPoints(const QString& path)
{
    QList<QPointF> points;
    const QStringList parts = path.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); i += 2)
        points.append({parts.at(i).mid(1).toDouble(), parts.at(i + 1).toDouble()});
    return points;
}

// Links through a stage's title as the frame draws it on the stage (its
// text's own box, in canvas units), named.
QStringList linksThroughTitles(Shell& shell, const QVariantMap& schema)
{
    QQuickItem* stage = shell.item("stage", shell.item("diagram"));
    QObject* frames = shell.item("frames", stage);
    QStringList through;
    for (int i = 0; i < frames->property("count").toInt(); ++i) {
        QQuickItem* frame = nullptr;
        QMetaObject::invokeMethod(frames, "itemAt", Q_RETURN_ARG(QQuickItem*, frame), Q_ARG(int, i));
        QQuickItem* title = frame ? shell.item("frameTitle", frame) : nullptr;
        if (!title)
            continue;
        const QRectF box(frame->x() + title->x(), frame->y() + title->y(),
                         std::min(title->property("contentWidth").toDouble(), title->width()),
                         title->property("contentHeight").toDouble());
        for (const QVariant& edge : schema.value(QStringLiteral("edges")).toList()) {
            const QVariantMap e = edge.toMap();
            const QList<QPointF> points = pathPoints(e.value(QStringLiteral("path")).toString());
            for (int k = 0; k + 1 < points.size(); ++k)
                if (QRectF(points.at(k), points.at(k + 1)).normalized().adjusted(-1, -1, 1, 1).intersects(box))
                    through << e.value(QStringLiteral("from")).toString() + QStringLiteral(" -> ") +
                                   e.value(QStringLiteral("to")).toString() + QStringLiteral(" through ") +
                                   title->property("text").toString();
        }
    }
    return through;
}

// Where the drawing itself starts on the canvas: its leftmost and topmost
// card, frame or link.
QPointF drawnStart(const QVariantMap& schema)
{
    QPointF start(1e9, 1e9);
    const auto take = [&start](double x, double y) { start = {std::min(start.x(), x), std::min(start.y(), y)}; };
    for (const QVariant& node : schema.value(QStringLiteral("nodes")).toList())
        take(node.toMap().value(QStringLiteral("nx")).toDouble(), node.toMap().value(QStringLiteral("ny")).toDouble());
    for (const QVariant& frame : schema.value(QStringLiteral("stages")).toList())
        take(frame.toMap().value(QStringLiteral("x")).toDouble(), frame.toMap().value(QStringLiteral("y")).toDouble());
    for (const QVariant& edge : schema.value(QStringLiteral("edges")).toList())
        for (const QPointF& p : pathPoints(edge.toMap().value(QStringLiteral("path")).toString()))
            take(p.x(), p.y());
    return start;
}

} // namespace

void MethodDiagramCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void MethodDiagramCapturesTest::everyMethodOpensReadable()
{
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    auto* scripts = shell.singleton<ScriptStore>("ScriptStore");
    const QString dir = AppShellKit::capturesDir() + QStringLiteral("/methods");
    QDir().mkpath(dir);

    QStringList ids;
    for (const QVariant& block : scripts->methods())
        for (const QVariant& info : block.toMap().value(QStringLiteral("scripts")).toList())
            if (info.toMap().value(QStringLiteral("builtin")).toBool())
                ids << info.toMap().value(QStringLiteral("id")).toString();
    const QString table = shell.home.filePath(QStringLiteral("доставки.csv"));
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("доставчик,разстояние,закъснение\nА,120,да\nБ,40,не\nВ,300,да\nГ,80,не\n");
    file.close();

    // Each method opens in a window already at its size, as a new session does.
    for (const QSize size : {QSize(1440, 900), QSize(1000, 640)}) {
        shell.window->resize(size);
        shell.window->setProperty("view", "diagram");
        const double stageWidth = size.width() > 1280 ? size.width() - 232 : size.width();
        int methods = 0;
        for (const QString& id : ids) {
            if (!scripts->schema(id).value(QStringLiteral("present")).toBool())
                continue;
            ++methods;
            const QString goal = QStringLiteral("Да се намали закъснението на доставките");
            QString session = controller->createSession({}, goal, {}, {}, true, id);
            // A method that learns from a table is given one, a method that
            // evolves code a task.
            if (session.isEmpty())
                session = controller->createSession({}, goal, {}, {}, true, id, {}, QUrl::fromLocalFile(table));
            if (session.isEmpty())
                session = controller->createSession({}, goal, {}, {}, true, id, QStringLiteral("builtin:zadacha-rcpsp"));
            QVERIFY2(!session.isEmpty(), qPrintable(id + QStringLiteral(": ") + controller->createError()));
            const QString name = controller->methodName();
            QTRY_VERIFY(qAbs(viewOf(shell).stage.width() - stageWidth) < 2);
            // The cards shown are the method's own.
            QStringList titles;
            for (const QVariant& node : scripts->schema(id).value(QStringLiteral("nodes")).toList())
                titles << node.toMap().value(QStringLiteral("title")).toString();
            QTRY_COMPARE(shownTitles(shell), titles);
            // The stage draws its layer again a moment after the cards came;
            // the picture is taken once it has.
            QQuickItem* stage = shell.item("stage", shell.item("diagram"));
            QTRY_VERIFY(!stage->property("redrawing").toBool());
            QSignalSpy frames(shell.window, &QQuickWindow::frameSwapped);
            shell.window->update();
            QVERIFY(frames.wait(5000));
            const StageView view = viewOf(shell);
            QVERIFY2(view.scale >= readable - 1e-9, qPrintable(name));
            const bool wider = view.canvas.width() > view.stage.width() - 40 + 1e-6;
            const bool taller = view.canvas.height() > view.stage.height() - 40 + 1e-6;
            // Whole in the large window.
            if (size.width() == 1440)
                QVERIFY2(!wider && !taller, qPrintable(name + QStringLiteral(": not whole")));
            if (wider)
                QCOMPARE(view.canvas.left(), 20.0);
            if (taller)
                QCOMPARE(view.canvas.top(), 20.0);
            QCOMPARE(view.hbar, wider);
            QCOMPARE(view.vbar, taller);
            // A method that does not fit shows its drawing from its start,
            // at the margin, with no empty band before it.
            const QPointF start = drawnStart(scripts->schema(id));
            if (wider)
                QVERIFY2(start.x() <= 21, qPrintable(name + QStringLiteral(": starts at x %1").arg(start.x())));
            if (taller)
                QVERIFY2(start.y() <= 21, qPrintable(name + QStringLiteral(": starts at y %1").arg(start.y())));
            const QStringList through = linksThroughTitles(shell, scripts->schema(id));
            QVERIFY2(through.isEmpty(), qPrintable(name + QStringLiteral(": ") + through.join(QStringLiteral(", "))));
            const QString file = QString(id).replace(QRegularExpression(QStringLiteral("[^a-z0-9-]")), "-");
            shell.window->grabWindow().save(dir + u'/' + file + u'-' + QString::number(size.width()) +
                                            QStringLiteral(".png"));
        }
        QCOMPARE(methods, 22);
    }
}

QTEST_MAIN(MethodDiagramCapturesTest)
#include "tst_methoddiagramcaptures.moc"
