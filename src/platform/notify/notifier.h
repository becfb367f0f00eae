#pragma once
// Where the application reaches the desktop's notifications and its launcher: a user
// notification that the user may click, and the count shown on the application's launcher
// icon. Core logic talks to this interface; tests put their own implementation or a private
// bus behind it.
#include <QObject>
#include <QString>

namespace vesk {

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows one notification. `body` is plain text. A later notification with the same `id`
    // takes the place of one that is still shown.
    virtual void notify(const QString& title, const QString& body, const QString& id) = 0;
    // The count on the launcher icon; 0 hides it.
    virtual void setBadge(int count) = 0;

Q_SIGNALS:
    // The user clicked the notification made with `id`.
    void activated(const QString& id);
};

} // namespace vesk
