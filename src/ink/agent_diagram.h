#pragma once
// Agent diagrams: the user asks a running Claude agent to draw; the agent writes a simplified
// drawing file into the repository's "diagrams" folder; the board surface watches the file
// once a second and hands it to the drawing editor, which completes the elements and inserts
// them at a free place reserved when the request was made.
//
// Each request gets its own file, also while another request waits for the next free number.
// A diagram goes into the drawing of the board it was requested for: a file finished while
// another board is on screen waits for its board. The agent's file is data: only the
// simplified element kinds and fields the prompt defines reach the editor, within bounds.
//
// The awaited diagrams live in the window's drawing state (Ink::drawings(), which the chip
// reads), which owns the requests (Ink::diagrams()); the board each was asked for and the
// finished diagrams that wait for their board are kept here. Nothing is saved. Main thread only.
#include "common/agent_status.h"
#include "orders/diagram_order.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

class Ink;
class Orders;
class TerminalSession;

namespace AgentDiagram {

// The place reserved for a diagram, in board points.
inline constexpr QSizeF kReservedSize{900, 700};
// Files larger than this are not read.
inline constexpr qint64 kMaxFileBytes = 1 << 20;
inline constexpr int kMaxElements = 1000;
inline constexpr int kMaxTextLength = 2000;
inline constexpr double kMaxCoordinate = 100000;
inline constexpr double kMaxExtent = 20000;

// The agents offered, whether a request can go, the file it names and the order it sends.
using DiagramOrder::agents;
using DiagramOrder::canSend;
using DiagramOrder::fileFor;
using DiagramOrder::prompt;

// An agent's file reduced to what the editor is given: {"type":"excalidraw","version":2,
// "elements":[...]} holding only rectangles, ellipses, diamonds (id, x, y, width, height,
// label text, stroke style), arrows (id, start and end ids, label text) and texts (x, y, text,
// font size); numbers finite and bounded, texts cut to kMaxTextLength, at most kMaxElements.
// None when the text is not a JSON object with an "elements" list.
struct Sanitized {
    QString json;
    int elements = 0;
};
std::optional<Sanitized> sanitize(const QByteArray& text);

// Whether an awaited diagram is still watched `age` seconds after its request: at least 15 s;
// up to 1200 s while the agent's console runs and its turn has not ended (ready, error, idle).
bool keepWatching(double age, const std::optional<AgentStatus>& status, bool running);

// The requests and the watcher, over the drawing state that owns them.
class Requests {
public:
    explicit Requests(Ink& ink) : m_ink(ink) {}
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    // Records the awaited diagram in the drawing state for `board` and delivers the prompt to the agent's
    // console through `orders` (Delivery::deliver: typed, queued, or noted as not running).
    void requestAt(Orders& orders, const QString& what, const QUuid& agent, const QString& path,
                   const QUuid& board, QPointF target);
    // The same with the next free file of `repoFolder`; its path, or none when `what` or the
    // agent do not allow a request.
    std::optional<QString> request(Orders& orders, const QString& what, const std::optional<QUuid>& agent,
                                   const QString& repoFolder, const QUuid& board, QPointF target);

    // Whether `path` is awaited or holds a finished diagram that waits for its board.
    bool reserved(const QString& path) const;

    // The board a diagram was asked for; none for a path no request names.
    std::optional<QUuid> board(const QString& path) const;
    // Whether a diagram is awaited or waits for its board: the watcher has something to do.
    bool watching() const;

    // One pass of the watcher with `board` on screen: every file awaited that has a new valid
    // write goes to `insert` (sanitised text, path, target) when it was asked for this board,
    // else waits for its board; finished diagrams waiting for this board go to `insert` too.
    // Then entries whose agent is done (by the consoles of `orders`) are dropped.
    using Insert = std::function<void(const QString& diagram, const QString& path, QPointF target)>;
    void check(const Orders& orders, const QUuid& board, const Insert& insert, const QDateTime& now);

private:
    struct Waiting {
        QUuid board;
        QString diagram;
        QPointF target;
    };
    Ink& m_ink;
    QHash<QString, QUuid> m_boards;
    QHash<QString, Waiting> m_waiting;
};

} // namespace AgentDiagram
} // namespace vesk
