#pragma once
// Connect mode: the tile whose links are being edited (an orchestrator, or another tile that
// keeps links); none while it is off. It belongs to the open board: it ends when that tile
// leaves the board, when the board is replaced without it, and when another board (or none)
// opens. Main thread only.
#include <QMetaObject>
#include <QObject>
#include <QUuid>

#include <optional>

namespace vesk {

class BoardDocument;
class OpenBoard;

class ConnectMode : public QObject {
    Q_OBJECT
public:
    // Follows the board open in `board` (which outlives it).
    explicit ConnectMode(OpenBoard& board, QObject* parent = nullptr);

    const std::optional<QUuid>& connecting() const { return m_connecting; }
    void setConnecting(const std::optional<QUuid>& tile);

Q_SIGNALS:
    void connectingChanged();

private:
    void follow(BoardDocument* document);

    OpenBoard& m_board;
    QMetaObject::Connection m_removed;
    QMetaObject::Connection m_replaced;
    std::optional<QUuid> m_connecting;
};

} // namespace vesk
