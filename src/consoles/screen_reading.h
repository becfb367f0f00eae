#pragma once
// Reading a console's screen for the status pass: the visible rows as text, whether they show a
// question of the agent program that waits for the user, and the hash by which the pass notices
// a change.
#include <QString>
#include <QStringView>

namespace vesk {
class TerminalSession;
}

namespace vesk::ScreenReading {

// A console's visible rows, top to bottom, joined by line feeds (never the scrollback).
QString visibleText(const TerminalSession& terminal);
// Whether a screen text shows the agent program's question to trust the folder, or its
// permission question with numbered choices.
bool isPrompt(const QString& text);

// A hash of the screen text for change detection: rows that begin with "❯" once blanks, tabs
// and NULs around them are trimmed (the agent's input line, where typing is no progress) do
// not count. Equal texts give equal hashes; the value means nothing outside this process.
int hash(QStringView text);

} // namespace vesk::ScreenReading
