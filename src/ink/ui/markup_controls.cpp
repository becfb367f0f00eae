/*
 * Builds the two markup widgets and keeps them in step with Ink. A click stores a setting in Ink
 * and has it applied; Ink's change signal then repaints the buttons, which read the setting back
 * while painting, so none keeps a checked state of its own. MarkupChip stacks the chip row and the
 * bar and picks between them in refresh(), which runs on Ink's signals. Object names and
 * accessible names double as the keys by which the lookup methods find buttons, so both ends have
 * to change together.
 */
#include "ink/ui/markup_controls.h"

#include "board/board.h"
#include "ui_kit/chrome_chip.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "ink/image_markup.h"
#include "ink/ink_state.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "consoles/terminals.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <functional>

namespace vesk {

namespace {

// A plain button that paints itself.
class PaintedButton : public QAbstractButton {
public:
    // `paint` runs at every repaint and so draws from the settings of that moment. What it
    // captures by reference has to outlive the button.
    PaintedButton(QSize size, std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent)
        : QAbstractButton(parent), m_paint(std::move(paint))
    {
        setFixedSize(size);
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
};

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// The accessible name is also the chip's key: chip() and chipTitles() go by it.
ChromeChip* makeChip(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* c = new ChromeChip(std::nullopt, parent);
    c->setParts({chipSymbol(symbol, Theme::text(), 12), chipText(title, Theme::text(), Theme::systemFont(12, QFont::Medium))},
                6);
    c->setSidePadding(12);
    c->setFixedHeight(28);
    c->setAccessibleName(title);
    c->setToolTip(title);
    return c;
}

} // namespace

// ---- The markup bar --------------------------------------------------------------------------

MarkupBar::MarkupBar(Ink& ink, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("markup-bar"));
    // The widget's own background stays clear, so the corners outside the rounded panel of
    // paintEvent() show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    for (const ImageMarkup::Tool& t : ImageMarkup::tools()) {
        const QString id = QString::fromLatin1(t.id);
        const QString symbol = QString::fromLatin1(t.symbol);
        // The id and symbol are captured as copies, since the loop's strings are gone by the time
        // the button paints; `ink` is a reference and has to outlive the bar.
        auto* b = new PaintedButton(QSize(30, 28), [&ink, id, symbol](QPainter& p, const QRectF& r) {
            const bool on = ink.markTool() == id;
            QPainterPath path;
            path.addRoundedRect(r, 7, 7);
            p.fillPath(path, on ? withAlpha(Theme::accent(), 0.2) : QColor(Qt::transparent));
            const QIcon icon = Icons::icon(symbol, on ? Theme::accent() : Theme::textSecondary());
            // Centres a 13 by 13 icon: in a 30 by 28 button the centre is (15, 14), so the icon
            // starts at (8.5, 7.5) before rounding to whole pixels.
            icon.paint(&p, QRectF(r.center() - QPointF(6.5, 6.5), QSizeF(13, 13)).toRect());
        }, this);
        b->setObjectName(QStringLiteral("mark-tool-") + id);
        b->setToolTip(QString::fromLatin1(t.name));
        b->setAccessibleName(QString::fromLatin1(t.name));
        connect(b, &QAbstractButton::clicked, this, [&ink, id] {
            // Stored first: applyMarkTool() takes no argument, so the new choice has to be in Ink
            // before it is called.
            ink.setMarkTool(id);
            ink.applyMarkTool();
        });
        first->addWidget(b);
    }
    auto* divider = new QWidget(this);
    divider->setFixedSize(9, 18);
    Styles::divider(divider, 4);
    first->addWidget(divider);
    for (const int w : ImageMarkup::widths()) {
        auto* b = new PaintedButton(QSize(26, 28), [&ink, w](QPainter& p, const QRectF& r) {
            const bool on = ink.markWidth() == w;
            // A sample of the stroke, one pixel thicker than the width and centred: for w = 4 in a
            // 28 high button it is 5 high, from 11.5 to 16.5, with ends of radius 2.5.
            const QRectF capsule(r.center().x() - 8, r.center().y() - (w + 1) / 2.0, 16, w + 1);
            p.setPen(Qt::NoPen);
            p.setBrush(on ? Theme::text() : Theme::textTertiary());
            p.drawRoundedRect(capsule, (w + 1) / 2.0, (w + 1) / 2.0);
        }, this);
        b->setObjectName(QStringLiteral("mark-width-%1").arg(w));
        b->setToolTip(QStringLiteral("Width %1").arg(w));
        connect(b, &QAbstractButton::clicked, this, [&ink, w] {
            ink.setMarkWidth(w);
            ink.applyMarkTool();
        });
        first->addWidget(b);
    }
    first->addStretch(1);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    for (const QString& color : ImageMarkup::colors()) {
        const auto [red, green, blue] = ImageMarkup::rgb(color);
        const QColor fill(red, green, blue);
        auto* b = new PaintedButton(QSize(26, 26), [&ink, color, fill](QPainter& p, const QRectF& r) {
            const QPointF c = r.center();
            // The ring of the chosen colour: radius 11 with a pen of 2 covers 10 to 12, inside the
            // button's half width of 13. The dot below ends at 8.5 with its border, so a gap of
            // 1.5 stays between them.
            if (ink.markColor() == color) {
                p.setPen(QPen(Theme::accent(), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c, 11, 11);
            }
            p.setPen(QPen(Theme::borderStrong(), 1));
            p.setBrush(fill);
            p.drawEllipse(c, 8, 8);
        }, this);
        // The first character is dropped, so "#ff0000" gives "mark-color-ff0000"; colorButton()
        // cuts its argument the same way. Colours that differ only in that character would share a
        // name.
        b->setObjectName(QStringLiteral("mark-color-") + color.mid(1));
        b->setAccessibleName(color);
        connect(b, &QAbstractButton::clicked, this, [&ink, color] {
            ink.setMarkColor(color);
            ink.applyMarkTool();
        });
        second->addWidget(b);
    }
    second->addSpacing(10);
    // `fn` is the name handed to Ink::markup(), `title` the label that actionButton() searches by.
    const struct {
        const char* title;
        const char* fn;
        bool primary;
    } actions[] = {{"Clear all", "veskMarkupClear", false},
                   {"Cancel", "veskMarkupCancel", false},
                   {"Save markup", "veskMarkupSave", true}};
    for (const auto& a : actions) {
        auto* b = new VeskButton(QString::fromLatin1(a.title), a.primary, this);
        // The actions share this one name; actionButton() tells them apart by their text.
        b->setObjectName(QStringLiteral("markup-action"));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QAbstractButton::clicked, this, [&ink, fn = QString::fromLatin1(a.fn)] { ink.markup(fn); });
        second->addWidget(b);
        if (QLatin1String(a.title) == QLatin1String("Cancel")) {
            // Window-wide, so Escape cancels without the focus being in the bar.
            auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
            esc->setContext(Qt::WindowShortcut);
            // Goes through click(), so the key takes the same path as the mouse. The visibility
            // test keeps Escape from cancelling anything while the bar is hidden.
            connect(esc, &QShortcut::activated, b, [b] {
                if (b->isVisible())
                    b->click();
            });
        }
    }
    column->addLayout(second);

    // The buttons show the settings as they change, whoever changes them.
    connect(&ink, &Ink::markSettingsChanged, this, [this] { update(); for (auto* c : findChildren<QAbstractButton*>()) c->update(); });
}

// Null for an id that ImageMarkup::tools() doesn't list.
QAbstractButton* MarkupBar::toolButton(const QString& id) const
{
    return findChild<QAbstractButton*>(QStringLiteral("mark-tool-") + id);
}

QAbstractButton* MarkupBar::widthButton(int width) const
{
    return findChild<QAbstractButton*>(QStringLiteral("mark-width-%1").arg(width));
}

// Takes the text as ImageMarkup::colors() gives it, first character included; null when no button
// matches.
QAbstractButton* MarkupBar::colorButton(const QString& color) const
{
    return findChild<QAbstractButton*>(QStringLiteral("mark-color-") + color.mid(1));
}

// The title has to match the label exactly, case included; null otherwise.
QAbstractButton* MarkupBar::actionButton(const QString& title) const
{
    for (QAbstractButton* b : findChildren<QAbstractButton*>(QStringLiteral("markup-action")))
        if (b->text() == title)
            return b;
    return nullptr;
}

void MarkupBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChromePanel(p, QRectF(rect()), 14, Theme::surface2(), Theme::border());
}

// ---- The chip row ----------------------------------------------------------------------------

MarkupChip::MarkupChip(OpenBoard& board, Ink& ink, const Terminals& terminals, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_board(board), m_terminals(terminals)
{
    setObjectName(QStringLiteral("markup-chip"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Holds the widget at its layout's size hint. Hidden children don't count in that, so it
    // shrinks or grows as refresh() swaps row and bar.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    m_row = new QWidget(this);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_markup = makeChip(QStringLiteral("Markup"), QStringLiteral("pencil.tip.crop.circle"), m_row);
    // The selection is read again at the click; if it holds no image by then, nothing is sent.
    connect(m_markup, &QAbstractButton::clicked, this, [this] {
        if (const auto& image = m_ink.selectedImage())
            m_ink.markup(QStringLiteral("veskMarkupStart"), {*image});
    });
    m_send = makeChip(QStringLiteral("Send to agent"), QStringLiteral("paperplane"), m_row);
    m_menu = new QMenu(m_send);
    // Filling the menu just before it shows makes it list the agents of that moment, with no need
    // to follow the board or the consoles.
    connect(m_menu, &QMenu::aboutToShow, this, &MarkupChip::fillSendMenu);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        // Opens 4 pixels under the chip's lower left corner. popup() returns at once, and the
        // choice arrives later through the action's signal.
        m_menu->popup(m_send->mapToGlobal(QPoint(0, m_send->height() + 4)));
    });
    m_save = makeChip(QStringLiteral("Save selection as PNG"), QStringLiteral("square.and.arrow.down"), m_row);
    connect(m_save, &QAbstractButton::clicked, this, &MarkupChip::saveSelectionRequested);
    row->addWidget(m_markup);
    row->addWidget(m_send);
    row->addWidget(m_save);
    stack->addWidget(m_row);

    m_bar = new MarkupBar(ink, this);
    stack->addWidget(m_bar);

    connect(&ink, &Ink::selectionChanged, this, &MarkupChip::refresh);
    connect(&ink, &Ink::markingChanged, this, &MarkupChip::refresh);
    connect(&ink, &Ink::changed, this, &MarkupChip::refresh);
    // Sets the first state, as the signals above only tell of later changes. Nobody can be
    // connected to wantedChanged() yet, so an owner has to read wanted() once after construction.
    refresh();
}

// The result of the last refresh(), not a new look at Ink.
bool MarkupChip::wanted() const { return m_wanted; }

// isHidden() reads the bar's own flag, so the answer also holds while the window or a parent isn't
// shown; isVisible() would be false then.
bool MarkupChip::showingBar() const { return !m_bar->isHidden(); }

// Goes by each chip's own flag. In markup mode the row is hidden as a whole, which these flags
// don't reflect.
QStringList MarkupChip::chipTitles() const
{
    QStringList out;
    for (ChromeChip* c : {m_markup, m_send, m_save})
        if (!c->isHidden())
            out << c->accessibleName();
    return out;
}

// Finds hidden chips too; null for an unknown title.
ChromeChip* MarkupChip::chip(const QString& title) const
{
    for (ChromeChip* c : {m_markup, m_send, m_save})
        if (c->accessibleName() == title)
            return c;
    return nullptr;
}

// Derives the whole display from Ink, so it can run at any time and in any order of signals. With
// an image selected the row shows three chips; with another selection only the save chip, which is
// never hidden by itself; in markup mode the bar replaces the row, whatever is selected.
void MarkupChip::refresh()
{
    const Ink& ink = m_ink;
    const bool marking = ink.marking();
    const bool image = ink.selectedImage().has_value();
    m_bar->setVisible(marking);
    m_row->setVisible(!marking && ink.selection() > 0);
    m_markup->setVisible(image);
    m_send->setVisible(image);
    const bool wanted = marking || ink.selection() > 0;
    // In a stack of the window's layers it shows and hides itself.
    if (parentWidget())
        setVisible(wanted);
    // Signals only a real change, and stores the value first so that a slot calling wanted() gets
    // the new one.
    if (wanted != m_wanted) {
        m_wanted = wanted;
        Q_EMIT wantedChanged();
    }
    // Needed even when `wanted` stays the same: going from row to bar changes the size.
    adjustSize();
}

void MarkupChip::fillSendMenu()
{
    // Deletes the actions of the last opening and their connections with them, so entries don't
    // pile up.
    m_menu->clear();
    const auto targets = ImageMarkup::sendTargets(m_board.board().tiles, m_terminals.table());
    if (targets.empty()) {
        // A disabled line, so the menu has something to show and nothing to choose.
        m_menu->addAction(QStringLiteral("No running agents"))->setEnabled(false);
        return;
    }
    for (const auto& [id, title] : targets) {
        QAction* a = m_menu->addAction(title);
        // `id = id` makes a copy that the action keeps; `targets` is gone once this method
        // returns, long before a click.
        connect(a, &QAction::triggered, this, [this, id = id] {
            m_ink.markup(QStringLiteral("veskExportForAgent"), {ImageMarkup::tileArgument(id)});
        });
    }
}

} // namespace vesk

#include "moc_markup_controls.cpp"
