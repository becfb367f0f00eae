/*
 * Builds a panel with an icon, a wrapped text and a hide button, and remembers for its lifetime
 * that the user hid it. The widget hides itself on the click; wantedChanged() then tells the owner
 * to ask wanted() again.
 */
#include "app/ui/web_views_notice.h"

#include "ui_kit/chrome_chip.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace vesk {

WebViewsNotice::WebViewsNotice(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("webViewsNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("exclamationmark.circle"), Theme::amber()).pixmap(QSize(16, 16), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = Theme::wrappedLabel(text, Theme::systemFont(12.5), Theme::text(), this);
    // Plain text shows any markup characters in the message as they are, and text() reads the same
    // string back.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The fixed width settles where the text wraps, so adjustSize() below can work out the height.
    m_text->setFixedWidth(560);
    row->addWidget(m_text, 1);
    auto* hide = new QToolButton(this);
    hide->setAutoRaise(true);
    hide->setFocusPolicy(Qt::NoFocus);
    Look::setBareButton(hide);
    hide->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::textTertiary()));
    hide->setIconSize(QSize(11, 11));
    hide->setAccessibleName(QStringLiteral("Hide"));
    hide->setToolTip(QStringLiteral("Hide"));
    connect(hide, &QToolButton::clicked, this, [this] {
        // Set before the signal, so a listener that calls wanted() already gets false.
        m_dismissed = true;
        setVisible(false);
        Q_EMIT wantedChanged();
    });
    row->addWidget(hide, 0, Qt::AlignTop);
    m_hide = hide;
    adjustSize();
}

// A notice built with an empty text is not wanted, even before it is hidden.
bool WebViewsNotice::wanted() const { return !m_dismissed && !m_text->text().isEmpty(); }

QString WebViewsNotice::text() const { return m_text->text(); }

void WebViewsNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChromePanel(p, QRectF(rect()), 12, Grain::surface2(), Theme::borderStrong());
}

} // namespace vesk

#include "moc_web_views_notice.cpp"
