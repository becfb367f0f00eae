#pragma once
// What the command bar shows apart from the thread: whether the thread is open, a line another
// part hands it to pre-fill its field, and requests that it take the keyboard. Main thread only.
#include "common/observed_field.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class CommandBarModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    VESK_OBSERVED_FIELD(bool, threadOpen, ThreadOpen)
    // A line for the field, taken (and cleared) by the bar at its next focus request.
    VESK_OBSERVED_FIELD(std::optional<QString>, draft, Draft)
    // Counts the requests that the bar take the keyboard.
    VESK_OBSERVED_FIELD(int, focusRequest, FocusRequest)

public:
    // Asks the bar to take the keyboard.
    void requestFocus() { editFocusRequest([](int& n) { ++n; }); }

Q_SIGNALS:
    void threadOpenChanged();
    void draftChanged();
    void focusRequestChanged();
};

} // namespace vesk
