#pragma once
// A one-line label that gives up width before its neighbours do: when it gets less room than its
// text needs, the text ends in "…" instead of being clipped or pushing the row wider.
#include <QLabel>

namespace vesk {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vesk
