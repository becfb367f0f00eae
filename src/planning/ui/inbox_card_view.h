#pragma once
// The inbox card: the questions agents asked through ask_user, open ones first with their
// choices and an answer field, answered ones below. An answer is stored in the tile and typed
// into the asking agent console. The card shows its tile in the open board's document; only
// the drafts of answers live in the view.
#include "board/board_fwd.h"
#include "records/agent_question.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class LinkedAgentsCaption;
class Orders;

class InboxCardView : public QWidget {
    Q_OBJECT
public:
    // Answers go as orders through `orders`, which outlives the card.
    InboxCardView(BoardDocument* document, Orders& orders, const QUuid& tile, QWidget* parent = nullptr);

    const QUuid& tile() const { return m_tile; }
    QLabel* badge() const { return m_badge; }
    LinkedAgentsCaption* caption() const { return m_caption; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* row(const QUuid& question) const { return m_rows.value(question); }
    QPlainTextEdit* answerField(const QUuid& question) const;
    QToolButton* sendButton(const QUuid& question) const;
    QString draft(const QUuid& question) const { return m_drafts.value(question); }
    void setDraft(const QUuid& question, const QString& text);
    // Answers with the question's draft.
    void send(const QUuid& question);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<AgentQuestion> questions() const;
    void refresh();
    void refreshHeader();
    QWidget* openRow(const AgentQuestion& q);
    QWidget* answeredRow(const AgentQuestion& q);
    QWidget* who(const AgentQuestion& q, QWidget* parent);
    void syncDraft(const QUuid& question);

    QPointer<BoardDocument> m_document;
    Orders& m_orders;
    QUuid m_tile;
    QLabel* m_badge = nullptr;
    LinkedAgentsCaption* m_caption = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QHash<QUuid, QWidget*> m_rows;
    QHash<QUuid, bool> m_rowOpen;
    QHash<QUuid, QString> m_drafts;
};

} // namespace vesk
