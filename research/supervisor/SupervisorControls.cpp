#include "research/supervisor/Supervisor.h"

#include "research/supervisor/SupervisorTexts.h"
#include "services/strings/TextCut.h"

#include <QFileInfo>

#include <algorithm>

namespace Text = SupervisorTexts;

namespace {

constexpr int maxTitleLength = 80;
constexpr int minSearchedTitle = 6;

} // namespace

void Supervisor::requestStop()
{
    m_stopRequested.store(true);
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_wake.wakeAll();
}

void Supervisor::setPaused(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_paused = on;
    if (!on)
        m_wake.wakeAll();
}

void Supervisor::finishEarly()
{
    m_finishRequested.store(true);
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_wake.wakeAll();
}

void Supervisor::addGuidance(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_inboxGuidance.append(text);
}

void Supervisor::addHypothesis(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_inboxHypotheses.append(text);
}

void Supervisor::addAttachments(const QStringList& files)
{
    QMutexLocker lock(&m_mutex);
    m_inboxAttachments.append(files);
}

bool Supervisor::finishing() const
{
    if (!m_finishRequested.load())
        return false;
    return std::any_of(m_memory.hyps.cbegin(), m_memory.hyps.cend(),
                       [](const Hypothesis& h) { return h.status == u"reviewed"; });
}

void Supervisor::checkpoint()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_paused) {
            emitStatus(QStringLiteral("paused"));
            while (m_paused && !m_stopRequested.load())
                m_wake.wait(&m_mutex);
            if (!m_stopRequested.load())
                emitStatus(QStringLiteral("running"));
        }
    }
    if (m_stopRequested.load())
        throw Cancelled();
    consumeInput();
    if (!m_finishAnnounced && finishing()) {
        m_finishAnnounced = true;
        emitStep(QStringLiteral("loop"), Text::finishAnnounced, false, Text::finishBadge, {});
    }
}

void Supervisor::consumeInput()
{
    QStringList guidance, hypotheses, attachments;
    {
        QMutexLocker lock(&m_mutex);
        guidance.swap(m_inboxGuidance);
        hypotheses.swap(m_inboxHypotheses);
        attachments.swap(m_inboxAttachments);
    }
    for (const QString& text : std::as_const(guidance)) {
        m_memory.guidance.append(text);
        emitStep(QStringLiteral("loop"), Text::guidanceStep + text, false, Text::guidanceBadge, {});
        emitAnswer(QStringLiteral("loop"), Text::guidanceAnswer);
    }
    for (const QString& text : std::as_const(hypotheses)) {
        Hypothesis h;
        h.id = newId();
        h.title = TextCut::left(text, maxTitleLength);
        h.statement = text;
        h.origin = QStringLiteral("scientist");
        h.cycle = m_memory.cycle;
        h.elo = double(m_params.elo);
        m_memory.hyps.append(h);
        emitStep(QStringLiteral("loop"), Text::hypothesisStep + text, false, h.id, {});
        emitAnswer(QStringLiteral("loop"), Text::hypothesisAnswer.arg(h.id));
    }
    if (!attachments.isEmpty())
        lookupAttachments(attachments);
}

QString Supervisor::newId()
{
    return QStringLiteral("H%1").arg(m_memory.nextId++);
}

void Supervisor::lookupAttachments(const QStringList& files)
{
    int found = 0;
    const AgentContext ctx = context();
    for (const QString& file : files) {
        m_memory.attachments.append(file);
        QString title = QFileInfo(file).completeBaseName();
        title.replace(u'_', u' ').replace(u'-', u' ');
        title = title.simplified();
        if (title.size() < minSearchedTitle)
            continue;
        const OpenAlex::WorksPage page = m_agents->findWork(ctx, title);
        if (page.works.isEmpty())
            continue;
        const Work& work = page.works.first();
        m_memory.seedWorks.append(work);
        m_memory.works.insert(work.id, work);
        ++found;
    }
    if (m_memory.cycle > 0)
        emitAnswer(QStringLiteral("goal"), Text::attachmentsAnswer.arg(files.size()).arg(found));
}

void Supervisor::liveReset()
{
    QMutexLocker lock(&m_mutex);
    m_live.clear();
    for (const Hypothesis& h : std::as_const(m_memory.hyps))
        m_live.insert(h.id, h);
}

void Supervisor::admitLive(QList<Hypothesis>& hyps)
{
    for (Hypothesis& h : hyps) {
        h.id = newId();
        h.cycle = m_memory.cycle;
        h.elo = double(m_params.elo);
        m_live.insert(h.id, h);
    }
    emitLive();
}
