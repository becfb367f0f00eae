#include "studios/ui/code_highlighter.h"

#include "app/ui/theme.h"

#include <QTextBlock>
#include <QTextDocument>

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
    // Before the highlighter's own connection: the roles are new when it formats the edited
    // blocks. After it: the other blocks whose colours changed.
    connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::recompute);
    m_text = document->toPlainText();
    m_roles = HighlightRules::roles(m_text, m_ext);
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, &CodeHighlighter::reformatChanged);
}

void CodeHighlighter::recompute(int position, int removed, int added)
{
    m_firstChanged = m_lastChanged = -1;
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
    while (block.isValid() && block.position() <= last) {
        rehighlightBlock(block);
        block = block.next();
    }
}

void CodeHighlighter::highlightBlock(const QString& text)
{
    const qsizetype pos = currentBlock().position();
    for (const Span& s : spans(m_roles, pos, pos + text.size()))
        setFormat(static_cast<int>(s.start - pos), static_cast<int>(s.length), m_formats[s.role]);
}

} // namespace vesk
