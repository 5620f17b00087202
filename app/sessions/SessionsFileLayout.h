#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <optional>

// Where each session of sessions.json lies in the file's bytes, found by a
// scan that tracks strings and brackets without building anything, so that
// the sessions can be parsed side by side. Only the layout is found: each
// part is still parsed (and so checked) by QJsonDocument.
namespace SessionsFileLayout {

struct Layout {
    QList<QByteArrayView> sessions; // each element of "sessions", an object
    QByteArray rest;                // the file with that list emptied
};

// Nothing when the bytes are not laid out as a root object with one
// "sessions" list of objects, separated as JSON separates them, and keys
// written plainly and once each (the caller then parses the file whole,
// which judges it). `passed`, when given, hears after each session how far
// the scan has come: it never looks back before that.
std::optional<Layout> find(QByteArrayView bytes, const std::function<void(qsizetype offset)>& passed = {});

// What is left whole of a damaged file laid out as this program writes it:
// each session's object begins on a line of its own, "{" after eight
// spaces, and ends on one, "}" after eight spaces (then a comma, or not).
// Only the lines are looked at; each part is still parsed by the caller.
struct Remains {
    QList<QByteArrayView> sessions; // each from its "{" to its "}"
    int broken = 0;                 // runs of lines that belong to no whole part
    QByteArrayView current;         // the JSON value of a "current" line, if one is left
};
Remains recover(QByteArrayView bytes);

} // namespace SessionsFileLayout
