#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

// What creating a scripted session asks of the script library: the method's
// needs, its task, a frozen copy of its text and the data table it works on.
// The library's own implementation is handed to the controller; a controller
// without one refuses scripted sessions with a reason.
class ScriptCatalog
{
public:
    struct Info {
        QString name;
        bool wantsTask = false;
        bool wantsData = false;
    };

    virtual ~ScriptCatalog() = default;

    // An id the library does not hold gives an empty record.
    virtual Info info(const QString& id) const = 0;
    // The name of the task the method includes itself; empty when none.
    virtual QString ownTask(const QString& id) const = 0;
    // The snapshot's own JSON form, with the chosen task; false with the
    // library's reason when the script or something it needs is gone.
    virtual bool snapshot(const QString& id, const QString& taskId, QJsonObject* out,
                          QString* error) const = 0;
    // The data file's text and name; `error` set when it cannot be read.
    virtual QString readDataFile(const QUrl& url, QString* name, QString* error) const = 0;
    // Empty when the text is a data table, else why not.
    virtual QString tableError(const QString& text) const = 0;
};
