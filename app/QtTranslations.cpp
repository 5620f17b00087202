#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslations {

namespace {

// Texts of Qt's file dialog that Debian's Bulgarian catalogue for Qt 6.4
// does not hold, by context and source text.
const QHash<QString, QString>& missingTexts()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("FileDialog|File name"), QStringLiteral("Име на файла")},
        {QStringLiteral("FileDialog|Filter"), QStringLiteral("Филтър")},
    };
    return texts;
}

// Asked after Qt's catalogue (translators installed later are asked first),
// so a newer catalogue that has these texts wins.
class MissingTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        return missingTexts().value(QLatin1String(context) + u'|' + QLatin1String(sourceText));
    }

    bool isEmpty() const override { return false; }
};

} // namespace

bool install(QCoreApplication& app)
{
    // Sizes and dates that Qt writes itself (the file dialog's list) follow
    // the window's language too.
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    QCoreApplication::installTranslator(new MissingTexts(&app));
    auto* qt = new QTranslator(&app);
    // "qt_bg" names Qt's catalogues of every module (base, declarative, …).
    if (!qt->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QStringLiteral("qt"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

} // namespace QtTranslations
