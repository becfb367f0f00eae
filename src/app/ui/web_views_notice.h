#pragma once
// The notice at the top of the board when this process may make no web views (ui_kit/web_views.h):
// "Web views are off: " with the reason and what to do, shown once, until the user hides it.
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace vesk {

class WebViewsNotice : public QWidget {
    Q_OBJECT
public:
    explicit WebViewsNotice(const QString& text, QWidget* parent = nullptr);

    // Whether the notice is still to be shown: it has a text and was not hidden.
    bool wanted() const;
    QString text() const;
    QAbstractButton* hideButton() const { return m_hide; }

Q_SIGNALS:
    void wantedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QAbstractButton* m_hide = nullptr;
    bool m_dismissed = false;
};

} // namespace vesk
