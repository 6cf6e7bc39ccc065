// The path properties dialog with names and comments too long to show.
#include "workspace/TF_EditPathProps.h"

#include "platform/ShownText.h"
#include "project/TJEXObject.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A file may give a path a name and a comment of megabytes: the dialog shows them bounded, and
// writes back only what the user changed, so OK alone never cuts them.
TEST(EditPathProps, HugeNameAndCommentShowBoundedAndStayWholeUnlessChanged)
{
    const QString name = QStringLiteral("Head") + QString(100'000, QLatin1Char('N'));
    const QString comment = QString(100'000, QLatin1Char('C')) + QStringLiteral("Tail");
    struct Row {
        const char* what;
        std::function<void(TF_EditPathProps&)> edit;
        QString name, comment; // expected after OK
        bool pith;
    };
    const Row rows[] = {
        {"only the pith changed", [](TF_EditPathProps& d) { d.CB_Pith->setChecked(true); }, name, comment, true},
        {"name typed", [](TF_EditPathProps& d) { d.LE_Name->setText(QStringLiteral("Core 7")); }, QStringLiteral("Core 7"),
         comment, false},
        {"comment typed", [](TF_EditPathProps& d) { d.M_Comment->setPlainText(QStringLiteral("cracked")); }, name,
         QStringLiteral("cracked"), false},
        {"shown name edited", [](TF_EditPathProps& d) { d.LE_Name->setText(d.LE_Name->text() + QLatin1Char('!')); },
         ShownText(name) + QLatin1Char('!'), comment, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TPath path;
        path.Name = name;
        path.Comment = comment;
        TF_EditPathProps dialog;
        dialog.LoadFrom(path);
        EXPECT_EQ(dialog.LE_Name->text(), ShownText(name));
        EXPECT_EQ(dialog.M_Comment->toPlainText(), ShownText(comment));
        r.edit(dialog);
        dialog.StoreTo(path);
        EXPECT_TRUE(path.Name == r.name) << path.Name.size();
        EXPECT_TRUE(path.Comment == r.comment) << path.Comment.size();
        EXPECT_EQ(path.Pith, r.pith);
    }
}

} // namespace
