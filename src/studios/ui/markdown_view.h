#pragma once
// A rendered page in a web view with scripts off; it reloads only when its page text changes.
// Links never navigate the view away: a click on one is handed to `openLink` (nothing by
// default).
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

namespace vesk {

class MarkdownView : public QWebEngineView {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr);
    void setPageText(const QString& html, const QUrl& base = {});
    QString pageText() const { return m_html; }
    std::function<void(const QUrl&)> openLink;

private:
    QString m_html;
};

} // namespace vesk
