#pragma once
// Any HTML page printed into a paged PDF file: the page loads in a web view that is never
// shown (scripts off), then the web engine prints it at the given paper size and page margins.
// The engine prints with the margins it is handed and passes over a page's own "@page"
// margin rule, so a page that sets margins there names them to the export as well. Each
// export owns its exporter until it ends,
// so a second export never cuts the first one short. A page that does not load within the
// limit, or a file that cannot be written, is reported; success is reported only for a file
// that was written.
#include <QMarginsF>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>

class QFileDialog;
class QWidget;

namespace vesk::PagedPDF {

inline const QSizeF kA4{595, 842};
inline const QSizeF kLetter{612, 792};

// Prints `html` into `target` on pages of `paper` (points) with `marginsMm` (millimetres);
// `done(ok, error)` runs on the main thread when it ends.
void exportTo(const QString& html, const QUrl& base, const QString& target, const QSizeF& paper,
              const QMarginsF& marginsMm, std::function<void(bool ok, const QString& error)> done,
              int loadLimitMs = 30000);

// Opens a save dialog (a window of its own, proposing `name` + ".pdf") and returns it at
// once; the file chosen there is printed, and a failure shows an alert.
QFileDialog* exportWithDialog(const QString& html, const QUrl& base, const QString& name, const QSizeF& paper,
                              const QMarginsF& marginsMm, QWidget* parent = nullptr);

// How many exports are at work (for tests).
int running();

} // namespace vesk::PagedPDF
