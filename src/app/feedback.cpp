/*
 * Sends the user's text as JSON to an address taken from the environment and reports the outcome
 * through a callback. The post() without an address looks it up with endpoint() and hands over to
 * the other one, or reports that none is configured. Either way the callback comes after post()
 * has returned, with no value for success or a problem text, and is dropped when the context
 * object is null or gone.
 */
#include "app/feedback.h"

#include "common/std/log.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>

#include <sys/utsname.h>

#include <cstring>
#include <utility>

namespace vesk {

namespace {
// Created on first use and owned by the application object, so it must not be used after that
// object is destroyed.
QNetworkAccessManager& network()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

void Feedback::setOpen(bool open)
{
    if (m_open == open)
        return;
    // Set before the signal, so a slot that asks already gets the new state.
    m_open = open;
    Q_EMIT openChanged(open);
}

std::optional<QUrl> Feedback::endpointFrom(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A bare host name without a scheme parses as a path, leaving the host empty, and is refused
    // here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http") && isLoopback(url.host()))
        return url;
    return std::nullopt;
}

std::optional<QUrl> Feedback::endpoint()
{
    const QByteArray raw = qgetenv("VESK_FEEDBACK_URL");
    if (raw.isEmpty())
        return std::nullopt;
    std::optional<QUrl> url = endpointFrom(QString::fromUtf8(raw));
    if (!url) {
        // The variable is read anew on each call, so this flag keeps a bad value from filling the
        // log.
        static bool told = false;
        if (!told) {
            told = true;
            log("VESK_FEEDBACK_URL is not an https address (http only on the loopback address); feedback is off");
        }
    }
    return url;
}

QString Feedback::email(const QUrl& endpoint)
{
    // Trimmed before the test, so a value of only spaces counts as unset.
    const QString set = QString::fromUtf8(qgetenv("VESK_FEEDBACK_EMAIL")).trimmed();
    if (!set.isEmpty())
        return set;
    return QStringLiteral("feedback@") + endpoint.host();
}

QString Feedback::problemText(const QString& problem, const QUrl& endpoint)
{
    return problem + QStringLiteral(" You can also write to ") + email(endpoint) + QStringLiteral(".");
}

QString Feedback::version()
{
    QString shortVersion = QCoreApplication::applicationVersion();
    if (shortVersion.isEmpty())
        shortVersion = QStringLiteral("dev");
    // Builds carry no separate build number.
    return shortVersion + QStringLiteral(" (-)");
}

QString Feedback::systemText()
{
    struct utsname info;
    QString machine;
    // The length is bounded by the field in case no terminator is found in it. If uname() fails,
    // the machine part stays empty.
    if (uname(&info) == 0)
        machine = QString::fromUtf8(info.machine, int(strnlen(info.machine, sizeof info.machine)));
    return QSysInfo::prettyProductName() + QStringLiteral(" · ") + machine;
}

QByteArray Feedback::body(const QString& text, const QString& contact)
{
    QJsonObject object;
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("contact"), contact);
    object.insert(QStringLiteral("version"), version());
    object.insert(QStringLiteral("system"), systemText());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void Feedback::post(const QUrl& url, const QString& text, const QString& contact, QObject* context, Done done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Ends a stalled transfer, so finished is still emitted and the callback is not left waiting.
    request.setTransferTimeout(timeoutMs);
    // A redirect must not carry the text somewhere less safe than the address it was given to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network().post(request, body(text, contact));
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        // Deleted later, not at once, because this runs inside the reply's own signal.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        std::optional<QString> problem;
        // The status is looked at before the error, since Qt also sets an error for answers such
        // as 404 or 500. Those count as refused, as does a 204; without any HTTP status, an error
        // means unreachable.
        if (status.isValid())
            problem = status.toInt() == 200 ? std::nullopt : std::optional<QString>(refused());
        else if (reply->error() != QNetworkReply::NoError)
            problem = unreachable();
        else
            problem = refused();
        if (guard && done)
            done(problem);
    });
}

void Feedback::post(const QString& text, const QString& contact, QObject* context, Done done)
{
    if (const std::optional<QUrl> url = endpoint()) {
        post(*url, text, contact, context, std::move(done));
        return;
    }
    // Queued, so the caller gets its answer from the event loop, as with a real request, and the
    // context may vanish in between.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done = std::move(done)] {
            if (guard && done)
                done(notConfigured());
        },
        Qt::QueuedConnection);
}

} // namespace vesk

#include "moc_feedback.cpp"
