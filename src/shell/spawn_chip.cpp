/*
 * Draws a capsule that mirrors the spawner's armed value. Each armedChanged runs refresh, which
 * either hides the chip or picks one of two icon widgets, sets the title and resizes. Card icons
 * come from a replaceable lookup that is never left empty, so refresh can call it unchecked.
 */
#include "shell/spawn_chip.h"

#include "board/card_kind.h"
#include "shell/spawner.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace vesk {

namespace {
constexpr int chipHeight = 30;

// The icon of an armed card, until the canvas installs its own table.
QString defaultKindSymbol(const QString& kind)
{
    // A card without a symbol of its own for the armed state falls back to its ordinary one.
    if (const CardKind* card = CardKinds::find(kind))
        return card->armedSymbol.isEmpty() ? card->symbol : card->armedSymbol;
    return QStringLiteral("square.on.circle");
}
} // namespace

void SpawnChip::setKindSymbol(KindSymbol symbol)
{
    // An empty function restores the built-in table. The icon on show stays as it is until the
    // next refresh.
    m_kindSymbol = symbol ? std::move(symbol) : KindSymbol(defaultKindSymbol);
}

SpawnChip::SpawnChip(Spawner& spawner, QWidget* parent)
    : AccentCapsulePanel(parent), m_spawner(spawner), m_kindSymbol(defaultKindSymbol)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(chipHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    m_logo = new ClaudeIcon(13, std::nullopt, this);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(12, 12);
    m_text = new QLabel(this);
    // Titles are shown literally, so markup characters in one are not read as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::systemFont(12, QFont::Medium));
    QPalette tp = m_text->palette();
    tp.setColor(QPalette::WindowText, Theme::text());
    m_text->setPalette(tp);
    m_hint = new QLabel(QStringLiteral("↩ — any free spot · Esc — cancel"), this);
    m_hint->setFont(Theme::systemFont(11));
    QPalette hp = m_hint->palette();
    hp.setColor(QPalette::WindowText, Theme::textTertiary());
    m_hint->setPalette(hp);

    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addWidget(m_hint, 0, Qt::AlignVCenter);

    connect(&m_spawner, &Spawner::armedChanged, this, &SpawnChip::refresh);
    // The signal reports only later changes, so the state at construction is read here.
    refresh();
}

// Tests the chip's own hidden flag, so the text is still reported while only a parent is hidden.
QString SpawnChip::text() const { return isHidden() ? QString() : m_text->text(); }

QString SpawnChip::hint() const { return isHidden() ? QString() : m_hint->text(); }

void SpawnChip::refresh()
{
    const std::optional<Spawner::Armed>& armed = m_spawner.armed();
    if (!armed) {
        m_iconName.clear();
        hide();
        return;
    }
    const bool claude = armed->agent.id == QLatin1String("claude");
    if (claude) {
        m_iconName = QStringLiteral("claude");
    } else {
        // For a card the agent id is the tile kind; an empty `place` means a console.
        m_iconName = armed->place ? m_kindSymbol(armed->agent.id) : QStringLiteral("terminal");
        m_symbol->setPixmap(Icons::icon(m_iconName).pixmap(12, 12));
    }
    m_logo->setVisible(claude);
    m_symbol->setVisible(!claude);
    m_text->setText(QStringLiteral("Click the board to drop: ") + armed->title);
    adjustSize();
    show();
}

void AccentCapsulePanel::paintBackground(QPainter& p, const QRectF& rect) const
{
    // Half a unit of inset keeps the 1-wide outline inside the rectangle: a height of 30 gives 29
    // and a radius of 14.5.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setBrush(Theme::surface2());
    QColor outline = Theme::accent();
    outline.setAlphaF(0.6f);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(r, radius, radius);
}

} // namespace vesk

#include "moc_spawn_chip.cpp"
