#pragma once
// Feedback to the maker: a short text and an optional contact address, sent with the
// application's version and a line about the machine as one JSON post. The endpoint comes from
// the environment variable VESK_FEEDBACK_URL (https, or http on the loopback address only);
// without it feedback is not configured and nothing is ever sent.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

class Feedback : public QObject {
    Q_OBJECT
public:
    Feedback() = default;

    // The feedback sheet is shown while this is true.
    bool isOpen() const { return m_open; }
    void setOpen(bool open);

    // The endpoint from VESK_FEEDBACK_URL, read on every call; none when unset or not
    // acceptable (see endpointFrom).
    static std::optional<QUrl> endpoint();
    // `text` as an endpoint: an https address, or an http address on 127.0.0.1, ::1 or
    // localhost. Anything else is refused, so feedback never travels in the clear.
    static std::optional<QUrl> endpointFrom(const QString& text);

    // "<version> (<build>)": the application version ("dev" when unset) and the build ("-").
    static QString version();
    // The system's name and version, " · ", and the machine's hardware name from uname.
    static QString systemText();

    // The posted record: {"text", "contact", "version", "system"}, all strings.
    static QByteArray body(const QString& text, const QString& contact);

    static QString unreachable() { return QStringLiteral("Couldn't reach the feedback service — check the connection."); }
    static QString refused() { return QStringLiteral("The feedback service didn't accept it."); }
    static QString notConfigured() { return QStringLiteral("Feedback is not configured."); }

    // The maker's address for feedback by mail: VESK_FEEDBACK_EMAIL when set, else the
    // "feedback" mailbox at the feedback service's host.
    static QString email(const QUrl& endpoint);
    // What the sheet shows after a failed post: `problem`, then where else to write.
    static QString problemText(const QString& problem, const QUrl& endpoint);

    // Posts to `url` (20 s time limit) and calls `done` on the main thread with nothing when
    // the service answered HTTP 200, else the message to show. `done` is dropped when
    // `context` is gone by then.
    using Done = std::function<void(std::optional<QString> problem)>;
    static void post(const QUrl& url, const QString& text, const QString& contact, QObject* context, Done done);
    // The same to endpoint(); answers notConfigured() at once (queued) without one.
    static void post(const QString& text, const QString& contact, QObject* context, Done done);

    static constexpr int timeoutMs = 20000;

Q_SIGNALS:
    void openChanged(bool open);

private:
    bool m_open = false;
};

} // namespace vesk
