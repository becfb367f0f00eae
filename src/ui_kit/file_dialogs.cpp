/*
 * Shows a file dialog without blocking and passes its choice on by a zero timer. The finished
 * handler is connected before the dialog shows.
 */
#include "ui_kit/file_dialogs.h"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace vesk::FileDialogs {

void open(QFileDialog* dialog, QObject* context, std::function<void(const QList<QUrl>& files)> chosen)
{
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, guard = QPointer<QObject>(context), chosen = std::move(chosen)](int result) {
                         // Copied now, because the dialog is deleted after closing and the
                         // callback runs later.
                         const QList<QUrl> files = dialog->selectedUrls();
                         if (result != QDialog::Accepted || files.isEmpty() || !guard || !chosen)
                             return;
                         QTimer::singleShot(0, guard.data(), [chosen, files] { chosen(files); });
                     });
    // open() is modal to the parent's window; without a parent the dialog blocks the whole
    // application instead.
    if (dialog->parentWidget()) {
        dialog->open();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

} // namespace vesk::FileDialogs
