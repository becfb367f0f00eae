#pragma once
// A document's print page: a cover (repository name, title, date), a contents page when the
// document has three or more second-level headings, then the document in the light colours
// with page rules for printing.
#include "studios/documents/document.h"

#include <QMarginsF>
#include <QString>
#include <QStringList>

namespace vesk::DocumentHTML {

// The texts of the "## " headings outside code fences, in order, unchanged.
QStringList headings(const QString& markdown);

// The rules that page the print: margins, a cover filling the first page, contents on its
// own page, headings kept with what follows them.
QString printCss();

// The page margins of that print in millimetres (left, top, right, bottom), as its "@page"
// rule has them: 16 left and right, 18 top and bottom.
QMarginsF pageMarginsMm();

// The complete print page of `doc`; `repo` is the repository folder's name.
QString pdf(const VeskDocument& doc, const QString& repo);

} // namespace vesk::DocumentHTML
