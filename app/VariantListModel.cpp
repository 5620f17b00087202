/*
 * Serves a list of maps to views, turning each role name into a role number and back. sync
 * compares the new rows with the old by position and signals only the differences.
 */
#include "app/VariantListModel.h"

VariantListModel::VariantListModel(const QStringList& roles, QObject* parent) : QAbstractListModel(parent)
{
    for (const QString& role : roles)
        m_roles.append(role.toUtf8());
}

int VariantListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant VariantListModel::data(const QModelIndex& index, int role) const
{
    // Undoes the numbering of roleNames, where the first role is UserRole + 1; built-in roles give
    // a negative index and an empty value.
    const int i = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || i < 0 || i >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromUtf8(m_roles.at(i)));
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}

bool VariantListModel::sync(const QList<QVariantMap>& rows)
{
    const qsizetype n = m_rows.size();
    const qsizetype m = rows.size();
    bool changed = m != n;
    // Only the shared length is compared: going from 3 rows to 5 checks rows 0 to 2 and then
    // inserts 3 to 4.
    for (qsizetype i = 0; i < std::min(n, m); ++i) {
        if (m_rows.at(i) == rows.at(i))
            continue;
        changed = true;
        m_rows[i] = rows.at(i);
        const QModelIndex at = index(int(i));
        // An empty role list tells the views that any role of the row may have changed.
        emit dataChanged(at, at, {});
    }
    if (m > n) {
        beginInsertRows({}, int(n), int(m - 1));
        m_rows.append(rows.mid(n));
        endInsertRows();
    } else if (m < n) {
        beginRemoveRows({}, int(m), int(n - 1));
        m_rows.resize(m);
        endRemoveRows();
    }
    // Emitted after the insertion or removal has ended, so listeners read the new count.
    if (m != n)
        emit countChanged();
    return changed;
}

QVariantMap VariantListModel::get(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QVariantMap();
}

int VariantListModel::lastIndexOf(const QString& role, const QVariant& value) const
{
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).value(role) == value)
            return int(i);
    }
    return -1;
}
