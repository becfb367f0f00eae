/*
 * Lets the user describe a diagram and pick a running agent, and shows a chip while a diagram is
 * awaited. The form's Return key and Draw button both end in send(), which checks the input again,
 * picks a free place on the board and hands the request to Ink's diagrams(). The chip never talks
 * to the form: it reads the awaited diagrams from the same Ink and refreshes on its signal.
 */
#include "ink/ui/agent_diagram_form.h"

#include "ui_kit/claude_icon.h"
#include "ui_kit/mini_spinner.h"
#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "board/board_document.h"
#include "board/board_ops.h"
#include "ink/agent_diagram.h"
#include "ink/ink_state.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Return sends; Shift+Return breaks the line.
class WhatField : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // May stay empty; Return is then still consumed and adds no line break.
    std::function<void()> onReturn;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Only Shift is tested, so Return with Control or Alt sends as well, and so does Enter on
        // the keypad.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            if (onReturn)
                onReturn();
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};

} // namespace

// ---- The form --------------------------------------------------------------------------------

AgentDiagramForm::AgentDiagramForm(BoardDocument* document, Ink& ink, Orders& orders, std::function<void()> done,
                                   QWidget* parent)
    : QWidget(parent), m_document(document), m_ink(ink), m_orders(orders), m_done(std::move(done))
{
    setObjectName(QStringLiteral("diagram-form"));
    setFixedWidth(380);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    l->addWidget(Theme::sectionLabel(QStringLiteral("Diagram by agent"), this));

    auto* what = new WhatField(this);
    m_what = what;
    what->setPlaceholderText(QStringLiteral("Repo architecture: modules and dependencies"));
    what->setFont(Theme::systemFont(13));
    what->setTabChangesFocus(true);
    const int line = QFontMetrics(what->font()).lineSpacing();
    what->setMinimumHeight(3 * line + 16);
    what->setMaximumHeight(6 * line + 16);
    what->setFixedHeight(3 * line + 16);
    Styles::promptField(what);
    what->onReturn = [this] { send(); };
    // The field grows from three to six lines with its text.
    connect(what->document(), &QTextDocument::contentsChanged, this, [what, line] {
        // A QPlainTextEdit's document reports its height in lines, not pixels. With a line spacing
        // of 16, five lines give 5 * 16 + 16 = 96 pixels, and from six lines on the height stays
        // at 112.
        const int lines = std::clamp(int(what->document()->size().height()), 3, 6);
        what->setFixedHeight(lines * line + 16);
    });
    l->addWidget(what);
    l->addWidget(Theme::sectionLabel(QStringLiteral("Who draws"), this));

    // Read once while the form is built; agents that start or stop later do not change the
    // buttons.
    const auto agents = AgentDiagram::agents(orders.consoles().sessions(), orders.terminals().table(),
                                             orders.consoles().titles());
    m_draw = new VeskButton(QStringLiteral("Draw"), true, this);
    if (agents.empty()) {
        m_none = Theme::plainLabel(QStringLiteral("No running Claude \u2014 add an agent to the board."),
                                   Theme::systemFont(12), Theme::textTertiary(), this);
        l->addWidget(m_none);
    } else {
        // The first agent is preselected, so a choice exists without a click. With no agents
        // m_agent stays empty and send() refuses.
        m_agent = agents.front().first;
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        for (const auto& [id, title] : agents)
            m_pills << new PillButton(title, id == *m_agent, this);
        for (int i = 0; i < m_pills.size(); ++i) {
            row->addWidget(m_pills[i]);
            // The id is copied into the handler because the agents list is local to this
            // constructor and gone by the time of a click.
            connect(m_pills[i], &QAbstractButton::clicked, this, [this, i, id = agents[std::size_t(i)].first] {
                m_agent = id;
                for (int j = 0; j < m_pills.size(); ++j)
                    m_pills[j]->setSelected(j == i);
                follow();
            });
        }
        row->addStretch(1);
        l->addLayout(row);
    }
    l->addWidget(Theme::wrappedLabel(QStringLiteral("The agent writes a file to diagrams/ \u2014 the shapes appear on the "
                                                    "board, and you can move and edit them."),
                                     Theme::systemFont(11), Theme::textTertiary(), this));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_draw);
    l->addLayout(actions);
    connect(m_draw, &QAbstractButton::clicked, this, [this] { send(); });
    connect(what, &QPlainTextEdit::textChanged, this, &AgentDiagramForm::follow);
    // Sets the button's first state, since neither a text change nor a pill click has happened
    // yet.
    follow();
    // Waits for the next turn of the event loop, so the focus is set after the form has been built
    // and its creator has had a chance to show it. Passing the field as context drops the call if
    // the field is destroyed before then.
    QTimer::singleShot(0, what, [what] { what->setFocus(); });
}

void AgentDiagramForm::follow()
{
    m_draw->setEnabled(AgentDiagram::canSend(m_what->toPlainText(), m_agent));
}

bool AgentDiagramForm::send()
{
    // m_document is a QPointer and turns null when the document is destroyed while the form is
    // open.
    if (!m_document || !m_agent)
        return false;
    const Board& board = m_document->board();
    if (!board.repo)
        return false;
    const QString what = m_what->toPlainText();
    // Checked here as well as in follow(), because Return calls send() directly and does not pass
    // through the disabled button.
    if (!AgentDiagram::canSend(what, m_agent))
        return false;
    const BoardOps::Placement& placement = m_document->placement();
    // The place is settled before the diagram exists, so a fixed reserved size is used in its
    // stead.
    const QPointF target = BoardOps::freeOrigin(board, placement.view, AgentDiagram::kReservedSize, placement.drawings);
    if (!m_ink.diagrams().request(m_orders, what, m_agent, board.repo->toLocalFile(), board.id, target))
        return false;
    // Runs last, after the request has succeeded; the callback may close the form, so no member is
    // touched after it.
    if (m_done)
        m_done();
    return true;
}

// ---- The chip --------------------------------------------------------------------------------

DrawingChip::DrawingChip(Ink& ink, const ConsoleStatus& consoles, QWidget* parent)
    : AccentCapsulePanel(parent), m_ink(ink), m_consoles(consoles)
{
    setObjectName(QStringLiteral("drawing-chip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(new ClaudeIcon(13, std::nullopt, this), 0, Qt::AlignVCenter);
    m_text = Theme::plainLabel(QString(), Theme::systemFont(12, QFont::Medium), Theme::text(), this);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addWidget(new MiniSpinner(this, 12), 0, Qt::AlignVCenter);
    connect(&ink, &Ink::drawingsChanged, this, &DrawingChip::refresh);
    connect(&consoles, &ConsoleStatus::titlesChanged, this, &DrawingChip::refresh);
    // If diagrams are already awaited, this emits wantedChanged before the creator can connect to
    // it, so the creator has to read wanted() once itself.
    refresh();
}

bool DrawingChip::wanted() const { return m_wanted; }

QString DrawingChip::text() const { return m_text->text(); }

void DrawingChip::refresh()
{
    const auto& drawings = m_ink.drawings();
    const bool wanted = !drawings.isEmpty();
    if (wanted) {
        // QMap orders by key, so this is the diagram with the lowest file path, not the oldest
        // request. With "/r/a" and "/r/b" awaited, the agent of "/r/a" is named even if "/r/b" was
        // asked for first.
        const QUuid agent = drawings.first().agent;
        m_text->setText(m_consoles.title(agent, QStringLiteral("Agent"))
                        + QStringLiteral(" is drawing a diagram\u2026"));
        adjustSize();
    }
    // Emitted only when the answer flips: going from one awaited diagram to two updates the text
    // without a signal. When the last one goes, the old text stays in the label.
    if (wanted != m_wanted) {
        m_wanted = wanted;
        Q_EMIT wantedChanged();
    }
}

} // namespace vesk

#include "moc_agent_diagram_form.cpp"
