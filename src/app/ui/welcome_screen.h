#pragma once
// The first-run card over the window: three checks (claude installed, signed in, live status
// on) with what to do for each failed one, and the way to open a project folder.
#include "app/welcome.h"
#include "ui_kit/mini_spinner.h"
#include "ui_kit/sheet_overlay.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vesk {

class WelcomeScreen : public SheetOverlay {
    Q_OBJECT
public:
    struct Actions {
        // Asks for a project folder and opens its board.
        std::function<void()> openRepo;
        // Installs the live-status hooks after the "liveStatus" default was turned on.
        std::function<void()> liveStatusTurnedOn;
        // The install check (none: the tool detection); called on a worker thread.
        Welcome::InstalledProbe installed;
    };

    // Runs check() at once. Its buttons close `welcome` (outliving the card).
    WelcomeScreen(QWidget* host, Welcome& welcome, Actions actions);

    // Shows a new card over `host` each time `welcome` opens (and at once when it is open
    // already), removes it when it closes.
    static void follow(QWidget* host, Welcome& welcome, Actions actions);

    // Runs both machine checks again: rows 1 and 2 go back to their busy state first.
    void check();

    static QString installCommand() { return QStringLiteral("npm install -g @anthropic-ai/claude-code"); }

    const std::optional<bool>& installed() const { return m_installed; }
    const std::optional<bool>& signedIn() const { return m_signedIn; }

    // Row i (0..2): its title, whether its spinner shows, whether its detail shows, its state
    // symbol name (empty while busy).
    struct RowView {
        QString title;
        bool busy;
        bool detailShown;
        QString symbol;
    };
    RowView row(int index) const;
    // The copy button of row i's command (rows 0 and 1).
    QPushButton* copyButton(int index) const;
    QPushButton* turnOnButton() const { return m_turnOn; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QPushButton* laterButton() const { return m_later; }
    QPushButton* openButton() const { return m_open; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QLabel* title = nullptr;
        QLabel* stateIcon = nullptr;
        MiniSpinner* spinner = nullptr;
        QWidget* detail = nullptr;
        QPushButton* copy = nullptr;
        QString symbol;
    };
    void addRow(QWidget* box, const QString& title, const QString& hint, const std::optional<QString>& command, bool optional);
    void setRow(int index, std::optional<bool> state);
    void refresh();

    Welcome& m_welcome;
    Actions m_actions;
    std::optional<bool> m_installed;
    std::optional<bool> m_signedIn;
    std::vector<Row> m_rows;
    QPushButton* m_turnOn = nullptr;
    QPushButton* m_checkAgain = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_open = nullptr;
};

} // namespace vesk
