#pragma once
// The shared state of the board's drawing layer: the drawing tool, what the editor reports as
// selected, image markup mode and its settings, and the agent diagrams being awaited. The
// composition root builds one for the window and hands it to the drawing views; nothing is
// saved. Main thread only.
//
// A tool the application chooses is announced by toolChosen, a call of a markup function by
// markupRequested; the drawing layer takes both up.
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vesk {

namespace AgentDiagram {
class Requests;
}

class Ink : public QObject {
    Q_OBJECT
public:
    // One awaited agent diagram.
    struct Drawing {
        QUuid agent;                        // the console tile of the agent asked to draw
        QPointF target;                     // board point the diagram goes to
        std::optional<QDateTime> modified;  // the file's modification time when asked, if any
        QDateTime started;                  // when the request was made
        friend bool operator==(const Drawing&, const Drawing&) = default;
    };

    explicit Ink(QObject* parent = nullptr);
    ~Ink() override;

    // The agent diagrams asked for and their watcher.
    AgentDiagram::Requests& diagrams() { return *m_diagrams; }
    const AgentDiagram::Requests& diagrams() const { return *m_diagrams; }

    // The tool names the application itself sets, in menu order.
    static const QStringList& applicationTools();

    const QString& tool() const { return m_tool; }
    int selection() const { return m_selection; }
    const std::optional<QString>& selectedImage() const { return m_selectedImage; }
    bool marking() const { return m_marking; }
    const QString& markTool() const { return m_markTool; }
    const QString& markColor() const { return m_markColor; }
    int markWidth() const { return m_markWidth; }
    // Awaited diagrams by the full path of their file.
    const QMap<QString, Drawing>& drawings() const { return m_drawings; }

    // Each setter notifies (changed() and its own signal) only when the value differs.
    void setTool(const QString& tool);
    void setSelection(int count);
    void setSelectedImage(const std::optional<QString>& id);
    void setMarking(bool marking);
    void setMarkTool(const QString& tool);
    void setMarkColor(const QString& color);
    void setMarkWidth(int width);

    // Every write to the awaited diagrams notifies, also one that changes nothing.
    void setDrawing(const QString& path, const Drawing& drawing);
    void setDrawingModified(const QString& path, const std::optional<QDateTime>& modified);
    void removeDrawing(const QString& path);
    void setDrawings(QMap<QString, Drawing> drawings);

    // How the application changes the tool: assigns it, then announces it (toolChosen) for the
    // drawing editor to take up.
    void chooseTool(const QString& tool);

    // Asks the drawing editor to call its markup function `fn` with `args` (markupRequested).
    // Reads and changes no field.
    void markup(const QString& fn, const QVariantList& args = {});
    // markup("veskMarkupTool", {markTool, markColor, markWidth}).
    void applyMarkTool();

Q_SIGNALS:
    void changed();
    void toolChanged(const QString& tool);
    // The application chose `tool` (chooseTool), also one already set; the tool the editor
    // chose itself (setTool) is not announced here.
    void toolChosen(const QString& tool);
    void markupRequested(const QString& fn, const QVariantList& args);
    void selectionChanged();
    void markingChanged(bool marking);
    void markSettingsChanged();
    void drawingsChanged();

private:
    QString m_tool = QStringLiteral("selection");
    int m_selection = 0;
    std::optional<QString> m_selectedImage;
    bool m_marking = false;
    QString m_markTool = QStringLiteral("arrow");
    QString m_markColor = QStringLiteral("#e03131");
    int m_markWidth = 2;
    QMap<QString, Drawing> m_drawings;
    std::unique_ptr<AgentDiagram::Requests> m_diagrams;
};

} // namespace vesk
