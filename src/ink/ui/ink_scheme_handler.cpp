/*
 * Answers requests by resolving each URL against the held folder to a path and a MIME type, then
 * replying with that file's whole content from memory. The scheme has to be registered before the
 * application object exists, while handlers can be made later.
 */
#include "ink/ui/ink_scheme_handler.h"

#include "ui_kit/vesk_resources.h"
#include "ink/ink_protocol.h"
#include "ink/ink_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <utility>

namespace vesk {

InkSchemeHandler::InkSchemeHandler(std::optional<QString> folder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_folder(std::move(folder))
{
}

void InkSchemeHandler::registerScheme()
{
    // The engine's own table is asked besides the flag, so a scheme already registered under this
    // name isn't registered twice.
    static bool done = false;
    if (done || QWebEngineUrlScheme::schemeByName(QByteArray(ink::scheme)).name() == QByteArray(ink::scheme))
        return;
    done = true;
    QWebEngineUrlScheme scheme{QByteArray(ink::scheme)};
    // With host syntax a URL has a host but no port or user info.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<QString> InkSchemeHandler::bundledPageFolder()
{
    const std::optional<QUrl> url = VeskResources::url(QString::fromLatin1(ink::resourceFolder));
    if (!url)
        return std::nullopt;
    return url->toLocalFile();
}

void InkSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const std::optional<ink::SchemeFile> file =
        m_folder ? ink::resolveSchemeFile(*m_folder, job->requestUrl()) : std::nullopt;
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile in(file->path);
    if (!in.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The whole file in one piece; the buffer goes when the job is done with it.
    auto* buffer = new QBuffer(job);
    // QBuffer ignores setData() while open, so the data goes in before open().
    buffer->setData(in.readAll());
    buffer->open(QIODevice::ReadOnly);
    job->reply(file->mime, buffer);
}

} // namespace vesk

#include "moc_ink_scheme_handler.cpp"
