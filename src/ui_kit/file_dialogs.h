#pragma once
// File dialogs that do not wait: the dialog opens window-modal and the call returns at once;
// the choice arrives later, after the dialog has closed. Main thread only.
#include <QList>
#include <QUrl>

#include <functional>

class QFileDialog;
class QObject;

namespace vesk::FileDialogs {

// Opens `dialog` (set up, not shown; it is deleted after it closes) and runs `chosen` with the
// chosen files once it closed with a choice, on a later turn, unless `context` is gone then.
// A cancelled dialog runs nothing.
void open(QFileDialog* dialog, QObject* context, std::function<void(const QList<QUrl>& files)> chosen);

} // namespace vesk::FileDialogs
