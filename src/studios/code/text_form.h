#pragma once
// How a text file is written on disk beyond its characters: the end of each line (CR LF, LF or
// a lone CR) and a UTF-8 byte order mark. The code studio edits the text with line feeds only;
// writing an edited text back in the file's form gives every line the user left alone the end it
// had, and a new or changed line the end most lines of the file have (the file's first end on
// a tie; LF for a file of one line). The final line end, or its absence, is part of the text.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesk {

class TextForm {
public:
    enum class End : unsigned char { none, lf, crlf, cr };

    // The form of UTF-8 `bytes`; nothing when they are not valid UTF-8.
    static std::optional<TextForm> decode(const QByteArray& bytes);

    // The characters, every line end a single line feed.
    const QString& text() const { return m_text; }
    // The end most lines have; the one an added line gets.
    End usualEnd() const { return m_usual; }
    bool mixedEnds() const { return m_mixed; }
    bool byteOrderMark() const { return m_bom; }

    // `text` (line feeds only) as bytes in this form.
    QByteArray encode(const QString& text) const;

private:
    QString m_text;
    QStringList m_lines;      // m_text split at line feeds
    std::vector<End> m_ends;  // the end of each line; none for the last
    End m_usual = End::lf;
    bool m_mixed = false;
    bool m_bom = false;
};

} // namespace vesk
