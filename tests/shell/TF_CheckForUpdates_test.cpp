// The update check against a local HTTP server started by the test: the version document read or
// refused, newer, equal and older builds, redirects, a document without length or too large, a
// server that never answers, a refused connection, the proxy for every request, and the download,
// which saves the installer (also without a length), never starts it and can be cancelled; an
// answer larger than allowed stops at the limit by itself while the window is busy, and
// a server that trickles cannot keep the check going beyond its time limit.
#include "shell/TF_CheckForUpdates.h"

#include "platform/FakeDialogs.h"
#include "platform/ShellOpen.h"
#include "project/Settings.h"
#include "support/FakeRaxo.h"
#include "support/FloodServer.h"
#include "support/LocalHttpServer.h"
#include "support/MainWindowTest.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using testhelpers::LocalHttpServer;

// Builds a version document with two Product entries, another product's first, so the parser has
// to pick the entry by its name. Each arg call fills the lowest remaining placeholder, so major
// goes to %1, build to %2, installer to %3 and info to %4.
QByteArray versionDocument(int build, const QString& info = QStringLiteral("http://example.org/news.html"),
                           const QString& installer = QStringLiteral("/downloads/j4setup.exe"), int major = 4)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<VersionInfo>\n"
                          " <Product ProductName=\"RAXO\" MainVersion=\"9\" SubVersion=\"9\" Build=\"999\" Filepath=\"x\" Productinfo=\"y\"/>\n"
                          " <Product ProductName=\"JEX4\" MainVersion=\"%1\" SubVersion=\"1\" Build=\"%2\" Filepath=\"%3\" Productinfo=\"%4\"/>\n"
                          "</VersionInfo>\n")
        .arg(major)
        .arg(build)
        .arg(installer, info)
        .toUtf8();
}

// ParseVersionInfo returns 0 and fills info on success, or -1 with a reason in the optional third
// argument.
TEST(ParseVersionInfo, ReadsTheJex4EntryAndRefusesWhatIsNot)
{
    TUpdateInfo info;
    QString why;
    ASSERT_EQ(ParseVersionInfo(versionDocument(120), info, &why), 0) << why.toStdString();
    EXPECT_EQ(info.ProductName, QStringLiteral("JEX4"));
    EXPECT_EQ(info.MainVersion, 4);
    EXPECT_EQ(info.SubVersion, 1);
    EXPECT_EQ(info.Build, 120);
    EXPECT_EQ(info.UpdatePath, QStringLiteral("/downloads/j4setup.exe"));
    EXPECT_EQ(info.InfoPath, QStringLiteral("http://example.org/news.html"));

    const struct {
        const char* what;
        QByteArray document;
    } refused[] = {
        {"damaged", "<VersionInfo><Product ProductName=\"JEX4\""},
        {"other root", "<Versions><P ProductName=\"JEX4\" MainVersion=\"1\" SubVersion=\"1\" Build=\"1\" Filepath=\"a\" "
                       "Productinfo=\"b\"/></Versions>"},
        {"no JEX4 entry", "<VersionInfo><P ProductName=\"RAXO\" MainVersion=\"1\" SubVersion=\"1\" Build=\"1\" "
                          "Filepath=\"a\" Productinfo=\"b\"/></VersionInfo>"},
        {"attribute missing", "<VersionInfo><P ProductName=\"JEX4\" MainVersion=\"1\" Build=\"1\" Filepath=\"a\" "
                              "Productinfo=\"b\"/></VersionInfo>"},
        {"empty", ""},
        {"not XML", "\x89PNG\r\n\x1a\n"},
    };
    // Every refused document must give -1 and a non-empty reason; info is not checked after a
    // refusal.
    for (const auto& r : refused) {
        why.clear();
        EXPECT_EQ(ParseVersionInfo(r.document, info, &why), -1) << r.what;
        EXPECT_FALSE(why.isEmpty()) << r.what;
    }

    // Numbers that are none read as 0.
    ASSERT_EQ(ParseVersionInfo("<VersionInfo><P ProductName=\"JEX4\" MainVersion=\"x\" SubVersion=\"\" Build=\"12b\" "
                               "Filepath=\"a\" Productinfo=\"\"/></VersionInfo>",
                               info),
              0);
    // The element is P rather than Product and still parses, so the root name and the ProductName
    // attribute decide; "12b" gives 0 just like "x", so a number must be whole to count.
    EXPECT_EQ(info.MainVersion, 0);
    EXPECT_EQ(info.Build, 0);
}

// Fixture with a local HTTP server, a temporary download folder and an update window that points
// at both, with the installed build set to 100 for each test.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must listen before its base address is handed to the window.
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(downloads.isValid());
        // The tests read the messages shown and queue answers, which only the fake dialogs offer;
        // any other dialogs stop the test here.
        fake = dynamic_cast<FakeDialogs*>(&dialogs());
        ASSERT_NE(fake, nullptr);
        InitSettingVariables();
        // VersionBuild is a global, so its value is saved here and put back in TearDown.
        savedBuild = VersionBuild;
        VersionBuild = 100;
        window = std::make_unique<TF_CheckForUpdates>();
        window->Server = QUrl(server.base());
        window->TimeoutMs = 60000; // only a fuse: a silent server sets its own
        window->DownloadFolder = downloads.path();
    }
    void TearDown() override
    {
        // The window goes first, before the globals it may read are reset.
        window.reset();
        VersionBuild = savedBuild;
        // Resets the settings that the proxy tests change, so they do not leak into the next test.
        InitSettingVariables();
        // Drops the URL opener that InfoButtonOnlyForAWebAddress installs, whose lambda refers to
        // a local of that test.
        setUrlOpener(nullptr);
    }

    // Registers the answer for the path the window asks for. The fourth field leaves the length
    // out of the answer; the fifth, set only in the silent row, keeps the server from answering.
    void serveDocument(const QByteArray& document, bool withoutLength = false)
    {
        server.on(QStringLiteral("/downloads/VersionInfo.xml"), {200, document, {}, withoutLength, false});
    }
    // The window's log split into lines. lastLine uses value(), so an empty log gives an empty
    // string instead of an access out of range.
    QStringList report() const { return window->M_State->toPlainText().split(QLatin1Char('\n')); }
    QString lastLine() const { return report().value(report().size() - 1); }

    LocalHttpServer server;
    QTemporaryDir downloads;
    FakeDialogs* fake = nullptr;
    std::unique_ptr<TF_CheckForUpdates> window;
    quint16 savedBuild = 0;
};

// The installed build is 100, so only rows with a build above 100 offer an update, whatever their
// major version.
TEST_F(UpdateCheck, ComparesOnlyTheBuild)
{
    const struct {
        int build;
        int major;
        bool available;
        const char* last;
    } rows[] = {
        {101, 4, true, "Please click Update to download and install the program."},
        {101, 1, true, "Please click Update to download and install the program."}, // smaller major still counts
        {100, 4, false, "The installed version is up to date!"},
        {99, 5, false, "The installed version is up to date!"},
    };
    // The same window is checked again for each row, so each check must replace the buttons and
    // UpdateInfo of the check before.
    for (const auto& r : rows) {
        serveDocument(versionDocument(r.build, QStringLiteral("http://example.org/news.html"),
                                      QStringLiteral("/downloads/j4setup.exe"), r.major));
        EXPECT_EQ(window->IsUpdateAvailable(), r.available) << r.build;
        EXPECT_EQ(lastLine(), QString::fromLatin1(r.last)) << r.build;
        EXPECT_EQ(window->B_Update->isVisibleTo(window.get()), r.available);
        EXPECT_EQ(window->B_Info->isVisibleTo(window.get()), r.available);
        EXPECT_EQ(window->UpdateInfo.Build, r.build);
    }
    EXPECT_EQ(report().value(0), QStringLiteral("Contacting LUMEK update server"));
    // The installed line uses the program's major and minor numbers with the build 100 set in
    // SetUp.
    EXPECT_TRUE(report().contains(QStringLiteral("Installed Version:     %1.%2.100").arg(VersionMajor).arg(VersionMinor)));
    // This line comes from the last row: major 5, sub version 1, build 99.
    EXPECT_TRUE(report().contains(QStringLiteral("Latest online Version: 5.1.99")));
}

TEST_F(UpdateCheck, InfoButtonOnlyForAWebAddress)
{
    QList<QUrl> opened;
    // The opener records the address and reports success, so nothing is really opened.
    setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    // An empty value, a file address and a bare path leave the Info button hidden, and calling its
    // handler directly opens nothing.
    for (const QString& info : {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("/usr/bin/xterm")}) {
        serveDocument(versionDocument(200, info));
        EXPECT_TRUE(window->IsUpdateAvailable());
        EXPECT_FALSE(window->B_Info->isVisibleTo(window.get())) << info.toStdString();
        window->B_InfoClick();
    }
    EXPECT_TRUE(opened.isEmpty());
    // An https address is offered and handed to the opener unchanged.
    serveDocument(versionDocument(200, QStringLiteral("https://example.org/news.html")));
    EXPECT_TRUE(window->IsUpdateAvailable());
    window->B_InfoClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/news.html")));
}

TEST_F(UpdateCheck, FailuresAreReportedInTheWindow)
{
    QByteArray large = versionDocument(200);
    // Spaces of the full maximum size are put before the root element, so the document stays valid
    // XML but is larger than allowed.
    large.insert(large.indexOf("<VersionInfo>"), QByteArray(int(TF_CheckForUpdates::MaxDocumentBytes), ' '));
    // A port bound without listening refuses connections and stays ours, so no server of a test
    // running beside this one can be given it meanwhile.
    struct Socket {
        // Closes the socket when the test ends, also after a failed assertion.
        ~Socket() { ::close(fd); }
        int fd;
    } bound{::socket(AF_INET, SOCK_STREAM, 0)};
    const int holder = bound.fd;
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so the kernel chooses one; getsockname then reads the chosen
    // port back.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 refusedPort = ntohs(address.sin_port);

    // The rows run in order on one window, each changing the server or the window before its
    // check, and these changes remain for the rows that follow.
    const struct {
        const char* what;
        std::function<void()> script;
        QString line; // a line the report holds
    } rows[] = {
        {"not found", [&] { server.on(QStringLiteral("/downloads/VersionInfo.xml"), {404, "gone", {}, false, false}); },
         QStringLiteral("UPDATE FAILED - HTTP Error 404")},
        {"damaged", [&] { serveDocument("<VersionInfo><Product"); }, QStringLiteral("FAILED")},
        {"no JEX4", [&] { serveDocument("<VersionInfo/>"); }, QStringLiteral("Version information not usable: no entry for JEX4")},
        {"too large", [&] { serveDocument(large); },
         QStringLiteral("Version information not usable: The answer from 127.0.0.1 is larger than 65536 bytes")},
        {"refused", [&] { window->Server = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(refusedPort)); },
         QStringLiteral("UPDATE FAILED - Connection refused")},
        // Last, as its short time-out would cut off a busy machine's answers to the others.
        {"silent",
         [&] {
             // Undoes the refused row's address so this row reaches the local server again.
             window->Server = QUrl(server.base());
             // 400 ms shows in the report as 0.4 s.
             window->TimeoutMs = 400;
             server.on(QStringLiteral("/downloads/VersionInfo.xml"), {200, {}, {}, false, true});
         },
         QStringLiteral("UPDATE FAILED - No answer from 127.0.0.1 within 0.4 s")},
    };
    // Every failure must leave no update, a report line naming the cause, the cancel line last and
    // the Update button hidden.
    for (const auto& r : rows) {
        r.script();
        EXPECT_FALSE(window->IsUpdateAvailable()) << r.what;
        EXPECT_TRUE(report().contains(r.line)) << r.what << ": " << window->M_State->toPlainText().toStdString();
        EXPECT_EQ(lastLine(), QStringLiteral("Update process cancelled.")) << r.what;
        EXPECT_FALSE(window->B_Update->isVisibleTo(window.get())) << r.what;
    }
}

TEST_F(UpdateCheck, RedirectsAndUnknownLengthsAreFollowed)
{
    server.on(QStringLiteral("/downloads/VersionInfo.xml"),
              {302, {}, {{"Location", server.base().toLatin1() + "/moved/VersionInfo.xml"}}, false, false});
    // The probe is answered by the redirect itself, as a probe must not follow it.
    EXPECT_FALSE(window->IsUpdateAvailable());
    // The probe is the HEAD request seen in the proxy test; a redirect answering it is reported as
    // an HTTP error.
    EXPECT_TRUE(report().contains(QStringLiteral("UPDATE FAILED - HTTP Error 302")));

    // The document behind a redirect, sent without a length.
    server.on(QStringLiteral("/downloads/VersionInfo.xml"),
              {200, {}, {}, false, false});
    server.requests.clear();
    // GetUpdateInfo takes a full address; nothing is registered under /old yet, so it fails with
    // -1.
    EXPECT_EQ(window->GetUpdateInfo(QUrl(server.base() + QStringLiteral("/old/VersionInfo.xml"))), -1);
    server.on(QStringLiteral("/old/VersionInfo.xml"),
              {301, {}, {{"Location", server.base().toLatin1() + "/moved/VersionInfo.xml"}}, false, false});
    // The fourth field is true: the document comes without a length after a 301 and must still be
    // read.
    server.on(QStringLiteral("/moved/VersionInfo.xml"), {200, versionDocument(150), {}, true, false});
    EXPECT_EQ(window->GetUpdateInfo(QUrl(server.base() + QStringLiteral("/old/VersionInfo.xml"))), 0);
    // Build 150 proves that the document behind the redirect was the one parsed.
    EXPECT_EQ(window->UpdateInfo.Build, 150);
}

TEST_F(UpdateCheck, EveryRequestGoesThroughTheProxy)
{
    LocalHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.on(QStringLiteral("/downloads/VersionInfo.xml"), {200, versionDocument(300), {}, false, false});
    SettingUseProxy = true;
    SettingProxyServer = QStringLiteral("127.0.0.1");
    SettingProxyPort = proxy.port();
    // This host name need not resolve: the request goes to the proxy, which answers from its own
    // table.
    window->Server = QUrl(QStringLiteral("http://updates.lumek.example")); // only the proxy knows it
    EXPECT_TRUE(window->IsUpdateAvailable()) << window->M_State->toPlainText().toStdString();
    // Both the HEAD probe and the GET go to the proxy, each with the full address as its target,
    // as a proxy expects.
    ASSERT_EQ(proxy.requests.size(), 2);
    EXPECT_EQ(proxy.requests[0].method, "HEAD");
    EXPECT_EQ(proxy.requests[1].method, "GET");
    for (const auto& r : proxy.requests)
        EXPECT_EQ(r.target, "http://updates.lumek.example/downloads/VersionInfo.xml");
    // The local server is never asked.
    EXPECT_TRUE(server.requests.isEmpty());

    // A proxy port that is no port is said so, and nothing is sent.
    SettingProxyPort = 99999;
    EXPECT_FALSE(window->IsUpdateAvailable());
    EXPECT_TRUE(report().contains(QStringLiteral("UPDATE FAILED - The proxy server 127.0.0.1:99999 is not usable")));
    // Still only the two requests of the first check.
    EXPECT_EQ(proxy.requests.size(), 2);
}

TEST_F(UpdateCheck, ProxyLoginIsSentOnlyWhenSwitchedOn)
{
    LocalHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.on(QStringLiteral("/downloads/VersionInfo.xml"), {200, versionDocument(300), {}, false, false});
    // The proxy answers only requests that carry this user and password.
    proxy.requireProxyLogin("ringo", "s3cret");
    SettingUseProxy = true;
    SettingProxyServer = QStringLiteral("127.0.0.1");
    SettingProxyPort = proxy.port();
    SettingProxyUser = QStringLiteral("ringo");
    SettingProxyPassword = QStringLiteral("s3cret");
    window->Server = QUrl(QStringLiteral("http://updates.lumek.example"));

    // The credentials are set in both halves, so only this switch decides whether they are sent.
    SettingProxyUseAuthentication = false;
    EXPECT_FALSE(window->IsUpdateAvailable());
    // 407 is the HTTP status for proxy authentication required.
    EXPECT_TRUE(report().contains(QStringLiteral("UPDATE FAILED - HTTP Error 407")))
        << window->M_State->toPlainText().toStdString();

    SettingProxyUseAuthentication = true;
    EXPECT_TRUE(window->IsUpdateAvailable()) << window->M_State->toPlainText().toStdString();
}

using testhelpers::FloodServer;

TEST_F(UpdateCheck, AnAnswerBeyondTheLimitStopsThereEvenWhileTheWindowIsBusy)
{
    // 48 MiB, which the error gives as 50331648 bytes, against 256 MiB offered.
    constexpr qint64 Limit = qint64(48) << 20;
    constexpr qint64 Offered = qint64(256) << 20;
    // Runs once without a Content-Length and once with a length beyond the limit.
    for (bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "length announced" : "no length");
        FloodServer flood(Offered, announced);
        ASSERT_NE(flood.port, 0);
        int reports = 0;
        qint64 mostTold = 0;
        bool endedWhileBusy = false;
        // request is called directly with the limit; the callback gets the bytes received so far
        // and returns true to go on.
        const HttpAnswer answer = window->request("GET", flood.url(), false, Limit, [&](qint64 received, qint64) {
            ++reports;
            mostTold = std::max(mostTold, received);
            // The window is busy (a question is open) while the server goes on sending: the
            // download must come to its end by itself. The deadline is only a fuse.
            const auto fuse = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Blocks until the server stops sending or 60 s pass, so the callback does not return
            // while the server sends.
            while (!flood.ended && std::chrono::steady_clock::now() < fuse)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Becomes true only if the server stopped while this callback was still blocked, which
            // the case without a length requires.
            endedWhileBusy = endedWhileBusy || flood.ended;
            return true;
        });
        // The error names the host and the limit, and no partial body is returned.
        EXPECT_EQ(answer.error, QStringLiteral("The answer from 127.0.0.1 is larger than 50331648 bytes"));
        EXPECT_TRUE(answer.body.isEmpty());
        // The window is never told of more than the limit; an announced length beyond it is not
        // even read.
        EXPECT_LE(mostTold, Limit);
        if (announced) {
            // When the headers already show a length above the limit, the callback is never
            // called.
            EXPECT_EQ(reports, 0) << "the body was read although its length was known to be too large";
        } else {
            EXPECT_GT(reports, 0);
            EXPECT_TRUE(endedWhileBusy) << "the download went on only as the window read it";
        }
        // Hung up on at the limit: the server could not get rid of all it offered.
        ASSERT_TRUE(testhelpers::waitFor([&] { return flood.ended.load(); }, 60000));
        // Fewer bytes sent than offered prove the connection was closed near the limit rather than
        // read to the end.
        EXPECT_LT(flood.sent, Offered) << "the download went on past the limit";
    }
}

TEST_F(UpdateCheck, AServerThatTricklesCannotKeepTheCheckGoing)
{
    // The probe is answered at once; the document comes one byte at a time, each well within the
    // idle time-out, for ever.
    QTcpServer trickler;
    ASSERT_TRUE(trickler.listen(QHostAddress::LocalHost, 0));
    QTimer drip;
    // With 1 ms between bytes, a byte arrives far more often than any idle time-out would allow to
    // pass.
    drip.setInterval(1);
    QList<QTcpSocket*> trickling;
    QObject::connect(&trickler, &QTcpServer::newConnection, &trickler, [&] {
        while (QTcpSocket* s = trickler.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &trickling, &drip] {
                // The HEAD probe gets a quick answer with a length of 100. The GET gets headers
                // and the start of the XML, and its socket then joins the trickling list.
                const QByteArray request = s->readAll();
                if (request.startsWith("HEAD")) {
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
                } else {
                    s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<?xml");
                    trickling << s;
                    drip.start();
                }
            });
    });
    // On every tick, sends one space to each socket that is still connected.
    QObject::connect(&drip, &QTimer::timeout, &trickler, [&] {
        for (QTcpSocket* s : trickling)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(" ");
    });
    window->Server = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(trickler.serverPort()));
    window->TimeoutMs = 60000; // a fuse: the bytes keep the request from ever being idle
    // With both limits at 60 s, only the limit on the whole check can end it, since the bytes keep
    // the request from ever being idle.
    window->CheckLimitMs = 60000;
    qint64 clock = 0;
    // The check reads the time through Clock, and each read adds a second, so 60 reads reach the
    // 60 s limit without waiting 60 real seconds.
    window->Clock = [&clock] { return clock += 1000; }; // a second passes at each look

    EXPECT_FALSE(window->IsUpdateAvailable());
    EXPECT_TRUE(report().contains(
        QStringLiteral("Version information not usable: The update check took longer than 60 s")))
        << window->M_State->toPlainText().toStdString();
    EXPECT_EQ(lastLine(), QStringLiteral("Update process cancelled."));
    // At least 60 of these seconds were read before the check gave up.
    EXPECT_GE(clock, 60000);

    // The limit holds for one check, not for the window's life: the next check starts afresh.
    server.on(QStringLiteral("/downloads/VersionInfo.xml"), {200, versionDocument(200), {}, false, false});
    // Back to the local server with a valid document. Clock still adds a second per read, so this
    // passes only if the check measures from its own start.
    window->Server = QUrl(server.base());
    EXPECT_TRUE(window->IsUpdateAvailable()) << window->M_State->toPlainText().toStdString();
}

class UpdateDownload : public UpdateCheck {
protected:
    void SetUp() override
    {
        UpdateCheck::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so its fatal failure is checked
        // here before going on.
        if (HasFatalFailure())
            return;
        // 300 KiB of data beginning with the bytes MZ.
        installer = QByteArray(300 * 1024, 'M');
        installer[0] = 'M';
        installer[1] = 'Z';
        // No info address and an absolute installer address on the local server; the check must
        // already offer the update.
        serveDocument(versionDocument(200, QString(), server.base() + QStringLiteral("/downloads/j4setup.exe")));
        ASSERT_TRUE(window->IsUpdateAvailable());
    }
    // The path where the installer is expected, named after the last part of the installer
    // address.
    QString saved() const { return downloads.filePath(QStringLiteral("j4setup.exe")); }
    QByteArray installer;
};

TEST_F(UpdateDownload, SavesTheInstallerWithOrWithoutLengthAndNeverRunsIt)
{
    for (bool withoutLength : {false, true}) {
        // Removed first so the second round cannot pass on the file left by the first.
        QFile::remove(saved());
        server.on(QStringLiteral("/downloads/j4setup.exe"), {200, installer, {}, withoutLength, false});
        window->B_UpdateClick();
        // SavedInstaller gives the path of the file written, or an empty string when nothing was
        // saved.
        ASSERT_EQ(window->SavedInstaller(), saved()) << window->M_State->toPlainText().toStdString();
        QFile f(saved());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), installer);
        // The file is written without execute permission.
        EXPECT_FALSE(QFileInfo(saved()).isExecutable());
        EXPECT_TRUE(lastLine().endsWith(QStringLiteral("It is not started by JEX4.")));
        // 300 * 1024 bytes are shown as 300KB; without a length the size is reported as unknown.
        EXPECT_TRUE(report().contains(withoutLength ? QStringLiteral("Download size: unknown")
                                                    : QStringLiteral("Download size:300KB")));
        // Without a length the bytes so far stand in for the percentage until the end is known.
        const QStringList lines = report();
        EXPECT_TRUE(lines.contains(QStringLiteral("Downloading 100% done"))
                    || lines.contains(QStringLiteral("Downloading 300 KB done")))
            << window->M_State->toPlainText().toStdString();
        // After the download the Cancel button is hidden again and Tag is back to 0.
        EXPECT_FALSE(window->B_Cancel->isVisibleTo(window.get()));
        EXPECT_EQ(window->Tag, 0);
    }
}

TEST_F(UpdateDownload, CancelAsksAndStopsOrGoesOn)
{
    server.on(QStringLiteral("/downloads/j4setup.exe"), {200, installer, {}, false, false});
    // The queued Yes answers the question "Cancel download?", which the test then finds as the
    // last message shown.
    fake->answerMessage(mrYes);
    window->B_CancelClick();
    window->B_UpdateClick();
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("Cancel download?"));
    // With Yes the download stops: the failure line is last and no file is left in the folder.
    EXPECT_EQ(lastLine(), QStringLiteral("UPDATE FAILED - Download cancelled by user"));
    EXPECT_FALSE(QFile::exists(saved()));
    EXPECT_EQ(window->Tag, 0);

    // With No the download goes on to its end and the installer is saved.
    fake->answerMessage(mrNo);
    window->B_CancelClick();
    window->B_UpdateClick();
    EXPECT_EQ(window->SavedInstaller(), saved());
    EXPECT_TRUE(QFile::exists(saved()));
}

TEST_F(UpdateDownload, AMissingInstallerIsAnHttpError)
{
    // No answer is registered for the installer path, so the server gives 404 and nothing is
    // saved.
    window->B_UpdateClick();
    EXPECT_EQ(lastLine(), QStringLiteral("UPDATE FAILED - HTTP Error 404"));
    EXPECT_TRUE(window->SavedInstaller().isEmpty());
}

// Tests of the command in the main window, with the fake dialogs that MainWindowTest provides.
class UpdateCommand : public testhelpers::MainWindowTest {};

TEST_F(UpdateCommand, RefusedWhileAProjectIsOpen)
{
    createMain();
    F_CheckForUpdates = new TF_CheckForUpdates(main.get());
    // With a new project open, the command must refuse with a message instead of showing the
    // update window.
    main->A_NewProject->trigger();
    // The Ok answers the refusal message.
    fake->answerMessage(mrOk);
    main->A_CheckForUpdates->trigger();
    ASSERT_FALSE(fake->shown().isEmpty());
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("Please close all projects before proceeding!"));
    EXPECT_FALSE(F_CheckForUpdates->isVisible());
}

TEST_F(UpdateCommand, TheCheckAtStartRunsAfterTheFirstShowingAndOffersTheUpdate)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listen());
    // Build 60000 is above the installed build, so the check at start finds an update.
    server.on(QStringLiteral("/downloads/VersionInfo.xml"), {200, versionDocument(60000), {}, false, false});
    createMain();
    F_CheckForUpdates = new TF_CheckForUpdates(main.get());
    F_CheckForUpdates->Server = QUrl(server.base());
    fake->answerMessage(mrNo);             // the file association question
    fake->answerCheckBox(mrNo, false);     // no download now, and no check next time
    main->show();
    // show returns before any request reaches the server, so the check runs after the first
    // showing.
    EXPECT_TRUE(server.requests.isEmpty()) << "the first showing ends before the check asks anything";
    // Waits until both queued answers are used, which happens only after the check has asked its
    // question.
    EXPECT_TRUE(testhelpers::waitFor([this] { return fake->unusedAnswers() == 0; }));
    // The HEAD probe and the GET of the document.
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(fake->shown().last().text,
              QStringLiteral("An update for this program is available for downloading!\r\nDo you want to download "
                             "and install this update now?"));
    // The unchecked box switches the check at start off.
    EXPECT_FALSE(SettingAutoCheckUpdates);
    EXPECT_FALSE(F_CheckForUpdates->isVisible());
}

} // namespace
