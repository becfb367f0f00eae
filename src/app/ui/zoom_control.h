#pragma once
// The capsule in the bottom-right corner: zoom out, the zoom as a percentage (a click returns
// to 100 %), zoom in, and the mini-map switch (the "miniMap" setting). It zooms nothing itself:
// it asks for a zoom step (zoomRequested), which the canvas carries out.
#include "ui_kit/chrome_chip.h"

class QToolButton;

namespace vesk {

class ZoomControl : public CapsulePanel {
    Q_OBJECT
public:
    explicit ZoomControl(QWidget* parent = nullptr);

    void setZoom(double zoom);
    QString percentText() const;

    QToolButton* zoomOutButton() const { return m_out; }
    QToolButton* percentButton() const { return m_percent; }
    QToolButton* zoomInButton() const { return m_in; }
    QToolButton* miniMapButton() const { return m_map; }

    static bool miniMapShown();

Q_SIGNALS:
    // "out", "in" or "reset" (CanvasView::applyZoom).
    void zoomRequested(const QString& how);

private:
    void followMiniMap();

    QToolButton* m_out = nullptr;
    QToolButton* m_percent = nullptr;
    QToolButton* m_in = nullptr;
    QToolButton* m_map = nullptr;
};

} // namespace vesk
