#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Windows-1251 by our own byte table: Qt 6.4 has no codec for it without ICU,
// and every reader of attached files must map the bytes the same way.
namespace Windows1251 {

QChar character(uchar byte);
QString decode(const QByteArray& bytes);

} // namespace Windows1251
