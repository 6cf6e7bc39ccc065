// The project model stands below the windows: its files include nothing of workspace/, shell/,
// acquisition/ or the camera code, and no header of Qt Widgets. Above it, each top folder includes
// only the folders below it, as its library links only theirs. A link does not catch this, since
// lld resolves symbols across static libraries in any order.
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Include {
    QString file;
    int line = 0;
    QString name;
};

// Every #include of the sources under one top folder; `file` is the path from the source root.
QList<Include> includesOf(const QString& folder)
{
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^">]+)[">])"));
    const QDir root(testhelpers::sourceDir());
    QList<Include> found;
    QDirIterator it(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        int number = 0;
        while (!file.atEnd()) {
            const QString text = QString::fromUtf8(file.readLine());
            ++number;
            const QRegularExpressionMatch m = directive.match(text);
            if (m.hasMatch())
                found.append({root.relativeFilePath(path), number, m.captured(1)});
        }
    }
    return found;
}

// Every #include of the model's sources.
QList<Include> modelIncludes()
{
    return includesOf(QStringLiteral("project"));
}

// The toolkit's widget headers: <QtWidgets/...> or a class header that only the widget module has.
bool isWidgetHeader(const QString& name, const QString& widgetHeaders)
{
    if (name == u"QtWidgets" || name.startsWith(u"QtWidgets/"))
        return true;
    return !name.contains(u'/') && QFileInfo::exists(widgetHeaders + u'/' + name);
}

} // namespace

TEST(ModelLayer, IncludesNothingOfTheWindowsOrTheDevices)
{
    const QList<Include> includes = modelIncludes();
    // A scan that found nothing would pass whatever the files say.
    ASSERT_GT(includes.size(), 100);

    static const QStringList above = {QStringLiteral("workspace/"), QStringLiteral("shell/"), QStringLiteral("acquisition/"),
                                      QStringLiteral("TCamRemote/"), QStringLiteral("app/")};
    for (const Include& inc : includes)
        for (const QString& folder : above)
            EXPECT_FALSE(inc.name.startsWith(folder))
                << inc.file.toStdString() << ':' << inc.line << " includes " << inc.name.toStdString();
}

TEST(ModelLayer, IncludesNoWidgetHeader)
{
    const QString widgetHeaders = QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets");
    // The check must know the widget headers, or it would pass whatever the files say.
    ASSERT_TRUE(isWidgetHeader(QStringLiteral("QDialog"), widgetHeaders)) << widgetHeaders.toStdString();
    ASSERT_FALSE(isWidgetHeader(QStringLiteral("QPainter"), widgetHeaders));

    for (const Include& inc : modelIncludes())
        EXPECT_FALSE(isWidgetHeader(inc.name, widgetHeaders))
            << inc.file.toStdString() << ':' << inc.line << " includes " << inc.name.toStdString();
}

// Each top folder and the folders its sources may include, itself among them: the libraries'
// layers, lowest first. The camera component stands beside the windows and needs only the platform.
struct LayerRow {
    const char* folder;
    QStringList mayInclude;
};

const LayerRow kLayers[] = {
    {"platform", {"platform"}},
    {"controls", {"platform", "controls"}},
    {"image", {"platform", "image"}},
    {"project", {"platform", "image", "project"}},
    {"workspace", {"platform", "controls", "image", "project", "workspace"}},
    {"shell", {"platform", "controls", "image", "project", "workspace", "shell"}},
    {"TCamRemote", {"platform", "TCamRemote"}},
    {"acquisition", {"platform", "controls", "image", "project", "workspace", "shell", "TCamRemote", "acquisition"}},
    {"app", {"platform", "controls", "image", "project", "workspace", "shell", "TCamRemote", "acquisition", "app"}},
};

TEST(Layers, EachFolderIncludesOnlyTheFoldersBelowIt)
{
    const QDir root(testhelpers::sourceDir());
    for (const LayerRow& row : kLayers) {
        const QString folder = QString::fromLatin1(row.folder);
        SCOPED_TRACE(row.folder);
        const QList<Include> includes = includesOf(folder);
        // A scan that found nothing would pass whatever the files say.
        ASSERT_FALSE(includes.isEmpty());
        for (const Include& inc : includes) {
            const qsizetype slash = inc.name.indexOf(u'/');
            if (slash <= 0)
                continue; // the folder's own neighbours, the generated version header, system headers
            // "folder/..." of a folder of this tree; <QtCore/...> and the like are no folder here.
            const QString target = inc.name.left(slash);
            if (!root.exists(target))
                continue;
            EXPECT_TRUE(row.mayInclude.contains(target))
                << inc.file.toStdString() << ':' << inc.line << " includes " << inc.name.toStdString() << ", but "
                << row.folder << "/ may include only " << row.mayInclude.join(u", ").toStdString();
        }
    }
}
