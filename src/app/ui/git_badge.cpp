/*
 * Turns the model's state into the chip's parts: a symbol, the branch, and a count when files
 * changed. The chip is rebuilt whenever the model reports a change, and once at construction.
 * Clicks go straight to the overlays' git flag, which is never read to draw the chip.
 */
#include "app/ui/git_badge.h"

#include "shell/overlays.h"
#include "ui_kit/theme.h"

namespace vesk {

GitBadge::GitBadge(Overlays& overlays, QWidget* parent) : ChromeChip(std::nullopt, parent)
{
    setToolTip(QStringLiteral("Branch and changed files — Git (G)"));
    connect(&m_model, &GitBadgeModel::changed, this, &GitBadge::follow);
    connect(this, &QAbstractButton::clicked, this, [&o = overlays] {
        o.setOpen(Overlays::Studio::git, !o.isOpen(Overlays::Studio::git));
    });
    follow();
}

void GitBadge::follow()
{
    const Chrome::BadgeState& s = m_model.state();
    std::vector<Part> parts{chipSymbol(QStringLiteral("arrow.triangle.branch"), Theme::textTertiary())};
    QFont mono = Theme::systemFont(12, QFont::Medium);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    parts.push_back(chipText(s.branch.value_or(QString()), std::nullopt, mono));
    // With 0 changes the chip keeps two parts; with 3 it gains a third reading "3".
    if (s.changes > 0) {
        QFont digits = Theme::systemFont(11, QFont::Bold);
        parts.push_back({Part::Kind::count, QString::number(s.changes), Theme::accent(), digits, 13});
    }
    setParts(std::move(parts), 7);
    Q_EMIT wantsShowChanged();
}

} // namespace vesk

#include "moc_git_badge.cpp"
