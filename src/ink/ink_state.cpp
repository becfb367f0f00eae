/*
 * Keeps the drawing layer's values in plain fields and reports writes through signals, the
 * specific one first and then changed(). Setters for the tool, the selection and the markup
 * settings stop early on an equal value, so listeners that write back the same value do not loop.
 * Calls meant for the editor leave as signals too, so nothing here holds a reference to it.
 */
#include "ink/ink_state.h"

#include "ink/agent_diagram.h"


#include <utility>

namespace vesk {

// m_diagrams is declared last, so the other fields already exist when Requests receives this
// object, and they outlive it on destruction.
Ink::Ink(QObject* parent) : QObject(parent), m_diagrams(std::make_unique<AgentDiagram::Requests>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete Requests type, which the
// header only forward-declares.
Ink::~Ink() = default;

const QStringList& Ink::applicationTools()
{
    static const QStringList tools{
        QStringLiteral("selection"), QStringLiteral("rectangle"), QStringLiteral("ellipse"),
        QStringLiteral("diamond"),   QStringLiteral("arrow"),     QStringLiteral("line"),
        QStringLiteral("text"),      QStringLiteral("freedraw"),  QStringLiteral("eraser"),
        QStringLiteral("sticky"),
    };
    return tools;
}

void Ink::setTool(const QString& tool)
{
    if (m_tool == tool)
        return;
    m_tool = tool;
    Q_EMIT toolChanged(m_tool);
    Q_EMIT changed();
}

void Ink::setSelection(int count)
{
    if (m_selection == count)
        return;
    m_selection = count;
    // setSelectedImage emits this signal too, so a listener can run between the two setters and
    // see one value new and the other still old.
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void Ink::setSelectedImage(const std::optional<QString>& id)
{
    if (m_selectedImage == id)
        return;
    m_selectedImage = id;
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void Ink::setMarking(bool marking)
{
    if (m_marking == marking)
        return;
    m_marking = marking;
    Q_EMIT markingChanged(m_marking);
    Q_EMIT changed();
}

void Ink::setMarkTool(const QString& tool)
{
    if (m_markTool == tool)
        return;
    m_markTool = tool;
    Q_EMIT markSettingsChanged();
    Q_EMIT changed();
}

void Ink::setMarkColor(const QString& color)
{
    if (m_markColor == color)
        return;
    m_markColor = color;
    Q_EMIT markSettingsChanged();
    Q_EMIT changed();
}

void Ink::setMarkWidth(int width)
{
    if (m_markWidth == width)
        return;
    m_markWidth = width;
    Q_EMIT markSettingsChanged();
    Q_EMIT changed();
}

void Ink::setDrawing(const QString& path, const Drawing& drawing)
{
    m_drawings.insert(path, drawing);
    Q_EMIT drawingsChanged();
    Q_EMIT changed();
}

void Ink::setDrawingModified(const QString& path, const std::optional<QDateTime>& modified)
{
    // find() leaves the map alone for an unknown path, where operator[] would insert a blank
    // Drawing.
    auto it = m_drawings.find(path);
    if (it != m_drawings.end())
        it->modified = modified;
    Q_EMIT drawingsChanged();
    Q_EMIT changed();
}

void Ink::removeDrawing(const QString& path)
{
    m_drawings.remove(path);
    Q_EMIT drawingsChanged();
    Q_EMIT changed();
}

void Ink::setDrawings(QMap<QString, Drawing> drawings)
{
    m_drawings = std::move(drawings);
    Q_EMIT drawingsChanged();
    Q_EMIT changed();
}

void Ink::chooseTool(const QString& tool)
{
    setTool(tool);
    Q_EMIT toolChosen(tool);
}

void Ink::markup(const QString& fn, const QVariantList& args)
{
    Q_EMIT markupRequested(fn, args);
}

void Ink::applyMarkTool()
{
    markup(QStringLiteral("veskMarkupTool"), QVariantList{m_markTool, m_markColor, m_markWidth});
}

} // namespace vesk

#include "moc_ink_state.cpp"
