#include "app/MathImageProvider.h"

#include "text/math/MathFormula.h"
#include "text/math/MathImageUrl.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

double bounded(double v, double low, double high)
{
    return std::isfinite(v) ? std::clamp(v, low, high) : 0.0;
}

} // namespace

MathImageProvider::MathImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage MathImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const std::optional<MathImageUrl> url = MathImageUrl::fromId(id);
    if (!url)
        return {};
    const double fontSize = bounded(url->fontSize, 0, maxFontSize);
    const double top = bounded(url->top, -maxMargin, maxMargin);
    const double bottom = bounded(url->bottom, -maxMargin, maxMargin);
    const double side = bounded(url->side, -maxMargin, maxMargin);
    const double after = bounded(url->after, 0, maxMargin);

    double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 2.0;
    ratio = std::max(ratio, 2.0);

    const QImage image =
        MathFormula(url->tex, url->display, fontSize).image(url->color, ratio, top, bottom, side, after);
    if (size)
        *size = image.size();
    return image;
}
