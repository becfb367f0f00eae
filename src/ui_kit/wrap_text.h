#pragma once
// Plain text that wraps at word boundaries and, where one word is wider than the line (a long
// path or link), anywhere inside it, so it never makes its row wider than the room it gets. It
// can be selected and copied as written; it has no frame, no background and no scroll bars, and
// its height follows its width (up to `maxLines` lines when set, the rest cut off). Wheel
// events go on to the view around it.
#include <QTextEdit>

namespace vesk {

class WrapText : public QTextEdit {
    Q_OBJECT
public:
    WrapText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment);
    // 0: as many lines as the text takes.
    void setMaxLines(int lines);

    // The width the text takes unwrapped (its longest line), margins included.
    int naturalWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_maxLines = 0;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace vesk
