// The export memo: a view that lays out only the lines in view, as the plain-text editor lays
// them out, and the editor that takes over when the user edits.
#include "shell/ExportMemo.h"

#include "platform/TextFile.h"
#include "workspace/WaitCursor.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// What the editor of a memo uses: its default margin and tab stops, a fixed-pitch font so the
// formats' columns show as they are, no wrapping.
constexpr qreal kMemoMargin = 4;
constexpr qreal kMemoTabStop = 80;

QFont memoFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    return font;
}

bool breaksInEditor(QChar c)
{
    switch (c.unicode()) {
    case u'\r':
    case u'\n':
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xFDD0: // the editor's frame marks
    case 0xFDD1:
    case 0x00A0: // no-break space: read back as a space
        return true;
    default:
        return false;
    }
}

// One line laid out as the editor lays out a block of its own: leading included, at the margin.
void layOutMemoLine(QTextLayout& layout, const QTextOption& option)
{
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(1e7);
        line.setPosition(QPointF(kMemoMargin, 0));
    }
    layout.endLayout();
}

qreal memoLineHeight(const QTextLine& line)
{
    qreal height = line.height();
    if (line.leading() < 0)
        height += std::ceil(line.leading());
    return height;
}

} // namespace

class ExportMemo::LinesView : public QAbstractScrollArea {
public:
    LinesView(ExportMemo* memo)
        : QAbstractScrollArea(memo)
        , m_memo(memo)
    {
        setFont(memoFont());
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
        viewport()->setCursor(Qt::IBeamCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        m_option.setWrapMode(QTextOption::NoWrap);
        m_option.setTabStopDistance(kMemoTabStop);
        QTextLayout sample(QStringLiteral("X"), font());
        layOutMemoLine(sample, m_option);
        m_lineHeight = memoLineHeight(sample.lineAt(0));
    }

    // The editor's rows: each line, and the empty one after the last line's break.
    qsizetype rows() const { return m_memo->m_lines.size() + 1; }

    void linesChanged()
    {
        // The widest line is measured once, by its length; lines measured as they are painted may
        // widen the range later.
        const QStringList& lines = m_memo->m_lines;
        const auto longest = std::max_element(lines.cbegin(), lines.cend(),
                                              [](const QString& a, const QString& b) { return a.size() < b.size(); });
        m_widest = longest == lines.cend() ? 0 : naturalWidth(*longest);
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
        updateRanges();
        viewport()->update();
    }

    qsizetype longestLine() const
    {
        const QStringList& lines = m_memo->m_lines;
        const auto longest = std::max_element(lines.cbegin(), lines.cend(),
                                              [](const QString& a, const QString& b) { return a.size() < b.size(); });
        return longest == lines.cend() ? -1 : longest - lines.cbegin();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Text));
        const QStringList& lines = m_memo->m_lines;
        const int first = verticalScrollBar()->value();
        const qreal left = -horizontalScrollBar()->value();
        // The first line sits below the top margin only when the view starts at it.
        qreal y = first == 0 ? kMemoMargin : 0;
        const qreal bottom = event->rect().bottom() + 1;
        bool wider = false;
        for (qsizetype row = first; row < lines.size() && y < bottom; ++row, y += m_lineHeight) {
            if (y + m_lineHeight < event->rect().top())
                continue;
            QTextLayout layout(lines[row], font());
            layOutMemoLine(layout, m_option);
            layout.draw(&painter, QPointF(left, y));
            const qreal width = layout.lineAt(0).naturalTextWidth();
            if (width > m_widest) {
                m_widest = width;
                wider = true;
            }
        }
        if (wider)
            updateRanges();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateRanges();
    }

    void scrollContentsBy(int, int) override { viewport()->update(); }

    void mousePressEvent(QMouseEvent* event) override { editWith(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { editWith(event); }
    // The press began editing: what follows of it belongs to the editor.
    void mouseMoveEvent(QMouseEvent* event) override { passOn(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { passOn(event); }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        m_memo->beginEditing();
        QContextMenuEvent passed(event->reason(), event->pos(), event->globalPos(), event->modifiers());
        QCoreApplication::sendEvent(m_memo->m_editor->viewport(), &passed);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // The editor takes the drop: the drag finds it from the next move on.
        m_memo->beginEditing();
        event->ignore();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (scrolledBy(event))
            return;
        switch (event->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return; // a modifier alone edits nothing yet
        default:
            break;
        }
        m_memo->beginEditing();
        m_memo->m_editor->setFocus();
        QKeyEvent passed(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                         ushort(event->count()));
        QCoreApplication::sendEvent(m_memo->m_editor, &passed);
    }

private:
    qreal naturalWidth(const QString& text) const
    {
        QTextLayout layout(text, font());
        layOutMemoLine(layout, m_option);
        return layout.lineAt(0).naturalTextWidth();
    }

    // The ranges the editor's scroll bars get for the same text: the last page shows as many rows
    // as fit whole above the bottom margin.
    void updateRanges()
    {
        const qreal visible = viewport()->height() - kMemoMargin - 1;
        const int fromBottom = int(qBound<qsizetype>(0, qsizetype(std::floor((visible - kMemoMargin) / m_lineHeight)), rows()));
        QScrollBar* v = verticalScrollBar();
        v->setRange(0, int(rows() - fromBottom));
        v->setPageStep(qMax(1, fromBottom));
        v->setSingleStep(1);
        QScrollBar* h = horizontalScrollBar();
        h->setRange(0, qMax(0, int(std::ceil(m_widest + 2 * kMemoMargin)) - viewport()->width()));
        h->setPageStep(viewport()->width());
        h->setSingleStep(20);
    }

    bool scrolledBy(const QKeyEvent* event)
    {
        QScrollBar* v = verticalScrollBar();
        QScrollBar* h = horizontalScrollBar();
        const bool ctrl = event->modifiers() == Qt::ControlModifier;
        if (event->modifiers() != Qt::NoModifier && !ctrl)
            return false;
        switch (event->key()) {
        case Qt::Key_Up:
            v->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_Down:
            v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_PageUp:
            v->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case Qt::Key_PageDown:
            v->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case Qt::Key_Home:
            if (!ctrl)
                return false;
            v->triggerAction(QAbstractSlider::SliderToMinimum);
            return true;
        case Qt::Key_End:
            if (!ctrl)
                return false;
            v->triggerAction(QAbstractSlider::SliderToMaximum);
            return true;
        case Qt::Key_Left:
            h->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_Right:
            h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        default:
            return false;
        }
    }

    void editWith(QMouseEvent* event)
    {
        m_memo->beginEditing();
        passOn(event);
    }

    void passOn(QMouseEvent* event)
    {
        if (!m_memo->editing())
            return;
        QMouseEvent passed(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                           event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
        QCoreApplication::sendEvent(m_memo->m_editor->viewport(), &passed);
    }

    ExportMemo* m_memo;
    QTextOption m_option;
    qreal m_lineHeight = 1;
    qreal m_widest = 0; // natural width of the widest line measured so far
};

ExportMemo::ExportMemo(QWidget* parent)
    : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_view = new LinesView(this);
    m_stack->addWidget(m_view);
    setFocusProxy(m_view);
}

ExportMemo::~ExportMemo() = default;

void ExportMemo::setLines(const QStringList& lines)
{
    if (m_editor) {
        // Its document goes whole; clearing it block by block takes longer.
        m_stack->removeWidget(m_editor);
        const bool focused = m_editor->hasFocus();
        delete m_editor;
        m_editor = nullptr;
        if (focused)
            m_view->setFocus();
    }
    m_lines = editorLines(lines);
    m_stack->setCurrentWidget(m_view);
    m_view->linesChanged();
}

QStringList ExportMemo::lines() const
{
    return m_editor ? splitTextLines(m_editor->toPlainText()) : m_lines;
}

QString ExportMemo::toPlainText() const
{
    if (m_editor)
        return m_editor->toPlainText();
    QString text;
    qsizetype length = 0;
    for (const QString& line : m_lines)
        length += line.size() + 1;
    text.reserve(length);
    for (const QString& line : m_lines)
        text += line + QLatin1Char('\n');
    return text;
}

bool ExportMemo::editing() const
{
    return m_editor != nullptr;
}

QPlainTextEdit* ExportMemo::editor()
{
    beginEditing();
    return m_editor;
}

void ExportMemo::beginEditing()
{
    if (m_editor)
        return;
    WaitCursor busy; // a large export takes the editor a moment
    const int first = m_view->verticalScrollBar()->value();
    const int left = m_view->horizontalScrollBar()->value();
    const qsizetype longest = m_view->longestLine();
    const QString text = toPlainText();
    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(memoFont());
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setTabStopDistance(kMemoTabStop);
    m_editor->setPlainText(text);
    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
    // The text stays where it stood: the rows in view and the longest line laid out first, so the
    // scroll bars reach as far as the view's did.
    QAbstractTextDocumentLayout* layout = m_editor->document()->documentLayout();
    if (longest >= 0)
        layout->blockBoundingRect(m_editor->document()->findBlockByNumber(int(longest)));
    m_editor->verticalScrollBar()->setValue(first);
    m_editor->horizontalScrollBar()->setValue(left);
    if (m_view->hasFocus())
        m_editor->setFocus();
    setFocusProxy(m_editor);
    m_lines.clear(); // the editor holds the text now
}

QStringList ExportMemo::editorLines(const QStringList& lines)
{
    const auto plain = [](const QString& line) { return std::none_of(line.cbegin(), line.cend(), breaksInEditor); };
    const auto firstOdd = std::find_if_not(lines.cbegin(), lines.cend(), plain);
    if (firstOdd == lines.cend())
        return lines; // as nearly every export: the same list, shared
    QStringList out(lines.cbegin(), firstOdd);
    for (auto it = firstOdd; it != lines.cend(); ++it) {
        const QString& line = *it;
        if (plain(line)) {
            out << line;
            continue;
        }
        QString piece;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (!breaksInEditor(c)) {
                piece += c;
            } else if (c.unicode() == 0x00A0) {
                piece += QLatin1Char(' ');
            } else {
                // CR LF is one break, as in the editor.
                if (c == QLatin1Char('\r') && i + 1 < line.size() && line[i + 1] == QLatin1Char('\n'))
                    ++i;
                out << piece;
                piece.clear();
            }
        }
        out << piece;
    }
    return out;
}
