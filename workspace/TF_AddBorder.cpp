// Add-border dialog.
#include "workspace/TF_AddBorder.h"
#include "workspace/FormLook.h"

#include "controls/TColorPickerButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

// Guarded pointer to the dialog; it becomes null once the dialog is deleted, so callers test it
// before use.
QPointer<TF_AddBorder> F_AddBorder;

TF_AddBorder::TF_AddBorder(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Add Border"));
    setFixedSize(219, 148);
    UseSmallDialogLook(this);

    const char* captions[] = {"Left", "Top", "Right", "Bottom"};
    QSpinBox** edits[] = {&SE_Left, &SE_Top, &SE_Right, &SE_Bottom};
    // Lays the four edits out two by two: i % 2 picks the column and i / 2 the row, so Left is at
    // (8, 8), Top at (112, 8), Right at (8, 48) and Bottom at (112, 48), each label 15 pixels
    // above its spin box.
    for (int i = 0; i < 4; ++i) {
        const int x = 8 + (i % 2) * 104;
        const int y = 8 + (i / 2) * 40;
        auto* label = new QLabel(QString::fromLatin1(captions[i]), this);
        label->setGeometry(x, y, 90, 14);
        auto* e = new QSpinBox(this);
        // Each border width is limited to 0 through 9999.
        e->setRange(0, 9999);
        e->setGeometry(x, y + 15, 90, 22);
        label->setBuddy(e);
        *edits[i] = e;
    }
    CB_Symmetric = new QCheckBox(QStringLiteral("Symmetric"), this);
    CB_Symmetric->setGeometry(8, 90, 90, 19);
    auto* colorLabel = new QLabel(QStringLiteral("Color"), this);
    colorLabel->setGeometry(112, 91, 36, 17);
    CPB = new TColorPickerButton(this);
    CPB->setGeometry(150, 88, 60, 23);

    B_Ok = new QPushButton(QStringLiteral("&Ok"), this);
    B_Ok->setGeometry(30, 118, 75, 25);
    B_Ok->setDefault(true);
    B_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    B_Cancel->setGeometry(114, 118, 75, 25);
    connect(B_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Symmetric takes its effect from these two connections: the click sets up the other edits,
    // and every later change of Left is copied while the box stays checked.
    connect(CB_Symmetric, &QCheckBox::clicked, this, &TF_AddBorder::CB_SymmetricClick);
    connect(SE_Left, &QSpinBox::valueChanged, this, &TF_AddBorder::SE_LeftChange);
}

void TF_AddBorder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program asked for centres the dialog over its owner's window; a spontaneous
    // show from the window system keeps the place the user left it.
    if (!event->spontaneous())
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
            move(owner->geometry().center() - rect().center());
}

void TF_AddBorder::CB_SymmetricClick()
{
    // Checking disables Top, Right and Bottom and gives them Left's value; unchecking only enables
    // them again, and they keep the copied values until edited.
    const bool symmetric = CB_Symmetric->isChecked();
    for (QSpinBox* e : {SE_Top, SE_Right, SE_Bottom}) {
        e->setEnabled(!symmetric);
        if (symmetric)
            e->setValue(SE_Left->value());
    }
}

void TF_AddBorder::SE_LeftChange()
{
    // Without Symmetric the four edits stay independent, so Left's changes go nowhere else.
    if (!CB_Symmetric->isChecked())
        return;
    for (QSpinBox* e : {SE_Top, SE_Right, SE_Bottom})
        e->setValue(SE_Left->value());
}
