/*
 * Holds the list of extra accounts in memory and mirrors it to a JSON index, with one private
 * folder per account. reload replaces the list from the index, while create appends to it,
 * announces the change and saves the whole list again. An index that exists but cannot be decoded
 * leaves the list empty and sets m_unreadable, which makes the next save move the old file aside
 * before writing.
 */
#include "consoles/profiles.h"

#include "board/board_store.h"
#include "common/clock.h"
#include "common/settings.h"
#include "common/std/atomic_file.h"
#include "common/std/json_parse.h"
#include "common/std/json_writer.h"
#include "consoles/hook_installer.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace vesk {

namespace {

QString indexPath() { return Profiles::root() + QStringLiteral("/profiles.json"); }

// The whole index, or nothing when any element is malformed.
std::optional<QList<Profile>> decode(const std::string& bytes)
{
    const nlohmann::json doc = parseJson(bytes).value_or(nlohmann::json());
    if (!doc.is_array())
        return std::nullopt;
    QList<Profile> out;
    // One bad element rejects the whole index: a partial list would be saved over the file by the
    // next create, losing the skipped accounts.
    for (const auto& e : doc) {
        if (!e.is_object())
            return std::nullopt;
        const auto id = e.find("id");
        const auto name = e.find("name");
        if (id == e.end() || name == e.end() || !id->is_string() || !name->is_string())
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(QString::fromStdString(id->get<std::string>()));
        if (uuid.isNull())
            return std::nullopt;
        out.append({uuid, QString::fromStdString(name->get<std::string>())});
    }
    return out;
}

// Creates `path` and each missing parent with mode 0700; folders that exist stay as they are.
void makePrivateDirs(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    // Each prefix that ends before a slash or at the end of the path is made in turn: for "/a/b"
    // first "/a" at i = 2, then "/a/b" at i = 4.
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        const QByteArray part = p.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

Profiles& Profiles::shared()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Profiles* p = new Profiles;
    return *p;
}

Profiles::Profiles() { reload(); }

QString Profiles::root() { return BoardStore::root() + QStringLiteral("/Profiles"); }

QString Profiles::folder(const QUuid& id)
{
    return root() + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper();
}

void Profiles::reload()
{
    m_unreadable = false;
    QList<Profile> loaded;
    // A missing index simply means no accounts; only one that is there and fails to load counts as
    // unreadable.
    if (QFile::exists(indexPath())) {
        const auto bytes = readFile(QFile::encodeName(indexPath()).toStdString());
        const auto decoded = bytes ? decode(*bytes) : std::nullopt;
        if (decoded)
            loaded = *decoded;
        else
            m_unreadable = true;
    }
    if (loaded != m_all) {
        m_all = loaded;
        Q_EMIT allChanged();
    }
}

Profile Profiles::create(const QString& name)
{
    QSet<QString> names;
    for (const Profile& p : m_all)
        names.insert(p.name);
    // If "Work" and "Work 2" are taken, the loop tries "Work 2", then settles on "Work 3".
    QString chosen = name;
    for (int n = 2; names.contains(chosen); ++n)
        chosen = name + QLatin1Char(' ') + QString::number(n);

    const Profile profile{QUuid::createUuid(), chosen};
    makePrivateDirs(folder(profile.id));
    m_all.append(profile);
    Q_EMIT allChanged();
    save();

    // Turning the hooks on again goes over the configuration folders once more, now that the new
    // one exists.
    if (Settings::shared().boolValue(QStringLiteral("liveStatus")))
        HookInstaller::setEnabled(true);
    return profile;
}

std::optional<QString> Profiles::name(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Profile& p : m_all)
        if (p.id == *id)
            return p.name;
    return std::nullopt;
}

void Profiles::save()
{
    nlohmann::json doc = nlohmann::json::array();
    for (const Profile& p : m_all)
        doc.push_back({{"id", p.id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
                       {"name", p.name.toStdString()}});
    const auto text = writeJson(doc, {.pretty = false, .escapeSlash = false});
    if (!text)
        return;
    const QByteArray path = QFile::encodeName(indexPath());
    if (m_unreadable) {
        // The old index could not be read; keep it beside the new one instead of writing over
        // the only record of the account names.
        std::string error;
        // When the move fails with an error, nothing is written and the flag stays set, so the
        // next save tries the move again.
        if (!moveAside(path.toStdString(), Clock::system().now().toSecsSinceEpoch(), &error) && !error.empty())
            return;
        m_unreadable = false;
    }
    writeFileAtomic(path.toStdString(), *text);
}

} // namespace vesk

#include "moc_profiles.cpp"
