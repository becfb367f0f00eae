#pragma once
// A read-only view of a text of any size: line numbers in a gutter and the lines beside them,
// not wrapped, scrolling both ways, selectable with the mouse (Ctrl+C copies, Ctrl+A selects
// all). Only the lines on screen are laid out, when they are painted, and a few hundred of them
// are kept; a view that is never painted lays out nothing. The index of line starts is made at
// the first need of it (one pass over the text). A line longer than kWholeLine characters is
// laid out only around what is on screen, its columns taken as of equal width.
//
// Main thread only.
#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class QTextLayout;

namespace vesk {

class CodeLinesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    CodeLinesView(const QString& text, const QFont& font, QWidget* parent = nullptr);
    ~CodeLinesView() override;

    static constexpr int kMargin = 12;      // around the whole, and between gutter and text
    static constexpr int kTabColumns = 4;
    static constexpr qsizetype kWholeLine = 2000;

    int lineCount() const;
    int lineHeight() const { return m_lineHeight; }
    // The line at the top of the viewport (from 0).
    int firstVisibleLine() const;
    // Lines laid out so far, and those laid out now (kept for the next paints).
    qint64 layoutsMade() const { return m_layoutsMade; }
    int layoutsKept() const { return int(m_layouts.size()); }
    QString selectedText() const;
    void selectAll();
    void copySelection() const;
    // The text offset under a point of the viewport.
    qsizetype offsetAt(const QPoint& viewportPos) const;
    // The top-left of line `line`'s text in viewport coordinates (for tests and clicks).
    QPoint linePosition(int line) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Index;
    const Index& index() const;
    void updateRanges();
    int textLeft() const;
    qsizetype lineStart(int line) const;
    qsizetype lineLength(int line) const;
    // The layout of a whole line (up to kWholeLine characters), made when first asked.
    QTextLayout* layoutOf(int line) const;
    // The part of a long line around the columns [from, to): its first character and layout.
    std::pair<qsizetype, std::unique_ptr<QTextLayout>> windowOf(int line, qsizetype fromColumn, qsizetype toColumn) const;
    std::unique_ptr<QTextLayout> makeLayout(const QString& text) const;

    QString m_text;
    QFont m_font;
    int m_lineHeight;
    int m_charWidth;
    mutable std::unique_ptr<Index> m_index;
    mutable QHash<int, QTextLayout*> m_layouts;  // owned; dropped when too many
    mutable qint64 m_layoutsMade = 0;
    mutable int m_widest = 0;  // the widest line measured so far, in pixels
    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
};

} // namespace vesk
