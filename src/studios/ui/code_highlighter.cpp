#include "studios/ui/code_highlighter.h"

#include "ui_kit/theme.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace vesk {

using namespace HighlightRules;

QColor CodeHighlighter::colour(Role role)
{
    switch (role) {
    case keyword: return Theme::accent();
    case number: return QColor(0xff, 0x9f, 0x0a);
    case comment: return Theme::textTertiary();
    case string: return QColor(0x30, 0xd1, 0x58);
    case plain: break;
    }
    return Theme::text();
}

CodeHighlighter::CodeHighlighter(QTextDocument* document, const QString& ext) : QSyntaxHighlighter(static_cast<QObject*>(nullptr)), m_ext(ext)
{
    for (Role r : {keyword, number, comment, string})
        m_formats[r].setForeground(colour(r));
    setParent(document);
    // A file type that is never coloured needs no formatting pass, now or after an edit.
    if (!HighlightRules::colours(ext))
        return;
    // Before the highlighter's own connection: the roles are new when it formats the edited
    // blocks. After it: the other blocks whose colours changed.
    connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::recompute);
    m_text = document->toPlainText();
    m_roles = HighlightRules::roles(m_text, m_ext);
    if (m_text.size() > kSliceFrom) {
        m_doneTo = 0;
        QTimer::singleShot(0, this, &CodeHighlighter::formatSlice);
    }
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::reformatChanged);
}

void CodeHighlighter::format(const QTextBlock& block)
{
    m_forcing = true;
    m_formatting = true;
    rehighlightBlock(block);
    m_formatting = false;
    m_forcing = false;
}

void CodeHighlighter::formatSlice()
{
    if (complete() || !document())
        return;
    // About 60,000 characters a turn: a few milliseconds, then the loop runs again.
    QTextBlock block = document()->findBlock(static_cast<int>(m_doneTo));
    qsizetype budget = 20'000;
    // One edit for the slice: the view lays out and repaints once.
    QTextCursor edit(document());
    edit.beginEditBlock();
    while (block.isValid() && budget > 0) {
        format(block);
        budget -= block.length();
        m_doneTo = block.position() + block.length();
        block = block.next();
    }
    m_formatting = true;
    edit.endEditBlock();
    m_formatting = false;
    if (!block.isValid()) {
        m_doneTo = kAll;
        return;
    }
    QTimer::singleShot(0, this, &CodeHighlighter::formatSlice);
}

void CodeHighlighter::formatNow(const QTextBlock& first, qsizetype bottom)
{
    // Formatting lays the blocks out again, and the view asks again: the same range once.
    if (complete() || !first.isValid() || (first.position() == m_nowFrom && bottom == m_nowTo))
        return;
    m_nowFrom = first.position();
    m_nowTo = bottom;
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (QTextBlock b = first; b.isValid() && b.position() <= bottom; b = b.next())
        if (b.position() >= m_doneTo)
            format(b);
    m_formatting = true;
    edit.endEditBlock();
    m_formatting = false;
}

void CodeHighlighter::recompute(int position, int removed, int added)
{
    m_firstChanged = m_lastChanged = -1;
    if (m_formatting)
        return;  // formats only
    m_nowFrom = m_nowTo = -1;
    // The slices' progress moves with the text before it; an edit across it sends it back to
    // the edit, whose blocks are formatted right away.
    if (!complete() && position < m_doneTo)
        m_doneTo = position + removed <= m_doneTo ? m_doneTo + added - removed : position + added;
    QString text = document()->toPlainText();
    if (text == m_text)
        return;  // formats only
    m_text = std::move(text);
    std::vector<Role> next = HighlightRules::roles(m_text, m_ext);
    const std::vector<Role>& old = m_roles;
    const qsizetype n = static_cast<qsizetype>(next.size());
    const qsizetype delta = added - removed;
    qsizetype first = -1;
    for (qsizetype k = 0; k < std::min<qsizetype>(position, n); ++k)
        if (k >= static_cast<qsizetype>(old.size()) || old[k] != next[k]) {
            first = k;
            break;
        }
    qsizetype last = -1;
    for (qsizetype k = n - 1; k >= position + added && k >= 0; --k) {
        const qsizetype o = k - delta;
        if (o < 0 || o >= static_cast<qsizetype>(old.size()) || old[o] != next[k]) {
            last = k;
            break;
        }
    }
    if (first < 0)
        first = position;
    if (last < position + added)
        last = position + added;
    m_firstChanged = first;
    m_lastChanged = last;
    m_roles = std::move(next);
}

void CodeHighlighter::reformatChanged()
{
    if (m_firstChanged < 0)
        return;
    const qsizetype first = m_firstChanged, last = m_lastChanged;
    m_firstChanged = m_lastChanged = -1;
    QTextBlock block = document()->findBlock(static_cast<int>(first));
    // Blocks the slices have not reached get their colours when they do.
    while (block.isValid() && block.position() <= last && block.position() < m_doneTo) {
        m_formatting = true;
        rehighlightBlock(block);
        m_formatting = false;
        block = block.next();
    }
}

void CodeHighlighter::highlightBlock(const QString& text)
{
    const qsizetype pos = currentBlock().position();
    if (pos >= m_doneTo && !m_forcing)
        return;  // left to the slices
    for (const Span& s : spans(m_roles, pos, pos + text.size()))
        setFormat(static_cast<int>(s.start - pos), static_cast<int>(s.length), m_formats[s.role]);
}

} // namespace vesk

#include "moc_code_highlighter.cpp"
