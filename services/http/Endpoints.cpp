#include "services/http/Endpoints.h"

#include <QByteArray>
#include <QtGlobal>

namespace Endpoints {

namespace {

QString resolve(const char* variable, const char* fallback)
{
    QString value = qEnvironmentVariable(variable).trimmed();
    while (value.endsWith(u'/'))
        value.chop(1);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

QString claude() { return resolve("QX_BASE_CLAUDE", "https://api.anthropic.com"); }
QString openai() { return resolve("QX_BASE_OPENAI", "https://api.openai.com"); }
QString deepseek() { return resolve("QX_BASE_DEEPSEEK", "https://api.deepseek.com"); }
QString kimi() { return resolve("QX_BASE_KIMI", "https://api.moonshot.ai"); }
QString openalex() { return resolve("QX_BASE_OPENALEX", "https://api.openalex.org"); }
QString brave() { return resolve("QX_BASE_BRAVE", "https://api.search.brave.com"); }
QString updateRoot() { return resolve("QX_UPDATE_ROOT", "https://updates.velmora.app"); }

QString provider(const QString& providerId)
{
    if (providerId == u"claude")
        return claude();
    if (providerId == u"deepseek")
        return deepseek();
    if (providerId == u"kimi")
        return kimi();
    return openai();
}

} // namespace Endpoints
