// The project model stands below the windows: its files include nothing of workspace/, shell/,
// acquisition/ or the camera code, and no header of Qt Widgets. Above it, each top folder includes
// only the folders cmake/Layers.txt puts below it, as its library links only theirs, and no folder's
// modules include each other in a circle beyond the few known ones. A link does not catch this,
// since lld resolves symbols across static libraries in any order.
#include "support/TestHelpers.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Include {
    QString file;
    int line = 0;
    QString name;
};

// Every #include of the sources under one top folder; `file` is the path from the source root.
QList<Include> includesOf(const QString& folder, const QDir& root = QDir(testhelpers::sourceDir()))
{
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^">]+)[">])"));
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

// ---- Layers: every top folder against cmake/Layers.txt, the table the build links by -----------

namespace {

struct LayerRow {
    QString folder;
    QStringList mayInclude; // itself among them
};

// The table as the build reads it: folder, library, then the folders it may include.
QList<LayerRow> layerTable(const QString& fileName)
{
    QList<LayerRow> rows;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() < 2)
            continue;
        const QString folder = fields.takeFirst();
        fields.removeFirst(); // the library
        fields.append(folder);
        rows.append({folder, fields});
    }
    return rows;
}

QString layerTableFile()
{
    return QDir(testhelpers::sourceDir()).filePath(QStringLiteral("cmake/Layers.txt"));
}

// The file an include names, from the source root, as the compiler finds it: beside the including
// file, then from the root, the SDK stand-ins' headers and the tests' folder. Empty for a system
// or generated header.
QString resolveInclude(const QDir& root, const Include& inc)
{
    const QString beside = QFileInfo(inc.file).path();
    const QStringList bases = {beside, QString(), QStringLiteral("sdk/include"), QStringLiteral("tests")};
    for (const QString& base : bases) {
        const QString candidate = QDir::cleanPath(base.isEmpty() ? inc.name : base + u'/' + inc.name);
        if (!candidate.startsWith(QStringLiteral("../")) && QFileInfo(root.filePath(candidate)).isFile())
            return candidate;
    }
    return {};
}

QString topFolder(const QString& path)
{
    return path.section(u'/', 0, 0);
}

// Upward includes of one folder against its row, as "file:line includes name (folder/ may include only ...)".
QStringList upwardIncludes(const QDir& root, const LayerRow& row, int* resolved = nullptr)
{
    QStringList wrong;
    for (const Include& inc : includesOf(row.folder, root)) {
        const QString target = resolveInclude(root, inc);
        if (target.isEmpty())
            continue;
        if (resolved)
            ++*resolved;
        if (!row.mayInclude.contains(topFolder(target)))
            wrong << QStringLiteral("%1:%2 includes %3, but %4/ may include only %5")
                         .arg(inc.file)
                         .arg(inc.line)
                         .arg(inc.name, row.folder, row.mayInclude.join(QStringLiteral(", ")));
    }
    return wrong;
}

// A header (with its .cpp, if any) is one module; a circle is a set of modules of one folder that
// include each other, directly or through others of the folder. The circles larger than one module,
// each sorted, found with Tarjan's method.
QList<QStringList> includeCircles(const QDir& root, const QString& folder)
{
    QMap<QString, QSet<QString>> edges; // module -> modules it includes
    for (const Include& inc : includesOf(folder, root)) {
        const QString target = resolveInclude(root, inc);
        if (!target.endsWith(QStringLiteral(".h")) || topFolder(target) != folder)
            continue;
        const QString from = inc.file.left(inc.file.lastIndexOf(u'.'));
        const QString to = target.left(target.size() - 2);
        edges[from];
        if (from != to)
            edges[from].insert(to);
        edges[to];
    }
    QMap<QString, int> index, low;
    QStringList stack;
    QSet<QString> onStack;
    QList<QStringList> circles;
    int counter = 0;
    std::function<void(const QString&)> visit = [&](const QString& v) {
        index[v] = low[v] = counter++;
        stack.append(v);
        onStack.insert(v);
        for (const QString& w : edges.value(v)) {
            if (!index.contains(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.contains(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] == index[v]) {
            QStringList members;
            QString w;
            do {
                w = stack.takeLast();
                onStack.remove(w);
                members.append(w);
            } while (w != v);
            if (members.size() > 1) {
                members.sort();
                circles.append(members);
            }
        }
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        if (!index.contains(it.key()))
            visit(it.key());
    return circles;
}

// The circles known today, to shrink and never to grow: a new one, or a known one with a new
// member, fails with its members named.
const QList<QStringList>& knownCircles()
{
    static const QList<QStringList> known = {
        {"TCamRemote/Sources/CamNotify", "TCamRemote/Sources/CamRemote", "TCamRemote/Sources/TCDSDK",
         "TCamRemote/Sources/TEDSDK", "TCamRemote/Sources/TPRSDK"},
        {"acquisition/VSample", "acquisition/VideoDialogs"},
        {"acquisition/TF_CreateSeries", "acquisition/TF_SelectCamera", "acquisition/TF_SeriesPreview"},
        {"platform/TScanDialog", "platform/Twain"},
        {"project/Helpers", "project/JEX4_Objects", "project/Settings", "project/TControlPoint",
         "project/TJEXObject", "project/TStitchObject"},
    };
    return known;
}

// Circles not within a known one, as "member, member, ...".
QStringList newCircles(const QList<QStringList>& found)
{
    QStringList fresh;
    for (const QStringList& circle : found) {
        bool known = false;
        for (const QStringList& allowed : knownCircles()) {
            const QSet<QString> allowedSet(allowed.cbegin(), allowed.cend());
            const QSet<QString> members(circle.cbegin(), circle.cend());
            if (allowedSet.contains(members))
                known = true;
        }
        if (!known)
            fresh << circle.join(QStringLiteral(", "));
    }
    return fresh;
}

} // namespace

TEST(Layers, TheTableNamesEveryTopFolderOfTheSources)
{
    const QList<LayerRow> rows = layerTable(layerTableFile());
    ASSERT_GE(rows.size(), 12) << layerTableFile().toStdString();
    QStringList named;
    for (const LayerRow& row : rows)
        named << row.folder;
    for (const char* folder : {"platform", "controls", "image", "project", "workspace", "shell", "TCamRemote",
                               "acquisition", "app", "samples", "sdk", "bench", "fuzz"})
        EXPECT_TRUE(named.contains(QLatin1String(folder))) << folder;
    // A folder may include only folders the table names before it: the layers have an order.
    QStringList below;
    for (const LayerRow& row : rows) {
        for (const QString& used : row.mayInclude)
            EXPECT_TRUE(used == row.folder || below.contains(used) || used == u"tests")
                << row.folder.toStdString() << " may include " << used.toStdString() << ", which is not below it";
        below << row.folder;
    }
}

TEST(Layers, EachFolderIncludesOnlyTheFoldersBelowIt)
{
    const QDir root(testhelpers::sourceDir());
    const QList<LayerRow> rows = layerTable(layerTableFile());
    ASSERT_FALSE(rows.isEmpty());
    for (const LayerRow& row : rows) {
        SCOPED_TRACE(row.folder.toStdString());
        int resolved = 0;
        const QStringList wrong = upwardIncludes(root, row, &resolved);
        // A scan that resolved nothing would pass whatever the files say.
        ASSERT_GT(resolved, 0);
        for (const QString& line : wrong)
            ADD_FAILURE() << line.toStdString();
    }
}

TEST(Layers, AnUpwardIncludeIsNamedEvenByItsBareName)
{
    // A planted file in a folder of its own: an include of a folder above by path, one by a bare
    // name that only the SDK's header folder holds, and one of its own neighbour by bare name.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("low")) && root.mkpath(QStringLiteral("high")) && root.mkpath(QStringLiteral("sdk/include")));
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("high/Top.h")), "#pragma once\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("sdk/include/vendor_api.h")), "#pragma once\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("low/Next.h")), "#pragma once\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("low/Low.cpp")),
                                "#include \"Next.h\"\n#include \"high/Top.h\"\n#include \"vendor_api.h\"\n#include <vector>\n");
    const QStringList wrong = upwardIncludes(root, {QStringLiteral("low"), {QStringLiteral("low")}});
    ASSERT_EQ(wrong.size(), 2) << wrong.join(u'\n').toStdString();
    EXPECT_TRUE(wrong[0].startsWith(QStringLiteral("low/Low.cpp:2 includes high/Top.h"))) << wrong[0].toStdString();
    EXPECT_TRUE(wrong[1].startsWith(QStringLiteral("low/Low.cpp:3 includes vendor_api.h"))) << wrong[1].toStdString();
}

TEST(Layers, NoFolderHasAnIncludeCircleBeyondTheKnownOnes)
{
    const QDir root(testhelpers::sourceDir());
    const QList<LayerRow> rows = layerTable(layerTableFile());
    ASSERT_FALSE(rows.isEmpty());
    QList<QStringList> all;
    for (const LayerRow& row : rows) {
        const QList<QStringList> found = includeCircles(root, row.folder);
        all += found;
        for (const QString& circle : newCircles(found))
            ADD_FAILURE() << "a new include circle in " << row.folder.toStdString() << "/: " << circle.toStdString();
    }
    // A known circle that is gone comes off the list, so the list only shrinks.
    for (const QStringList& allowed : knownCircles()) {
        bool present = false;
        for (const QStringList& circle : all)
            present = present || QSet<QString>(circle.cbegin(), circle.cend()).intersects(QSet<QString>(allowed.cbegin(), allowed.cend()));
        EXPECT_TRUE(present) << "no longer a circle, take it off the known list: " << allowed.join(u", ").toStdString();
    }
}

TEST(Layers, APlantedCircleIsFoundWithItsMembers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("ring")));
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("ring/A.h")), "#pragma once\n#include \"ring/B.h\"\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("ring/B.h")), "#pragma once\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("ring/B.cpp")), "#include \"C.h\"\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("ring/C.h")), "#pragma once\n#include \"A.h\"\n");
    testhelpers::writeFileBytes(root.filePath(QStringLiteral("ring/D.h")), "#pragma once\n#include \"A.h\"\n");
    const QList<QStringList> circles = includeCircles(root, QStringLiteral("ring"));
    ASSERT_EQ(circles.size(), 1);
    EXPECT_EQ(circles[0], (QStringList{QStringLiteral("ring/A"), QStringLiteral("ring/B"), QStringLiteral("ring/C")}));
    EXPECT_EQ(newCircles(circles), QStringList{QStringLiteral("ring/A, ring/B, ring/C")});
}
