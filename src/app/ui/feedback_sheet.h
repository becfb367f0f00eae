#pragma once
// The feedback form over the window: a free text, an optional contact address, "Send". Its
// state starts empty each time it is made; it closes by setting the window's Feedback closed.
// Without a configured endpoint it says so and sends nothing.
#include "app/feedback.h"
#include "ui_kit/sheet_overlay.h"

#include <QString>
#include <QUrl>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vesk {

class FeedbackSheet : public SheetOverlay {
    Q_OBJECT
public:
    // Posts to `endpoint` (Feedback::endpoint() when not given); closes by closing `feedback`
    // (outliving the sheet).
    FeedbackSheet(QWidget* host, Feedback& feedback, std::optional<QUrl> endpoint = Feedback::endpoint());

    // Shows a new sheet over `host` each time `feedback` opens, removes it when it closes.
    static void follow(QWidget* host, Feedback& feedback);

    // Starts a post from the current fields.
    void send();

    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    const std::optional<QString>& problem() const { return m_problem; }

    QLabel* titleLabel() const { return m_title; }
    QPlainTextEdit* textEdit() const { return m_text; }
    QLineEdit* contactField() const { return m_contact; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* problemLabel() const { return m_problemLabel; }
    QLabel* footerLabel() const { return m_footer; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void closeSheet();

    Feedback& m_feedback;
    std::optional<QUrl> m_endpoint;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_problem;

    QLabel* m_title = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_thanks = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_contact = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_problemLabel = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace vesk
