/*
 * Checks RuleReply with two tables of Bulgarian messages, without a window or a run of the
 * research. The first table gives a message and the kind that kindOf must read in it. The second
 * gives a message, a run status and the leaders, and the text and action that reply must return.
 * Qt Test calls each _data method before the test of the same name and then runs that test once
 * per row, so a new case needs only a new row.
 */
#include "app/chat/RuleReply.h"

#include <QTest>

// QFETCH reads each cell back by its metatype, so the enum is declared as one before the tables
// use it as a column type.
Q_DECLARE_METATYPE(RuleReply::Kind)

// The conversation's answers without a model: what a message is read as, and
// what is said back for each kind and run status.
class RuleReplyTest : public QObject
{
    Q_OBJECT

private slots:
    void kindOfMessage_data();
    void kindOfMessage();
    void replyByKindAndStatus_data();
    void replyByKindAndStatus();
};

void RuleReplyTest::kindOfMessage_data()
{
    using K = RuleReply::Kind;
    QTest::addColumn<QString>("message");
    QTest::addColumn<K>("kind");

    // Guidance that only uses a finishing word is not a request to finish.
    QTest::newRow("стига да") << "Продължавай, стига да не пипаш бюджета" << K::Guidance;
    QTest::newRow("стига да, начало") << "Стига да е по норматива, може и сглобяеми улеи" << K::Guidance;
    QTest::newRow("достатъчно е да") << "Достатъчно е да провериш доставките на въздуходувките" << K::Guidance;
    QTest::newRow("достатъчно е да, средата") << "За H3 е достатъчно е да се види графикът" << K::Guidance;
    // Here the word counts data; standing alone, as in „достатъчно!“ below, it ends the run.
    QTest::newRow("достатъчно да") << "Имаме достатъчно данни за H1, наблегни на H9" << K::Guidance;
    QTest::newRow("не спирай") << "Не спирай, докато не провериш H9" << K::Guidance;
    QTest::newRow("не приключвай") << "Моля, не приключвай преди второто класиране" << K::Guidance;
    QTest::newRow("подчинено") << "Докато монтажът приключи, мисли за пуска на линията" << K::Guidance;
    // The form „приключи“ is a past tense here and a request in the row „моля, приключи“, so the
    // word by itself cannot decide the kind.
    QTest::newRow("минало време") << "Монтажът на решетките приключи навреме" << K::Guidance;
    QTest::newRow("съществително") << "Приключването на монтажа зависи от доставките" << K::Guidance;
    QTest::newRow("завършване") << "Завършването на биобасейна е най-рисковото" << K::Guidance;
    // What is to stop is an activity named after „да“, not the run.
    QTest::newRow("спри да") << "Спри да търсиш съкращения на пробите" << K::Guidance;
    // A finishing word tied to a condition is for later: read as Finish, it would end the run
    // before the condition is met. The next two rows put the condition first and last.
    QTest::newRow("условие") << "Ако не намериш нищо ново, приключвай" << K::Guidance;
    QTest::newRow("условие преди") << "Когато H9 е в топ 3, спри" << K::Guidance;
    QTest::newRow("условие след") << "Спри, щом H9 влезе в топ 3" << K::Guidance;
    QTest::newRow("обикновена насока") << "Наблегни на доставките на оборудване" << K::Guidance;

    // Clear requests to stop or finish.
    QTest::newRow("спри") << "спри" << K::Finish;
    QTest::newRow("Спри.") << "Спри." << K::Finish;
    QTest::newRow("спрете изследването") << "Спрете изследването" << K::Finish;
    QTest::newRow("моля, приключи") << "Моля, приключи с обзора" << K::Finish;
    QTest::newRow("нека да приключим") << "Нека да приключим тук" << K::Finish;
    QTest::newRow("време е да спрем") << "Мисля, че е време да спрем" << K::Finish;
    // One message may carry guidance and a request to finish; the request decides.
    QTest::newRow("и приключвай") << "Добави H9 в обзора и приключвай" << K::Finish;
    QTest::newRow("стига толкова") << "Стига толкова." << K::Finish;
    QTest::newRow("стига!") << "Стига!" << K::Finish;
    QTest::newRow("достатъчно!") << "Достатъчно!" << K::Finish;
    QTest::newRow("това е достатъчно") << "Това е достатъчно, благодаря" << K::Finish;
    QTest::newRow("финализирай") << "Финализирай обзора" << K::Finish;
    QTest::newRow("прекрати") << "Прекрати търсенето и пиши обзора" << K::Finish;

    // Questions, by the first word or the final mark.
    QTest::newRow("колко") << "Колко хипотези има?" << K::Question;
    // No question mark and a finishing word: the opening „Кога“ still makes it a question.
    QTest::newRow("кога, с дума за край") << "Кога ще приключиш" << K::Question;
    QTest::newRow("има ли") << "има ли нещо ново за H3" << K::Question;
    QTest::newRow("готово") << "Готово ли е" << K::Question;
    QTest::newRow("въпросителен знак") << "H9 печели ли срещу H1?" << K::Question;
    // „Каквото“ begins with the letters of „Какво“, so a question word has to match as a whole
    // word, not as a prefix.
    QTest::newRow("думата като част") << "Каквото и да е, продължавай" << K::Guidance;
}

void RuleReplyTest::kindOfMessage()
{
    QFETCH(QString, message);
    QFETCH(RuleReply::Kind, kind);
    QCOMPARE(RuleReply::kindOf(message), kind);
}

void RuleReplyTest::replyByKindAndStatus_data()
{
    // Cells are streamed in the order of these columns. Leaders, reply and action are all strings,
    // so two of them swapped would pass the type check and show up only as a failed comparison.
    QTest::addColumn<QString>("message");
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<QString>("leaders");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("action");

    // The same text is written out again in the call to reply in the test below; change both
    // together, or the row that expects it in the answer fails.
    const QString now = "Последна стъпка: 10:42 · Класиране: Elo турнир: 24 мача.";
    const QString leaders = "H9 „Ранен пуск“ (Elo 1284), H1 „Буфер“ (Elo 1251)";
    QTest::newRow("насока, върви") << "Наблегни на доставките" << RunStatus::Running << leaders
                                   << "Предадох насоката на Supervisor — ще се отчете при следващата фаза."
                                   << "guidance";
    QTest::newRow("насока, спряно") << "Наблегни на доставките" << RunStatus::Stopped << ""
                                    << "Записах насоката — ще се отчете при следващото пускане." << "guidance";
    QTest::newRow("край, върви") << "Спри" << RunStatus::Running << leaders
                                 << "Добре — довършвам текущата фаза и пиша обзора." << "finish";
    // Paused counts as not running. The action stays "finish" even though the reply says there is
    // nothing to finish.
    QTest::newRow("край, спряно") << "Спри" << RunStatus::Paused << leaders
                                  << "Изследването в момента не върви, така че няма какво да приключвам."
                                  << "finish";
    QTest::newRow("въпрос, готово") << "Колко мача?" << RunStatus::Review << ""
                                    << "Изследването приключи и обзорът е готов." << "none";
    // The progress text already ends in a full stop, so the answer reads „… 24 мача. Водят: H9 …“,
    // with one more stop after the leaders.
    QTest::newRow("въпрос, върви, водачи")
        << "колко мача са изиграни" << RunStatus::Running << leaders
        << "Изследването още работи. " + now + " Водят: " + leaders + "." << "none";
    // The progress text is passed for this status too, but the expected answer leaves it out.
    QTest::newRow("въпрос, грешка") << "Защо спря?" << RunStatus::Error << ""
                                    << "Изследването в момента не върви." << "none";
}

void RuleReplyTest::replyByKindAndStatus()
{
    QFETCH(QString, message);
    QFETCH(RunStatus, status);
    QFETCH(QString, leaders);
    QFETCH(QString, reply);
    QFETCH(QString, action);
    const Agents::ChatReply out =
        RuleReply::reply(message, status, "Последна стъпка: 10:42 · Класиране: Elo турнир: 24 мача.", leaders);
    QCOMPARE(out.reply, reply);
    QCOMPARE(out.action, action);
    // The payload is the message unchanged in every row, whatever the action, questions included.
    QCOMPARE(out.payload, message);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(RuleReplyTest)
#include "tst_rulereply.moc"
