#pragma once
// The code studio's editor: a plain-text view with line numbers at its left edge, the
// highlighter, and a find bar (Ctrl+F, searching as the user types; Esc closes it). What the
// user types is reported through `edited`; `setText` from the owner (a file loaded again from
// disk) keeps the cursor and the scroll position as far as they still fit and clears the undo
// history; setting the same text again does nothing. A long text is made into a document on a
// worker: the view shows it when `loaded` (until then `text` is the text given).
#include <QFutureWatcher>
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

class QLineEdit;
class QTextDocument;

namespace vesk {

class CodeHighlighter;
struct LoadedText;

class CodeTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeTextEdit(QWidget* parent = nullptr);
    static constexpr int kRulerWidth = 46;
    // The line numbers on screen with their label rectangles' tops (for tests and painting).
    struct Label {
        int number;
        int top;
        int height;
    };
    std::vector<Label> visibleLabels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    friend class LineNumbers;
    void paintRuler(QPaintEvent* event);
    QWidget* m_ruler;
};

class CodeEditor : public QWidget {
    Q_OBJECT
public:
    CodeEditor(const QString& text, const QString& ext, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setReadOnly(bool readOnly);
    CodeTextEdit* textEdit() const { return m_edit; }
    // None while a long text is being made into a document.
    CodeHighlighter* highlighter() const { return m_highlighter; }
    bool loading() const { return m_loading; }
    void showFind();
    void hideFind();
    bool findShown() const;
    QLineEdit* findField() const { return m_findField; }
    // Whether the editor gives `text` back as it was given: false when it holds a character at
    // which the document ends a line (a carriage return, a paragraph separator, a frame mark).
    static bool keepsText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

Q_SIGNALS:
    void edited(const QString& text);
    void loaded();

private:
    void find(bool next);
    void load(const QString& text);
    void adopt(QTextDocument* document);
    CodeTextEdit* m_edit;
    CodeHighlighter* m_highlighter = nullptr;
    QWidget* m_findBar;
    QLineEdit* m_findField;
    bool m_settingText = false;
    QString m_reported;  // the text last reported or set
    QString m_ext;
    bool m_loading = false;
    bool m_readOnly = false;
    QFutureWatcher<std::shared_ptr<LoadedText>>* m_load = nullptr;  // the load under way
};

} // namespace vesk
