#pragma once
// The memory card on the board: the number of facts with the button that opens the
// project-memory panel, the facts (kind and text), the consoles it is connected to, the result
// of the last send, and the buttons to wire consoles (connect mode) and to send the briefing.
// It reads the store, the open board and connect mode on every change and keeps only the
// report of its last send.
#include "board/board_fwd.h"

#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vesk {

class ConnectMode;
class MemoryStore;
class Orders;
class Overlays;
class VeskButton;

// A plain-text label that shows at most `lines` lines, the last one elided.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(int lines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString clamp(int width, int* lineCount = nullptr) const;
    int m_lines;
    QString m_full;
};

class MemoryCardView : public QWidget {
    Q_OBJECT
public:
    // Its Link button toggles `connectMode`, its Open button opens the memory panel through the
    // window's `overlays` (none: the button does nothing); briefings go through `orders`, which
    // outlives the card.
    MemoryCardView(BoardDocument* document, Orders& orders, const QUuid& tile, const QString& cwd, MemoryStore& store,
                   ConnectMode* connectMode, Overlays* overlays, QWidget* parent = nullptr);

    // For tests: the parts as shown.
    QLabel* countLabel() const { return m_count; }
    VeskButton* openButton() const { return m_open; }
    VeskButton* connectButton() const { return m_connect; }
    VeskButton* sendButton() const { return m_send; }
    QLabel* emptyLabel() const { return m_empty; }
    ClampedLabel* connectionLabel() const { return m_connection; }
    QLabel* reportLabel() const { return m_report; }
    // The rows' texts as "Kind|text".
    QStringList rows() const;

    void push();

private:
    // Everything, or (rows false) all but the fact rows.
    void refresh(bool rows = true);

    QPointer<BoardDocument> m_document;
    Orders& m_orders;
    QUuid m_tile;
    QString m_cwd;
    MemoryStore& m_store;
    ConnectMode* m_connectMode;
    Overlays* m_overlays;
    QString m_reportText;
    QLabel* m_count = nullptr;
    VeskButton* m_open = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_empty = nullptr;
    ClampedLabel* m_connection = nullptr;
    QLabel* m_report = nullptr;
    VeskButton* m_connect = nullptr;
    VeskButton* m_send = nullptr;
};

} // namespace vesk
