#pragma once

#include "app/VariantListModel.h"
#include "app/areas/ViewArea.h"

// The chat: its rows, refilled from the session by row diffing.
class ChatArea : public ViewArea
{
    Q_OBJECT

public:
    explicit ChatArea(QObject* parent = nullptr);
    VariantListModel* messages() const { return m_messages; }
    bool refresh(const Views::Context& ctx) override;

private:
    VariantListModel* m_messages;
};
