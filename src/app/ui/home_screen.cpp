/*
 * Builds a centred column with a header, a label for the empty list and a scrolling list of rows,
 * and keeps the rows in step with the home model. Being shown, or having the open board replaced
 * while visible, leads to refresh(), which only asks the model to read. The widgets change when
 * the model signals rowsChanged and rebuild() runs. Branch answers and console changes skip that
 * path and go straight to rows that already exist.
 */
#include "app/ui/home_screen.h"

#include "app/ui/home_row.h"
#include "board/board_document.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "orchestration/open_board.h"
#include "consoles/terminals.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

HomeScreen::HomeScreen(OpenBoard& board, Overlays& overlays, const Terminals& terminals, BoardSource source,
                       QWidget* parent)
    : QWidget(parent), m_terminals(terminals), m_model(board, overlays, std::move(source))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 50, 0, 0);
    outer->setSpacing(0);

    auto* column = new QWidget(this);
    column->setMaximumWidth(820);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(18);
    // The column takes up to its maximum width; the rest is shared by the two sides.
    outer->addStretch(1);
    outer->addWidget(column, 1000);
    outer->addStretch(1);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Theme::plainLabel(QStringLiteral("Vesk"),
                                        Theme::systemFont(26, QFont::Bold), Theme::text(), column));
    titles->addWidget(Theme::plainLabel(QStringLiteral("Repositories and workspaces"),
                                        Theme::systemFont(13, QFont::Normal), Theme::textSecondary(), column));
    header->addLayout(titles);
    header->addStretch(1);
    m_add = new VeskButton(QStringLiteral("Add a repo\u2026"), false, column);
    connect(m_add, &QPushButton::clicked, &m_model, &HomeModel::addRepo);
    header->addWidget(m_add, 0, Qt::AlignVCenter);
    m_back = new VeskButton(QStringLiteral("Back to board"), false, column);
    connect(m_back, &QPushButton::clicked, &m_model, &HomeModel::backToBoard);
    header->addWidget(m_back, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_empty = Theme::plainLabel(QStringLiteral("No repos yet. Add a project folder \u2014 agents start in it."),
                                Theme::systemFont(13, QFont::Normal), Theme::textTertiary(), column);
    layout->addWidget(m_empty);

    m_scroll = new QScrollArea(column);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Styles::transparentScrollContents(m_scroll);
    auto* list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    // This stretch stays the last item: it pushes a short list to the top, and rebuild() inserts
    // rows just before it.
    m_rows->addStretch(1);
    m_scroll->setWidget(list);
    layout->addWidget(m_scroll, 1);

    connect(&m_model, &HomeModel::rowsChanged, this, &HomeScreen::rebuild);
    connect(&m_model, &HomeModel::branchChanged, this, [this](const QUrl& repo) {
        if (HomeRowView* v = rowView(repo))
            v->setBranch(m_model.branch(repo));
    });
    // The live count belongs to the open board, so only rows marked current are updated, and none
    // while the screen is hidden.
    connect(&terminals, &Terminals::changed, this, [this] {
        if (!isVisible())
            return;
        for (HomeRowView* v : m_rowViews)
            if (v->isCurrent())
                v->updateLive();
    });
    // The new document is followed even while hidden, or its later replacement would go unseen;
    // the reading can wait for showEvent().
    connect(&board, &OpenBoard::documentChanged, this, [this](BoardDocument* doc) {
        followDocument(doc);
        if (isVisible())
            refresh();
    });
    // documentChanged reports later changes only, so the document already open is hooked up here.
    followDocument(board.document());
    rebuild();
}

void HomeScreen::followDocument(BoardDocument* doc)
{
    // Dropping the former connection keeps an earlier document from refreshing the list, and the
    // same one from doing it twice. On the first call the handle is empty and this does nothing.
    // With a null document nothing is followed.
    disconnect(m_docConn);
    if (doc)
        m_docConn = connect(doc, &BoardDocument::replaced, this, [this] {
            if (isVisible())
                refresh();
        });
}

void HomeScreen::refresh()
{
    m_model.refresh();
}

void HomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void HomeScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The rows are off screen: the reads still queued would start a git per repository while
    // the user works on the board. The next show reads every row again.
    m_model.branches().want({});
}

void HomeScreen::rebuild()
{
    // Rows that show their repository as it is now stay; the others are made anew. A row can be
    // rebuilt from inside its own button's click: it goes once that has returned.
    const Board open = m_model.openBoard();
    // Existing rows wait here by encoded URL. The loop over the model takes out the ones it finds,
    // so what is left at the end belongs to repositories no longer listed.
    QHash<QString, HomeRowView*> before;
    for (HomeRowView* v : m_rowViews) {
        m_rows->removeWidget(v);
        before.insert(v->repo().toString(QUrl::FullyEncoded), v);
    }
    m_rowViews.clear();
    for (const HomeRow& row : m_model.rows()) {
        HomeRowView* v = before.take(row.repo.toString(QUrl::FullyEncoded));
        if (v && !v->shows(row, open)) {
            // deleteLater() leaves the widget alive until the event loop runs, so it is hidden to
            // vanish at once.
            v->hide();
            v->deleteLater();
            v = nullptr;
        }
        if (!v) {
            v = new HomeRowView(m_model, m_terminals, row, m_scroll->widget());
        } else {
            // The check above does not pass in the branch or the live count, so a kept row gets
            // both anew.
            v->setBranch(m_model.branch(row.repo));
            v->updateLive();
        }
        // The last item is the stretch. With only the stretch there the count is 1, so the first
        // row goes to index 0 and the next to 1, in the model's order.
        m_rows->insertWidget(m_rows->count() - 1, v);
        v->show();
        m_rowViews.push_back(v);
    }
    for (HomeRowView* v : std::as_const(before)) {
        v->hide();
        v->deleteLater();
    }
    const bool empty = m_model.rows().empty();
    m_add->setPrimary(empty);
    m_empty->setVisible(empty);
    m_back->setVisible(m_model.openHasRepo());
}

HomeRowView* HomeScreen::rowView(const QUrl& repo) const
{
    for (HomeRowView* v : m_rowViews)
        if (v->repo() == repo)
            return v;
    return nullptr;
}

void HomeScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::canvas());
}

} // namespace vesk

#include "moc_home_screen.cpp"
