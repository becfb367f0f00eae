#include "ui_kit/sheet_overlay.h"

#include "ui_kit/grain.h"
#include "ui_kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {
class Card : public QWidget {
public:
    Card(double radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, m_radius, m_radius);
        p.fillPath(path, Grain::surface2());
        p.setPen(QPen(Theme::borderStrong(), 1));
        p.drawPath(path);
    }

    // Clicks on the card never reach the backdrop.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    double m_radius;
};
} // namespace

SheetOverlay::SheetOverlay(QWidget* host, int cardWidth, int padding, int spacing, double cornerRadius)
    : QWidget(host)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Keys the fields leave alone (Esc, Return) reach the sheet.
    setFocusPolicy(Qt::StrongFocus);
    m_card = new Card(cornerRadius, this);
    m_card->setFixedWidth(cardWidth);
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 12);
    m_card->setGraphicsEffect(shadow);
    m_layout = new QVBoxLayout(m_card);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(spacing);
    // The card keeps its width; its height follows the content at that width (placeCard()).
    // A size constraint on the layout would set the card's width from the content instead.
    m_card->installEventFilter(this);
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    raise();
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && takeKey(watched, event))
        return true;
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Rows appear and disappear: the card takes the height its content needs.
    if (watched == m_card && event->type() == QEvent::LayoutRequest && m_card->height() != cardHeight())
        placeCard();
    return QWidget::eventFilter(watched, event);
}

bool SheetOverlay::takeKey(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || !isVisible() || widget == this || isAncestorOf(widget) || widget->window() != window())
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed: no window shortcut acts on a key typed under the sheet.
        event->accept();
        return true;
    }
    // A key the sheet left alone goes no further up.
    if (m_handing)
        return true;
    if (!hasFocus() && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)))
        focus = this;
    auto* key = static_cast<QKeyEvent*>(event);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    m_handing = true;
    QApplication::sendEvent(focus, &copy);
    m_handing = false;
    return true;
}

bool SheetOverlay::event(QEvent* event)
{
    // A key the sheet's fields leave alone is the sheet's, not a window shortcut's.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void SheetOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void SheetOverlay::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

int SheetOverlay::cardHeight() const
{
    const int width = m_card->width();
    const int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                                     : m_layout->totalSizeHint().height();
    return std::max(height, m_layout->totalMinimumSize().height());
}

void SheetOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void SheetOverlay::placeCard()
{
    m_card->resize(m_card->width(), cardHeight());
    m_card->move((width() - m_card->width()) / 2, qMax(0, (height() - m_card->height()) / 2));
}

void SheetOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 115));
}

void SheetOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        Q_EMIT backdropClicked();
    event->accept();
}

} // namespace vesk

#include "moc_sheet_overlay.cpp"
