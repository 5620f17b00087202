#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

class QQuickItem;

// Tab walks the items of a parent in the order the parent holds them, and a
// list view makes its rows in any order (upwards from its end, reused rows
// anywhere). This puts a row back in its place, so that Tab reads the rows
// as they are shown. QQuickItem's own stackBefore is not callable from QML.
class TabOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Moves `item` among its shown siblings that carry the number `key`, so
    // that they stand in ascending order of it; siblings without it keep
    // their places.
    Q_INVOKABLE static void place(QQuickItem* item, const QString& key);
};
