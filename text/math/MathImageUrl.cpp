#include "text/math/MathImageUrl.h"

#include <QByteArray>
#include <QStringList>

namespace {

constexpr int fieldCount = 7;

} // namespace

QString MathImageUrl::scheme()
{
    return QStringLiteral("image://math/");
}

QString MathImageUrl::id() const
{
    const QByteArray encoded =
        tex.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QString fields = QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                         .arg(display ? QStringLiteral("d") : QStringLiteral("i"),
                              QString::number(fontSize, 'f', 2), color.name(QColor::HexArgb).mid(1),
                              QString::number(top, 'f', 2), QString::number(bottom, 'f', 2),
                              QString::number(side, 'f', 0), QString::fromLatin1(encoded));
    if (after > 0)
        fields += u'/' + QString::number(after, 'f', 2);
    return fields;
}

QString MathImageUrl::url() const
{
    return scheme() + id();
}

QString MathImageUrl::source() const
{
    const QString delimiter = display ? QStringLiteral("$$") : QStringLiteral("$");
    return delimiter + tex + delimiter;
}

std::optional<MathImageUrl> MathImageUrl::fromId(const QString& id)
{
    const QStringList fields = id.split(u'/', Qt::KeepEmptyParts);
    if (fields.size() < fieldCount)
        return std::nullopt;
    MathImageUrl image;
    image.display = fields.at(0) == u"d";
    image.fontSize = fields.at(1).toDouble();
    image.color = QColor::fromString(QStringLiteral("#") + fields.at(2));
    image.top = fields.at(3).toDouble();
    image.bottom = fields.at(4).toDouble();
    image.side = fields.at(5).toDouble();
    image.tex =
        QString::fromUtf8(QByteArray::fromBase64(fields.at(6).toLatin1(), QByteArray::Base64UrlEncoding));
    if (fields.size() > fieldCount)
        image.after = fields.at(fieldCount).toDouble();
    return image;
}

std::optional<MathImageUrl> MathImageUrl::fromUrl(const QString& url)
{
    if (!url.startsWith(scheme()))
        return std::nullopt;
    return fromId(url.mid(scheme().size()));
}
