#pragma once
// The styled modal alert every confirmation and prompt of the application is shown in (through
// `Prompts`, ui_kit/alert_prompts.h). The asker sets the message, the informative text, an
// optional accessory widget and the buttons, then presents it: it shows modal over its window
// and returns at once (no event loop of its own); `finished` tells when it closed and
// response() what was chosen. The first added button is the default (Return) and answers
// firstButton; the second answers secondButton, and so on. Esc answers the button titled
// "Cancel" when there is one, else `cancelled`.
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class VeskAlert : public QDialog {
    Q_OBJECT
public:
    static constexpr int firstButton = 1000;
    static constexpr int secondButton = 1001;
    static constexpr int thirdButton = 1002;
    static constexpr int cancelled = 0;

    // A new alert in the application's style, parented to the active window when `parent` is
    // null. Outside an installed package it shows the application's icon.
    static std::unique_ptr<VeskAlert> vesk(QWidget* parent = nullptr);

    explicit VeskAlert(QWidget* parent = nullptr);

    void setMessageText(const QString& text);
    QString messageText() const;
    void setInformativeText(const QString& text);
    QString informativeText() const;

    // The alert's icon; a null pixmap shows none.
    void setIconPixmap(const QPixmap& pixmap);
    QPixmap iconPixmap() const;

    // A widget shown below the texts (a text field, a list ...). The alert owns it.
    void setAccessoryView(QWidget* view);
    QWidget* accessoryView() const { return m_accessory; }

    // The widget that has the keyboard focus when the alert opens (the default button when unset).
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }

    // Adds a button; the first one added is the default button. Buttons sit right-aligned,
    // the first one rightmost.
    QPushButton* addButton(const QString& title);
    const QList<QPushButton*>& buttons() const { return m_buttons; }

    // Shows the alert, window-modal over its parent (application-modal without one), and
    // returns at once. When it closes, `finished` is emitted and response() holds
    // firstButton + the index of the chosen button, or the Esc answer described above.
    void present();

    // The answer of the last showing (cancelled before any).
    int response() const { return m_response; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void finishWith(int response);

    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QVBoxLayout* m_textColumn = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QWidget* m_accessory = nullptr;
    QWidget* m_initialFocus = nullptr;
    QList<QPushButton*> m_buttons;
    int m_response = cancelled;
};

// True in an installed package (the build option for packages), where alerts keep their
// platform look and the application icon comes from the desktop entry.
bool isPackaged();

// Sets the application's window icon from the resource "AppIcon.png" (an installed package
// prefers the icon theme's "vesk"). Answers whether an icon was set.
bool installApplicationIcon();

} // namespace vesk
