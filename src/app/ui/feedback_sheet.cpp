/*
 * Builds the feedback form, posts it and switches the card to a thank-you view once the post
 * succeeds. follow() ties sheets to a Feedback object: each opening makes a new sheet and each
 * closing discards it, so no input carries over. Within a sheet, send() and the reply to its post
 * change m_sending, m_problem and m_sent, and refresh() turns these into what is visible and
 * enabled. Closing goes through the Feedback object, whose openChanged signal then reaches both
 * the sheet and follow().
 */
#include "app/ui/feedback_sheet.h"
#include "ui_kit/layer_fade.h"

#include "app/feedback.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace vesk {

namespace {
// Only blanks and tabs: a contact keeps any line breaks the user typed.
QString trimBlanks(const QString& s)
{
    // The kept part is [begin, end). For a string of blanks only, the first loop runs begin up to
    // end, the second does not start, and the result is empty.
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}
} // namespace

// Both views are built at once into the same card, and refresh() shows one of them. Without an
// endpoint the form still appears, but with an explanation in place of the invitation and with its
// fields disabled.
FeedbackSheet::FeedbackSheet(QWidget* host, Feedback& feedback, std::optional<QUrl> endpoint)
    : SheetOverlay(host, 480, 22, 12, 16)
    , m_feedback(feedback)
    , m_endpoint(std::move(endpoint))
{
    QVBoxLayout* column = cardLayout();
    m_title = Theme::wrappedLabel(QStringLiteral("Send feedback"),
                                  Theme::systemFont(17, QFont::Bold), Theme::text(), card());
    column->addWidget(m_title);

    m_form = new QWidget(card());
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    form->addWidget(Theme::wrappedLabel(m_endpoint ? QStringLiteral("What works, what doesn't, what you'd like to see. Vesk adds its version and your system.")
                                     : Feedback::notConfigured()
                                           + QStringLiteral(" Set VESK_FEEDBACK_URL to the address of a feedback service to send it from here."), Theme::systemFont(12.5), Theme::textSecondary(), m_form));

    m_text = new QPlainTextEdit(m_form);
    m_text->setFont(Theme::systemFont(13));
    m_text->setFixedHeight(170);
    Styles::formField(m_text, 9, 8);
    // Tab moves on to the contact field instead of putting a tab character into the text.
    m_text->setTabChangesFocus(true);
    form->addWidget(m_text);

    m_contact = new QLineEdit(m_form);
    m_contact->setPlaceholderText(QStringLiteral("Your email, if you'd like a reply (optional)"));
    m_contact->setFont(Theme::systemFont(12.5));
    m_contact->setFixedHeight(30);
    Styles::formField(m_contact, 8, 0, 10);
    form->addWidget(m_contact);

    // Exactly what the post adds besides the text and the contact.
    m_footer = Theme::wrappedLabel(Feedback::version() + QStringLiteral(" · ") + Feedback::systemText(),
                                   Theme::systemFont(11), Theme::textTertiary(), m_form);
    // Replaces the font given to wrappedLabel() above with the terminal font at 11 pixels.
    m_footer->setFont([] { QFont f = Theme::terminalFont(); f.setPixelSize(11); return f; }());
    form->addWidget(m_footer);

    m_problemLabel = Theme::wrappedLabel(QString(), Theme::systemFont(11.5), Theme::amber(), m_form);
    // Lets the user select and copy the error text.
    m_problemLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problemLabel->hide();
    form->addWidget(m_problemLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_form);
    Styles::flatPushButton(m_cancel, Theme::textTertiary(), QStringLiteral("4px 6px"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_cancel);
    m_send = new VeskButton(QStringLiteral("Send"), true, m_form);
    buttons->addWidget(m_send);
    form->addLayout(buttons);
    column->addWidget(m_form);

    m_thanks = new QWidget(card());
    auto* thanks = new QVBoxLayout(m_thanks);
    thanks->setContentsMargins(0, 0, 0, 0);
    thanks->setSpacing(12);
    thanks->addWidget(Theme::wrappedLabel(QStringLiteral("It's on its way. If you left an email, you'll get a reply there."),
                                          Theme::systemFont(13), Theme::textSecondary(), m_thanks));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = new VeskButton(QStringLiteral("Close"), true, m_thanks);
    closeRow->addWidget(m_close);
    thanks->addLayout(closeRow);
    m_thanks->hide();
    column->addWidget(m_thanks);

    // Send depends on whether there is text, so each edit works the state out again.
    connect(m_text, &QPlainTextEdit::textChanged, this, &FeedbackSheet::refresh);
    connect(m_send, &QPushButton::clicked, this, &FeedbackSheet::send);
    connect(m_cancel, &QPushButton::clicked, this, &FeedbackSheet::closeSheet);
    connect(m_close, &QPushButton::clicked, this, &FeedbackSheet::closeSheet);
    // The backdrop closes the sheet, except while a post is under way.
    connect(this, &SheetOverlay::backdropClicked, this, [this] {
        if (!m_sending)
            closeSheet();
    });
    // This only hides the sheet; deleting it is the part of follow().
    connect(&m_feedback, &Feedback::openChanged, this, [this](bool open) {
        if (!open)
            hide();
    });
    // Brings the widgets in line with the initial state before the sheet is first shown.
    refresh();
    show();
    m_text->setFocus();
}

void FeedbackSheet::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the sheet in every state, also while a post is under way; Return closes the
    // thank-you view.
    if (event->key() == Qt::Key_Escape) {
        closeSheet();
        return;
    }
    // Qt reports the main Return key and the keypad's Enter as different keys. While the form is
    // up both go on to the base class.
    if (m_sent && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        closeSheet();
        return;
    }
    SheetOverlay::keyPressEvent(event);
}

void FeedbackSheet::follow(QWidget* host, Feedback& feedback)
{
    QPointer<QWidget> guard(host);
    // The function is static and has no object to keep the current sheet in, so the handler shares
    // this holder from one signal to the next. The inner QPointer turns null if the sheet is
    // destroyed some other way, for instance along with the host.
    auto sheet = std::make_shared<QPointer<FeedbackSheet>>();
    // With the host as context, the connection ends when the host is destroyed.
    QObject::connect(&feedback, &Feedback::openChanged, host, [guard, sheet, f = &feedback](bool open) {
        // An existing sheet is removed on either signal, so a repeated opening replaces it instead
        // of stacking a second. Deletion is deferred because the signal can come out of the
        // sheet's own closeSheet(), which still calls hide() on itself afterwards.
        if (*sheet) {
            if (guard)
                LayerFade::out(*sheet, guard, 1.0, Qt::AlignCenter, 200);
            (*sheet)->deleteLater();
        }
        *sheet = nullptr;
        if (open && guard) {
            // The cover is made before the sheet, and a newer sibling is stacked above an older
            // one, so it has to be raised again to lie over the sheet. It is held weakly and may
            // be null.
            QPointer<QWidget> cover = LayerFade::reveal(guard, guard->rect(), 200);
            *sheet = new FeedbackSheet(guard, *f);
            if (cover)
                cover->raise();
        }
    });
}

void FeedbackSheet::send()
{
    // The same conditions disable the button in refresh(), but send() is public and can be called
    // without it. Text of whitespace only counts as empty.
    if (!m_endpoint || m_sending || m_text->toPlainText().trimmed().isEmpty())
        return;
    m_sending = true;
    // Removes the message of an earlier failed attempt while the new one runs.
    m_problem.reset();
    refresh();
    // The text is posted exactly as typed, as trimming served only the check above; the contact
    // loses its outer blanks and tabs.
    const QString text = m_text->toPlainText();
    const QString contact = trimBlanks(m_contact->text());
    // An empty problem means success. After a failure m_sent stays false, so the form remains with
    // its text and Send can be used again.
    Feedback::post(*m_endpoint, text, contact, this, [this](std::optional<QString> problem) {
        m_problem = std::move(problem);
        m_sending = false;
        m_sent = !m_problem;
        refresh();
    });
}

void FeedbackSheet::closeSheet()
{
    // Setting the shared state lets follow() drop the sheet; hide() takes it off the screen in any
    // case, without relying on the signal.
    m_feedback.setOpen(false);
    hide();
}

// Works out the widgets from the state alone, so it can be called at any time and as often as
// needed. A change to m_sending, m_sent or m_problem shows only after this has run.
void FeedbackSheet::refresh()
{
    m_title->setText(m_sent ? QStringLiteral("Thank you!") : QStringLiteral("Send feedback"));
    m_form->setVisible(!m_sent);
    m_thanks->setVisible(m_sent);
    m_send->setText(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    m_send->setEnabled(m_endpoint && !m_sending && !m_text->toPlainText().trimmed().isEmpty());
    m_text->setEnabled(bool(m_endpoint));
    m_contact->setEnabled(bool(m_endpoint));
    m_problemLabel->setVisible(bool(m_problem));
    // The message is worded from both the problem and the endpoint, so both must be there.
    if (m_problem && m_endpoint)
        m_problemLabel->setText(Feedback::problemText(*m_problem, *m_endpoint));
    // The field that had the focus is now hidden with the form, so the focus moves to the one
    // button left.
    if (m_sent)
        m_close->setFocus();
    update();
}

} // namespace vesk

#include "moc_feedback_sheet.cpp"
