#pragma once
// A one-line label that gives up width before its neighbours do: when it gets less room than its
// text needs, the text ends in "…" instead of being clipped or pushing the row wider. A kept end
// (a last part of the text, such as a state after a name) stays whole while the text before it
// gives up the width, as long as there is room for it.
#include <QLabel>

namespace vesk {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    void setKeptEnd(const QString& end) { m_keptEnd = end; update(); }
    // The text as drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_keptEnd;
};

} // namespace vesk
