/*
 * Looks for the pointer in Qt's own list of live widgets by comparing addresses alone, so `object`
 * is never dereferenced; each call scans the whole list.
 */
#include "ui_kit/widget_lookup.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace vesk::WidgetLookup {

QWidget* byAddress(const QObject* object)
{
    if (!object)
        return nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    const auto it = std::find_if(widgets.begin(), widgets.end(), [object](const QWidget* w) { return w == object; });
    return it != widgets.end() ? *it : nullptr;
}

} // namespace vesk::WidgetLookup
