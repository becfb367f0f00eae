#pragma once
// The one-line caption in a planning card's header that names the agent consoles wired to the
// card ("→ Claude1, Codex2"), elided at its end; hidden (taking no room) when none is wired.
#include "board/board_fwd.h"

#include <QLabel>

class QPainter;

#include <vector>

namespace vesk {

// A name from the board as a menu entry or button text shows it: '&' is not a shortcut marker.
QString menuText(const QString& name);

class LinkedAgentsCaption : public QLabel {
    Q_OBJECT
public:
    explicit LinkedAgentsCaption(QWidget* parent = nullptr);
    void setAgents(const std::vector<Tile>& agents);
    // The caption in full, before eliding.
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

// A progress ring of 26 × 26: a track and an accent arc from twelve o'clock; a check mark once
// everything is done.
class DoneRing : public QWidget {
    Q_OBJECT
public:
    explicit DoneRing(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_progress; }
    // The filled accent circle with its check mark, fitted to `box` (the ring once everything
    // is done, a done objective's tick).
    static void paintCheck(QPainter& p, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
};

} // namespace vesk
