// ПРИКАЧЕН: a file attached to the goal, as a work row with its text.
#include "script/runtime/ScriptServices.h"

#include "script/interpreter/ValueOps.h"
#include "script/runtime/Bridge.h"
#include "script/runtime/RuntimeMessages.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

namespace M = Script::Messages;

namespace {

constexpr qint64 maxFileChars = 400000;
constexpr qsizetype abstractChars = 1500;
// Shorter titles match too many unrelated works.
constexpr qsizetype minDocumentTitle = 12;
constexpr qsizetype minMissingTitle = 6;
constexpr double sameTitle = 0.6;

// Only documents can be published works; data and notes are never looked up.
const QSet<QString>& documentSuffixes()
{
    static const QSet<QString> suffixes{QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("odt"),
                                        QStringLiteral("rtf"), QStringLiteral("tex"),  QStringLiteral("doc")};
    return suffixes;
}

} // namespace

QString ScriptServices::fileTitle(const QString& path)
{
    QString title = QFileInfo(path).completeBaseName();
    title.replace(u'_', u' ').replace(u'-', u' ');
    return title.simplified();
}

Script::Value ScriptServices::attached(const std::vector<Script::Value>& args)
{
    const QString path = args.empty() ? QString() : Script::ValueOps::toText(args[0]);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        const QString query = fileTitle(path);
        if (query.size() < minMissingTitle)
            return {};
        const OpenAlex::WorksPage page = m_literature.searchWorks(query, 1, QString());
        openAlexFailure(M::attachedLabel);
        if (page.works.isEmpty())
            return {};
        return Script::Bridge::fileRow(workFields(page.works.first()), info.fileName(), QString());
    }

    const QString name = info.fileName();
    const Script::FileContent content = m_config.readFile(info.absoluteFilePath(), maxFileChars, &m_cancel);
    // A stopped reading ends the run as stopped, not as a file without text.
    if (m_cancel)
        throw Cancelled();
    const QString title = content.title.isEmpty() ? fileTitle(name) : content.title;

    Script::Bridge::WorkFields fields;
    bool matched = false;
    if (documentSuffixes().contains(info.suffix().toLower()) && title.size() >= minDocumentTitle) {
        // A failed look-up only means no match: the file itself is still read.
        const OpenAlex::WorksPage page = m_literature.searchWorks(title, 1, QString());
        const int status = OpenAlex::lastStatus();
        if ((status == 200 || status == 404) && !page.works.isEmpty()
            && Script::Bridge::similarity(title, page.works.first().title) >= sameTitle) {
            fields = workFields(page.works.first());
            matched = true;
        }
    }
    if (!matched) {
        fields.id = M::attachedFileId.arg(name);
        fields.title = title;
        fields.year = info.lastModified().date().year();
        if (content.error.isEmpty()) {
            fields.abstract = content.text.left(abstractChars);
            if (content.text.size() > abstractChars)
                fields.abstract += u'…';
        }
    }
    if (!content.error.isEmpty())
        fields.abstract = M::attachedUnread.arg(name, content.error);

    QString text = content.text;
    if (content.truncated)
        text += QStringLiteral("\n\n") + M::attachedCut.arg(content.text.size());
    return Script::Bridge::fileRow(fields, name, text);
}
