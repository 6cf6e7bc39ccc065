// Draw-object editor.
#include "workspace/TF_EditDrawObject.h"
#include "workspace/FormLook.h"

#include "controls/TColorPickerButton.h"
#include "controls/TPageControlEx.h"
#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/TF_SMDI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>

QPointer<TF_EditDrawObject> F_EditDrawObject;

// Made once, on the main window; the QPointer goes null if the editor is destroyed, and the next
// call then makes a new one.
TF_EditDrawObject* EditDrawObjectForm()
{
    if (!F_EditDrawObject)
        F_EditDrawObject = new TF_EditDrawObject(ActiveImageWindow::instance().mainWindow);
    return F_EditDrawObject;
}

namespace {

constexpr int TipPictureWidth = 60;
constexpr int TipPictureHeight = 16;
constexpr int ListItemHeight = 20;

// A horizontal shaft ending at the right in the end type, as the image window draws it.
QPixmap tipPicture(int type)
{
    // Types 0..3 give no end mark (the default), a dot, a bar and an arrow head; other values also
    // draw the plain shaft. With width 60 the shaft ends at x = 52 on row 8, and the head's lines
    // run back to x = 44.
    QPixmap pm(TipPictureWidth, TipPictureHeight);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    const int y = TipPictureHeight / 2, end = TipPictureWidth - 8;
    p.drawLine(4, y, end, y);
    switch (type) {
    case 1:
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(end, y), 4, 4);
        break;
    case 2:
        p.drawLine(end, y - 5, end, y + 5);
        break;
    case 3:
        p.drawLine(end, y, end - 8, y - 5);
        p.drawLine(end, y, end - 8, y + 5);
        break;
    default:
        break;
    }
    return pm;
}

// The lists' items are drawn by the form.
class TipDelegate : public QStyledItemDelegate {
public:
    explicit TipDelegate(TF_EditDrawObject* form)
        : QStyledItemDelegate(form)
        , m_form(form)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_form->CB_TipDrawItem(painter, option.rect, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {TipPictureWidth + 2, ListItemHeight};
    }

private:
    TF_EditDrawObject* m_form;
};

QSpinBox* spinEdit(QWidget* parent, int lo, int hi, QRect at)
{
    auto* e = new QSpinBox(parent);
    e->setRange(lo, hi);
    e->setGeometry(at);
    return e;
}

// Labels are tied to their control as its buddy.
QLabel* label(QWidget* parent, const QString& text, QRect at, QWidget* buddy)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(at);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TF_EditDrawObject::TF_EditDrawObject(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Edit Object"));
    giveWayToQuestions(this);
    setModal(false);
    // Fixed size, with both tabs hidden so the user cannot switch pages; FormShow chooses the page
    // from the object's type.
    setFixedSize(210, 231);
    UseSmallDialogLook(this);

    // The four pictures must exist before the end lists below, which take their icons from them.
    for (int i = 0; i < 4; ++i)
        IL_Tips << tipPicture(i);

    PCE = new TPageControlEx(this);
    PCE->setGeometry(0, 0, 210, 195);
    TSS_Arrow = new QWidget;
    TSS_Rectangle = new QWidget;
    PCE->addTab(TSS_Arrow, QStringLiteral("Arrow"));
    PCE->addTab(TSS_Rectangle, QStringLiteral("Rectangle"));
    PCE->setTabVisible(0, false);
    PCE->setTabVisible(1, false);

    // Arrow page.
    QWidget* a = TSS_Arrow;
    E_ArrowCaption = new QLineEdit(a);
    E_ArrowCaption->setGeometry(8, 22, 194, 22);
    label(a, QStringLiteral("Caption"), {8, 6, 120, 14}, E_ArrowCaption);
    // Both end lists hold the four types as icon-only items, so an item's index is its end type.
    auto endList = [this, a](int y) {
        auto* cb = new QComboBox(a);
        cb->setGeometry(8, y, 80, 24);
        cb->setIconSize(QSize(TipPictureWidth, TipPictureHeight));
        for (int i = 0; i < 4; ++i)
            cb->addItem(QIcon(IL_Tips[i]), QString());
        cb->setItemDelegate(new TipDelegate(this));
        return cb;
    };
    CB_Base = endList(66);
    label(a, QStringLiteral("Base"), {8, 50, 80, 14}, CB_Base);
    SE_BaseSize = spinEdit(a, 1, 2000, {120, 66, 82, 24});
    label(a, QStringLiteral("Size"), {120, 50, 80, 14}, SE_BaseSize);
    CB_Tip = endList(110);
    label(a, QStringLiteral("Tip"), {8, 94, 80, 14}, CB_Tip);
    SE_TipSize = spinEdit(a, 1, 2000, {120, 110, 82, 24});
    label(a, QStringLiteral("Size"), {120, 94, 80, 14}, SE_TipSize);
    SE_Width = spinEdit(a, 1, 20, {8, 156, 80, 24});
    label(a, QStringLiteral("Line width"), {8, 140, 100, 14}, SE_Width);
    CPB_Color = new TColorPickerButton(a);
    CPB_Color->setGeometry(120, 156, 60, 24);
    label(a, QStringLiteral("Color"), {120, 140, 80, 14}, CPB_Color);

    // Every arrow control leads to one handler, which writes all the arrow's fields from the
    // controls together.
    connect(E_ArrowCaption, &QLineEdit::textChanged, this, &TF_EditDrawObject::SE_WidthChange);
    for (QComboBox* cb : {CB_Base, CB_Tip})
        connect(cb, &QComboBox::currentIndexChanged, this, &TF_EditDrawObject::SE_WidthChange);
    for (QSpinBox* e : {SE_BaseSize, SE_TipSize, SE_Width})
        connect(e, &QSpinBox::valueChanged, this, &TF_EditDrawObject::SE_WidthChange);
    connect(CPB_Color, &TColorPickerButton::colorChanged, this, &TF_EditDrawObject::SE_WidthChange);

    // Rectangle page.
    QWidget* r = TSS_Rectangle;
    SE_R_LineWidth = spinEdit(r, 1, 20, {8, 22, 80, 24});
    label(r, QStringLiteral("Line width"), {8, 6, 100, 14}, SE_R_LineWidth);
    CPB_R_PenColor = new TColorPickerButton(r);
    CPB_R_PenColor->setGeometry(8, 68, 60, 24);
    label(r, QStringLiteral("Pen Color"), {8, 52, 90, 14}, CPB_R_PenColor);
    CPB_R_BrushColor = new TColorPickerButton(r);
    CPB_R_BrushColor->setGeometry(110, 68, 60, 24);
    label(r, QStringLiteral("Brush Color"), {110, 52, 90, 14}, CPB_R_BrushColor);
    CB_R_Transparent = new QCheckBox(QStringLiteral("Transparent"), r);
    CB_R_Transparent->setGeometry(8, 104, 150, 19);

    connect(SE_R_LineWidth, &QSpinBox::valueChanged, this, &TF_EditDrawObject::SE_R_LineWidthChange);
    for (TColorPickerButton* b : {CPB_R_PenColor, CPB_R_BrushColor})
        connect(b, &TColorPickerButton::colorChanged, this, &TF_EditDrawObject::SE_R_LineWidthChange);
    connect(CB_R_Transparent, &QCheckBox::toggled, this, &TF_EditDrawObject::SE_R_LineWidthChange);

    // OK only closes: each change has already been written into the object.
    B_Ok = new QPushButton(QStringLiteral("&Ok"), this);
    B_Ok->setGeometry(67, 200, 75, 25);
    B_Ok->setDefault(true);
    connect(B_Ok, &QPushButton::clicked, this, &TF_EditDrawObject::B_OkClick);
}

void TF_EditDrawObject::Edit(TDrawObject* object)
{
    ADO = object;
    // An open editor gets no new show event, so it is refilled directly and brought to the front.
    if (isVisible()) {
        FormShow();
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TF_EditDrawObject::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_EditDrawObject::FormShow()
{
    PCE->setTabVisible(0, false);
    PCE->setTabVisible(1, false);
    // Updating holds off the change handlers while the controls are filled; otherwise setting
    // SE_Width would write the still-old colour and end types back into the new object.
    Updating = true;
    // An object that is neither an arrow nor a rectangle, or none at all, leaves both pages hidden
    // and the controls as they were.
    if (auto* arrow = dynamic_cast<TArrow*>(ADO.get())) {
        HelpContext = 5007;
        PCE->setCurrentWidget(TSS_Arrow);
        SE_Width->setValue(arrow->Width);
        CPB_Color->setColor(arrow->Color);
        CB_Tip->setCurrentIndex(arrow->TipType);
        CB_Base->setCurrentIndex(arrow->BaseType);
        SE_TipSize->setValue(arrow->TipWidth);
        SE_BaseSize->setValue(arrow->BaseWidth);
        // A caption too long to show is shown bounded and kept whole until it is changed.
        E_ArrowCaption->setText(ShownText(arrow->caption));
        // The text as shown is kept so that a later change that leaves the caption alone does not
        // replace it with its bounded form.
        m_loadedCaption = E_ArrowCaption->text();
        E_ArrowCaption->setFocus();
    } else if (auto* rect = dynamic_cast<TRectangle*>(ADO.get())) {
        HelpContext = 5008;
        PCE->setCurrentWidget(TSS_Rectangle);
        CPB_R_PenColor->setColor(rect->PColor);
        CPB_R_BrushColor->setColor(rect->BColor);
        SE_R_LineWidth->setValue(rect->PWidth);
        CB_R_Transparent->setChecked(rect->Transparent);
        SE_R_LineWidth->setFocus();
    }
    Updating = false;
}

void TF_EditDrawObject::SE_WidthChange()
{
    if (Updating)
        return;
    auto* arrow = dynamic_cast<TArrow*>(ADO.get());
    if (!arrow)
        return;
    changeObject([this, arrow] {
        arrow->Width = SE_Width->value();
        arrow->Color = CPB_Color->color();
        // A list without a selection reads as no end mark rather than as a wrapped byte.
        arrow->TipType = quint8(std::max(0, CB_Tip->currentIndex()));
        arrow->BaseType = quint8(std::max(0, CB_Base->currentIndex()));
        arrow->TipWidth = SE_TipSize->value();
        arrow->BaseWidth = SE_BaseSize->value();
        // The caption is written only once its text differs from what was loaded; after that the
        // stored text is dropped and every later change writes it.
        if (!m_loadedCaption || E_ArrowCaption->text() != *m_loadedCaption) {
            m_loadedCaption.reset();
            arrow->caption = E_ArrowCaption->text();
        }
    });
}

void TF_EditDrawObject::SE_R_LineWidthChange()
{
    if (Updating)
        return;
    auto* rect = dynamic_cast<TRectangle*>(ADO.get());
    if (!rect)
        return;
    changeObject([this, rect] {
        rect->PColor = CPB_R_PenColor->color();
        rect->BColor = CPB_R_BrushColor->color();
        rect->PWidth = SE_R_LineWidth->value();
        rect->Transparent = CB_R_Transparent->isChecked();
    });
}

void TF_EditDrawObject::changeObject(const std::function<void()>& change)
{
    // An object whose window is not an image window is changed directly, with no project change
    // and no repaint.
    auto* f = qobject_cast<TF_SMDI*>(ADO->MDIForm.data());
    if (!f) {
        change();
        return;
    }
    f->document().changeDrawObject(ADO, [&change](TDrawObject&) { change(); });
    f->SmoothDraw(false);
}

void TF_EditDrawObject::CB_TipDrawItem(QPainter* painter, const QRect& rect, int index)
{
    // The white fill reaches one pixel past the item rect, and the picture is set one pixel in; an
    // index outside 0..3 leaves only white.
    painter->fillRect(rect.adjusted(-1, -1, 1, 1), Qt::white);
    if (index >= 0 && index < IL_Tips.size())
        painter->drawPixmap(rect.topLeft() + QPoint(1, 1), IL_Tips[index]);
}

void TF_EditDrawObject::B_OkClick()
{
    close();
}
