#pragma once

#include <QString>

// What the user reads when an attached file gives no text.
namespace FileTextMessages {

inline const QString missing = QStringLiteral("файлът го няма: %1");
inline const QString nameUnreadable =
    QStringLiteral("името на файла не е в UTF-8 и програмата не може да го отвори – преименувайте го: %1");
inline const QString notRegular = QStringLiteral("това не е обикновен файл, а канал или устройство: %1");
inline const QString badArchive = QStringLiteral("файлът не е валиден %1 (архивът не се отваря)");
inline const QString archiveTooLarge =
    QStringLiteral("файлът не е валиден %1 (съдържанието е твърде голямо)");
inline const QString archiveUnreadable = QStringLiteral(
    "текстът на файла %1 не може да се прочете: архивът е компресиран по начин, който програмата не поддържа "
    "(например bzip2, LZMA или ZIP64)");
inline const QString oldFormat =
    QStringLiteral("старият формат .%1 не се чете - запиши файла като .%1x или PDF");
inline const QString cannotOpen = QStringLiteral("файлът не се отваря");
inline const QString tooLarge = QStringLiteral("файлът е твърде голям (над %1 MB)");
inline const QString unsupported = QStringLiteral("форматът .%1 не се поддържа");
inline const QString noText = QStringLiteral("във файла няма текст");
inline const QString pdfScanned = QStringLiteral("PDF файлът няма текст - вероятно е сканиран (трябва OCR)");
inline const QString pdfDamaged = QStringLiteral("PDF файлът е повреден и от него не се чете текст");
// Qt PDF gave up on the file (it ran past its time or ended abnormally).
inline const QString pdfUnreadable = QStringLiteral("PDF файлът не може да се прочете");
inline const QString notPdf = QStringLiteral("файлът не е PDF, макар че името му завършва на .pdf");
inline const QString pdfPassword = QStringLiteral("PDF файлът е защитен с парола");
inline const QString pdfNoReader =
    QStringLiteral("PDF не може да се прочете: програмата е без Qt PDF, а pdftotext не е намерен");
// The readers of the file (%1, its name) met the memory they share (%2 MB),
// or the processor time they have together (%2 s).
inline const QString pdfTooMuchMemory =
    QStringLiteral("PDF файлът „%1“ не може да се прочете: четенето му иска повече от %2 MB памет");
inline const QString pdfTooLong =
    QStringLiteral("PDF файлът „%1“ не може да се прочете: четенето му трае повече от %2 сек.");
// After the text of a file a bound cut short: the pages read (%1) of the
// file's (%2), the file's name (%3), then why, as for a file not read.
inline const QString pdfPagesKept =
    QStringLiteral("прочетени са само първите %1 от %2 страници на PDF файла „%3“");
inline const QString pdfFirstPageKept =
    QStringLiteral("прочетена е само първата от %1 страници на PDF файла „%2“");
inline const QString pdfKeptTooLong = QStringLiteral("%1: четенето му трае повече от %2 сек.");
inline const QString pdfKeptTooMuchMemory = QStringLiteral("%1: четенето му иска повече от %2 MB памет");
inline const QString pdfKept = QStringLiteral("[… %1]");
inline const QString pdftotextFailed = QStringLiteral("pdftotext не прочете файла");
inline const QString stopped = QStringLiteral("четенето на файла е спряно");
inline const QString tooManyAttributes =
    QStringLiteral("файлът не е валиден %1 (елемент с твърде много атрибути)");
inline const QString badEncoding =
    QStringLiteral("файлът не е валиден %1 (текстът му не е в UTF-8, UTF-16 или UTF-32)");
inline const QString tooDeep =
    QStringLiteral("файлът не е валиден %1 (елементите са вложени твърде дълбоко)");

} // namespace FileTextMessages
