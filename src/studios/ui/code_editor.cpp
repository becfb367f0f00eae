#include "studios/ui/code_editor.h"

#include "ui_kit/theme.h"
#include "studios/ui/code_highlighter.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace vesk {

// A document made on a worker, deleted with the last reference unless the editor took it.
struct LoadedText {
    QTextDocument* document = nullptr;
    ~LoadedText() { delete document; }
};

namespace {

const QFont& editorFont()
{
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

// The document's characters as they were given: toPlainText() would also turn no-break
// spaces into spaces and line separators into line feeds.
QString plainText(const QTextDocument* document)
{
    QString text = document->toRawText();
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

} // namespace

class LineNumbers : public QWidget {
public:
    explicit LineNumbers(CodeTextEdit* edit) : QWidget(edit), m_edit(edit) {}

protected:
    void paintEvent(QPaintEvent* event) override { m_edit->paintRuler(event); }

private:
    CodeTextEdit* m_edit;
};

CodeTextEdit::CodeTextEdit(QWidget* parent) : QPlainTextEdit(parent), m_ruler(new LineNumbers(this))
{
    setViewportMargins(kRulerWidth, 0, 0, 0);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDefaultFont(editorFont());
    document()->setDocumentMargin(8);
    setFont(editorFont());
    QPalette p = palette();
    p.setColor(QPalette::Base, Theme::surface1());
    p.setColor(QPalette::Text, Theme::text());
    p.setColor(QPalette::Highlight, Theme::accent().darker(160));
    p.setColor(QPalette::HighlightedText, Theme::text());
    setPalette(p);
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(2);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            m_ruler->scroll(0, dy);
        else
            m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
    });
}

void CodeTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    m_ruler->setGeometry(QRect(cr.left(), cr.top(), kRulerWidth, cr.height()));
}

void CodeTextEdit::insertFromMimeData(const QMimeData* source)
{
    // Styled text arrives as plain text.
    if (source->hasText())
        insertPlainText(source->text());
}

std::vector<CodeTextEdit::Label> CodeTextEdit::visibleLabels() const
{
    std::vector<Label> out;
    if (document()->isEmpty())
        return out;  // an empty document has no line numbers, not even a 1
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int bottom = viewport()->height();
    const QTextBlock last = document()->lastBlock();
    while (block.isValid() && top <= bottom) {
        // The empty line after a final line break has no number.
        if (block == last && block.length() <= 1 && block.previous().isValid())
            break;
        const int lineHeight = qRound(block.layout()->lineCount() > 0 ? block.layout()->lineAt(0).height()
                                                                       : fontMetrics().height());
        if (block.isVisible())
            out.push_back({block.blockNumber() + 1, top, lineHeight});
        top += qRound(blockBoundingRect(block).height());
        block = block.next();
    }
    return out;
}

void CodeTextEdit::paintRuler(QPaintEvent* event)
{
    QPainter painter(m_ruler);
    painter.fillRect(event->rect(), Theme::surface1());
    QFont f = Theme::systemFont(10.5);
    painter.setFont(f);
    painter.setPen(Theme::textTertiary());
    const QFontMetrics fm(f);
    for (const Label& l : visibleLabels()) {
        const QString label = QString::number(l.number);
        const int x = kRulerWidth - fm.horizontalAdvance(label) - 8;
        const int y = l.top + (l.height - fm.height()) / 2 + fm.ascent();
        painter.drawText(x, y, label);
    }
}

CodeEditor::CodeEditor(const QString& text, const QString& ext, QWidget* parent)
    : QWidget(parent), m_edit(new CodeTextEdit(this)), m_findBar(new QWidget(this)), m_findField(new QLineEdit(m_findBar))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(10, 6, 10, 6);
    m_findField->setPlaceholderText(QStringLiteral("Find"));
    findLayout->addWidget(m_findField, 1);
    auto* done = new QToolButton(m_findBar);
    done->setText(QStringLiteral("Done"));
    findLayout->addWidget(done);
    m_findBar->setAutoFillBackground(true);
    m_findBar->hide();
    layout->addWidget(m_findBar);
    layout->addWidget(m_edit, 1);

    m_ext = ext;
    m_reported = text;
    if (text.size() > CodeHighlighter::kSliceFrom) {
        load(text);
    } else {
        m_edit->setPlainText(text);
        m_highlighter = new CodeHighlighter(m_edit->document(), ext);
        m_highlighter->rehighlight();
    }
    // A long text gets its colours a slice at a time; what is on screen gets them first.
    connect(m_edit, &QPlainTextEdit::updateRequest, this, [this] {
        if (!m_highlighter || m_highlighter->complete())
            return;
        const QRect shown = m_edit->viewport()->rect();
        m_highlighter->formatNow(m_edit->cursorForPosition(shown.topLeft()).block(),
                                 m_edit->cursorForPosition(shown.bottomRight()).position());
    });

    // Format changes of the colouring also say "changed": only a new text is an edit.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingText || m_loading)
            return;
        QString now = plainText(m_edit->document());
        if (now == m_reported)
            return;
        m_reported = std::move(now);
        Q_EMIT edited(m_reported);
    });
    connect(m_findField, &QLineEdit::textEdited, this, [this] { find(false); });
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { find(true); });
    connect(done, &QToolButton::clicked, this, &CodeEditor::hideFind);
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    findKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findKey, &QShortcut::activated, this, &CodeEditor::showFind);
}

void CodeEditor::load(const QString& text)
{
    // The document of a long text is built on a worker (its blocks take seconds to make) and
    // taken into the view when ready; until then the view is empty and read-only. The watcher
    // is the editor's child: a result that comes back after the editor is gone goes nowhere.
    m_loading = true;
    m_edit->setReadOnly(true);
    delete m_load;
    m_load = new QFutureWatcher<std::shared_ptr<LoadedText>>(this);
    const QFont font = m_edit->document()->defaultFont();
    const qreal margin = m_edit->document()->documentMargin();
    QThread* home = thread();
    connect(m_load, &QFutureWatcherBase::finished, this, [this, watcher = m_load] {
        if (watcher != m_load)
            return;
        const std::shared_ptr<LoadedText> loaded = watcher->result();
        m_load = nullptr;
        watcher->deleteLater();
        adopt(std::exchange(loaded->document, nullptr));
    });
    m_load->setFuture(QtConcurrent::run([text, font, margin, home] {
        auto loaded = std::make_shared<LoadedText>();
        auto* document = new QTextDocument;
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        document->setDefaultFont(font);
        document->setDocumentMargin(margin);
        document->setPlainText(text);
        document->moveToThread(home);
        loaded->document = document;
        return loaded;
    }));
}

void CodeEditor::adopt(QTextDocument* document)
{
    document->setParent(m_edit);
    delete m_highlighter;
    m_settingText = true;
    m_edit->setDocument(document);  // the view lets go of (and deletes) the empty one it made
    m_settingText = false;
    m_highlighter = new CodeHighlighter(document, m_ext);
    m_loading = false;
    m_edit->setReadOnly(m_readOnly);
    Q_EMIT loaded();
}

QString CodeEditor::text() const { return m_loading ? m_reported : plainText(m_edit->document()); }

bool CodeEditor::keepsText(const QString& text)
{
    // A document ends a block at each of these; the text would come back with a line feed.
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            return false;
    }
    return true;
}

void CodeEditor::setText(const QString& text)
{
    if (m_loading || text.size() > CodeHighlighter::kSliceFrom) {
        if (text == this->text())
            return;
        m_reported = text;
        load(text);
        return;
    }
    if (text == plainText(m_edit->document()))
        return;
    const int cursor = m_edit->textCursor().selectionStart();
    const int vscroll = m_edit->verticalScrollBar()->value();
    const int hscroll = m_edit->horizontalScrollBar()->value();
    m_settingText = true;
    m_reported = text;
    m_edit->setPlainText(text);  // also clears the undo history
    m_settingText = false;
    QTextCursor c = m_edit->textCursor();
    c.setPosition(std::min(cursor, m_edit->document()->characterCount() - 1));
    m_edit->setTextCursor(c);
    m_edit->verticalScrollBar()->setValue(vscroll);
    m_edit->horizontalScrollBar()->setValue(hscroll);
    m_edit->document()->clearUndoRedoStacks();
}

void CodeEditor::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (!m_loading)
        m_edit->setReadOnly(readOnly);
}

void CodeEditor::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the find bar first (its field and the text pass Esc on to here); with the bar
    // closed it goes on to the owner.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_findBar->isVisible()) {
        hideFind();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CodeEditor::hideFind()
{
    m_findBar->hide();
    m_edit->setFocus();
}

bool CodeEditor::findShown() const { return m_findBar->isVisible(); }

void CodeEditor::showFind()
{
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

void CodeEditor::find(bool next)
{
    const QString needle = m_findField->text();
    if (needle.isEmpty())
        return;
    QTextCursor from = m_edit->textCursor();
    if (!next)
        from.setPosition(from.selectionStart());
    QTextCursor found = m_edit->document()->find(needle, from);
    if (found.isNull())
        found = m_edit->document()->find(needle, 0);
    if (!found.isNull())
        m_edit->setTextCursor(found);
}

} // namespace vesk

#include "moc_code_editor.cpp"
