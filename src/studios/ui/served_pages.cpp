/*
 * Keeps HTML pages in one process-wide map keyed by host and answers the web engine's requests for
 * them under a private scheme. The scheme is registered during static initialization; installOn()
 * then gives a profile its handler, serve() stores a page and returns the address to load, and
 * withdraw() takes it out. The handler looks up the host alone, so an address works for as long as
 * its host stays in the map.
 */
#include "studios/ui/served_pages.h"

#include "files/markdown.h"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <map>

namespace vesk::ServedPages {

namespace {

constexpr char kScheme[] = "vesk-page";

// The page served under each host.
std::map<QString, QByteArray>& pages()
{
    static std::map<QString, QByteArray> served;
    return served;
}

// Answers an address with the page of its host; any other address is not found.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto it = pages().find(job->requestUrl().host());
        if (it == pages().end() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Owned by the job, so it lives while the engine reads from it. It shares the stored
        // bytes, so a later serve() or withdraw() does not disturb a reply under way.
        auto* buffer = new QBuffer(job);
        buffer->setData(it->second);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }
};

// Before main(): the engine takes schemes only before it starts.
[[maybe_unused]] const bool kSchemeRegistered = (registerScheme(), true);

} // namespace

void registerScheme()
{
    // An unknown name yields a scheme with an empty name, so equality means it is registered
    // already.
    if (QWebEngineUrlScheme::schemeByName(QByteArray(kScheme)).name() == QByteArray(kScheme))
        return;
    QWebEngineUrlScheme scheme{QByteArray(kScheme)};
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Its pages show images from files; web pages cannot reach them.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void installOn(QWebEngineProfile* profile)
{
    if (!profile->urlSchemeHandler(kScheme))
        profile->installUrlSchemeHandler(kScheme, new PageSchemeHandler(profile));
}

QUrl serve(const QString& host, const QString& html, const QUrl& base, int load)
{
    const QString baseTag = QStringLiteral("<base href=\"")
                            + Markdown::escape((base.isEmpty() ? QUrl(QStringLiteral("file:///")) : base).toString(QUrl::FullyEncoded))
                            + QStringLiteral("\">");
    QString served = html;
    const qsizetype head = served.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    // 6 is the length of "<head>": found at 6 in "<html><head>", the base goes in at 12, ahead of
    // the links it governs. Without that literal tag it goes at the very start.
    served.insert(head < 0 ? 0 : head + 6, baseTag);
    pages()[host] = served.toUtf8();
    QUrl address;
    address.setScheme(QLatin1String(kScheme));
    // QUrl lower-cases a host but the map key stays as given, so `host` must be lower case
    // already, as newHost() makes it.
    address.setHost(host);
    address.setPath(QLatin1Char('/') + QString::number(load));
    return address;
}

void withdraw(const QString& host)
{
    pages().erase(host);
}

bool servedFrom(const QUrl& url, const QString& host)
{
    return url.scheme() == QLatin1String(kScheme) && url.host() == host;
}

QString newHost()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace vesk::ServedPages
