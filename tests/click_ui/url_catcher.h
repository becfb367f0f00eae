#pragma once
// Catches the links the application opens outside itself (QDesktopServices), so that a test
// clicking through the application starts no other program.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace vesk::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSchemes[] = {"file", "http", "https", "mailto"};

    UrlCatcher()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

} // namespace vesk::test
