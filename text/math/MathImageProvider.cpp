#include "text/math/MathImageProvider.h"

#include "text/math/MathFormula.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

double boundedField(const QString& field, double low, double high)
{
    const double v = field.toDouble();
    return std::isfinite(v) ? std::clamp(v, low, high) : 0.0;
}

} // namespace

MathImageProvider::MathImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage MathImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const QStringList fields = id.split(u'/');
    if (fields.size() < 7)
        return {};
    const bool display = fields.at(0) == u"d";
    const double fontSize = boundedField(fields.at(1), 0, maxFontSize);
    const QColor color = QColor::fromString(QStringLiteral("#") + fields.at(2));
    const double top = boundedField(fields.at(3), -maxMargin, maxMargin);
    const double bottom = boundedField(fields.at(4), -maxMargin, maxMargin);
    const double side = boundedField(fields.at(5), -maxMargin, maxMargin);
    const QString tex = QString::fromUtf8(QByteArray::fromBase64(
        fields.at(6).toLatin1(), QByteArray::Base64UrlEncoding));

    double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 2.0;
    ratio = std::max(ratio, 2.0);

    const QImage image = MathFormula(tex, display, fontSize).image(color, ratio, top, bottom, side);
    if (size)
        *size = image.size();
    return image;
}
