#pragma once
// Reading a console's screen for the status pass: the visible rows as text
// (Orders::visibleText), whether they show a question of the agent program that waits for the
// user (Orders::isPrompt, defined with these), and the hash by which the pass notices a change.
#include <QString>
#include <QStringView>

namespace vesk::ScreenReading {

// A hash of the screen text for change detection: rows that begin with "❯" once blanks, tabs
// and NULs around them are trimmed (the agent's input line, where typing is no progress) do
// not count. Equal texts give equal hashes; the value means nothing outside this process.
int hash(QStringView text);

} // namespace vesk::ScreenReading
