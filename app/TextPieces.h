#pragma once

#include <QCache>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqml.h>

// The widest piece of a text that a line cannot break: what lies between
// ordinary spaces, so a number keeps its digit groups and unit, which the
// rich text joins by no-break spaces. A table needs it for the narrowest
// width of each of its columns.
class TextPieces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // For each text, its widest piece in the font of that family, point
    // size and weight (as a text item sets them), in pixels. A number counts
    // whole; a word wider than `wordCap` still breaks anywhere, so it counts
    // as `wordCap`.
    Q_INVOKABLE QList<qreal> widest(const QStringList& texts, const QString& family, qreal pointSize,
                                    int weight, qreal wordCap);

private:
    // A panel made anew shows mostly the pieces it showed before: their
    // widths are kept, by font and piece.
    QCache<QString, qreal> m_widths{20000};
};
