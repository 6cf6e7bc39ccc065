// The export wizard's memo: an export's text, which the user may read and edit before it is saved.
// An export of tens of thousands of paths has hundreds of thousands of lines, and an editor takes
// seconds to lay them all out; so the memo paints only the lines in view, and its editor takes the
// whole text when the user starts to edit (a press, a key other than scrolling, a drop). Either
// way the lines are those the editor gives back, and Save writes what the memo shows.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QStackedLayout;

class ExportMemo : public QWidget {
    Q_OBJECT
public:
    explicit ExportMemo(QWidget* parent = nullptr);
    ~ExportMemo() override;

    // Replaces the text, one entry a line; edits made so far go with it.
    void setLines(const QStringList& lines);
    // The text as shown, one entry a line, edits included: what Save writes.
    QStringList lines() const;
    QString toPlainText() const;

    // True once the editor holds the text (the user began to edit).
    bool editing() const;
    // The editor, given the whole text and shown at the line in view first.
    QPlainTextEdit* editor();

    // The lines a plain-text editor gives back for `lines`: line breaks inside an entry (CR, LF,
    // CR LF, the Unicode line and paragraph separators) start new lines and a no-break space reads
    // as a space, as they do in the editor.
    static QStringList editorLines(const QStringList& lines);

    class LinesView; // paints the lines in view; public for its own file only

private:
    void beginEditing();

    QStackedLayout* m_stack = nullptr;
    LinesView* m_view = nullptr;
    QPlainTextEdit* m_editor = nullptr; // made as editing begins
    QStringList m_lines;                // what the view shows; stale while editing
};
