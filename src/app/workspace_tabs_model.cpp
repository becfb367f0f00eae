/*
 * Works out the tabs from two sources: the open board, taken live from its document, and the
 * boards last read through the source. follow ties the model to the current document, and
 * onReplaced chooses between reading the boards again and a mere redraw. The tab list is built
 * anew on each call of tabs(). Switching, adding and archiving only emit requests, while rename
 * edits the document directly.
 */
#include "app/workspace_tabs_model.h"

#include "board/board_document.h"
#include "board/workspace_list.h"
#include "orchestration/open_board.h"

#include <QSet>

namespace vesk {

namespace Workspaces {

namespace {

// Two boards without a repository count as belonging together; one with and one without never
// match.
bool sameRepo(const std::optional<QUrl>& a, const std::optional<QUrl>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->toString(QUrl::FullyEncoded) == b->toString(QUrl::FullyEncoded);
}

} // namespace

std::vector<Board> tabs(const Board& open, const std::vector<Board>& stored)
{
    std::vector<Board> list;
    list.reserve(stored.size() + 1);
    // The live board goes in and its stored copy is left out, so unsaved changes show and the open
    // board is not listed twice.
    list.push_back(open);
    for (const Board& b : stored)
        if (b.id != open.id)
            list.push_back(b);
    return BoardOps::workspaces(open.repo, list, open.id);
}

int badge(const Board& board)
{
    int count = 0;
    for (const Tile& t : board.tiles)
        if (t.isTerminal() && t.kind != QLatin1String("shell"))
            ++count;
    return count;
}

QString newName(const std::optional<QUrl>& repo, const std::vector<Board>& stored)
{
    QSet<QString> taken;
    for (const Board& b : stored)
        if (sameRepo(b.repo, repo))
            taken.insert(BoardOps::displayName(b));
    // Fills gaps: with "Workspace 2" and "Workspace 4" taken, the loop stops at 3. It ends because
    // `taken` is finite.
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("Workspace %1").arg(n);
        if (!taken.contains(name))
            return name;
    }
}

Board newBoard(const std::optional<QUrl>& repo, const std::optional<QString>& name)
{
    Board board = Board::make();
    board.repo = repo;
    board.name = name;
    return board;
}

Board afterArchive(const Board& archived, const std::vector<Board>& stored)
{
    // The archived board itself never comes back, even when its archived copy could not be
    // written and the board files still hold it as a workspace.
    std::vector<Board> others;
    for (const Board& b : stored)
        if (b.id != archived.id)
            others.push_back(b);
    const auto spaces = BoardOps::workspaces(archived.repo, others, std::nullopt);
    if (!spaces.empty())
        return spaces.front();
    return newBoard(archived.repo, std::nullopt);
}

} // namespace Workspaces

WorkspaceTabsModel::WorkspaceTabsModel(OpenBoard& board, BoardSource source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
    connect(&board, &OpenBoard::documentChanged, this, [this](BoardDocument* doc) { follow(doc); });
    // The signal reports only later documents, so the one already open is taken up here. m_loaded
    // is still false, so no boards are read yet.
    follow(board.document());
}

void WorkspaceTabsModel::follow(BoardDocument* doc)
{
    // Without this, a former document that is still alive would go on triggering updates.
    for (const auto& c : m_docConns)
        disconnect(c);
    m_docConns.clear();
    m_doc = doc;
    if (doc) {
        m_docConns.push_back(connect(doc, &BoardDocument::replaced, this, [this] { onReplaced(); }));
        // Names change by replacing the whole board; badges only when tiles come or go.
        m_docConns.push_back(connect(doc, &BoardDocument::tilesInserted, this, [this] { Q_EMIT changed(); }));
        m_docConns.push_back(connect(doc, &BoardDocument::tilesRemoved, this, [this] { Q_EMIT changed(); }));
    }
    onReplaced();
}

void WorkspaceTabsModel::onReplaced()
{
    const std::optional<QUuid> id = m_doc ? std::optional<QUuid>(m_doc->board().id) : std::nullopt;
    // Before the first reload() nothing is read, whatever board opens. After it, only a different
    // id, or going to or from no board, causes a read; a rename keeps the id and just redraws.
    if (m_loaded && id != m_loadedFor)
        reload();
    else
        Q_EMIT changed();
}

BoardDocument* WorkspaceTabsModel::document() const
{
    return m_doc;
}

void WorkspaceTabsModel::reload()
{
    m_stored = m_source ? m_source() : std::vector<Board>{};
    m_loaded = true;
    // Recorded before changed() goes out, so a slot that leads back to onReplaced does not start
    // another read.
    m_loadedFor = m_doc ? std::optional<QUuid>(m_doc->board().id) : std::nullopt;
    Q_EMIT changed();
}

std::vector<Board> WorkspaceTabsModel::tabs() const
{
    if (!m_doc)
        return {};
    return Workspaces::tabs(m_doc->board(), m_stored);
}

std::optional<QUuid> WorkspaceTabsModel::selected() const
{
    if (!m_doc)
        return std::nullopt;
    return m_doc->board().id;
}

void WorkspaceTabsModel::activate(const QUuid& tab)
{
    if (!m_doc || tab == m_doc->board().id)
        return;
    for (const Board& b : tabs()) {
        if (b.id == tab) {
            // `b` lives in a temporary list, so a receiver that needs it later must copy it. An id
            // no longer among the tabs is ignored.
            Q_EMIT switchRequested(b);
            return;
        }
    }
}

void WorkspaceTabsModel::add()
{
    if (!m_doc)
        return;
    const Board& open = m_doc->board();
    // Read afresh, so names saved since the last reload() count as taken; m_stored stays as it
    // was.
    std::vector<Board> all = m_source ? m_source() : std::vector<Board>{};
    // The open board's name counts as it is now, saved or not.
    all.push_back(open);
    Q_EMIT addRequested(Workspaces::newBoard(open.repo, Workspaces::newName(open.repo, all)));
}

bool WorkspaceTabsModel::rename(const QString& name)
{
    if (!m_doc || name.isEmpty())
        return false;
    // No changed() is needed here: the edit replaces the whole board, and the document's signal
    // reaches onReplaced.
    m_doc->edit([&](BoardDocument::Edit& e) { e.whole().name = name; });
    return true;
}

void WorkspaceTabsModel::archive()
{
    if (m_doc)
        Q_EMIT archiveRequested();
}

} // namespace vesk

#include "moc_workspace_tabs_model.cpp"
