#pragma once
// The user's extra Claude accounts. Each is a configuration folder of its own inside the data
// root ("Profiles/<UPPER-CASE-ID>"), listed with its display name in "Profiles/profiles.json".
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

struct Profile {
    QUuid id;
    QString name;
    bool operator==(const Profile&) const = default;
};

class Profiles : public QObject {
    Q_OBJECT
public:
    // Created on first use, which reads profiles.json. Main thread only.
    static Profiles& shared();

    // "Profiles" inside the data root.
    static QString root();
    // The configuration folder of the account `id`.
    static QString folder(const QUuid& id);

    // The accounts in creation order.
    const QList<Profile>& all() const { return m_all; }

    // Adds an account. The name is made unique against the existing names (exact comparison)
    // by appending " 2", " 3", ...; the caller trims it and never passes an empty one.
    Profile create(const QString& name);

    // The name of the account `id`; nothing for no id or an unknown one.
    std::optional<QString> name(const std::optional<QUuid>& id) const;

    // Reads profiles.json again (the shared object does this once, when it is created).
    void reload();

Q_SIGNALS:
    void allChanged();

private:
    Profiles();
    void save();

    QList<Profile> m_all;
    // profiles.json was there but could not be read: it is moved aside before the next write.
    bool m_unreadable = false;
};

} // namespace vesk
