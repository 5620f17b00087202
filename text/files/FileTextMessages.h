#pragma once

#include <QString>

// What the user reads when an attached file gives no text.
namespace FileTextMessages {

inline QString missing() { return QStringLiteral("файлът го няма: %1"); }
inline QString badArchive() { return QStringLiteral("файлът не е валиден %1 (архивът не се отваря)"); }
inline QString archiveTooLarge() { return QStringLiteral("файлът не е валиден %1 (съдържанието е твърде голямо)"); }
inline QString oldFormat() { return QStringLiteral("старият формат .%1 не се чете - запиши файла като .%1x или PDF"); }
inline QString cannotOpen() { return QStringLiteral("файлът не се отваря"); }
inline QString tooLarge() { return QStringLiteral("файлът е твърде голям (над %1 MB)"); }
inline QString unsupported() { return QStringLiteral("форматът .%1 не се поддържа"); }
inline QString noText() { return QStringLiteral("във файла няма текст"); }
inline QString pdfScanned() { return QStringLiteral("PDF файлът няма текст - вероятно е сканиран (трябва OCR)"); }
inline QString pdfPassword() { return QStringLiteral("PDF файлът е защитен с парола"); }
inline QString pdfNoReader() { return QStringLiteral("PDF не може да се прочете: програмата е без Qt PDF, а pdftotext не е намерен"); }
inline QString pdftotextFailed() { return QStringLiteral("pdftotext не прочете файла"); }

} // namespace FileTextMessages
