#pragma once

#include "app/sessions/Session.h"

#include <QList>
#include <QVariantList>

// Files chosen by the scientist, and the one shape in which they reach the
// interface: {"name", "path", "url", "sizeText", "exists"}.
namespace Attachments {

// Local-file URLs or plain paths; only existing regular files are kept.
QList<Sessions::Attachment> fromUrls(const QVariantList& urls);

// One file map per attachment, in order; "exists" as of now.
QVariantList describe(const QList<Sessions::Attachment>& files);

// The goal's files, then the files of every chat entry, repeats kept.
QList<Sessions::Attachment> allOf(const Sessions::Session& session);

} // namespace Attachments
