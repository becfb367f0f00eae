/*
 * Turns text into tab addresses and addresses into labels, with no state that changes between
 * calls. fromTyped() trims the text, puts a scheme in front where one is needed, parses strictly
 * and only then checks the scheme. portText() prepares the port field for that same path, while
 * portAddress() builds a complete address directly.
 */
#include "web/web_address.h"

#include <QRegularExpression>

namespace vesk::WebAddress {

namespace {

QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// A decimal integer within the signed 64-bit range, written without sign or leading zeros.
std::optional<QString> integer(const QString& text)
{
    // \A and \z tie the match to the whole text; with $ in place of \z a trailing line break would
    // pass.
    static const QRegularExpression digits(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Converting to a number and back drops a plus sign and leading zeros: "+05173" gives "5173".
    // A number too large for 64 bits gives none, and fromTyped() goes on to its later rules.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return QString::number(value);
}

} // namespace

std::optional<QUrl> fromTyped(const QString& typed)
{
    const QString text = trimBlanks(typed);
    if (text.isEmpty())
        return std::nullopt;
    QString address;
    if (const auto n = integer(text))
        address = QStringLiteral("http://localhost:") + *n;
    else if (text.contains(QLatin1String("://")))
        address = text;
    else if (text.startsWith(QLatin1String("localhost")) || text.startsWith(QLatin1String("127.")))
        address = QStringLiteral("http://") + text;
    else
        address = QStringLiteral("https://") + text;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool isKept(const QString& address)
{
    if (address.isEmpty())
        return true;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("about");
}

QString tabLabel(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address such as about:blank is valid but has no host, so it gets the fallback label.
    if (url.isValid() && !url.host().isEmpty()) {
        QString label = url.host(QUrl::FullyEncoded);
        if (url.port() != -1)
            label += u':' + QString::number(url.port());
        return label;
    }
    return QStringLiteral("New tab");
}

QString portText(const QString& field)
{
    // " :5173/app " becomes "localhost:5173/app". The prefix makes fromTyped() choose http.
    qsizetype from = 0;
    qsizetype to = field.size();
    const auto trimmed = [](QChar c) { return c == u':' || c == u' '; };
    while (from < to && trimmed(field.at(from)))
        ++from;
    while (to > from && trimmed(field.at(to - 1)))
        --to;
    return QStringLiteral("localhost:") + field.mid(from, to - from);
}

QString portAddress(int port)
{
    return QStringLiteral("http://localhost:") + QString::number(port);
}

const std::vector<QuickOpen>& quickOpen()
{
    // These hosts carry no scheme, so fromTyped() would give them https.
    static const std::vector<QuickOpen> sites{
        {QStringLiteral("Google"), QStringLiteral("www.google.com"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("GitHub"), QStringLiteral("github.com"), QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("YouTube"), QStringLiteral("www.youtube.com"), QStringLiteral("play.rectangle.fill")},
        {QStringLiteral("MDN"), QStringLiteral("developer.mozilla.org"), QStringLiteral("book.closed")},
        {QStringLiteral("npm"), QStringLiteral("www.npmjs.com"), QStringLiteral("shippingbox")},
        {QStringLiteral("Hacker News"), QStringLiteral("news.ycombinator.com"), QStringLiteral("flame")},
    };
    return sites;
}

} // namespace vesk::WebAddress
