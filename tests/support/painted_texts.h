#pragma once
// The texts a widget paints, as a person reading the screen would find them: the widget (and
// its children) is rendered onto a device that keeps every run of text drawn, in drawing
// order, with where it was drawn. A text cut short on screen ("…") is found cut short here.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace vesk::test {

class PaintedTexts : public QPaintDevice {
public:
    struct Run {
        QString text;
        QPointF at;  // the baseline's start, in the device
    };

    explicit PaintedTexts(QWidget* widget) : m_size(widget->size()), m_engine(std::make_unique<Engine>(this))
    {
        widget->render(this, QPoint(), QRegion(), QWidget::DrawChildren);
    }

    const std::vector<Run>& runs() const { return m_runs; }
    // Every run, in drawing order, one after another.
    QString all() const
    {
        QStringList out;
        for (const Run& r : m_runs)
            out << r.text;
        return out.join(QLatin1Char(' '));
    }
    // Whether `text` was painted whole, on one line or wrapped over several (blanks are not
    // compared, so a line break stands for the blank it replaced).
    bool showsWhole(const QString& text) const { return squeeze(all()).contains(squeeze(text)); }
    static QString squeeze(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

    QPaintEngine* paintEngine() const override { return m_engine.get(); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(PaintedTexts* owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & QPaintEngine::DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            m_owner->m_runs.push_back({item.text(), m_transform.map(p)});
        }
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        Type type() const override { return QPaintEngine::User; }

    private:
        PaintedTexts* m_owner;
        QTransform m_transform;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
    std::vector<Run> m_runs;
};

} // namespace vesk::test
