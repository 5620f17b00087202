#pragma once

#include "app/models/RowDiff.h"
#include "app/views/RowRoles.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <utility>

// The list models the interface binds to, one per area, each over a row type
// of the views. A model is given the whole new list of rows and turns it
// into the least the views must redo: rows that went are removed, new rows
// inserted where they stand, rows that moved are moved (their delegates
// stay), and a row that stayed reports only the roles whose values changed.
// It never resets. GUI thread only.
class RowModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Grows with every change of the rows, for bindings over the whole list.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    int revision() const { return m_revision; }
    // The row's values by role name; empty outside the rows.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The last row whose `role` reads `value`, or -1.
    Q_INVOKABLE int lastIndexOf(const QString& role, const QVariant& value) const;
    // Every row's value under `role`, in row order.
    Q_INVOKABLE QVariantList values(const QString& role) const;

signals:
    void countChanged();
    void revisionChanged();

protected:
    // The row's values by role name; `row` is one of the rows.
    virtual QVariantMap mapAt(int row) const = 0;

    void bumpRevision()
    {
        ++m_revision;
        emit revisionChanged();
    }

private:
    int m_revision = 0;
};

// The rows of one row type (see RowRoles).
template <typename RowType>
class RowList : public RowModel
{
public:
    using Row = RowType;
    using Roles = typename Row::Roles;

    using RowModel::RowModel;

    const QList<Row>& rows() const { return m_rows; }

    // Makes the rows equal to `next`; true when anything changed.
    bool sync(QList<Row> next)
    {
        const qsizetype before = m_rows.size();
        QList<QString> nextIds = identities(next);
        bool changed = applySteps(next, nextIds);
        m_ids = std::move(nextIds);
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QList<int> roles = RowRoles::changed(m_rows.at(i), next.at(i));
            if (roles.isEmpty())
                continue;
            changed = true;
            m_rows[i] = std::move(next[i]);
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, roles);
        }
        if (m_rows.size() != before)
            emit countChanged();
        if (changed)
            bumpRevision();
        return changed;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return {};
        return RowRoles::value(m_rows.at(index.row()), role);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        std::apply([&](const auto&... role) { (names.insert(role.id, role.name), ...); }, Row::roles);
        return names;
    }

protected:
    QVariantMap mapAt(int row) const override { return RowRoles::toMap(m_rows.at(row)); }

private:
    static QList<QString> identities(const QList<Row>& rows)
    {
        QList<QString> out;
        out.reserve(rows.size());
        for (const Row& row : rows)
            out.append(row.identity());
        return out;
    }

    // Removals, moves and insertions; the rows that stay are compared after.
    bool applySteps(const QList<Row>& next, const QList<QString>& nextIds)
    {
        const QList<RowDiff::Step> steps = RowDiff::plan(m_ids, nextIds);
        for (const RowDiff::Step& step : steps) {
            switch (step.kind) {
            case RowDiff::Step::Remove:
                beginRemoveRows({}, step.first, step.last);
                m_rows.remove(step.first, step.last - step.first + 1);
                endRemoveRows();
                break;
            case RowDiff::Step::Move:
                // The row goes before the row now at `to`, or after it when it moves down.
                beginMoveRows({}, step.first, step.first, {}, step.to > step.first ? step.to + 1 : step.to);
                m_rows.move(step.first, step.to);
                endMoveRows();
                break;
            case RowDiff::Step::Insert:
                beginInsertRows({}, step.first, step.last);
                for (int i = step.first; i <= step.last; ++i)
                    m_rows.insert(i, next.at(i));
                endInsertRows();
                break;
            }
        }
        return !steps.isEmpty();
    }

    QList<Row> m_rows;
    // The rows' identities, kept from the last sync: each sync works out only the new list's.
    QList<QString> m_ids;
};
