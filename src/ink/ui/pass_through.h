#pragma once
// Views that never take a click: the events reach whatever lies below as if they were not
// there. They still paint.
#include <QImage>
#include <QWidget>

namespace vesk {

class PassThroughView : public QWidget {
    Q_OBJECT
public:
    explicit PassThroughView(QWidget* parent = nullptr);
};

// Shows one image scaled to its whole rectangle; the drawing layer's raster stand-in.
class PassThroughImageView : public PassThroughView {
    Q_OBJECT
public:
    explicit PassThroughImageView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace vesk
