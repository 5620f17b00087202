#pragma once

#include "app/areas/ViewArea.h"

#include <QVariantList>
#include <QVariantMap>

class VariantListModel;

// The chat: its rows, refilled from the session by row diffing, the
// parameter cards, the pending question and the stop at the request cap.
class ChatArea : public ViewArea
{
    Q_OBJECT

public:
    struct Values {
        QVariantList paramGroups;
        QVariantMap ask;
        QVariantMap limit;

        bool operator==(const Values&) const = default;
    };

    explicit ChatArea(QObject* parent = nullptr);
    VariantListModel* messages() const { return m_messages; }
    const Values& values() const { return m_values; }
    bool refresh(const Views::Context& ctx) override;

private:
    VariantListModel* m_messages;
    Values m_values;
};
