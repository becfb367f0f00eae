#pragma once
// HTML pages handed to the web engine from memory under a scheme of their own, each at an
// address only its holder knows, whatever their size: a page handed over as a data URL
// (setHtml) stops at 2 MB of encoded text, past which the engine loads nothing at all.
// Relative links and images of a page resolve against its base through a base element put
// into the page's head.
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace vesk::ServedPages {

// Registers the scheme with the web engine; done before main() for every program that serves
// pages, later calls do nothing.
void registerScheme();

// Answers the scheme's addresses in `profile` (once per profile).
void installOn(QWebEngineProfile* profile);

// Serves `html` under `host` (replacing what was served there) and returns its address; the
// address changes with `load`, so a page loaded again is asked for again.
QUrl serve(const QString& host, const QString& html, const QUrl& base, int load = 1);

// No longer serves anything under `host`.
void withdraw(const QString& host);

// Whether `url` is an address served under `host`.
bool servedFrom(const QUrl& url, const QString& host);

// A host nobody else has.
QString newHost();

} // namespace vesk::ServedPages
