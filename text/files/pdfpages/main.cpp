// velmora-pdfpages <most characters> <file>: Qt PDF's reading of one file,
// written to standard output for the process that started it (QtPdfText),
// page by page. It is a program of its own so that a file which never
// finishes loading, or asks for all memory, costs only a process that ends.
#include "text/files/QtPdfText.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    // Each piece goes out at once: the reader sees the program get on, and
    // keeps what came should it be stopped.
    const auto send = [&out](const QByteArray& piece) {
        return out.write(piece) == piece.size() && out.flush();
    };
    return QtPdfText::readHere(arguments.at(2), arguments.at(1).toLongLong(), send) ? 0 : 1;
}
