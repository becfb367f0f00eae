#pragma once
// The cards of file tiles. Each holds a copy of its tile and never changes the tile or the
// board.
// - FolderCard ("folder"): the folder's first 40 visible entries, folders first, each group
//   in the file browser's name order, listed again every 2 s; a click opens a Markdown file
//   in the notes studio and hands anything else to the desktop (safe files open, the rest,
//   folders included, are shown in the file manager).
// - FileCard ("file"): a PDF as a scrolling document with its page count, or any other file as
//   a thumbnail (images read scaled, the type's icon otherwise) with "Open" and "Show in File
//   Manager"; the two buttons go one under the other when the card is too narrow for both.
// - CodeCard ("code"): the tile's text snapshot with line numbers and "Copy"; only the lines
//   on screen are laid out (CodeLinesView).
#include "board/board.h"

#include <QFileInfo>
#include <QWidget>

class QIODevice;
class QLabel;
class QListView;
class QPdfDocument;
class QPushButton;
class QTimer;

namespace vesk {

class CodeLinesView;
class NoteStudio;

class FolderCard : public QWidget {
    Q_OBJECT
public:
    // Markdown files open in `notes` (which outlives the card).
    FolderCard(const Tile& tile, NoteStudio& notes, QWidget* parent = nullptr);
    // The current listing (at most 40 entries).
    QFileInfoList files() const;
    // Lists the folder again (the 2 s timer does this).
    void relist();
    // A Markdown file in the notes studio, any other with the system.
    void open(const QString& path);
    // The shown message ("Folder is empty", "Folder not found") or empty.
    QString message() const;
    QStringList shownNames() const;
    QListView* list() const { return m_list; }
    // How many entries' icons have been looked up: rows get theirs when they are first drawn.
    int iconsLookedUp() const;

private:
    Tile m_tile;
    NoteStudio& m_notes;
    QLabel* m_message;
    QListView* m_list;
    class Entries;
    Entries* m_entries;
};

class FileCard : public QWidget {
    Q_OBJECT
public:
    explicit FileCard(const Tile& tile, QWidget* parent = nullptr);
    // "~/..." for a path in the home folder, else the stored text.
    static QString shortPath(const Tile& tile);
    bool showsPdf() const { return m_pdf != nullptr; }
    int pages() const;
    QString caption() const;
    bool buttonsEnabled() const;
    // "Open" and "Show in File Manager".
    QList<QWidget*> actions() const;
    // The picture of the preview layout: a thumbnail of an image, else the type's icon.
    // The file is read only when it is a regular one of at most kPictureLimit bytes.
    static QPixmap thumbnail(const QString& path, const QSize& size);
    static QPixmap thumbnail(QIODevice* file, const QString& path, const QSize& size);
    // The most a card reads of a picture and of a PDF.
    static constexpr qint64 kPictureLimit = 64'000'000;
    static constexpr qint64 kPdfLimit = 512'000'000;

private:
    Tile m_tile;
    QPdfDocument* m_pdf = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_reveal = nullptr;
};

class CodeCard : public QWidget {
    Q_OBJECT
public:
    explicit CodeCard(const Tile& tile, QWidget* parent = nullptr);
    // "1\n2\n...": one number per piece of the snapshot split at line feeds.
    static QString gutter(const QString& text);
    QString copyLabel() const;
    void copy();
    CodeLinesView* lines() const { return m_lines; }

private:
    Tile m_tile;
    QPushButton* m_copy;
    CodeLinesView* m_lines;
};

} // namespace vesk
