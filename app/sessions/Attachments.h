#pragma once

#include "app/sessions/Session.h"

#include <QList>
#include <QVariantList>

// Files chosen by the scientist, and the one shape in which they reach the
// interface: {"name", "path", "url", "sizeText", "exists"}.
namespace Attachments {

// A chosen file that cannot be attached, and why.
struct Refused {
    QString name;
    QString path;
    QString reason; // AttachmentMessages
};

// Local-file URLs or plain paths; only existing regular files (or links to
// them) are kept, the others go to `refused` when it is given.
QList<Sessions::Attachment> fromUrls(const QVariantList& urls, QList<Refused>* refused = nullptr);

// A file's size as its chip shows it: below a kilobyte the bytes in the
// word's count form ("1 байт", "143 байта"), else one decimal and the unit.
QString sizeText(qint64 bytes);

// One file map per attachment, in order; "exists" as of now.
QVariantList describe(const QList<Sessions::Attachment>& files);

// A file map for every URL as chosen, in order: the refused ones have
// "exists" false and their reason in "error".
QVariantList describeChosen(const QVariantList& urls);

// AttachmentMessages::notAttached naming every refused file; empty for none.
QString refusal(const QList<Refused>& refused);

// The goal's files, then the files of every chat entry, repeats kept.
QList<Sessions::Attachment> allOf(const Sessions::Session& session);

} // namespace Attachments
