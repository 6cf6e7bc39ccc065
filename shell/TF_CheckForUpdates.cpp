// Update check over HTTP transfers of their own thread; the version document through QDomDocument.
#include "shell/TF_CheckForUpdates.h"

#include "platform/AtomicFile.h"
#include "platform/Delphi.h"
#include "platform/Dialogs.h"
#include "platform/HttpTransfer.h"
#include "platform/ShellOpen.h"
#include "project/ErrorLog.h"
#include "project/Settings.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

// Global handle to the window; as a QPointer it reads null once the dialog is destroyed, so
// callers test it before use.
QPointer<TF_CheckForUpdates> F_CheckForUpdates;

// ---- the version document ----

int ParseVersionInfo(const QByteArray& document, TUpdateInfo& info, QString* why)
{
    // Every failure path goes through this lambda. It stores the reason only when the caller
    // passed a string and yields -1, so each check can simply return fail(...).
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return -1;
    };
    QDomDocument xml;
    QString message;
    int line = 0;
    // A document that is not well-formed fails here with the parser's line number and message.
    if (!xml.setContent(document, &message, &line))
        return fail(QStringLiteral("line %1: %2").arg(line).arg(message));
    const QDomElement root = xml.documentElement();
    if (root.tagName() != QLatin1String("VersionInfo"))
        return fail(QStringLiteral("the document is no version information"));
    static const char* const names[] = {"ProductName", "MainVersion", "SubVersion", "Build", "Filepath", "Productinfo"};
    // Children are read in document order, and each must carry all six attributes: one incomplete
    // entry before the wanted one fails the whole document. info is overwritten by every entry
    // read, so after a failure it holds the last entry seen. For example, entries for another
    // product and then this one return 0 with the second entry's values.
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        for (const char* name : names)
            if (!child.hasAttribute(QLatin1String(name)))
                return fail(QStringLiteral("an entry without %1").arg(QLatin1String(name)));
        info.ProductName = child.attribute(QStringLiteral("ProductName"));
        // Numbers are parsed with 0 as the fallback, so a Build of "abc" reads as 0 and never
        // looks newer than the installed build.
        info.MainVersion = StrToIntDef(child.attribute(QStringLiteral("MainVersion")), 0);
        info.SubVersion = StrToIntDef(child.attribute(QStringLiteral("SubVersion")), 0);
        info.Build = StrToIntDef(child.attribute(QStringLiteral("Build")), 0);
        info.UpdatePath = child.attribute(QStringLiteral("Filepath"));
        info.InfoPath = child.attribute(QStringLiteral("Productinfo"));
        if (info.ProductName == QLatin1String("JEX4"))
            return 0;
    }
    // Reached when the root has no child elements or none of them carries the wanted product name.
    return fail(QStringLiteral("no entry for JEX4"));
}

// ---- window ----

TF_CheckForUpdates::TF_CheckForUpdates(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    // A test bed or a mirror can name another server.
    const QByteArray server = qgetenv("JEX4_UPDATE_SERVER");
    // Only a non-empty variable replaces the default server; documentAddress later puts its own
    // path in place of any path given here.
    if (!server.isEmpty())
        Server = QUrl(QString::fromUtf8(server));
    setWindowTitle(QStringLiteral("Check for updates"));
    setModal(true);
    resize(520, 300);
    M_State = new QPlainTextEdit(this);
    M_State->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(13);
    M_State->setFont(mono);
    Button1 = new QPushButton(QStringLiteral("Check update"), this);
    // Visible only while a download runs; B_UpdateClick shows it and hides it again.
    B_Cancel = new QPushButton(QStringLiteral("Cancel download"), this);
    B_Info = new QPushButton(QStringLiteral("Info"), this);
    B_Update = new QPushButton(QStringLiteral("Update"), this);
    B_Cancel->hide();
    // With auto-default off, pressing Enter in the dialog triggers none of these buttons.
    for (QPushButton* b : {Button1, B_Cancel, B_Info, B_Update})
        b->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TF_CheckForUpdates::Button1Click);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_CheckForUpdates::B_CancelClick);
    connect(B_Info, &QPushButton::clicked, this, &TF_CheckForUpdates::B_InfoClick);
    connect(B_Update, &QPushButton::clicked, this, &TF_CheckForUpdates::B_UpdateClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(B_Cancel);
    buttons->addStretch(1);
    buttons->addWidget(B_Info);
    buttons->addWidget(B_Update);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(M_State, 1);
    layout->addLayout(buttons);
}

// Clears the global handle only when it names this window, so destroying another instance leaves
// the current one reachable.
TF_CheckForUpdates::~TF_CheckForUpdates()
{
    if (F_CheckForUpdates == this)
        F_CheckForUpdates = nullptr;
}

void TF_CheckForUpdates::append(const QString& line)
{
    M_State->appendPlainText(line);
}

// The download's progress reports use this to rewrite one status line in place instead of adding a
// line per report.
void TF_CheckForUpdates::replaceLastLine(const QString& line)
{
    QTextCursor c(M_State->document()->lastBlock());
    c.select(QTextCursor::BlockUnderCursor);
    c.removeSelectedText();
    M_State->appendPlainText(line);
}

QUrl TF_CheckForUpdates::documentAddress() const
{
    // Keeps the server's scheme, host and port and sets the fixed document path in place of any
    // path it had.
    QUrl url = Server;
    url.setPath(QString::fromLatin1(DocumentPath));
    return url;
}

// ---- HTTP ----

HttpAnswer TF_CheckForUpdates::request(const QByteArray& verb, const QUrl& url, bool followRedirects, qint64 maxBytes,
                                       const std::function<bool(qint64, qint64)>& progress)
{
    HttpAnswer answer;
    // Every request is gated by IsWebAddress, so an address taken from the version document that
    // it rejects never reaches the transfer.
    if (!IsWebAddress(url)) {
        answer.error = QStringLiteral("%1 is no web address").arg(url.toString());
        return answer;
    }
    // The proxy setting holds for every request; off means a direct connection, whatever the
    // environment says.
    HttpTransferSetup setup;
    if (SettingUseProxy) {
        // The port must be within 1..65535 and the host must not be blank; a bad setting fails the
        // request instead of falling back to a direct connection.
        if (SettingProxyPort < 1 || SettingProxyPort > 65535 || SettingProxyServer.trimmed().isEmpty()) {
            answer.error = QStringLiteral("The proxy server %1:%2 is not usable").arg(SettingProxyServer).arg(SettingProxyPort);
            return answer;
        }
        setup.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, SettingProxyServer.trimmed(), quint16(SettingProxyPort));
        if (SettingProxyUseAuthentication) {
            setup.proxy.setUser(SettingProxyUser);
            setup.proxy.setPassword(SettingProxyPassword);
            // The credentials go both onto the proxy object and into the setup's own login fields.
            setup.proxyLogin = true;
            setup.proxyUser = SettingProxyUser;
            setup.proxyPassword = SettingProxyPassword;
        }
    }

    // The transfer reads on a thread of its own: a question open in this window cannot let the
    // answer pile up, and the transfer stops at maxBytes however long the window is busy.
    setup.verb = verb;
    setup.url = url;
    setup.followRedirects = followRedirects;
    setup.maxBytes = maxBytes;
    setup.idleMs = TimeoutMs;
    HttpTransfer transfer(setup);

    QEventLoop loop;
    bool overTime = false;
    // A server that sends a little now and then is never idle: the check as a whole ends in time.
    const auto inTime = [&] {
        // Only a running check sets m_checkEnd, so a download (m_checkEnd -1) is bounded by the
        // idle limit alone. overTime latches, so the transfer is stopped once and later reports
        // are ignored. Example: a check started at now()=5000 with a limit of 120000 ends at
        // 125000, and a report at 125010 stops the transfer.
        if (m_checkEnd >= 0 && now() >= m_checkEnd && !overTime) {
            overTime = true;
            transfer.stop();
        }
        return !overTime;
    };
    connect(&transfer, &HttpTransfer::progressed, &loop, [&] {
        if (!inTime())
            return;
        // The callback is not asked again once it has said stop. A false return marks the answer
        // cancelled and stops the transfer, whose finished signal then quits the loop.
        if (progress && !answer.cancelled && !progress(transfer.received(), transfer.total())) {
            answer.cancelled = true;
            transfer.stop();
        }
    });
    connect(&transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
    // Tested once before waiting, so a check already past its limit stops the transfer before any
    // progress report arrives.
    inTime();
    // exec is skipped for a transfer that has already finished, since no quit would come to end
    // the loop.
    if (!transfer.isFinished())
        loop.exec();

    const HttpTransferResult& result = transfer.result();
    answer.status = result.status;
    answer.length = result.length;
    answer.body = result.body;
    // The first matching cause names the error: overall limit, then idle timeout, then size limit,
    // then cancel, then the transfer's own error. The last applies only when no HTTP status
    // arrived, so a 404 keeps an empty error and reports only its status.
    if (overTime)
        answer.error = QStringLiteral("The update check took longer than %1 s").arg(CheckLimitMs / 1000.0);
    else if (result.timedOut)
        answer.error = QStringLiteral("No answer from %1 within %2 s").arg(url.host()).arg(TimeoutMs / 1000.0);
    else if (result.tooLarge)
        answer.error = QStringLiteral("The answer from %1 is larger than %2 bytes").arg(url.host()).arg(maxBytes);
    else if (answer.cancelled)
        answer.error = QStringLiteral("Cancelled");
    else if (!result.error.isEmpty() && answer.status == 0)
        answer.error = result.error;
    // A body is kept only for a clean 200, so callers never read an error page as data.
    if (!answer.error.isEmpty() || answer.status != 200)
        answer.body.clear();
    return answer;
}

qint64 TF_CheckForUpdates::now() const
{
    // An injected Clock replaces the timer; m_checkEnd is set from now(), so both use the same
    // clock.
    if (Clock)
        return Clock();
    // One static timer serves all instances and starts on the first call; only differences between
    // readings are used.
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

// ---- check ----

bool TF_CheckForUpdates::IsUpdateAvailable()
{
    B_Update->hide();
    B_Info->hide();
    // The buttons are hidden before the busy test, so a second call while a check or download runs
    // returns false with both hidden.
    if (m_busy)
        return false;
    m_busy = true;
    // The limit for the whole check is opened here and closed right after, which is what confines
    // request's overall limit to a check.
    m_checkEnd = now() + CheckLimitMs;
    const int checked = CheckForUpdate();
    m_checkEnd = -1;
    m_busy = false;
    // Any nonzero result, whether -1 or an HTTP status such as 404, is reported the same way, and
    // the buttons stay hidden.
    if (checked != 0) {
        append(QString());
        append(QStringLiteral("Update process cancelled."));
        return false;
    }
    append(QStringLiteral("Installed Version:     %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionBuild));
    append(QStringLiteral("Latest online Version: %1.%2.%3")
               .arg(UpdateInfo.MainVersion)
               .arg(UpdateInfo.SubVersion)
               .arg(UpdateInfo.Build));
    // Only builds count, not the major and minor numbers.
    if (int(VersionBuild) >= UpdateInfo.Build) {
        // Installed 3.1.500 against online 4.0.499 counts as up to date; 3.1.500 against 3.1.501
        // offers the update.
        append(QStringLiteral("The installed version is up to date!"));
        return false;
    }
    append(QStringLiteral("There is an update available for this product."));
    append(QStringLiteral("Please click Update to download and install the program."));
    B_Update->show();
    // The Info button appears only for an info address IsWebAddress accepts; B_InfoClick opens it
    // without testing again.
    B_Info->setVisible(IsWebAddress(QUrl(UpdateInfo.InfoPath)));
    return true;
}

int TF_CheckForUpdates::CheckForUpdate()
{
    M_State->clear();
    append(QStringLiteral("Contacting LUMEK update server"));
    const QUrl address = documentAddress();
    // A HEAD request without redirects and with a zero size limit only tests reachability, so a
    // redirect status such as 301 counts as a failure here.
    const HttpAnswer probe = request("HEAD", address, false, 0);
    if (probe.status == 0) {
        // Unreachable, refused or silent: said here, not left to a log nobody reads.
        append(QStringLiteral("UPDATE FAILED - ") + probe.error);
        ErrorLog::AddLog(0, QStringLiteral("Update check: ") + probe.error);
        // -1 stands for no HTTP answer at all; the status of a real answer is returned as it is.
        return -1;
    }
    if (probe.status != 200) {
        append(QStringLiteral("UPDATE FAILED - HTTP Error ") + QString::number(probe.status));
        return probe.status;
    }
    append(QStringLiteral("OK"));
    append(QStringLiteral("Retrieving update information"));
    const int result = GetUpdateInfo(address);
    append(result != 0 ? QStringLiteral("FAILED") : QStringLiteral("OK"));
    return result;
}

int TF_CheckForUpdates::GetUpdateInfo(const QUrl& address)
{
    // Cleared first so a failed fetch leaves no values from an earlier check behind; a parse
    // failure can still leave the last entry read.
    UpdateInfo = TUpdateInfo();
    // Unlike the probe, this GET follows redirects and refuses a body larger than
    // MaxDocumentBytes.
    const HttpAnswer answer = request("GET", address, true, MaxDocumentBytes);
    QString why;
    if (!answer.error.isEmpty())
        why = answer.error;
    else if (answer.status != 200)
        why = QStringLiteral("HTTP Error %1").arg(answer.status);
    else if (ParseVersionInfo(answer.body, UpdateInfo, &why) == 0)
        return 0;
    append(QStringLiteral("Version information not usable: ") + why);
    ErrorLog::AddLog(0, QStringLiteral("Update check: version information not usable: ") + why);
    return -1;
}

// ---- download ----

bool TF_CheckForUpdates::download()
{
    // No overall limit applies here, because m_checkEnd is -1 outside IsUpdateAvailable; only the
    // idle timeout and MaxInstallerBytes bound the download.
    const QUrl address(UpdateInfo.UpdatePath);
    const HttpAnswer probe = request("HEAD", address, true, 0);
    if (probe.status != 200) {
        append(QStringLiteral("UPDATE FAILED - ")
               + (probe.status == 0 ? probe.error : QStringLiteral("HTTP Error ") + QString::number(probe.status)));
        return false;
    }
    // The announced length only feeds this line: 5000000 bytes shows as 4882KB.
    append(probe.length >= 0 ? QStringLiteral("Download size:") + QString::number(probe.length / 1024) + QStringLiteral("KB")
                             : QStringLiteral("Download size: unknown"));
    append(QStringLiteral("Downloading 0% done"));

    // Each report rewrites the last line, so 300 KB of 1200 KB shows as 25%. Tag 1 is a pending
    // cancel from B_CancelClick, and the question is asked modally inside the report. No resumes
    // the download; any other answer sets Tag 2 and stops the transfer.
    const HttpAnswer answer = request("GET", address, true, MaxInstallerBytes, [this](qint64 received, qint64 total) {
        // Without a length the percentage is unknown: the bytes so far say how far it got.
        replaceLastLine(total > 0 ? QStringLiteral("Downloading %1% done").arg(100 * received / total)
                                  : QStringLiteral("Downloading %1 KB done").arg(received / 1024));
        if (Tag == 1) {
            if (MessageDlg(QStringLiteral("Cancel download?"), mtConfirmation, mbYesNo) == mrNo) {
                Tag = 0;
            } else {
                Tag = 2;
                return false;
            }
        }
        return true;
    });
    // A Tag still at 1 covers a cancel clicked after the last report, which also ends as cancelled
    // even when the whole body arrived.
    if (Tag != 0 || answer.cancelled) {
        append(QStringLiteral("UPDATE FAILED - Download cancelled by user"));
        return false;
    }
    if (answer.status != 200 || !answer.error.isEmpty()) {
        append(QStringLiteral("UPDATE FAILED - ")
               + (!answer.error.isEmpty() ? answer.error : QStringLiteral("HTTP Error ") + QString::number(answer.status)));
        return false;
    }

    // Saved under the name the address gives, in the user's download folder; never marked
    // executable and never started: the user decides what to do with it.
    QString name = QFileInfo(address.path()).fileName();
    // An address without a file name, such as one ending in "/", or a name starting with a dot
    // falls back to a fixed installer name.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("j4update.exe");
    QString folder = DownloadFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QString error;
    if (writeFileAtomically(path, answer.body, &error) != 0) {
        append(QStringLiteral("UPDATE FAILED - the installer cannot be saved to ") + path + QStringLiteral(": ") + error);
        return false;
    }
    // The owner may read and write, group and others may only read, and no one gets an execute
    // bit.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    // Set only after a successful write. B_UpdateClick clears it first, so SavedInstaller is empty
    // after any failed download.
    m_saved = path;
    append(QStringLiteral("OK"));
    append(QStringLiteral("The installer was saved to ") + path + QStringLiteral(". It is not started by JEX4."));
    return true;
}

void TF_CheckForUpdates::B_UpdateClick()
{
    if (m_busy)
        return;
    // m_busy is the same guard IsUpdateAvailable uses, so a check and a download never overlap,
    // and a click during the modal cancel question returns at once.
    m_busy = true;
    m_saved.clear();
    B_Cancel->show();
    download();
    B_Cancel->hide();
    // Reset after every download so a pending or answered cancel does not carry over to the next
    // one.
    Tag = 0;
    m_busy = false;
}

void TF_CheckForUpdates::B_CancelClick()
{
    // Nothing stops here: the request's progress callback sees Tag 1 on its next report and asks
    // the user.
    Tag = 1; // the next progress report asks
}

void TF_CheckForUpdates::B_InfoClick()
{
    ShellOpenUrl(QUrl(UpdateInfo.InfoPath));
}

void TF_CheckForUpdates::Button1Click()
{
    M_State->clear();
    // CheckForUpdate clears the box again itself. The returned flag is ignored because the window
    // already shows the outcome.
    IsUpdateAvailable();
}

void TF_CheckForUpdates::FormShow()
{
    if (Tag == 100) {
        // Asked for at start-up: the download begins once the window stands.
        Tag = 0;
        // Queued with zero delay so the download starts after the show has completed, not inside
        // the show event.
        QTimer::singleShot(0, this, &TF_CheckForUpdates::B_UpdateClick);
        return;
    }
    // Tag 0 resets the window for a fresh check; any other value leaves the text and buttons as
    // they are.
    if (Tag == 0) {
        B_Update->hide();
        B_Info->hide();
        M_State->clear();
    }
}

void TF_CheckForUpdates::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program itself requests reset the window or start the download.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
