// Path properties dialog.
#include "workspace/TF_EditPathProps.h"

#include "platform/ShownText.h"
#include "project/TJEXObject.h"
#include "workspace/OkCancelButtons.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the controls inside the "Properties" group with the OK/Cancel row below it; each widget
// gets a parent, so Qt deletes it together with the dialog.
TF_EditPathProps::TF_EditPathProps(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit Path Properties"));

    GB_Properties = new QGroupBox(QStringLiteral("Properties"), this);
    LE_Name = new QLineEdit(GB_Properties);
    CB_Visible = new QCheckBox(QStringLiteral("Visible"), GB_Properties);
    M_Comment = new QPlainTextEdit(GB_Properties);
    CB_Pith = new QCheckBox(QStringLiteral("Pith"), GB_Properties);

    auto* form = new QVBoxLayout(GB_Properties);
    form->addWidget(new QLabel(QStringLiteral("Name"), GB_Properties));
    form->addWidget(LE_Name);
    form->addWidget(CB_Visible);
    form->addWidget(new QLabel(QStringLiteral("Comment"), GB_Properties));
    form->addWidget(M_Comment);
    form->addWidget(CB_Pith);

    QHBoxLayout* buttons = makeOkCancelRow(this, B_Ok, B_Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GB_Properties);
    layout->addLayout(buttons);
}

TF_EditPathProps::~TF_EditPathProps() = default;

void TF_EditPathProps::LoadFrom(const TPath& path)
{
    // A file may give megabytes: laid out whole, the comment would hold the dialog up, and a line
    // edit keeps only its first 32767 characters.
    LE_Name->setText(ShownText(path.Name));
    CB_Visible->setChecked(path.visible);
    M_Comment->setPlainText(ShownText(path.Comment));
    CB_Pith->setChecked(path.Pith);
    // Keeps the text the editors actually hold after loading, which may be a bounded form of the
    // path's value; StoreTo compares against this rather than against the path.
    m_shownName = LE_Name->text();
    m_shownComment = M_Comment->toPlainText();
}

// Visible and Pith are always written back; a name or comment left as shown keeps the path's full
// value, so a 100000-character comment shown bounded and left untouched is not cut down.
void TF_EditPathProps::StoreTo(TPath& path) const
{
    if (LE_Name->text() != m_shownName)
        path.Name = LE_Name->text();
    path.visible = CB_Visible->isChecked();
    if (M_Comment->toPlainText() != m_shownComment)
        path.Comment = M_Comment->toPlainText();
    path.Pith = CB_Pith->isChecked();
}
