#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqml.h>

// A flat list of rows, each a map of values under named roles, refilled whole
// by its controller. A refill reports only what differs, row by row in
// place, plus one insertion or removal at the end: the views keep their
// delegates and scroll positions. GUI thread only.
class VariantListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Създава се от контролерите")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    VariantListModel(const QStringList& roles, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // Makes the rows equal to `rows`, matched by position; never a reset.
    // True when any row changed.
    bool sync(const QList<QVariantMap>& rows);

    // The row's map; empty outside the rows.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The last row whose `role` value equals `value`, or -1.
    Q_INVOKABLE int lastIndexOf(const QString& role, const QVariant& value) const;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    QList<QVariantMap> m_rows;
};
