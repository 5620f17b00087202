// The literature functions: ТЪРСИ, ТРУД, ТРУДОВЕ, ЦИТИРАЩИ and ТЕМИ.
#include "script/runtime/ScriptServices.h"

#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"
#include "services/http/Http.h"

#include <QSet>

#include <cmath>

namespace M = Script::Messages;

namespace {

// Builds the error without throwing it, so the throw stays visible at the call site. The limit
// flag is set only for an exhausted OpenAlex quota.
Script::HostError error(const QString& text, bool limit = false)
{
    return Script::HostError{text, limit};
}

} // namespace

// The one place where a literature work is turned into the bridge's fields; a field added to both
// types has to be copied here to reach the scripts. The link is computed by the work, the rest is
// copied as it stands.
Script::Bridge::WorkFields ScriptServices::workFields(const Work& work)
{
    Script::Bridge::WorkFields f;
    f.id = work.id;
    f.doi = work.doi;
    f.title = work.title;
    f.abstract = work.abstract;
    f.topic = work.topic;
    f.link = work.link();
    f.year = work.year;
    f.cited = work.cited;
    f.authors = work.authors;
    f.referenced = work.referenced;
    f.related = work.related;
    f.retracted = work.retracted;
    f.oaPdf = work.oaPdf;
    return f;
}

Script::Value ScriptServices::worksTable(const QList<Work>& works)
{
    QList<Script::Bridge::WorkFields> fields;
    fields.reserve(works.size());
    for (const Work& work : works)
        fields.append(workFields(work));
    return Script::Bridge::worksTable(fields);
}

// Fractions are cut and large values lowered: 3.7 gives 3, 500 gives 200, and 0.5 is an error. The
// fallback is returned unchecked.
int ScriptServices::count(const Script::Value& value, int fallback, const QString& function)
{
    if (value.isNothing())
        return fallback;
    double number = 0;
    // Written as a negated comparison so that NaN is refused as well; number < 1 would let it
    // through.
    if (!Script::ValueOps::tryToNumber(value, &number) || !(number >= 1))
        throw error(M::countError.arg(function));
    // The bound is applied before the conversion, because a double outside the range of int cannot
    // be converted safely.
    return int(std::trunc(std::min(number, 200.0)));
}

// Takes a record with an ИД field or plain text and keeps what follows the last slash:
// works/W2741809807 gives W2741809807, and an id without a slash stays whole.
QString ScriptServices::workId(const Script::Value& value, const QString& function)
{
    QString text;
    if (value.isRecord()) {
        // A record without this field gives an empty text and so ends in the error below.
        const Script::Value* id = value.record()->find(QStringLiteral("ИД"));
        text = id ? Script::ValueOps::toText(*id) : QString();
    } else {
        text = Script::ValueOps::toText(value).trimmed();
    }
    if (text.isEmpty())
        throw error(M::workIdError.arg(function));
    // A full address of a work ends in its id; only that part is sent, as data.
    return text.section(u'/', -1);
}

// Call it right after the request and on the same thread, since the next request replaces the
// status it reads.
void ScriptServices::openAlexFailure(const QString& label)
{
    const int status = OpenAlex::lastStatus();
    // 404 is an answer, not a failure: the caller goes on with an empty result.
    if (status == 200 || status == 404)
        return;
    if (status == 429)
        throw error(M::openAlexLimited.arg(label), true);
    if (status == 0)
        throw error(M::openAlexOffline.arg(label));
    // A marker of the client for an oversized reply; it has to be tested before the general case,
    // which would print it as a status code.
    if (status == OpenAlex::replyTooLarge)
        throw error(M::openAlexTooLarge.arg(label).arg(Http::maxReplyBytes / (1024 * 1024)));
    throw error(M::openAlexStatus.arg(label).arg(status));
}

Script::Value ScriptServices::search(const std::vector<Script::Value>& args)
{
    const QString name = QStringLiteral("ТЪРСИ");
    if (args.empty() || args.size() > 2)
        throw error(M::searchUsage);
    // Runs of blanks shrink to one, so a query made only of blanks is caught as empty.
    const QString query = Script::ValueOps::toText(args[0]).simplified();
    if (query.isEmpty())
        throw error(M::searchEmpty);
    int n = 10;
    // The run's settings are the starting point, and a key in the settings record overrides its
    // own value only.
    int fromYear = m_config.fromYear;
    bool noRetracted = m_config.excludeRetracted;
    QString extra;
    if (const Script::RecordData* settings =
            options(args, 1, name,
                    {QStringLiteral("брой"), QStringLiteral("от_година"), QStringLiteral("без_оттеглени"),
                     QStringLiteral("филтър")})) {
        if (const Script::Value* v = settings->find(QStringLiteral("брой")))
            n = count(*v, 10, name);
        if (const Script::Value* v = settings->find(QStringLiteral("от_година"))) {
            double year = 0;
            // NaN would pass through the clamp below, and converting it to int is undefined.
            if (!Script::ValueOps::tryToNumber(*v, &year) || !std::isfinite(year))
                throw error(M::searchYear);
            // The clamp keeps the value within int before the fraction is cut: 2019.9 becomes
            // 2019.
            fromYear = int(std::trunc(std::clamp(year, -1e6, 1e6)));
        }
        if (const Script::Value* v = settings->find(QStringLiteral("без_оттеглени")))
            noRetracted = Script::ValueOps::isTruthy(*v);
        if (const Script::Value* v = settings->find(QStringLiteral("филтър")))
            extra = Script::ValueOps::toText(*v).trimmed();
    }
    QStringList filter;
    if (noRetracted)
        filter.append(QStringLiteral("is_retracted:false"));
    // A year of 0 or less sets no bound, so a script can pass 0 to lift the run's own. 2015 gives
    // from_publication_date:2015-01-01.
    if (fromYear > 0)
        filter.append(QStringLiteral("from_publication_date:%1-01-01").arg(fromYear));
    // OpenAlex joins conditions separated by commas with AND, so the script's filter narrows the
    // search further and does not replace the conditions above.
    if (!extra.isEmpty())
        filter.append(extra);
    const OpenAlex::WorksPage page = m_literature.searchWorks(query, n, filter.join(u','));
    openAlexFailure(name);
    auto result = Script::makeRecord(0);
    // The total comes from the reply and is not a count of the rows beside it, which n limits.
    result->set(QStringLiteral("общо"), page.total);
    result->set(QStringLiteral("трудове"), worksTable(page.works));
    return Script::Value(result);
}

Script::Value ScriptServices::work(const std::vector<Script::Value>& args)
{
    const QString name = QStringLiteral("ТРУД");
    if (args.size() != 1)
        throw error(M::workUsage);
    const Work found = m_literature.work(workId(args[0], name));
    openAlexFailure(name);
    // An unknown id gives nothing, not an error, so a script can test for it.
    if (found.id.isEmpty())
        return {};
    return Script::Bridge::workRow(workFields(found));
}

Script::Value ScriptServices::works(const std::vector<Script::Value>& args)
{
    const QString name = QStringLiteral("ТРУДОВЕ");
    if (args.size() != 1 || !args[0].isList())
        throw error(M::worksUsage);
    // The list keeps the order of first appearance and the set finds repeats: W1, W2, W1 is asked
    // for as W1, W2. All ids are read before the first request, so a bad item stops the call with
    // nothing sent.
    QStringList ids;
    QSet<QString> seen;
    for (const Script::Value& item : args[0].list()->items) {
        const QString id = workId(item, name);
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    QList<Work> found;
    // Requests go out in groups of 50, so 120 ids make groups of 50, 50 and 20. An empty list
    // sends no request and gives an empty table.
    for (qsizetype from = 0; from < ids.size(); from += 50) {
        found += m_literature.works(ids.mid(from, 50));
        // Checked inside the loop because the next group would overwrite the status. A failed
        // group ends the call, and the groups already found are dropped with it.
        openAlexFailure(name);
    }
    return worksTable(found);
}

Script::Value ScriptServices::citing(const std::vector<Script::Value>& args)
{
    const QString name = QStringLiteral("ЦИТИРАЩИ");
    if (args.empty() || args.size() > 2)
        throw error(M::citingUsage);
    const QString id = workId(args[0], name);
    const int n = count(args.size() > 1 ? args[1] : Script::Value(), 20, name);
    // The empty query leaves the selection to the cites filter alone. The run's year and
    // retraction settings are not applied here.
    const OpenAlex::WorksPage page = m_literature.searchWorks(QString(), n, QStringLiteral("cites:") + id);
    openAlexFailure(name);
    return worksTable(page.works);
}

Script::Value ScriptServices::topics(const std::vector<Script::Value>& args)
{
    const QString name = QStringLiteral("ТЕМИ");
    if (args.empty() || args.size() > 2)
        throw error(M::topicsUsage);
    // Nothing as the second argument counts as left out and gives 10.
    const int n = count(args.size() > 1 ? args[1] : Script::Value(), 10, name);
    const QList<Topic> found = m_literature.searchTopics(Script::ValueOps::toText(args[0]).simplified(), n);
    openAlexFailure(name);
    auto table = Script::makeList(0);
    table->isTable = true;
    // The rows below take their keys from this list by position, so its order must match the order
    // of the set calls. With no topics found the table still has its columns.
    table->columns = {"ИД", "ИМЕ", "ПОДОБЛАСТ", "ОБЛАСТ", "ДЯЛ", "ТРУДОВЕ"};
    for (const Topic& topic : found) {
        auto row = Script::makeRecord(0);
        row->set(table->columns.at(0), topic.id);
        row->set(table->columns.at(1), topic.name);
        row->set(table->columns.at(2), topic.subfield);
        row->set(table->columns.at(3), topic.field);
        row->set(table->columns.at(4), topic.domain);
        row->set(table->columns.at(5), topic.works);
        row->isRow = true;
        table->items.emplace_back(row);
    }
    return Script::Value(table);
}
