#pragma once
// Finding the widget an event filter's object is without asking the object anything: events go
// to objects of every kind, the web engine's items among them (built without type information),
// some of them half destroyed, and a call on such an object is undefined. Main thread only.
class QObject;
class QWidget;

namespace vesk::WidgetLookup {

// The application's widget at the address of `object`, or null when it is no widget.
QWidget* byAddress(const QObject* object);

} // namespace vesk::WidgetLookup
