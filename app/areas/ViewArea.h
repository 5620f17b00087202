#pragma once

#include "app/views/ViewContext.h"

#include <QFlags>
#include <QObject>

#include <utility>

// One area of the interface (the session list, the chat, the diagram, the
// results and reader, the script run and its log, the status line): the
// values it shows of the current session, computed when it is refreshed, and
// one change signal that fires only when they read differently, so that a
// change in one area re-evaluates only the bindings of that area. GUI thread
// only.
class ViewArea : public QObject
{
    Q_OBJECT

public:
    enum Area : unsigned {
        SessionList = 1u << 0, // the sessions and the current one's name and method
        Chat = 1u << 1,        // the chat rows, the parameter cards, the question and the cap stop
        Diagram = 1u << 2,     // the diagram, the strip, the detail panel and the selection
        Results = 1u << 3,     // the results and the hypothesis reader
        Log = 1u << 4,         // the script run's log lines and documents
        StatusLine = 1u << 5,  // the run state, step, progress and usage
    };
    Q_DECLARE_FLAGS(Areas, Area)
    static constexpr Areas all() { return Areas(0x3fu); }

    using QObject::QObject;

    // Recomputes the area's values from `ctx`. True when any of them, or a
    // row of its models, reads differently: then its signal follows.
    virtual bool refresh(const Views::Context& ctx) = 0;

signals:
    void changed();

protected:
    // Keeps `next` when it differs from `kept`; true when it did.
    template <typename Values>
    static bool keep(Values& kept, Values next)
    {
        if (kept == next)
            return false;
        kept = std::move(next);
        return true;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ViewArea::Areas)
