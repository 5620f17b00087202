#include "text/rich/RichText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QList>
#include <QRegularExpression>

#include <cmath>

// Lists as paragraphs that begin with their mark. Qt draws a list's own mark
// level with the top of the item's first line, so next to a tall formula the
// bullet floats above the words; a mark written as text sits on the line's
// baseline like the words after it. A negative first-line indent hangs the
// mark in the margin where Qt would have drawn it.
QString RichText::inlineListMarks(const QString& body, double fontSize)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)(ul|ol|li)\\b([^>]*)>"));
    static const QRegularExpression listIndent(QStringLiteral("-qt-list-indent:\\s*(\\d+)"));
    static const QRegularExpression listStart(QStringLiteral("\\bstart=\"(\\d+)\""));
    static const QRegularExpression styleAttribute(QStringLiteral("style=\"([^\"]*)\""));
    static const QRegularExpression classAttribute(QStringLiteral("class=\"([^\"]*)\""));
    static const QRegularExpression ownIndent(QStringLiteral("\\s*(margin-left|text-indent):[^;]*;"));
    // Qt's bullets by depth.
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"),
                                      QStringLiteral("\u25AA")};
    constexpr int indentWidth = 40; // QTextDocument's indent step

    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, int(std::round(fontSize))));
    const QFontMetricsF metrics(font);

    struct List {
        bool ordered = false;
        int indent = 1;
        int next = 1;
    };
    QList<List> lists;
    bool itemOpen = false;
    QString out;
    // The line breaks around the list tags would become spaces in the
    // paragraphs that replace them.
    const auto closeItem = [&] {
        if (!itemOpen)
            return;
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        out += QLatin1String("</p>");
        itemOpen = false;
    };

    out.reserve(body.size() + body.size() / 8);
    qsizetype copied = 0;
    auto it = tag.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(body).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        const bool closing = !match.capturedView(1).isEmpty();
        const QString attributes = match.captured(3);
        const bool isItem = match.capturedView(2) == u"li";
        if (!isItem || closing) {
            while (copied < body.size() && body.at(copied).isSpace())
                ++copied;
        }

        if (!isItem) {
            // A nested list ends the paragraph of the item that holds it.
            closeItem();
            if (closing) {
                if (!lists.isEmpty())
                    lists.removeLast();
                continue;
            }
            List list;
            list.ordered = match.capturedView(2) == u"ol";
            const QRegularExpressionMatch indent = listIndent.match(attributes);
            list.indent = indent.hasMatch() ? qMax(1, indent.captured(1).toInt()) : int(lists.size()) + 1;
            const QRegularExpressionMatch start = listStart.match(attributes);
            list.next = start.hasMatch() ? start.captured(1).toInt() : 1;
            lists.append(list);
            continue;
        }
        if (closing) {
            closeItem();
            continue;
        }
        if (lists.isEmpty()) {
            out += match.captured(0);
            continue;
        }

        List& list = lists.last();
        const QString kind = classAttribute.match(attributes).captured(1);
        QString mark;
        if (kind == u"checked")
            mark = QStringLiteral("\u2612");
        else if (kind == u"unchecked")
            mark = QStringLiteral("\u2610");
        else if (list.ordered)
            mark = QString::number(list.next++) + u'.';
        else
            mark = bullets[(list.indent - 1) % 3];
        QString style = styleAttribute.match(attributes).captured(1);
        style.remove(ownIndent);
        const double hang = metrics.horizontalAdvance(mark + u' ');
        out += QStringLiteral("<p style=\"%1 margin-left:%2px; text-indent:-%3px;\">%4 ")
                   .arg(style.trimmed(), QString::number(indentWidth * list.indent),
                        QString::number(hang, 'f', 1), mark);
        itemOpen = true;
    }
    out += QStringView(body).mid(copied);
    return out;
}
