#pragma once

#include "app/areas/ViewArea.h"
#include "app/models/AreaModels.h"

#include <QVariantList>
#include <QVariantMap>

// The chat: its rows, kept equal to the chat rows of the session, the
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
    ChatModel* messages() const { return m_messages; }
    const Values& values() const { return m_values; }
    bool refresh(const Views::Context& ctx) override;

private:
    ChatModel* m_messages;
    Values m_values;
};
