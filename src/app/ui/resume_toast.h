#pragma once
// The notice at the top right when two or more consoles wait to resume their conversations:
// "Yes" asks every console to resume (resumeAllRequested), the cross hides it for as long as this
// toast lives.
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace vesk {

class ConsoleStatus;

class ResumeAllToast : public QWidget {
    Q_OBJECT
public:
    // Follows the consoles waiting to resume in `consoles`, which outlives the toast.
    explicit ResumeAllToast(const ConsoleStatus& consoles, QWidget* parent = nullptr);

    bool dismissed() const { return m_dismissed; }
    // Whether the toast has something to show.
    bool wanted() const;
    QString detailText() const;
    QAbstractButton* yesButton() const { return m_yes; }
    QAbstractButton* hideButton() const { return m_hide; }

Q_SIGNALS:
    void wantedChanged();
    // "Yes": every console still asking continues its conversation.
    void resumeAllRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    const ConsoleStatus& m_consoles;
    bool m_dismissed = false;
    QLabel* m_detail = nullptr;
    QAbstractButton* m_yes = nullptr;
    QAbstractButton* m_hide = nullptr;
};

} // namespace vesk
