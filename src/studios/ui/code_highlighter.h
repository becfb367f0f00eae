#pragma once
// The code editor's colouring as a QSyntaxHighlighter: the formats live in the layout, outside
// the text and its undo history. After every change the roles of the whole text are worked
// out again (HighlightRules); only the blocks whose colours changed are formatted again, so a
// "/*" typed above a long file recolours what it opens, and nothing else.
//
// A long text is formatted a slice at a time from the top on later turns of the event loop, so
// the window never waits for it; the view asks for the blocks it shows to be formatted first.
#include "studios/code/highlight_rules.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

#include <limits>
#include <vector>

namespace vesk {

class CodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    CodeHighlighter(QTextDocument* document, const QString& ext);

    // The colour of each role (plain text keeps the document's own).
    static QColor colour(HighlightRules::Role role);

    // For tests: the roles currently applied (none for a file type that is never coloured).
    const std::vector<HighlightRules::Role>& roles() const { return m_roles; }

    // Texts of more characters than this are formatted a slice at a time.
    static constexpr qsizetype kSliceFrom = 100'000;
    // Whether every block has its colours (a long text: once the slices reached its end).
    bool complete() const { return m_doneTo == kAll; }
    // Formats the blocks from `first` down to `bottom` (a position in the text) now, when the
    // slices have not reached them yet.
    void formatNow(const QTextBlock& first, qsizetype bottom);

protected:
    void highlightBlock(const QString& text) override;

private:
    void recompute(int position, int removed, int added);
    void reformatChanged();
    void formatSlice();
    void format(const QTextBlock& block);

    static constexpr qsizetype kAll = std::numeric_limits<qsizetype>::max();
    qsizetype m_doneTo = kAll;   // blocks that start before this position have their colours
    bool m_forcing = false;      // formatting a block the slices have not reached
    bool m_formatting = false;   // our own format changes, which change no text
    qsizetype m_nowFrom = -1;    // the range last formatted ahead of the slices
    qsizetype m_nowTo = -1;

    QString m_ext;
    std::vector<HighlightRules::Role> m_roles;
    QString m_text;
    qsizetype m_firstChanged = -1;  // range of positions whose roles changed in the last edit
    qsizetype m_lastChanged = -1;
    QTextCharFormat m_formats[5];
};

} // namespace vesk
