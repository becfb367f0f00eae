/*
 * Adjusts widgets through palettes, a shared proxy style and painted panels, without style sheets.
 * The colour helpers edit a copy of the widget's palette and set it back, leaving its other roles
 * alone. Bare buttons and fields share one style object that suppresses frames and bevels and
 * reads each button's padding from a dynamic property. Panels have a single drawing routine,
 * reached either from the Panel widget's own paint event or from an event filter attached to an
 * ordinary widget.
 */
#include "ui_kit/look.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace vesk::Look {

namespace {

// Dynamic property carrying a button's padding to the shared style, which keeps no per-widget
// state.
const char* kSidePadding = "veskSidePadding";

// A missing property reads as an invalid QVariant, whose toInt() is 0, so widgets without the
// property get no padding.
int sidePadding(const QWidget* widget) { return widget ? widget->property(kSidePadding).toInt() : 0; }

// Draws a button's label alone and sizes a field to its text. One instance, owned by the
// application, serves every bare button and field; its base is a fresh instance of the
// application's style.
class BareButtonStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of its base style, so it gets a newly created one; handing it
    // the application's live style would take that object away from the application. Needs a
    // running QApplication.
    BareButtonStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Backgrounds, frames, the focus rectangle and the drop-down part are swallowed;
        // everything else still reaches the base style.
        switch (element) {
        case PE_PanelButtonCommand:
        case PE_PanelButtonBevel:
        case PE_PanelButtonTool:
        case PE_FrameButtonTool:
        case PE_FrameButtonBevel:
        case PE_FrameDefaultButton:
        case PE_FrameFocusRect:
        case PE_IndicatorButtonDropDown:
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_PushButtonBevel)
            return;
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // Draws only the label of a tool button, over the button's full rectangle, which skips the
        // panel and menu arrow the base style would add. Going through proxy() keeps any
        // overriding style in the call.
        if (control == CC_ToolButton) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
                QStyleOptionToolButton label = *button;
                label.rect = button->rect;
                proxy()->drawControl(CE_ToolButtonLabel, &label, painter, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // These metrics would otherwise reserve room for, or shift the label by, decorations that
        // are no longer drawn.
        switch (metric) {
        case PM_ButtonMargin:
        case PM_ButtonDefaultIndicator:
        case PM_MenuButtonIndicator:
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
        case PM_DefaultFrameWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Padding is counted on both sides and widens only. With a padding of 6, contents of 40 × 16
    // become 55 × 19 for a tool button and 52 × 16 for a push button.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        // A tool button keeps the 3 px the text's box gets beyond its text.
        if (type == CT_ToolButton)
            return size + QSize(3 + 2 * sidePadding(widget), 3);
        if (type == CT_PushButton)
            return size + QSize(2 * sidePadding(widget), 0);
        // A bare field is as high as its text and its margins, with no room for a frame.
        if (type == CT_LineEdit)
            return size;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        // The label may use the whole button, since no bevel or margin is drawn around it.
        if (element == SE_PushButtonContents)
            return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

QStyle* bareStyle()
{
    // QWidget::setStyle() does not take ownership, so the application object owns the style. The
    // QPointer turns null when the application deletes it, and a later call then builds a new one.
    static QPointer<BareButtonStyle> style;
    if (!style) {
        style = new BareButtonStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void setTransparent(QWidget* widget)
{
    // A scroll area paints its background through its viewport, so clearing the flag on the outer
    // widget is not enough: the Base role and the viewport's own fill have to go too.
    widget->setAutoFillBackground(false);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        QPalette p = area->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        area->setPalette(p);
        area->viewport()->setAutoFillBackground(false);
    }
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Labels, text fields and buttons read different roles, so all three are set and the caller
    // need not know the widget's kind.
    QPalette p = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, color);
    widget->setPalette(p);
}

namespace {

void setFieldColors(QWidget* field, const QColor& color)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, color);
    QColor placeholder = color;
    // Placeholder text gets about half opacity (128 of 255), replacing whatever alpha the text
    // colour had.
    placeholder.setAlpha(128);
    p.setColor(QPalette::PlaceholderText, placeholder);
    field->setPalette(p);
}

} // namespace

void setBareField(QLineEdit* field, const QColor& color)
{
    field->setFrame(false);
    field->setStyle(bareStyle());
    setFieldColors(field, color);
    field->setAutoFillBackground(false);
}

void setBareField(QAbstractScrollArea* field, const QColor& color)
{
    if (auto* frame = qobject_cast<QFrame*>(field))
        frame->setFrameShape(QFrame::NoFrame);
    setFieldColors(field, color);
    field->setAutoFillBackground(false);
    field->viewport()->setAutoFillBackground(false);
}

// The padding is stored before the style is set, so it is already there when the style is asked
// for a size. A padding of 0 or less leaves the property untouched, and an invalid colour leaves
// the palette as it is.
void setBareButton(QAbstractButton* button, const QColor& color, int sidePadding)
{
    if (sidePadding > 0)
        button->setProperty(kSidePadding, sidePadding);
    button->setStyle(bareStyle());
    if (color.isValid())
        setTextColor(button, color);
}

Panel::Panel(const PanelLook& look, QWidget* parent) : QWidget(parent), m_look(look) {}

void Panel::setLook(const PanelLook& look)
{
    m_look = look;
    update();
}

void paintPanel(QPainter& p, const QRectF& rect, const PanelLook& look)
{
    p.save();
    // This form ignores the radius and corner mask: a plain fill with a strip of edgeWidth down
    // the left side.
    if (look.leftEdgeOnly) {
        p.fillRect(rect, look.fill);
        p.fillRect(QRectF(rect.left(), rect.top(), look.edgeWidth, rect.height()), look.edge);
        p.restore();
        return;
    }
    // The pen is centred on its path, so the path moves in by half the edge width to keep the
    // stroke inside the rectangle. A 1 px edge on a 100 px wide panel runs from 0.5 to 99.5 and
    // covers pixels 0 and 99 fully.
    const bool edged = look.edge.alpha() > 0 && look.edgeWidth > 0;
    const double inset = edged ? look.edgeWidth / 2 : 0;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    if (look.radius <= 0) {
        path.addRect(r);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        const double full = look.radius;
        if (look.roundCorners == 0xf) {
            path.addRoundedRect(r, full, full);
        } else {
            // Bit n of the mask stands for the Qt::Corner of value n: top left 0, top right 1,
            // bottom left 2, bottom right 3. A mask of 0x3 rounds only the top corners.
            const auto radius = [&](Qt::Corner c) { return look.roundCorners & (1 << c) ? full : 0.0; };
            const double tl = radius(Qt::TopLeftCorner), tr = radius(Qt::TopRightCorner);
            const double bl = radius(Qt::BottomLeftCorner), br = radius(Qt::BottomRightCorner);
            // Walks clockwise from just after the top-left corner. arcTo() takes the bounding box
            // of the whole circle, hence the 2 × radius sizes, and counts angles anticlockwise
            // from three o'clock, so each -90 sweep turns clockwise. A square corner has radius 0,
            // and its line simply runs to the corner point.
            path.moveTo(r.left() + tl, r.top());
            path.lineTo(r.right() - tr, r.top());
            if (tr > 0)
                path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
            path.lineTo(r.right(), r.bottom() - br);
            if (br > 0)
                path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
            path.lineTo(r.left() + bl, r.bottom());
            if (bl > 0)
                path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), -90, -90);
            path.lineTo(r.left(), r.top() + tl);
            if (tl > 0)
                path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
            path.closeSubpath();
        }
    }
    // Filled first, so the edge is drawn over the fill along the same outline.
    p.fillPath(path, look.fill);
    if (edged) {
        p.setPen(QPen(look.edge, look.edgeWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

namespace {

// Paints its parent's panel when the parent is about to paint itself.
class PanelPainter : public QObject {
public:
    // Being a child of the widget, the painter is deleted with it; the object name makes it
    // findable among the children.
    PanelPainter(QWidget* widget, const PanelLook& look) : QObject(widget), look(look)
    {
        setObjectName(QStringLiteral("veskPanelPainter"));
        widget->installEventFilter(this);
    }
    PanelLook look;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An event filter runs before the widget's own handler, so the panel ends up beneath what
        // the widget draws. The painter's scope closes before the handler starts, as a widget can
        // have only one active painter, and returning false lets the event go on.
        if (event->type() == QEvent::Paint && watched == parent()) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter p(widget);
            paintPanel(p, QRectF(widget->rect()), look);
        }
        return false;
    }
};

} // namespace

void setPanel(QWidget* widget, const PanelLook& look)
{
    // An automatic fill would colour the full rectangle and show outside rounded corners.
    widget->setAutoFillBackground(false);
    // An existing painter is given the new look instead of adding a second, which would paint two
    // panels on top of each other. dynamic_cast is used because PanelPainter has no Q_OBJECT macro
    // for qobject_cast.
    for (QObject* child : widget->children())
        if (auto* painter = dynamic_cast<PanelPainter*>(child)) {
            painter->look = look;
            widget->update();
            return;
        }
    new PanelPainter(widget, look);
    widget->update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPanel(p, QRectF(rect()), m_look);
}

} // namespace vesk::Look
