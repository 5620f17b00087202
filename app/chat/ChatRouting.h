#pragma once

#include "app/sessions/Session.h"

#include <QList>
#include <QString>

// What a message of the scientist proposes, and the fixed replies the chat
// gives to files, hypotheses and guidance. Pure functions: the caller
// records the entries and hands things to the run.
namespace ChatRouting {

// The hypothesis a message proposes by one of the prefixes, with the
// scientist's own capitals; empty when it proposes none.
QString hypothesisIn(const QString& text);

// A step's text as a sentence of a reply: with a full stop unless it ends
// in one of its own (".", "!", "?", "…").
QString sentence(const QString& text);

// "1 статия" or "N статии".
QString articles(int count);

// The demo's replies to `files` attachments and, when `hasText`, a text.
QList<Sessions::ChatEntry> demoReplies(int files, bool hasText, const QString& time);

// The replies of a built-in session to files, a hypothesis or a guidance
// text; `running` says whether the run takes them at its next phase.
QList<Sessions::ChatEntry> builtInReplies(int files, bool hypothesis, bool guidance, bool running,
                                          const QString& time);

} // namespace ChatRouting
