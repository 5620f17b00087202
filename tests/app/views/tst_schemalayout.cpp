/*
 * Checks the geometry that SchemaLayout computes for a diagram of cards, nested stages and links.
 * Schemas are put together with SchemaBuilder, drawn from a seeded random generator or parsed from
 * the scripts in the source tree, and then laid out. Some tests compare exact pixels. Others hand
 * the schema to the check functions, which test rules that hold for a whole class of layouts, such
 * as cards that do not overlap and labels that stay readable. Layout boxes are matched to the
 * schema by position, and a route names its link by index in the schema's edges, so the checks
 * depend on both lists keeping their order.
 */
#include "SchemaBuilder.h"
#include "app/views/SchemaLayout.h"

#include "script/frontend/Parser.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

using Script::EdgeKind;
using Script::LayoutOptions;
using Script::Schema;
using Script::SchemaLayout;

namespace {

// Interiors overlap (shared edges do not count).
bool overlaps(const QRectF& a, const QRectF& b)
{
    // The small tolerance lets boxes touch: with a.right() and b.left() both at 20, the second
    // test asks whether 20 is less than 20 - 1e-9, which fails. Raw sides are compared, so a line
    // of zero thickness inside a box still counts as overlapping.
    return a.left() < b.right() - 1e-9 && b.left() < a.right() - 1e-9 && a.top() < b.bottom() - 1e-9 &&
           b.top() < a.bottom() - 1e-9;
}

// The edges count as inside, and eps absorbs rounding from sums of fractional label widths.
bool within(const QPointF& p, const QRectF& r, double eps = 1e-6)
{
    return p.x() >= r.left() - eps && p.x() <= r.right() + eps && p.y() >= r.top() - eps &&
           p.y() <= r.bottom() + eps;
}

bool onBorder(const QPointF& p, const QRectF& r, double eps = 1e-6)
{
    // Without this a point level with a side but far away from the box would pass, as the tests
    // below look at one coordinate at a time.
    if (!within(p, r, eps))
        return false;
    return std::abs(p.x() - r.left()) < eps || std::abs(p.x() - r.right()) < eps ||
           std::abs(p.y() - r.top()) < eps || std::abs(p.y() - r.bottom()) < eps;
}

// For upright boxes two opposite corners are enough. The tolerance of within applies here too, so
// an inner box may share its outer's sides.
bool contains(const QRectF& outer, const QRectF& inner)
{
    return within(inner.topLeft(), outer) && within(inner.bottomRight(), outer);
}

// The seed alone decides the schema, so a failing seed can be run again. Adding, removing or
// reordering a draw changes what the seeds after it in the sequence produce, and with that the
// schemas being covered.
Schema randomSchema(quint32 seed)
{
    QRandomGenerator random(seed);
    SchemaBuilder b;
    if (random.bounded(2))
        b.rightward();
    const int stageCount = random.bounded(4);
    QStringList stages;
    for (int i = 0; i < stageCount; ++i) {
        // A parent is picked from the stages made so far, so nesting cannot form a circle here;
        // stagesEnclosingEachOtherStillLayOut covers that case. About one stage in three gets a
        // parent once there is one to choose.
        const QString parent = !stages.isEmpty() && random.bounded(3) == 0 ? stages.at(random.bounded(stages.size()))
                                                                          : QString();
        const QString name = QStringLiteral("e%1").arg(i);
        b.stage(name, parent, QString(random.bounded(1, 24), QChar(u'т')));
        stages.append(name);
    }
    const int nodeCount = random.bounded(1, 14);
    QStringList names;
    for (int i = 0; i < nodeCount; ++i) {
        const QString stage = !stages.isEmpty() && random.bounded(2) ? stages.at(random.bounded(stages.size()))
                                                                    : QString();
        const QString name = QStringLiteral("n%1").arg(i);
        // The upper bound is exclusive: titles have 3 to 39 letters and notes up to 139, which
        // passes the line caps that cardHeight_data pins.
        b.node(name, stage, QString(random.bounded(3, 40), QChar(u'а')),
               random.bounded(2) ? QString(random.bounded(0, 140), QChar(u'б')) : QString());
        names.append(name);
    }
    // Links may end on stages as well as cards, which brings in links between a box and its own
    // enclosing stage. Unknown names are left to unknownNamesAreHarmless.
    const QStringList ends = names + stages;
    const int linkCount = random.bounded(0, 2 * nodeCount + 2);
    for (int i = 0; i < linkCount; ++i) {
        const QString from = ends.at(random.bounded(ends.size()));
        // One link in twelve is made a loop on its own box, since chance alone would rarely give
        // one in a larger schema.
        const QString to = random.bounded(12) == 0 ? from : ends.at(random.bounded(ends.size()));
        // The draw covers the kinds numbered 0 to 4; a kind with a higher number would not be
        // drawn until this bound is raised.
        b.link(from, to, EdgeKind(random.bounded(5)),
               random.bounded(2) ? QString(random.bounded(1, 12), QChar(u'в')) : QString());
    }
    return b.schema;
}

// No two cards overlap, cards sit inside their stages and the picture, every
// route starts and ends on its cards and runs along the axes, and a second
// layout of the same schema gives the same numbers.
void checkProperties(const Schema& schema)
{
    // Lays the schema out with the default options, whatever options a caller uses for its own
    // layout. A failed check returns from this function alone: the test is marked as failed, but
    // the caller goes on with its next line.
    const SchemaLayout layout = SchemaLayout::compute(schema);
    // The loops below pair boxes with the schema by index, so the counts have to agree first.
    QCOMPARE(layout.nodes.size(), schema.nodes.size());
    QCOMPARE(layout.stages.size(), schema.stages.size());
    QCOMPARE(layout.edges.size(), schema.edges.size());
    const QRectF picture(0, 0, layout.width, layout.height);

    for (int i = 0; i < layout.nodes.size(); ++i) {
        const QRectF r = layout.nodes.at(i).rect;
        QVERIFY2(contains(picture, r), qPrintable(layout.nodes.at(i).name));
        for (int j = i + 1; j < layout.nodes.size(); ++j)
            QVERIFY2(!overlaps(r, layout.nodes.at(j).rect),
                     qPrintable(layout.nodes.at(i).name + QLatin1Char('/') + layout.nodes.at(j).name));
        const QString stage = schema.nodes.at(i).stage;
        if (!stage.isEmpty())
            QVERIFY(contains(layout.rectOf(stage), r));
    }
    for (int i = 0; i < layout.stages.size(); ++i) {
        QVERIFY(contains(picture, layout.stages.at(i).rect));
        // A card lies wholly inside a stage or wholly outside it. One that straddles the frame
        // fails, whether or not it belongs to that stage.
        for (const SchemaLayout::Box& node : layout.nodes)
            if (!contains(layout.stages.at(i).rect, node.rect))
                QVERIFY(!overlaps(layout.stages.at(i).rect, node.rect));
    }

    for (const SchemaLayout::Route& route : layout.edges) {
        // A route carries the index of its link, which leads back to the names of both ends.
        const Script::SchemaEdge& edge = schema.edges.at(route.edge);
        const QRectF from = layout.rectOf(edge.from);
        const QRectF to = layout.rectOf(edge.to);
        // An unknown end gives a null box. The route keeps its entry, so the edge count still
        // matches, but it has no points.
        if (from.isNull() || to.isNull()) {
            QVERIFY(route.points.isEmpty());
            continue;
        }
        // Straight, bent, around a card, or from one row to another.
        QVERIFY(route.points.size() >= 2 && route.points.size() <= 6);
        const QPointF first = route.points.first();
        const QPointF last = route.points.last();
        // A loop has equal boxes at both ends, and from != to sends it on to the border checks.
        // What remains here is a box and the stage around it, whose centres may lie diagonally, so
        // the axis check is skipped for them.
        if (overlaps(from, to) && from != to) {
            // A box linked to its own enclosing stage: centre to centre.
            QCOMPARE(first, from.center());
            QCOMPARE(last, to.center());
            continue;
        }
        QVERIFY2(onBorder(first, from), qPrintable(edge.from + QStringLiteral(" -> ") + edge.to));
        QVERIFY2(onBorder(last, to), qPrintable(edge.from + QStringLiteral(" -> ") + edge.to));
        // Along each leg one of the two differences must vanish. Legs of zero length pass as well.
        for (int k = 0; k + 1 < route.points.size(); ++k) {
            const QPointF d = route.points.at(k + 1) - route.points.at(k);
            QVERIFY2(std::abs(d.x()) < 1e-9 || std::abs(d.y()) < 1e-9, "routes run along the axes");
        }
        // Corner points are enough: a straight leg between two points inside the picture cannot
        // leave it.
        for (const QPointF& p : route.points)
            QVERIFY(within(p, picture));
    }

    const SchemaLayout again = SchemaLayout::compute(schema);
    QCOMPARE(again.width, layout.width);
    QCOMPARE(again.height, layout.height);
    for (int i = 0; i < layout.nodes.size(); ++i)
        QCOMPARE(again.nodes.at(i).rect, layout.nodes.at(i).rect);
    for (int i = 0; i < layout.stages.size(); ++i)
        QCOMPARE(again.stages.at(i).rect, layout.stages.at(i).rect);
    for (int i = 0; i < layout.edges.size(); ++i) {
        QCOMPARE(again.edges.at(i).points, layout.edges.at(i).points);
        QCOMPARE(again.edges.at(i).label, layout.edges.at(i).label);
    }
}

// No route runs through a card other than its own two.
void checkRoutesClearCards(const Schema& schema, const SchemaLayout& layout)
{
    for (const SchemaLayout::Route& route : layout.edges) {
        const Script::SchemaEdge& edge = schema.edges.at(route.edge);
        for (const SchemaLayout::Box& card : layout.nodes) {
            // The two end cards are touched by design, where the route leaves and arrives.
            if (card.name == edge.from || card.name == edge.to)
                continue;
            for (int k = 0; k + 1 < route.points.size(); ++k) {
                // A leg may run up or to the left, which gives the rectangle a negative size;
                // overlaps needs left before right and top before bottom.
                const QRectF leg = QRectF(route.points.at(k), route.points.at(k + 1)).normalized();
                // The leg grows by half a pixel and the card shrinks by one, so a leg has to be
                // more than half a pixel inside a card to fail. At 0.4 below the card's top the
                // two miss each other, at 0.6 they meet.
                QVERIFY2(!overlaps(leg.adjusted(-0.5, -0.5, 0.5, 0.5), card.rect.adjusted(1, 1, -1, -1)),
                         qPrintable(edge.from + QStringLiteral(" -> ") + edge.to + QStringLiteral(" through ") +
                                    card.name));
            }
        }
    }
}

// One straight leg of a route: along x (horizontal) or along y, at `at` on
// the other axis, from `low` to `high`.
struct Leg {
    // Index of the link in the schema's edges. It names the link in messages and keeps legs of one
    // link from being compared with each other.
    int edge = 0;
    bool horizontal = false;
    double at = 0;
    double low = 0;
    double high = 0;
};

// Splits the routes into separate legs. The route from (320, 96) to (320, 148) becomes one
// vertical leg at 320, from 96 to 148, and so would its reverse, since the direction is dropped.
QList<Leg> legsOf(const SchemaLayout& layout)
{
    QList<Leg> legs;
    for (const SchemaLayout::Route& route : layout.edges) {
        for (int k = 0; k + 1 < route.points.size(); ++k) {
            const QPointF p = route.points.at(k);
            const QPointF q = route.points.at(k + 1);
            // Relies on legs that follow an axis: whatever is not level in y is taken as vertical,
            // at the x of its first point. A leg of zero length counts as horizontal, and
            // linesReadingWrong passes over it for its length.
            const bool horizontal = std::abs(p.y() - q.y()) < 1e-9;
            legs.append({route.edge, horizontal, horizontal ? p.y() : p.x(),
                         horizontal ? std::min(p.x(), q.x()) : std::min(p.y(), q.y()),
                         horizontal ? std::max(p.x(), q.x()) : std::max(p.y(), q.y())});
        }
    }
    return legs;
}

QString linkName(const Schema& schema, int edge)
{
    const Script::SchemaEdge& e = schema.edges.at(edge);
    return QStringLiteral("%1 -> %2 „%3“").arg(e.from, e.to, e.label);
}

// A link between two cards of one stage runs inside that stage's frame: a
// route out past the frame and back reads as a link to the outside.
void checkRoutesStayInStages(const Schema& schema, const SchemaLayout& layout)
{
    // Lists the stages around a card from the innermost outwards. A name that is not a card gives
    // an empty list, so links that end on a stage are not checked. The walk stops at an empty or
    // unknown parent, so the parents must not form a circle.
    const auto stagesOf = [&schema](const QString& name) {
        QStringList out;
        const Script::SchemaNode* node = schema.node(name);
        for (QString stage = node ? node->stage : QString(); !stage.isEmpty();) {
            out << stage;
            const Script::SchemaStage* s = schema.stage(stage);
            stage = s ? s->parent : QString();
        }
        return out;
    };
    for (const SchemaLayout::Route& route : layout.edges) {
        const Script::SchemaEdge& edge = schema.edges.at(route.edge);
        const QStringList to = stagesOf(edge.to);
        // Each shared stage is checked, not just the innermost. A card in a nested stage linked to
        // one in the outer stage shares the outer one alone, and may cross the inner frame.
        for (const QString& stage : stagesOf(edge.from)) {
            if (!to.contains(stage))
                continue;
            const QRectF frame = layout.rectOf(stage);
            // The frame is convex, so if all corner points are within it the legs between them are
            // too. Half a pixel of slack covers rounding.
            for (const QPointF& p : route.points)
                QVERIFY2(within(p, frame.adjusted(-0.5, -0.5, 0.5, 0.5)),
                         qPrintable(linkName(schema, route.edge) + QStringLiteral(" leaves ") + stage));
        }
    }
}

// The box a stage's title takes on the canvas: capitals at 10 px from 14 in
// and 6 down, about 7.8 px a letter (as the frame draws them).
QRectF stageTitleBox(const QRectF& stage, const QString& title)
{
    // The width stops 14 px short of the right side. With 20 letters the title needs 156 px,
    // exactly what a stage 184 px wide leaves after its 28 px of margins.
    return {stage.left() + 14, stage.top() + 6, std::min(7.8 * title.size(), stage.width() - 28), 14};
}

// What reads wrong on a drawn diagram: a leg of a link that runs along the
// side of a card or a stage frame (it reads as the border), a leg through a
// stage's title, and two links side by side closer than a few pixels over
// a stretch, or on one line end to end with a short gap (they read as one
// line). Each one found, named.
QStringList linesReadingWrong(const Schema& schema, const SchemaLayout& layout)
{
    // Lines or borders closer than this many pixels read as one.
    constexpr double near = 5;
    // Shorter shared stretches are tolerated, so a line may pass close by a corner.
    constexpr double stretch = 6;
    // Longest gap between two legs on one line that still reads as a single line.
    constexpr double endToEnd = 32;
    QStringList wrong;
    const QList<Leg> legs = legsOf(layout);
    // Length shared by two ranges. It turns negative when they are apart, and then gives the gap:
    // 0 to 10 and 14 to 20 yield -4. The end-to-end rule below depends on that sign.
    const auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::min(a1, b1) - std::max(a0, b0);
    };
    // Cards and stage frames go into one list, as a line along either of them is misread in the
    // same way.
    QList<QPair<QString, QRectF>> boxes;
    for (const SchemaLayout::Box& card : layout.nodes)
        boxes.append({card.name, card.rect});
    for (const SchemaLayout::StageBox& stage : layout.stages)
        boxes.append({stage.name, stage.rect});
    for (const Leg& leg : legs) {
        if (leg.high - leg.low < 1)
            continue;
        for (const auto& [name, r] : boxes) {
            // Just the two sides parallel to the leg matter. A route that meets its card at a
            // right angle is compared with the sides it runs alongside, far from where it lands,
            // and is not reported.
            const double sides[2] = {leg.horizontal ? r.top() : r.left(), leg.horizontal ? r.bottom() : r.right()};
            const double along = leg.horizontal ? overlap(leg.low, leg.high, r.left(), r.right())
                                                : overlap(leg.low, leg.high, r.top(), r.bottom());
            for (const double side : sides)
                if (std::abs(leg.at - side) < near && along > stretch)
                    wrong << linkName(schema, leg.edge) + QStringLiteral(" along the border of ") + name;
        }
        // The leg gets a thickness of one pixel, so that a line along the edge of a title is
        // caught as well.
        const QRectF line = leg.horizontal ? QRectF(leg.low, leg.at - 0.5, leg.high - leg.low, 1)
                                           : QRectF(leg.at - 0.5, leg.low, 1, leg.high - leg.low);
        for (int i = 0; i < layout.stages.size(); ++i) {
            // The title comes from the schema and the frame from the layout, matched by index.
            const QString& title = schema.stages.at(i).title;
            if (overlaps(line, stageTitleBox(layout.stages.at(i).rect, title)))
                wrong << linkName(schema, leg.edge) + QStringLiteral(" through the title ") + title;
        }
    }
    for (int i = 0; i < legs.size(); ++i) {
        for (int j = i + 1; j < legs.size(); ++j) {
            const Leg& a = legs.at(i);
            const Leg& b = legs.at(j);
            // Legs of one link may lie close together, as at a bend, and crossing legs are easy to
            // tell apart. Neither is a fault in the drawing.
            if (a.edge == b.edge || a.horizontal != b.horizontal || a.high - a.low < 1 || b.high - b.low < 1)
                continue;
            const double along = overlap(a.low, a.high, b.low, b.high);
            // End to end on one line, a card between them keeps them apart.
            const QRectF gap = a.horizontal ? QRectF(QPointF(std::min(a.high, b.high), a.at - 0.5),
                                                     QPointF(std::max(a.low, b.low), a.at + 0.5))
                                            : QRectF(QPointF(a.at - 0.5, std::min(a.high, b.high)),
                                                     QPointF(a.at + 0.5, std::max(a.low, b.low)));
            const bool cardBetween = std::any_of(layout.nodes.cbegin(), layout.nodes.cend(),
                                                 [&](const SchemaLayout::Box& card) {
                                                     return card.rect.contains(gap);
                                                 });
            // Two cases. Side by side: less than 5 px apart over more than 6 px. End to end: on
            // the same line with a gap under 32 px. Legs at y 100 from x 0 to 50 and from 70 to
            // 120 give -20, which is above -32, so they are reported unless a card fills the gap.
            if ((std::abs(a.at - b.at) < near && along > stretch) ||
                (std::abs(a.at - b.at) < 1 && along > -endToEnd && !cardBetween))
                wrong << linkName(schema, a.edge) + QStringLiteral(" on the line of ") + linkName(schema, b.edge);
        }
    }
    // Several legs of one link can break the same rule against the same neighbour and would repeat
    // the sentence.
    wrong.removeDuplicates();
    return wrong;
}

// A chain of `count` cards joined one to the next.
SchemaBuilder chain(int count, bool rightward)
{
    SchemaBuilder b;
    if (rightward)
        b.rightward();
    // Names count from „н0“, and link i joins card i to card i + 1. linksBetweenRowsKeepLanes
    // builds on both when it adds links by name and reads a route by index.
    for (int i = 0; i < count; ++i)
        b.node(QStringLiteral("н%1").arg(i), {}, QStringLiteral("Стъпка %1").arg(i), QStringLiteral("бележка"));
    for (int i = 0; i + 1 < count; ++i)
        b.link(QStringLiteral("н%1").arg(i), QStringLiteral("н%1").arg(i + 1));
    return b;
}

// The cards of a layout grouped into rows by their top (rightward) or into
// columns by their left edge (downward), in order.
QList<QList<QRectF>> rowsOf(const SchemaLayout& layout, bool rightward)
{
    // The map sorts its keys, which puts the rows in reading order. The keys are compared exactly,
    // so cards of one row must have the very same coordinate; within a row they keep the order of
    // the layout's nodes.
    QMap<double, QList<QRectF>> rows;
    for (const SchemaLayout::Box& card : layout.nodes)
        rows[rightward ? card.rect.top() : card.rect.left()].append(card.rect);
    return rows.values();
}

// The box a label takes at the diagram's 11 px text: 8 + 6.4 per character
// wide, from 11 above its baseline to 3 below.
QRectF labelBox(const SchemaLayout::Route& route, const QString& label)
{
    // An estimate by character count, without a font: a label of three letters takes 8 + 19.2 =
    // 27.2 px.
    const double width = 8 + 6.4 * label.size();
    // The label's x is its left edge when labelStart is set, and its middle otherwise.
    const double left = route.labelStart ? route.label.x() : route.label.x() - width / 2;
    return {left, route.label.y() - 11, width, 14};
}

// Every label of a link between two cards reads clear of every card.
void checkLabelsShow(const Schema& schema)
{
    // Uses the default options, like checkProperties, so a layout that a caller made with other
    // options is not the one looked at here.
    const SchemaLayout layout = SchemaLayout::compute(schema);
    for (const SchemaLayout::Route& route : layout.edges) {
        const QString label = schema.edges.at(route.edge).label;
        if (label.isEmpty() || route.points.isEmpty())
            continue;
        const QRectF box = labelBox(route, label);
        // The card is shrunk by a pixel on each side, so a label may touch its border. The link's
        // own two cards are included.
        for (const SchemaLayout::Box& card : layout.nodes)
            QVERIFY2(!overlaps(box, card.rect.adjusted(1, 1, -1, -1)),
                     qPrintable(QStringLiteral("„%1“ under „%2“").arg(label, card.name)));
    }
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name. The exact pixel values
// assume the default LayoutOptions unless a test passes its own, so changing a default there
// breaks the numbers here.
class SchemaLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void linesFor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        // A width of 0 means that no wrapping can be computed, and the text counts as one line.
        QTest::newRow("no width") << QStringLiteral("дълъг текст без край") << 0 << 5 << 1;
        // A single word longer than the line is cut up: 100 letters at 38 a line take 38 + 38 +
        // 24, so three lines.
        QTest::newRow("long word runs on") << QString(100, QLatin1Char('x')) << 38 << 5 << 3;
        // Both words and the blank between them come to 9 characters, which just fits; one less
        // per line, in the next row, pushes the second word down.
        QTest::newRow("two words fit") << QStringLiteral("abcd abcd") << 9 << 3 << 1;
        QTest::newRow("two words wrap") << QStringLiteral("abcd abcd") << 8 << 3 << 2;
        QTest::newRow("extra blanks dropped") << QStringLiteral("  abcd   abcd  ") << 9 << 3 << 1;
        QTest::newRow("capped") << QString(100, QLatin1Char('x')) << 10 << 2 << 2;
        // Empty text still counts as one line, so a card without text does not lose its height.
        QTest::newRow("empty") << QString() << 38 << 3 << 1;
    }
    void linesFor()
    {
        QFETCH(QString, text);
        QFETCH(int, perLine);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QCOMPARE(LayoutOptions::linesFor(text, perLine, maxLines), lines);
    }

    void svgPath_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QString>("path");
        // The first point becomes a move and later ones become lines, with one decimal throughout.
        // An empty list gives an empty path.
        QTest::newRow("segment") << QList<QPointF>{{320, 96}, {320, 148}} << QStringLiteral("M320.0 96.0 L320.0 148.0");
        QTest::newRow("one point") << QList<QPointF>{{10, 20}} << QStringLiteral("M10.0 20.0");
        QTest::newRow("none") << QList<QPointF>{} << QString();
        QTest::newRow("negative") << QList<QPointF>{{-8.5, 4}} << QStringLiteral("M-8.5 4.0");
    }
    void svgPath()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QString, path);
        QCOMPARE(SchemaLayout::svgPath(points), path);
    }

    void emptySchemaHasNoSize()
    {
        SchemaBuilder b;
        // A link without any boxes must not give the picture a size. With no cards or stages the
        // result is -1 by -1 and the link gets no route at all, unlike in unknownNamesAreHarmless,
        // where an empty route is kept.
        b.link(QStringLiteral("а"), QStringLiteral("б"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        QCOMPARE(layout.width, -1.0);
        QCOMPARE(layout.height, -1.0);
        QVERIFY(layout.nodes.isEmpty());
        QVERIFY(layout.stages.isEmpty());
        QVERIFY(layout.edges.isEmpty());
    }

    void singleNode_data()
    {
        QTest::addColumn<bool>("rightward");
        QTest::newRow("downward") << false;
        QTest::newRow("rightward") << true;
    }
    void singleNode()
    {
        QFETCH(bool, rightward);
        SchemaBuilder b;
        b.node(QStringLiteral("а"));
        // Sets the field directly, so that one body serves both directions.
        b.schema.rightward = rightward;
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        QCOMPARE(layout.nodes.size(), 1);
        // A margin of 20 surrounds the card of 280 by 56: the picture is 20 + 280 + 20 = 320 wide
        // and 20 + 56 + 20 = 96 high, in either direction.
        QCOMPARE(layout.nodes.at(0).rect, QRectF(20, 20, 280, 56));
        QCOMPARE(layout.width, 320.0);
        QCOMPARE(layout.height, 96.0);
        QCOMPARE(layout.rectOf(QStringLiteral("а")), QRectF(20, 20, 280, 56));
        QVERIFY(layout.rectOf(QStringLiteral("няма")).isNull());
    }

    void cardHeight_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<double>("height");
        const QString shortTitle = QStringLiteral("Кратко");
        // A card starts at 56. Each note line adds 18, up to three, and a second title line adds
        // 17. With both at their cap that makes 56 + 17 + 54 = 127.
        QTest::newRow("plain") << shortTitle << QString() << 56.0;
        QTest::newRow("one note line") << shortTitle << QStringLiteral("бележка") << 74.0;
        QTest::newRow("note capped at three lines") << shortTitle << QString(200, QChar(u'б')) << 110.0;
        // The limit is reached at ordinary lengths: this title of 26 characters already wraps to a
        // second line.
        QTest::newRow("title of 26") << QStringLiteral("Анализ на данните от опита") << QString() << 73.0;
        QTest::newRow("title capped at two lines") << QString(80, QChar(u'а')) << QString() << 73.0;
        QTest::newRow("both") << QString(80, QChar(u'а')) << QString(200, QChar(u'б')) << 127.0;
    }
    void cardHeight()
    {
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(double, height);
        SchemaBuilder b;
        b.node(QStringLiteral("а"), {}, title, note);
        QCOMPARE(SchemaLayout::compute(b.schema).nodes.at(0).rect.height(), height);
    }

    void chainRoutesStraightDown()
    {
        const LayoutOptions o;
        SchemaBuilder b;
        b.node(QStringLiteral("а")).node(QStringLiteral("б")).link(QStringLiteral("а"), QStringLiteral("б"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema, o);
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const QRectF c = layout.rectOf(QStringLiteral("б"));
        // The second card lies one layer gap below the first, in the same column, so the route
        // needs just its two end points.
        QCOMPARE(c.top(), a.bottom() + o.layerGap);
        QCOMPARE(c.left(), a.left());
        QCOMPARE(layout.edges.at(0).points, (QList<QPointF>{{a.center().x(), a.bottom()}, {a.center().x(), c.top()}}));
        QCOMPARE(layout.height, c.bottom() + o.margin);
    }

    // Each of these kinds is tried on two cards that have no other link, so nothing but the kind
    // could place them in different layers. dataLinksAndStores shows a Data link that does order
    // its cards.
    void linksThatDoNotShapeLayersKeepOneLayer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("critique") << int(EdgeKind::Critique);
        QTest::newRow("cycle") << int(EdgeKind::Cycle);
        QTest::newRow("data") << int(EdgeKind::Data);
    }
    void linksThatDoNotShapeLayersKeepOneLayer()
    {
        QFETCH(int, kind);
        SchemaBuilder b;
        b.node(QStringLiteral("а")).node(QStringLiteral("б"));
        b.link(QStringLiteral("а"), QStringLiteral("б"), EdgeKind(kind));
        b.link(QStringLiteral("б"), QStringLiteral("а"), EdgeKind(kind));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const QRectF c = layout.rectOf(QStringLiteral("б"));
        QCOMPARE(a.top(), c.top());
        QVERIFY(c.left() >= a.right());
        // Twin links beside each other are drawn 16 px apart around the middle of their common height.
        const QList<QPointF>& there = layout.edges.at(0).points;
        const QList<QPointF>& back = layout.edges.at(1).points;
        QCOMPARE(there.size(), 2);
        QCOMPARE(back.size(), 2);
        // The common middle is at 20 + 28 = 48, so the link there runs at y 40 and the one back at
        // y 56. They share both sides without lying on each other.
        QCOMPARE(there.at(0), QPointF(a.right(), a.center().y() - 8));
        QCOMPARE(there.at(1), QPointF(c.left(), a.center().y() - 8));
        QCOMPARE(back.at(0), QPointF(c.left(), a.center().y() + 8));
        QCOMPARE(back.at(1), QPointF(a.right(), a.center().y() + 8));
    }

    void satelliteSitsAfterItsAnchor_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("gap");
        QTest::newRow("no label") << QString() << 36.0;
        // The label has 12 characters, so its box takes 8 + 76.8 px. With 22 more for the space
        // around it the gap becomes 106.8 in place of the plain 36.
        QTest::newRow("long label") << QStringLiteral("входни данни") << 22 + 8 + 6.4 * 12;
    }
    void satelliteSitsAfterItsAnchor()
    {
        QFETCH(QString, label);
        QFETCH(double, gap);
        SchemaBuilder b;
        // The satellite is declared first, so its place to the right of „б“ must come from the
        // data link and not from the order of declaration.
        b.node(QStringLiteral("склад")).node(QStringLiteral("а")).node(QStringLiteral("б"));
        b.link(QStringLiteral("а"), QStringLiteral("б"));
        b.link(QStringLiteral("склад"), QStringLiteral("б"), EdgeKind::Data, label);
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF anchor = layout.rectOf(QStringLiteral("б"));
        const QRectF satellite = layout.rectOf(QStringLiteral("склад"));
        QCOMPARE(satellite.top(), anchor.top());
        // The gap is a difference of computed fractions, hence the relative comparison in place of
        // an exact one.
        QVERIFY(qFuzzyCompare(satellite.left() - anchor.right(), gap));
    }

    void oppositeFlowLinksShareSides()
    {
        SchemaBuilder b;
        b.node(QStringLiteral("а")).node(QStringLiteral("б"));
        // The second link closes a circle. The layers must still come out with the first declared
        // card on top, and the link back must not push it down.
        b.link(QStringLiteral("а"), QStringLiteral("б")).link(QStringLiteral("б"), QStringLiteral("а"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const QRectF c = layout.rectOf(QStringLiteral("б"));
        QVERIFY(c.top() > a.bottom());
        const QList<QPointF>& down = layout.edges.at(0).points;
        const QList<QPointF>& up = layout.edges.at(1).points;
        QCOMPARE(down.first().y(), a.bottom());
        QCOMPARE(down.last().y(), c.top());
        QCOMPARE(up.first().y(), c.top());
        QCOMPARE(up.last().y(), a.bottom());
        // The two lines sit 12 px to either side of the middle. With the card's centre at x 160,
        // the way down runs at 148 and the way up at 172.
        QCOMPARE(up.first().x() - down.first().x(), 24.0);
        QCOMPARE((up.first().x() + down.first().x()) / 2, a.center().x());
    }

    void stagesTakeLayersFromLinksBetweenThem()
    {
        const LayoutOptions o;
        SchemaBuilder b;
        b.stage(QStringLiteral("горе")).stage(QStringLiteral("долу"));
        b.node(QStringLiteral("а"), QStringLiteral("горе")).node(QStringLiteral("б"), QStringLiteral("долу"));
        b.node(QStringLiteral("в"), QStringLiteral("горе"));
        // The link joins two cards in different stages, and the layout carries it over to the
        // stages: the one holding „б“ moves to the next layer.
        b.link(QStringLiteral("а"), QStringLiteral("б"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema, o);
        const QRectF upper = layout.rectOf(QStringLiteral("горе"));
        const QRectF lower = layout.rectOf(QStringLiteral("долу"));
        QCOMPARE(lower.top(), upper.bottom() + o.layerGap);
        // Inside its stage the link does not count: both nodes share the first row.
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const QRectF c = layout.rectOf(QStringLiteral("в"));
        // The first row starts below the frame's padding and the strip for its title.
        QCOMPARE(a.top(), upper.top() + o.stagePadding + o.stageTitleHeight);
        QCOMPARE(c.top(), a.top());
        QCOMPARE(layout.stages.at(0).depth, 0);
        QVERIFY(contains(upper, a) && contains(upper, c));
    }

    void emptyStageSize_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("rightward");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("short title") << QStringLiteral("Етап") << false << QSizeF(92, 80);
        // Seven letters need 28 + 54.6 = 82.6 px, still under the minimum of 92. Twenty letters
        // need 28 + 156 = 184 and widen the stage.
        QTest::newRow("seven letters") << QStringLiteral("Седмица") << false << QSizeF(92, 80);
        QTest::newRow("twenty letters") << QString(20, QChar(u'т')) << false << QSizeF(184, 80);
        QTest::newRow("rightward ignores title") << QString(20, QChar(u'т')) << true << QSizeF(56, 116);
    }
    void emptyStageSize()
    {
        QFETCH(QString, title);
        QFETCH(bool, rightward);
        QFETCH(QSizeF, size);
        SchemaBuilder b;
        b.stage(QStringLiteral("е"), {}, title);
        b.schema.rightward = rightward;
        QCOMPARE(SchemaLayout::compute(b.schema).stages.at(0).rect.size(), size);
    }

    void rightwardSpacingAndLoops()
    {
        SchemaBuilder b;
        b.rightward();
        b.node(QStringLiteral("а")).node(QStringLiteral("б")).node(QStringLiteral("в"));
        // Both targets hang on „а“, so they share a layer and stand one above the other. That puts
        // the second right where the first one's loop needs room.
        b.link(QStringLiteral("а"), QStringLiteral("б")).link(QStringLiteral("а"), QStringLiteral("в"));
        b.link(QStringLiteral("б"), QStringLiteral("б"), EdgeKind::Cycle, QStringLiteral("отново"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const QRectF first = layout.rectOf(QStringLiteral("б"));
        const QRectF second = layout.rectOf(QStringLiteral("в"));
        QCOMPARE(first.left(), a.right() + 78);
        QCOMPARE(second.left(), first.left());
        // The labelled loop hangs below its card: the next card of the layer
        // leaves room for the loop and its label.
        QCOMPARE(second.top(), first.bottom() + 22 + 15 + 10);
        const SchemaLayout::Route& loop = layout.edges.at(2);
        // A loop is drawn with three legs: out of the card, along it and back in.
        QCOMPARE(loop.points.size(), 4);
        QCOMPARE(loop.points.at(0).y(), first.bottom());
        QCOMPARE(loop.points.at(1).y(), first.bottom() + 22);
        QCOMPARE(loop.label, QPointF(first.center().x(), first.bottom() + 22 + 15));
        QVERIFY(!loop.labelStart);
        checkLabelsShow(b.schema);
    }

    void selfLoopDownwardLabelStartsBesideIt()
    {
        SchemaBuilder b;
        b.node(QStringLiteral("а")).link(QStringLiteral("а"), QStringLiteral("а"), EdgeKind::Cycle,
                                         QStringLiteral("пак"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const SchemaLayout::Route& loop = layout.edges.at(0);
        // Downward the loop is on the right side of the card, since the top and bottom are where
        // the flow enters and leaves. It starts 8 px above the middle.
        QCOMPARE(loop.points.first(), QPointF(a.right(), a.center().y() - 8));
        QCOMPARE(loop.label, QPointF(a.right() + 22 + 7, a.center().y() + 4));
        QVERIFY(loop.labelStart);
        // The label's room widens the picture past the loop.
        QVERIFY(layout.width >= loop.label.x() + 8 + 6.4 * 3 + 10);
        checkLabelsShow(b.schema);
    }

    void unknownNamesAreHarmless()
    {
        // The card names a stage that does not exist, and the stage names a parent that does not.
        // Both must be treated as standing at the top level.
        SchemaBuilder plain;
        plain.node(QStringLiteral("а"), QStringLiteral("нищо"));
        plain.stage(QStringLiteral("е"), QStringLiteral("липсва"));
        // The copy differs from the first schema by one link alone, so any change in size below
        // would have to come from that link.
        SchemaBuilder linked = plain;
        linked.link(QStringLiteral("а"), QStringLiteral("никой"), EdgeKind::Flow, QStringLiteral("дълъг етикет"));
        const SchemaLayout a = SchemaLayout::compute(plain.schema);
        const SchemaLayout b = SchemaLayout::compute(linked.schema);
        QCOMPARE(b.edges.size(), 1);
        QVERIFY(b.edges.at(0).points.isEmpty());
        QCOMPARE(b.edges.at(0).label, QPointF());
        // The long label belongs to a link that cannot be drawn, so it must not claim any room.
        QCOMPARE(b.width, a.width);
        QCOMPARE(b.height, a.height);
        QCOMPARE(b.stages.at(0).depth, 0);
        QVERIFY(!overlaps(b.nodes.at(0).rect, b.stages.at(0).rect));
    }

    void stagesEnclosingEachOtherStillLayOut()
    {
        SchemaBuilder b;
        // Each stage names the other as its parent. A walk up the parents would never end unless
        // the layout breaks the circle, so this test is mainly about compute coming back at all,
        // with a usable size.
        b.stage(QStringLiteral("х"), QStringLiteral("у")).stage(QStringLiteral("у"), QStringLiteral("х"));
        b.node(QStringLiteral("а"), QStringLiteral("у"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        QCOMPARE(layout.stages.size(), 2);
        QVERIFY(layout.width > 0);
        QVERIFY(contains(layout.rectOf(QStringLiteral("у")), layout.rectOf(QStringLiteral("а"))));
    }

    void randomSchemas_data()
    {
        QTest::addColumn<quint32>("seed");
        // Each seed is a row with its own name, so a failing one can be picked out and run alone.
        for (quint32 seed = 1; seed <= 300; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void randomSchemas()
    {
        QFETCH(quint32, seed);
        checkProperties(randomSchema(seed));
    }

    void builtInSchemas_data()
    {
        QTest::addColumn<QString>("file");
        // The source directory is a string macro set by the build, joined to the literal that
        // follows. A script added to that folder is tested without any change here.
        const QDir dir(QStringLiteral(VELMORA_SOURCE_DIR "/scripts"));
        const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
        // A wrong path gives an empty list, and the test must not pass for want of files.
        QVERIFY(!files.isEmpty());
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }
    void builtInSchemas()
    {
        QFETCH(QString, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto program = Script::Parser::parse(QString::fromUtf8(f.readAll()), Script::Dialect::scientist());
        checkProperties(program->schema);
        checkLabelsShow(program->schema);
        checkRoutesClearCards(program->schema, SchemaLayout::compute(program->schema));
        checkRoutesStayInStages(program->schema, SchemaLayout::compute(program->schema));
        // All findings go into one message, a line for each, so a single run shows the whole
        // extent of a bad layout.
        const QStringList wrong = linesReadingWrong(program->schema, SchemaLayout::compute(program->schema));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // In a 1440 x 900 window the diagram's stage (the pane beside the open
    // sessions panel, less its toolbar) shows every built-in method whole,
    // its cards' smallest text (11.5) at 11 px or more.
    void builtInSchemasFitThePane_data() { builtInSchemas_data(); }
    void builtInSchemasFitThePane()
    {
        QFETCH(QString, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto program = Script::Parser::parse(QString::fromUtf8(f.readAll()), Script::Dialect::scientist());
        // Without a schema there is no view whose size could be compared with the pane.
        if (!program->schema.present)
            QSKIP("no schema");
        const Script::SchemaView view = Script::SchemaView::build(program->schema, Script::SchemaView::cardOptions());
        // The pane comes to 1208 by 774, and 20 px on each side leave 1168 by 734. Text of 11.5 px
        // shown at 11 px needs a scale of about 0.957, so a view may be at most about 1221 wide
        // and 767 high.
        const double stageWidth = 1440 - 232;
        const double stageHeight = 900 - 46 - 30 - 50;
        const double scale = std::min((stageWidth - 40) / view.width, (stageHeight - 40) / view.height);
        QVERIFY2(scale * 11.5 >= 11 - 1e-9,
                 qPrintable(QStringLiteral("%1 x %2 shows at %3").arg(view.width).arg(view.height).arg(scale)));
    }

    // A short branch beside a long stage goes on right after its own cards,
    // not after the stage's end.
    void branchBesideAStageStaysCompact()
    {
        SchemaBuilder b;
        b.rightward();
        b.node(QStringLiteral("база"));
        b.stage(QStringLiteral("цикъл"));
        for (const QString& name : {QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в")})
            b.node(name, QStringLiteral("цикъл"));
        b.node(QStringLiteral("тест")).node(QStringLiteral("край"));
        b.link(QStringLiteral("а"), QStringLiteral("б")).link(QStringLiteral("б"), QStringLiteral("в"));
        // Card „база“ feeds both the stage and „тест“, so the two start in the same layer, while
        // the three chained cards make the stage much longer than „тест“.
        b.link(QStringLiteral("база"), QStringLiteral("а")).link(QStringLiteral("база"), QStringLiteral("тест"));
        b.link(QStringLiteral("тест"), QStringLiteral("край"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF test = layout.rectOf(QStringLiteral("тест"));
        const QRectF end = layout.rectOf(QStringLiteral("край"));
        const QRectF stage = layout.rectOf(QStringLiteral("цикъл"));
        QCOMPARE(end.left(), test.right() + 78);
        // If the next layer began after the widest box of this one, „край“ would lie to the right
        // of the whole stage.
        QVERIFY(end.left() < stage.right());
        checkProperties(b.schema);
    }

    // Rightward, a labelled link keeps room for its label between its cards,
    // and the label reads on the arrow between them.
    void rightwardLabelGetsItsRoom_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("gap");
        QTest::newRow("none") << QString() << 78.0;
        // Four letters need 8 + 25.6 + 32 = 65.6 px, which fits in the normal gap of 78. The 25
        // characters of the next row need 8 + 160 + 32 = 200 and widen it.
        QTest::newRow("short") << QStringLiteral("идеи") << 78.0;
        QTest::newRow("long") << QStringLiteral("твърде сходна - преработи") << 8 + 6.4 * 25 + 32;
    }
    void rightwardLabelGetsItsRoom()
    {
        QFETCH(QString, label);
        QFETCH(double, gap);
        SchemaBuilder b;
        b.rightward();
        b.node(QStringLiteral("а")).node(QStringLiteral("б"));
        b.link(QStringLiteral("а"), QStringLiteral("б"), EdgeKind::Flow, label);
        // The link back carries the same label, so both labels have to find room between the same
        // two cards.
        b.link(QStringLiteral("б"), QStringLiteral("а"), EdgeKind::Cycle, label);
        const SchemaLayout layout = SchemaLayout::compute(b.schema);
        const QRectF a = layout.rectOf(QStringLiteral("а"));
        const QRectF c = layout.rectOf(QStringLiteral("б"));
        QVERIFY(qFuzzyCompare(c.left() - a.right(), gap));
        for (const SchemaLayout::Route& route : layout.edges) {
            if (label.isEmpty())
                continue;
            const QRectF box = labelBox(route, label);
            // Staying clear of the cards is not enough: the label could do that above or below
            // them. It has to lie in the gap.
            QVERIFY(box.left() >= a.right() && box.right() <= c.left());
        }
        checkLabelsShow(b.schema);
    }

    // A labelled link back past a stage whose cards leave no room for its
    // label is routed where the label reads (around them).
    // A label moves along its link off another link's line where a spot
    // clear of lines and cards exists: built-in methods whose labels lay
    // across a neighbour's line.
    void labelsKeepClearOfOtherLines_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        // The label must match the text in the script exactly, as it is how the test finds the
        // link.
        QTest::newRow("AI Scientist") << QStringLiteral("ai-scientist.txt") << QStringLiteral("нови идеи");
        QTest::newRow("DeLLMa") << QStringLiteral("dellma.txt") << QStringLiteral("сравнения");
        QTest::newRow("MOOSE-Chem") << QStringLiteral("moose-chem.txt") << QStringLiteral("лъчът към следващ рунд");
        QTest::newRow("SciMON") << QStringLiteral("scimon.txt") << QStringLiteral("вдъхновения");
        QTest::newRow("Tree of Thoughts") << QStringLiteral("tree-of-thoughts.txt") << QStringLiteral("стойности");
    }
    void labelsKeepClearOfOtherLines()
    {
        QFETCH(QString, file);
        QFETCH(QString, label);
        QFile f(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/") + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto program = Script::Parser::parse(QString::fromUtf8(f.readAll()), Script::Dialect::scientist());
        const Schema& schema = program->schema;
        const SchemaLayout layout = SchemaLayout::compute(schema);
        int labelled = 0;
        for (const SchemaLayout::Route& route : layout.edges) {
            if (schema.edges.at(route.edge).label != label)
                continue;
            ++labelled;
            const QRectF box = labelBox(route, label);
            for (const SchemaLayout::Route& other : layout.edges) {
                // A label belongs on its own line, so just the lines of other links are looked at.
                if (other.edge == route.edge)
                    continue;
                for (int k = 0; k + 1 < other.points.size(); ++k) {
                    const QRectF leg = QRectF(other.points.at(k), other.points.at(k + 1)).normalized();
                    QVERIFY2(!overlaps(leg.adjusted(-0.5, -0.5, 0.5, 0.5), box),
                             qPrintable(QStringLiteral("„%1“ under %2 -> %3")
                                            .arg(label, schema.edges.at(other.edge).from, schema.edges.at(other.edge).to)));
                }
            }
        }
        // If a script renames its label, nothing above matches, and the test has to fail and not
        // pass unchecked.
        QVERIFY(labelled > 0);
    }

    void labelledLinkBackPastAStageShowsItsLabel()
    {
        SchemaBuilder b;
        b.rightward();
        b.node(QStringLiteral("начало"));
        b.stage(QStringLiteral("е"));
        b.node(QStringLiteral("горе"), QStringLiteral("е")).node(QStringLiteral("долу"), QStringLiteral("е"));
        b.node(QStringLiteral("край"));
        b.link(QStringLiteral("начало"), QStringLiteral("горе")).link(QStringLiteral("начало"), QStringLiteral("долу"));
        b.link(QStringLiteral("горе"), QStringLiteral("край")).link(QStringLiteral("долу"), QStringLiteral("край"));
        // The 22 characters need a box 148.8 px wide. No position is prescribed: the route may go
        // either way around as long as the label is clear of the cards.
        b.link(QStringLiteral("край"), QStringLiteral("начало"), EdgeKind::Cycle,
               QStringLiteral("лъчът към следващ рунд"));
        checkProperties(b.schema);
        checkLabelsShow(b.schema);
    }

    // A chain longer than the page is wrapped into rows, like lines of
    // text: each row starts at the margin, the rows follow each other down
    // the page, the chain reads on from the end of one row to the start of
    // the next, and the picture fits the page. Downward the rows are
    // columns side by side.
    void longChainWrapsIntoRows_data()
    {
        QTest::addColumn<bool>("rightward");
        QTest::addColumn<int>("count");
        // The counts have to be high enough for the chain to outgrow the page that cardOptions
        // sets; the first check in the test fails if they are not.
        QTest::newRow("rightward") << true << 10;
        QTest::newRow("downward") << false << 16;
    }
    void longChainWrapsIntoRows()
    {
        QFETCH(bool, rightward);
        QFETCH(int, count);
        const LayoutOptions o = Script::SchemaView::cardOptions();
        const SchemaBuilder b = chain(count, rightward);
        const SchemaLayout layout = SchemaLayout::compute(b.schema, o);
        const QList<QList<QRectF>> rows = rowsOf(layout, rightward);
        QVERIFY2(rows.size() > 1, "one row");
        // The page limits the area of the cards, and the margin is added on both sides of it.
        QVERIFY(layout.width <= o.pageWidth + 2 * o.margin && layout.height <= o.pageHeight + 2 * o.margin);
        for (const QList<QRectF>& row : rows)
            QCOMPARE(rightward ? row.first().left() : row.first().top(), o.margin);
        // Declaration order runs along each row, then on to the next one.
        for (int i = 0; i + 1 < count; ++i) {
            const QRectF a = layout.nodes.at(i).rect;
            const QRectF c = layout.nodes.at(i + 1).rect;
            // Exact equality is right here, as cards of one row are given the same coordinate;
            // rowsOf relies on that as well.
            const bool sameRow = rightward ? a.top() == c.top() : a.left() == c.left();
            if (sameRow)
                QVERIFY(rightward ? c.left() > a.right() : c.top() > a.bottom());
            else
                QVERIFY(rightward ? c.top() > a.bottom() : c.left() > a.right());
        }
        checkProperties(b.schema);
        checkRoutesClearCards(b.schema, layout);
        // A link into the next row crosses the corridor between the rows.
        for (const SchemaLayout::Route& route : layout.edges) {
            const QRectF from = layout.rectOf(b.schema.edges.at(route.edge).from);
            const QRectF to = layout.rectOf(b.schema.edges.at(route.edge).to);
            if (rightward ? from.top() == to.top() : from.left() == to.left())
                continue;
            // The route stays between the near edge of the row it leaves and the far edge of the
            // row it enters, so it does not wander past either of them.
            for (const QPointF& p : route.points)
                QVERIFY(rightward ? p.y() >= from.top() && p.y() <= to.bottom()
                                  : p.x() >= from.left() && p.x() <= to.right());
        }
    }

    // Without a page every chain stays in one row.
    void noPageKeepsOneRow()
    {
        LayoutOptions o;
        // A size of 0 switches the page off. The same ten cards wrap in longChainWrapsIntoRows,
        // where the page is set.
        o.pageWidth = 0;
        o.pageHeight = 0;
        const SchemaLayout layout = SchemaLayout::compute(chain(10, true).schema, o);
        QCOMPARE(rowsOf(layout, true).size(), 1);
    }

    // A loop back to an earlier row runs through the corridor after that
    // row, and two links across one corridor keep lanes of their own, each
    // label clear of the cards and of the other lane.
    void linksBetweenRowsKeepLanes()
    {
        // Nine cards bring links 0 to 7, so the loop added next is link 8 and the shortcut is link
        // 9.
        SchemaBuilder b = chain(9, true);
        b.link(QStringLiteral("н8"), QStringLiteral("н0"), EdgeKind::Cycle, QStringLiteral("следващ кръг"));
        b.link(QStringLiteral("н1"), QStringLiteral("н5"), EdgeKind::Optional, QStringLiteral("пряко"));
        const SchemaLayout layout = SchemaLayout::compute(b.schema, Script::SchemaView::cardOptions());
        const QList<QList<QRectF>> rows = rowsOf(layout, true);
        // With at least three rows the loop from the last card to the first has to get past a row
        // in between.
        QVERIFY(rows.size() > 2);
        checkProperties(b.schema);
        checkLabelsShow(b.schema);
        checkRoutesClearCards(b.schema, layout);

        // The horizontal legs of every route between rows, by the corridor they run in.
        QList<double> lanes;
        for (const SchemaLayout::Route& route : layout.edges) {
            const QRectF from = layout.rectOf(b.schema.edges.at(route.edge).from);
            const QRectF to = layout.rectOf(b.schema.edges.at(route.edge).to);
            if (from.top() == to.top())
                continue;
            for (int k = 0; k + 1 < route.points.size(); ++k)
                if (route.points.at(k).y() == route.points.at(k + 1).y())
                    lanes.append(route.points.at(k).y());
        }
        const QRectF first = layout.rectOf(QStringLiteral("н0"));
        const SchemaLayout::Route& loop = layout.edges.at(8);
        // The loop reaches the first card from below, out of the corridor under its row.
        QCOMPARE(loop.points.last().y(), first.bottom());
        const double rowTwo = rows.at(1).first().top();
        // The two end points lie on the cards and are left out. The others must be in the first
        // corridor or, further down, to the right of the second row's last card, where the loop
        // climbs past that row.
        for (const QPointF& p : loop.points.mid(1, loop.points.size() - 2))
            QVERIFY(p.y() > first.bottom() && (p.y() < rowTwo || p.x() > rows.at(1).last().right()));
        // Once sorted, neighbours are the closest pairs, so comparing each with the next covers
        // all of them.
        std::sort(lanes.begin(), lanes.end());
        for (int k = 0; k + 1 < lanes.size(); ++k)
            QVERIFY2(lanes.at(k + 1) - lanes.at(k) >= 10, "two routes share a lane");
    }

    // A data link that carries the chain on orders the layers like a flow;
    // a store a step fills and reads back sits beside that step.
    void dataLinksAndStores()
    {
        SchemaBuilder b;
        b.rightward();
        b.node(QStringLiteral("а")).node(QStringLiteral("б")).node(QStringLiteral("в")).node(QStringLiteral("г"));
        b.node(QStringLiteral("склад"), Script::NodeKind::Data);
        b.link(QStringLiteral("а"), QStringLiteral("б"));
        // This Data link is the sole connection between „б“ and „в“. If it did not count for the
        // layers, „в“ would not land one gap after „б“.
        b.link(QStringLiteral("б"), QStringLiteral("в"), EdgeKind::Data);
        b.link(QStringLiteral("в"), QStringLiteral("г"));
        // The store is linked with „в“ both ways, which would be a circle if both links ordered
        // the layers.
        b.link(QStringLiteral("в"), QStringLiteral("склад"), EdgeKind::Data);
        b.link(QStringLiteral("склад"), QStringLiteral("в"));
        LayoutOptions o;
        // Without a page width the chain cannot wrap, so the positions below depend on the layers
        // alone.
        o.pageWidth = 0;
        const SchemaLayout layout = SchemaLayout::compute(b.schema, o);
        const QRectF second = layout.rectOf(QStringLiteral("б"));
        const QRectF third = layout.rectOf(QStringLiteral("в"));
        const QRectF store = layout.rectOf(QStringLiteral("склад"));
        QCOMPARE(third.left(), second.right() + 78);
        QCOMPARE(store.left(), third.left());
        // Same left edge means same layer, and the store comes 24 px under the step it serves.
        QCOMPARE(store.top(), third.bottom() + 24);
        checkProperties(b.schema);
    }
};

// The layout works with numbers alone and estimates text by its length, so neither fonts nor a GUI
// application are needed.
QTEST_GUILESS_MAIN(SchemaLayoutTest)
#include "tst_schemalayout.moc"
