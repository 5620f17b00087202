// velmora-pdfpages <most characters> <file>: Qt PDF's reading of one file,
// written to standard output for the process that started it (QtPdfText).
// It is a program of its own so that a file which never finishes loading
// costs only a process that is killed.
#include "text/files/QtPdfText.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    const PdfPass pass = QtPdfText::readHere(arguments.at(2), arguments.at(1).toLongLong());
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QByteArray report = QtPdfText::encode(pass);
    return out.write(report) == report.size() && out.flush() ? 0 : 1;
}
