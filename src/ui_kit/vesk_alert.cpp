/*
 * Builds a modal alert from a picture, two texts, an optional widget and a row of buttons, and
 * reports which button closed it. The constructor makes the labels and layouts; the setters fill
 * them and hide what is empty, and present() shows the result without blocking. A click closes
 * through finishWith(), Esc or closing the window through reject(); both store m_response before
 * QDialog emits `finished`, so a handler can already read response(). The factory takes its
 * picture from QApplication::windowIcon(), so an application icon has to be set before an alert is
 * made.
 */
#include "ui_kit/vesk_alert.h"

#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/vesk_resources.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {
constexpr int iconSide = 64;
constexpr int textWidth = 300;
} // namespace

// Fixed at compile time by VESK_PACKAGED; nothing is probed at run time.
bool isPackaged()
{
#ifdef VESK_PACKAGED
    return true;
#else
    return false;
#endif
}

bool installApplicationIcon()
{
    QIcon icon;
    if (const std::optional<QUrl> url = VeskResources::url(QStringLiteral("AppIcon.png")))
        icon = QIcon(url->toLocalFile());
    // An installed package also puts the icon into the desktop's icon theme, where the user's
    // theme may replace it.
    if (isPackaged())
        icon = QIcon::fromTheme(QStringLiteral("vesk"), icon);
    // With neither a resource file nor a theme icon, the window icon set earlier stays untouched.
    if (icon.isNull())
        return false;
    QApplication::setWindowIcon(icon);
    return true;
}

std::unique_ptr<VeskAlert> VeskAlert::vesk(QWidget* parent)
{
    // activeWindow() is null while no window of the application is active; the alert then has no
    // parent and present() makes it application-modal.
    if (!parent)
        parent = QApplication::activeWindow();
    auto alert = std::make_unique<VeskAlert>(parent);
    if (!isPackaged()) {
        const QIcon appIcon = QApplication::windowIcon();
        if (!appIcon.isNull())
            alert->setIconPixmap(appIcon.pixmap(iconSide, iconSide));
    }
    return alert;
}

VeskAlert::VeskAlert(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setWindowTitle(QApplication::applicationDisplayName());

    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::surface2());
    p.setColor(QPalette::WindowText, Theme::text());
    p.setColor(QPalette::Text, Theme::text());
    p.setColor(QPalette::Base, Theme::surface1());
    setPalette(p);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSide, iconSide);
    m_icon->setAlignment(Qt::AlignCenter);
    // A hidden widget takes no room in a layout, so without a picture the texts start at the left
    // margin.
    m_icon->hide();
    top->addWidget(m_icon, 0, Qt::AlignTop);

    m_textColumn = new QVBoxLayout;
    m_textColumn->setSpacing(8);
    // Alert texts often carry names and replies from agents and other people: always plain text.
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(Theme::systemFont(13, QFont::Bold));
    // A word-wrapped label needs a settled width for its height to follow from the text.
    m_message->setFixedWidth(textWidth);
    m_message->hide();
    m_informative = new QLabel(this);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    m_informative->setFont(Theme::systemFont(11.5));
    m_informative->setFixedWidth(textWidth);
    QPalette ip = m_informative->palette();
    ip.setColor(QPalette::WindowText, Theme::textSecondary());
    m_informative->setPalette(ip);
    m_informative->hide();
    m_textColumn->addWidget(m_message);
    m_textColumn->addWidget(m_informative);
    top->addLayout(m_textColumn, 1);
    outer->addLayout(top);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    // The stretch stays item 0 and pushes the buttons to the right edge. addButton() relies on it
    // by inserting at 1: adding A, B, C gives stretch, C, B, A.
    m_buttonRow->addStretch(1);
    outer->addLayout(m_buttonRow);
    // Holds the dialog at its size hint: it follows changes of texts, picture, accessory and
    // buttons, and the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void VeskAlert::setMessageText(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

QString VeskAlert::messageText() const { return m_message->text(); }

void VeskAlert::setInformativeText(const QString& text)
{
    m_informative->setText(text);
    m_informative->setVisible(!text.isEmpty());
}

QString VeskAlert::informativeText() const { return m_informative->text(); }

void VeskAlert::setIconPixmap(const QPixmap& pixmap)
{
    // Scales to fit the square and keeps the proportions: 128 x 64 becomes 64 x 32, centred by the
    // label.
    m_icon->setPixmap(pixmap.isNull() ? QPixmap() : pixmap.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_icon->setVisible(!pixmap.isNull());
}

QPixmap VeskAlert::iconPixmap() const { return m_icon->pixmap(); }

void VeskAlert::setAccessoryView(QWidget* view)
{
    // Setting the same widget again must stop here, or the steps below would schedule the widget
    // in use for deletion.
    if (m_accessory == view)
        return;
    if (m_accessory) {
        m_textColumn->removeWidget(m_accessory);
        m_accessory->deleteLater();
    }
    m_accessory = view;
    if (view) {
        view->setParent(this);
        m_textColumn->addWidget(view);
        // setParent() hides the widget, so it has to be shown again.
        view->show();
    }
}

QPushButton* VeskAlert::addButton(const QString& title)
{
    // Position in m_buttons and offset of the answer at once: the third button has index 2 and
    // answers 1002. reject() counts on the same order.
    const int index = int(m_buttons.size());
    auto* button = new VeskButton(title, index == 0, this);
    // Only the first button answers Return, whichever button has the focus.
    button->setAutoDefault(false);
    button->setDefault(index == 0);
    connect(button, &QPushButton::clicked, this, [this, index] { finishWith(firstButton + index); });
    // The first button sits rightmost; later ones go to its left.
    m_buttonRow->insertWidget(1, button);
    m_buttons.append(button);
    return button;
}

void VeskAlert::present()
{
    // Clears the answer of an earlier showing, so response() does not report it while the alert is
    // open again.
    m_response = cancelled;
    // An alert always offers a way out.
    if (m_buttons.isEmpty())
        addButton(QStringLiteral("OK"));
    if (parentWidget()) {
        open(); // window-modal
        return;
    }
    setWindowModality(Qt::ApplicationModal);
    setResult(0);
    show();
}

// Looks for the exact title "Cancel", and the first match wins: with "Delete" and "Cancel" added
// in that order, Esc answers 1001. A title with a mnemonic or in another language does not match
// and leaves `cancelled`.
void VeskAlert::reject()
{
    int answer = cancelled;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->text() == QLatin1String("Cancel")) {
            answer = firstButton + i;
            break;
        }
    }
    m_response = answer;
    QDialog::reject();
}

// A click on a button, even "Cancel", ends with QDialog::Accepted, while Esc ends with Rejected.
// Read response(), not the dialog's result, to learn the choice.
void VeskAlert::finishWith(int response)
{
    m_response = response;
    done(response == cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void VeskAlert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The button list can be empty here only if the alert was shown without present().
    QWidget* target = m_initialFocus ? m_initialFocus : (m_buttons.isEmpty() ? nullptr : m_buttons.first());
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace vesk

#include "moc_vesk_alert.cpp"
