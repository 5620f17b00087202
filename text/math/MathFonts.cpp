#include "text/math/MathFonts.h"

#include <QHash>
#include <QImage>
#include <QStringList>

namespace MathTeX {

QImage* device()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        i.fill(Qt::transparent);
        return i;
    }();
    return &image;
}

namespace {

QFont makeFont(double size, Face face)
{
    static const QStringList mathFamilies = {QStringLiteral("Latin Modern Math"),
                                             QStringLiteral("STIX Two Math"), QStringLiteral("Cambria Math")};
    static const QStringList textFamilies = {QStringLiteral("Latin Modern Math"),
                                             QStringLiteral("STIX Two Text"),
                                             QStringLiteral("Times New Roman"), QStringLiteral("Times")};
    QFont f;
    f.setFamilies(face == Face::Math ? mathFamilies : textFamilies);
    f.setPointSizeF(size < 1 || !(size == size) ? 1.0 : size);
    f.setWeight(face == Face::TextBold ? QFont::Bold : QFont::Normal);
    f.setStyle(face == Face::TextItalic ? QFont::StyleItalic : QFont::StyleNormal);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Letters the families above lack (Cyrillic) fall back to a serif face
    // that matches the math, not to the sans default with its larger x-height.
    f.setStyleHint(QFont::Serif);
    return f;
}

} // namespace

QFont font(double size, Face face)
{
    // A formula asks for the same few sizes again and again; copies are cheap.
    thread_local QHash<std::pair<double, int>, QFont> cache;
    const std::pair<double, int> key{size, int(face)};
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= 256)
        cache.clear();
    return *cache.insert(key, makeFont(size, face));
}

QString str(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

double styleFactor(Style style)
{
    static const double factors[4] = {1.0, 1.0, 0.7, 0.5};
    return factors[int(style)];
}

} // namespace MathTeX
