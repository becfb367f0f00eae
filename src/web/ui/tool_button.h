#pragma once
// The small borderless buttons of a web card's tab row and toolbar: a symbol icon, or a short
// monospaced title when there is no symbol, in the secondary text colour; drawn at 35 %
// opacity and deaf to clicks while disabled. The tip is its tooltip and accessible name.
#include <QAbstractButton>
#include <QString>

namespace vesk {

class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    // `size` is the symbol's point size, or the title's font size.
    ToolButton(const QString& symbol, const QString& title, const QString& tip, double size, QWidget* parent = nullptr);
    static ToolButton* symbol(const QString& symbol, const QString& tip, double size, QWidget* parent = nullptr)
    {
        return new ToolButton(symbol, QString(), tip, size, parent);
    }

    void setSymbol(const QString& symbol);
    QString symbolName() const { return m_symbol; }
    void setTip(const QString& tip);
    double opacity() const { return isEnabled() ? 1.0 : 0.35; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    double m_size;
};

} // namespace vesk
