#pragma once
// The one-line text prompt of every rename and naming command.
#include <QString>

#include <optional>

class QWidget;

namespace vesk {

// Asks for one line of text in a modal alert with "Done" (default) and "Cancel", the field
// holding `initial` and focused. Answers the text trimmed of spaces and tabs at both ends, or
// nothing on "Cancel", Esc or an answer that is empty after trimming. Main thread only.
std::optional<QString> promptText(const QString& message, const QString& info, const QString& initial,
                                  QWidget* parent = nullptr);

} // namespace vesk
