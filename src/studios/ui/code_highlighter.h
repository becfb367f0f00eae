#pragma once
// The code editor's colouring as a QSyntaxHighlighter: the formats live in the layout, outside
// the text and its undo history. After every change the roles of the whole text are worked
// out again (HighlightRules); only the blocks whose colours changed are formatted again, so a
// "/*" typed above a long file recolours what it opens, and nothing else.
#include "studios/code/highlight_rules.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

namespace vesk {

class CodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    CodeHighlighter(QTextDocument* document, const QString& ext);

    // The colour of each role (plain text keeps the document's own).
    static QColor colour(HighlightRules::Role role);

    // For tests: the roles currently applied.
    const std::vector<HighlightRules::Role>& roles() const { return m_roles; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void recompute(int position, int removed, int added);
    void reformatChanged();

    QString m_ext;
    std::vector<HighlightRules::Role> m_roles;
    QString m_text;
    qsizetype m_firstChanged = -1;  // range of positions whose roles changed in the last edit
    qsizetype m_lastChanged = -1;
    QTextCharFormat m_formats[5];
};

} // namespace vesk
