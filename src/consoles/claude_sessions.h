#pragma once
// Reader of the claude CLI's session transcripts ("projects/<project>/<session>.jsonl" in a
// configuration folder): where a session's file is, its final replies, and waiting for the
// next one. Never writes them. Safe on any thread.
//
// Cost grows with what was appended, not with the transcript's length: the last reply is found
// by reading the file backwards from its end, and the reply list of a transcript is indexed
// once and then extended from the byte where the previous read stopped.
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>

namespace vesk::ClaudeSessions {

// The transcript file of `session`: the first "<config>/projects/<any>/<session>.jsonl" that
// exists, searching ClaudeConfig::allDirs() in order. The CLI names the file after the id as it
// was given to it, so both the lower-case and the upper-case form are looked for. Nothing
// without a session or a file.
std::optional<QString> transcript(const std::optional<QUuid>& session);

bool exists(const std::optional<QUuid>& session);

// The session id as the CLI knows it: the name of its transcript without ".jsonl" (the CLI
// resumes a conversation only under that exact spelling); the upper-case form without one.
QString transcriptId(const QUuid& session);

// The session's final replies, oldest first: the text parts of each assistant message that
// ended its turn, joined with a line feed. Empty without a transcript.
QStringList replies(const std::optional<QUuid>& session);

// The newest final reply, read from the end of the transcript.
std::optional<QString> lastReply(const std::optional<QUuid>& session);

// Waits for reply number `after` (counting from 0) and gives it as soon as it exists; nothing
// when `timeoutSeconds` pass first. Cancelling the future ends the wait at once (it then
// carries no result). Polls every 2 seconds off the calling thread; the future finishes on the
// application's main thread.
QFuture<std::optional<QString>> nextReply(const std::optional<QUuid>& session, int after, double timeoutSeconds);

namespace detail {
// nextReply with another polling interval (tests).
QFuture<std::optional<QString>> nextReply(const std::optional<QUuid>& session, int after, double timeoutSeconds,
                                          std::chrono::milliseconds interval);
// The reply one transcript line carries; nothing when the line is not a final assistant
// message with text.
std::optional<QString> replyOfLine(std::string_view line);
// The replies of the file at `path` (through the incremental index).
QStringList repliesOfFile(const QString& path);
// The last reply of the file at `path`, reading backwards.
std::optional<QString> lastReplyOfFile(const QString& path);
} // namespace detail

} // namespace vesk::ClaudeSessions
