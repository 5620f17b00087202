#pragma once

class QCoreApplication;

// Qt's own texts in the window (the file dialog's buttons and labels) in
// Bulgarian, as every text of ours: Qt's Bulgarian catalogue from the
// system's translations folder, and the few texts that catalogue lacks.
namespace QtTranslations {

// Installs both on `app` and makes Bulgarian the default locale; returns
// whether Qt's catalogue was found (without it only the few texts of our
// own are Bulgarian).
bool install(QCoreApplication& app);

} // namespace QtTranslations
