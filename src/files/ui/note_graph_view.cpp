/*
 * Paints a vault's notes as dots and their links as lines, and turns a click back into a note.
 * Painting and hit testing map the graph's positions into the same inset area, so a click is
 * measured against the dots as drawn. The vault is borrowed, and its change signal triggers a
 * repaint.
 */
#include "files/ui/note_graph_view.h"

#include "ui_kit/theme.h"
#include "files/note_graph.h"
#include "files/vault.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

namespace vesk {

NoteGraphView::NoteGraphView(QWidget* parent) : QWidget(parent) {}

void NoteGraphView::setVault(const Vault* vault)
{
    // Without this the previous vault would go on repainting a view that no longer shows it.
    if (m_vault)
        disconnect(m_vault, nullptr, this, nullptr);
    m_vault = vault;
    if (m_vault)
        connect(m_vault, &Vault::changed, this, qOverload<>(&QWidget::update));
    update();
}

void NoteGraphView::setSelected(const QString& note)
{
    if (note == m_selected)
        return;
    m_selected = note;
    update();
}

QRectF NoteGraphView::area() const
{
    return QRectF(rect()).adjusted(10, 10, -10, -10);
}

// The point at index i belongs to the note at index i; mouseReleaseEvent relies on that to turn a
// hit back into a path.
std::vector<QPointF> NoteGraphView::centres() const
{
    std::vector<QPointF> out;
    if (!m_vault)
        return out;
    const auto& g = m_vault->graph();
    const QRectF a = area();
    for (const QString& note : m_vault->notes())
        out.push_back(a.topLeft() + NoteGraph::screenPoint(g.positions.value(note), a.size()));
    return out;
}

void NoteGraphView::paintEvent(QPaintEvent*)
{
    if (!m_vault || m_vault->notes().isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& g = m_vault->graph();
    const QRectF a = area();
    const auto at = [&](const QString& note) { return a.topLeft() + NoteGraph::screenPoint(g.positions.value(note), a.size()); };
    QColor hot = Theme::accent();
    hot.setAlphaF(0.8f);
    // Counted from the edges at each paint: links A-B and A-C give A 2, B 1 and C 1. An unlinked
    // note has no entry and reads as 0.
    QHash<QString, int> degree;
    for (const auto& [from, to] : g.edges) {
        const bool lit = !m_selected.isEmpty() && (from == m_selected || to == m_selected);
        p.setPen(QPen(lit ? hot : Theme::border(), lit ? 1.5 : 1));
        p.drawLine(at(from), at(to));
        ++degree[from];
        ++degree[to];
    }
    p.setFont(Theme::systemFont(11));
    const QFontMetricsF metrics(p.font());
    for (const QString& note : m_vault->notes()) {
        const QPointF c = at(note);
        const double r = NoteGraph::dotRadius(degree.value(note));
        const bool selected = note == m_selected;
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? Theme::accent() : Theme::textSecondary());
        p.drawEllipse(c, r, r);
        const QString name = QFileInfo(note).completeBaseName();
        p.setPen(selected ? Theme::text() : Theme::textTertiary());
        const double w = metrics.horizontalAdvance(name);
        // drawText takes the left end of the baseline, so a name 60 wide under a dot at x = 100
        // starts at 70.
        p.drawText(QPointF(c.x() - w / 2, c.y() + r + 9 + metrics.ascent() / 2), name);
    }
}

void NoteGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_vault)
        return;
    const int i = NoteGraph::hit(centres(), event->position());
    if (i >= 0 && open)
        open(m_vault->notes().at(i));
}

} // namespace vesk

#include "moc_note_graph_view.cpp"
