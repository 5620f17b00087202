#pragma once

#include "app/views/ViewContext.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The rows of the detail panel: one item form for what the engines report
// and what the controller adds itself, and the one rule for the links they
// carry.
namespace DetailItems {

// {t, sub, lvl, bold, cut, tag, tone, val, url} with their defaults, then
// every entry of `overrides` over them.
QVariantMap item(const QString& text, const QVariantMap& overrides = {});

// One "файл" item per attachment: its size, or "файлът липсва" and no link.
QVariantList fileItems(const QList<Sessions::Attachment>& files);

// The link as it may be opened from the session: http and https addresses,
// and local files only when they are among the session's attachments;
// anything else gives "".
QString safeLink(const Views::Context& ctx, const QString& url);

} // namespace DetailItems
