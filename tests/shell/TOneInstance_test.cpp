// Single-instance control: the hand-over message read only when complete and refused when it is
// not a list of file names; two controls in one test (the second start in its own thread, as a
// second process would block) hand over, a stale socket does not stop a start, a live first
// instance keeps the name; many second starts at once all hand over, and a hand-over counts only
// when answered; the main window opens a handed-over project, one taken while the splash showed
// after its first showing, and those taken while a project opens (its window's thread held busy
// or running a box) after that, in their order, with no start becoming a second program.
#include "shell/TOneInstance.h"

#include "platform/FakeDialogs.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/TJEXProject.h"
#include "shell/Startup.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Main.h"
#include "support/TestHelpers.h"
#include "support/FakeRaxo.h"
#include "support/MainWindowTest.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLocalServer>
#include <QMdiSubWindow>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace {

using State = HandOverReader::State;
using testhelpers::waitFor;

QByteArray header(quint32 length)
{
    QByteArray h("JEX4");
    for (int i = 0; i < 4; ++i)
        h += char((length >> (8 * i)) & 0xFF);
    return h;
}

TEST(HandOverReader, PackedArgumentsReadBackWhateverThePieces)
{
    const QList<QStringList> rows = {
        {},
        {QStringLiteral("/data/core 1.jex4")},
        {QStringLiteral("/data/Jahrringe/Eiche_ä_ß.jex4"), QStringLiteral("zweite Datei.jex")},
        {QString()},
        {QString(QChar(0xFEFF)) + QStringLiteral("starts with a byte-order mark.jex4")},
        // Linux file names may hold any character but the zero byte.
        {QStringLiteral("/data/two\nlines.jex4"), QStringLiteral("tab\tand \x01 \x7f.jex4")},
    };
    for (const QStringList& args : rows) {
        const QByteArray message = HandOverReader::pack(args);
        for (int piece : {1, 3, 8, 1000}) {
            HandOverReader reader;
            State state = State::NeedMore;
            for (qsizetype at = 0; at < message.size(); at += piece) {
                EXPECT_EQ(state, State::NeedMore) << "complete before its last byte";
                state = reader.feed(message.mid(at, piece));
            }
            EXPECT_EQ(state, State::Complete) << args.join(QLatin1Char('|')).toStdString() << " piece " << piece;
            EXPECT_EQ(reader.arguments(), args);
        }
    }
}

TEST(HandOverReader, RefusesWhatIsNoListOfFileNames)
{
    const QByteArray name("a.jex4", 6);
    const struct {
        const char* what;
        QByteArray bytes;
        State state;
    } rows[] = {
        {"other magic", QByteArray("RAXO\x04\0\0\0abc\0", 12), State::Invalid},
        {"magic alone", QByteArray("JEX"), State::NeedMore},
        {"header alone", header(7), State::NeedMore},
        {"cut short", header(7) + name, State::NeedMore},
        {"without its zero", header(6) + name, State::Invalid},
        {"too long", header(HandOverReader::MaxPayloadBytes + 1), State::Invalid},
        {"length 2^32-1", header(0xFFFFFFFFu), State::Invalid},
        {"bytes after it", header(7) + name + QByteArray(1, '\0') + "x", State::Complete},
        {"no UTF-8", header(3) + QByteArray("\xC3\x28\0", 3), State::Invalid},
        {"empty", header(0), State::Complete},
    };
    for (const auto& r : rows) {
        HandOverReader reader;
        EXPECT_EQ(reader.feed(r.bytes), r.state) << r.what;
        if (r.state != State::Complete) {
            EXPECT_TRUE(reader.arguments().isEmpty()) << r.what;
        }
        if (r.state == State::Invalid) {
            EXPECT_FALSE(reader.problem().isEmpty()) << r.what;
        }
    }

    QByteArray many;
    for (int i = 0; i <= HandOverReader::MaxArguments; ++i)
        many += "x" + QByteArray(1, '\0');
    HandOverReader reader;
    EXPECT_EQ(reader.feed(header(quint32(many.size())) + many), State::Invalid);
}

TEST(HandOverReader, PackKeepsWithinTheBoundsTheReaderSets)
{
    const QString huge(int(HandOverReader::MaxPayloadBytes), QLatin1Char('a'));
    HandOverReader reader;
    EXPECT_EQ(reader.feed(HandOverReader::pack({QStringLiteral("first"), huge})), State::Complete);
    EXPECT_EQ(reader.arguments(), QStringList{QStringLiteral("first")});

    // At the bound itself: each argument's closing zero byte counts. "first" takes six bytes.
    const int left = int(HandOverReader::MaxPayloadBytes) - 6;
    const struct {
        int length; // of the second argument, without its zero byte
        bool fits;
    } rows[] = {{left - 1, true}, {left, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.length);
        const QString second(r.length, QLatin1Char('b'));
        const QByteArray message = HandOverReader::pack({QStringLiteral("first"), second});
        HandOverReader atBound;
        ASSERT_EQ(atBound.feed(message), State::Complete) << atBound.problem().toStdString();
        const QStringList handed = r.fits ? QStringList{QStringLiteral("first"), second} : QStringList{QStringLiteral("first")};
        EXPECT_EQ(atBound.arguments(), handed);
    }
}

class OneInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        name = dir.filePath(QStringLiteral("jex4.sock"));
        TF_ErrorLog::ClearLog();
    }

    // The other side of each hand-over here is another thread, which a loaded machine may keep
    // waiting: the controls' time-outs are only fuses.
    static constexpr int FuseMs = 60000;

    // A second start in its own thread: HandOver blocks as it would in its own process. The
    // time-out is only a fuse: this thread answers as soon as it runs its events.
    static bool handOverFromAnotherStart(const QString& name, const QStringList& args)
    {
        auto result = std::async(std::launch::async, [name, args] {
            TOneInstance second(name);
            second.setMsgTransportTimeout(FuseMs);
            return second.HandOver(args);
        });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return result.get();
    }

    QTemporaryDir dir;
    QString name;
};

TEST_F(OneInstance, SecondStartHandsItsArgumentsToTheFirst)
{
    TOneInstance first(name);
    first.setMsgTransportTimeout(FuseMs);
    EXPECT_FALSE(first.HandOver({QStringLiteral("x")})) << "nobody runs yet";
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);
    const QStringList args = {QStringLiteral("/data/Proben Ост/core.jex4")};
    EXPECT_TRUE(handOverFromAnotherStart(name, args));
    ASSERT_TRUE(waitFor([&spy] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), args);

    // The first instance keeps its name against a third start.
    TOneInstance third(name);
    EXPECT_FALSE(third.Listen());
    EXPECT_FALSE(third.isListening());
}

TEST_F(OneInstance, StaleSocketOfACrashedInstanceDoesNotStopAStart)
{
    // A socket bound and left without anybody listening, as a killed first instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));

    TOneInstance start(name);
    start.setMsgTransportTimeout(FuseMs);
    EXPECT_FALSE(start.HandOver({QStringLiteral("a.jex4")}));
    EXPECT_TRUE(start.Listen());
    QSignalSpy spy(&start, &TOneInstance::OnNewInstanceLoad);
    EXPECT_TRUE(handOverFromAnotherStart(name, {QStringLiteral("b.jex4")}));
    EXPECT_TRUE(waitFor([&spy] { return spy.count() == 1; }));
}

TEST_F(OneInstance, GarbageIsIgnoredAndLogged)
{
    TOneInstance first(name);
    first.setMsgTransportTimeout(FuseMs);
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);
    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(FuseMs));
    peer.write("GET / HTTP/1.0\r\n\r\n");
    peer.flush();
    EXPECT_TRUE(waitFor([&peer] { return peer.state() == QLocalSocket::UnconnectedState; }))
        << "the connection is dropped";
    EXPECT_TRUE(waitFor([] { return TF_ErrorLog::LogLines().join(QLatin1Char(10)).contains(QStringLiteral("Ignored a hand-over")); }));
    EXPECT_EQ(spy.count(), 0);

    // A sender that closes before its message is complete hands over nothing.
    QLocalSocket cut;
    cut.connectToServer(name);
    ASSERT_TRUE(cut.waitForConnected(FuseMs));
    cut.write(HandOverReader::pack({QStringLiteral("/a/b.jex4")}).chopped(3));
    cut.flush();
    cut.disconnectFromServer();
    testhelpers::settle(100);
    EXPECT_EQ(spy.count(), 0);

    // The control still takes the next good one.
    EXPECT_TRUE(handOverFromAnotherStart(name, {QStringLiteral("/c.jex4")}));
    ASSERT_TRUE(waitFor([&spy] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("/c.jex4")}) << "only the good one";
}

TEST_F(OneInstance, ManySecondStartsAtOnceAllHandOver)
{
    TOneInstance first(name);
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);

    // Twenty starts at once, as a file manager's "open with" on twenty files makes them. All
    // connect and send all but the last byte, so the first readers wait for more and the others
    // queue behind them; then the last bytes follow.
    constexpr int Starts = 20;
    static_assert(Starts > TOneInstance::MaxPendingConnections);
    first.setMsgTransportTimeout(FuseMs); // a fuse: readers wait for their last byte
    std::vector<std::unique_ptr<QLocalSocket>> starts;
    std::vector<QByteArray> messages;
    QSet<QString> sent;
    for (int i = 0; i < Starts; ++i) {
        const QString file = QStringLiteral("/data/core %1.jex4").arg(i);
        auto& s = starts.emplace_back(std::make_unique<QLocalSocket>());
        s->connectToServer(name);
        ASSERT_TRUE(s->waitForConnected(FuseMs)) << i;
        messages.push_back(HandOverReader::pack({file}));
        s->write(messages.back().chopped(1));
        ASSERT_TRUE(s->waitForBytesWritten(FuseMs)) << i;
        sent << file;
    }
    // The first instance takes what it will meanwhile; the outcome must not depend on how much.
    testhelpers::settle(100);
    for (int i = 0; i < Starts; ++i) {
        ASSERT_EQ(starts[i]->state(), QLocalSocket::ConnectedState) << "start " << i << " was turned away";
        starts[i]->write(messages[size_t(i)].right(1));
        ASSERT_TRUE(starts[i]->waitForBytesWritten(FuseMs)) << i;
    }
    ASSERT_TRUE(waitFor([&] { return spy.count() == Starts; }, FuseMs)) << spy.count() << " of " << Starts << " handed over";
    QSet<QString> handed;
    for (const QList<QVariant>& call : spy)
        handed << call.at(0).toStringList().value(0);
    EXPECT_EQ(handed, sent);
    for (int i = 0; i < Starts; ++i) {
        ASSERT_TRUE(waitFor([&] { return starts[i]->bytesAvailable() > 0 || starts[i]->waitForReadyRead(0); }))
            << "start " << i << " got no answer";
        EXPECT_EQ(starts[i]->read(1), QByteArray(1, TOneInstance::Accepted)) << i;
    }

    // The same through the control, each second start in a thread of its own.
    spy.clear();
    std::vector<std::future<bool>> results;
    for (int i = 0; i < Starts; ++i)
        results.push_back(std::async(std::launch::async, [this, i] {
            TOneInstance second(name);
            second.setMsgTransportTimeout(FuseMs);
            return second.HandOver({QStringLiteral("/data/again %1.jex4").arg(i)});
        }));
    for (auto& r : results) {
        while (r.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_TRUE(r.get());
    }
    EXPECT_TRUE(waitFor([&spy] { return spy.count() == Starts; })) << spy.count();
}

// The control's own thread is busy (as a window's thread is while a project loads): second starts
// are answered all the same, and what they handed over comes out in the order it was taken once
// the thread runs its events again. A control that ends before that names what it never passed on.
TEST_F(OneInstance, HandOversTakenWhileItsThreadIsBusyComeOutInTheirOrder)
{
    constexpr int Starts = 20;
    QStringList sent;
    for (int i = 0; i < Starts; ++i)
        sent << QStringLiteral("/data/busy %1.jex4").arg(i);
    const auto startOneAfterAnother = [this](const QStringList& files) {
        return std::async(std::launch::async, [this, files] {
            int handedOver = 0;
            for (const QString& file : files) {
                TOneInstance second(name);
                handedOver += second.Start({file}) == TOneInstance::Role::HandedOver;
            }
            return handedOver;
        });
    };
    {
        TOneInstance first(name);
        ASSERT_TRUE(first.Listen());
        QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);
        // No events run here until every start has its answer.
        auto handedOver = startOneAfterAnother(sent);
        ASSERT_EQ(handedOver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(handedOver.get(), Starts);
        EXPECT_EQ(spy.count(), 0);
        ASSERT_TRUE(waitFor([&spy] { return spy.count() == Starts; })) << spy.count();
        QStringList arrived;
        for (const QList<QVariant>& call : spy)
            arrived << call.at(0).toStringList().value(0);
        EXPECT_EQ(arrived.join(QLatin1Char('\n')).toStdString(), sent.join(QLatin1Char('\n')).toStdString());

        auto last = startOneAfterAnother({QStringLiteral("/data/never passed on.jex4")});
        ASSERT_EQ(last.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(last.get(), 1);
    }
    EXPECT_TRUE(TF_ErrorLog::LogLines().join(QLatin1Char('\n')).contains(
        QStringLiteral("The file /data/never passed on.jex4 handed over by a second start was not opened")));
}

TEST_F(OneInstance, AHandOverCountsOnlyWhenAnswered)
{
    // Someone listens on the name but never reads: the start must not end believing it handed over.
    QLocalServer deaf;
    ASSERT_TRUE(deaf.listen(name));
    TOneInstance second(name);
    second.setMsgTransportTimeout(200);
    EXPECT_FALSE(second.HandOver({QStringLiteral("/data/a.jex4")}));
    EXPECT_FALSE(second.Listen()) << "a first instance holds the name: the start runs on its own";
    deaf.close();

    // A message whose sender gave up before the answer is not opened: that start opens it itself.
    TOneInstance first(name);
    first.setMsgTransportTimeout(FuseMs);
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);
    // The first instance reads on a thread of its own: the starts ahead of this one hold every
    // reader's place, so it reads this message only after its sender gave up.
    std::vector<std::unique_ptr<QLocalSocket>> ahead;
    for (int i = 0; i < TOneInstance::MaxPendingConnections; ++i) {
        auto& a = ahead.emplace_back(std::make_unique<QLocalSocket>());
        a->connectToServer(name);
        ASSERT_TRUE(a->waitForConnected(FuseMs));
        a->write(header(8));
        ASSERT_TRUE(a->waitForBytesWritten(FuseMs));
    }
    QLocalSocket gaveUp;
    gaveUp.connectToServer(name);
    ASSERT_TRUE(gaveUp.waitForConnected(FuseMs));
    gaveUp.write(HandOverReader::pack({QStringLiteral("/data/b.jex4")}));
    ASSERT_TRUE(gaveUp.waitForBytesWritten(FuseMs));
    gaveUp.abort();
    for (auto& a : ahead)
        a->abort();
    ASSERT_TRUE(waitFor([] { return TF_ErrorLog::LogLines().join(QLatin1Char(10)).contains(QStringLiteral("no longer waits")); }));
    EXPECT_EQ(spy.count(), 0);
}

// A program whose close query has passed takes no more hand-overs: each second start is told that
// the program ends, waits while it lives, and becomes the program once it has gone. Taking again
// lets the waiting starts hand over.
TEST_F(OneInstance, AnEndingProgramKeepsItsSecondStartsWaitingUntilItHasGone)
{
    const auto start = [this](const QString& file) {
        return std::async(std::launch::async, [this, file] {
            TOneInstance second(name);
            second.setMsgTransportTimeout(FuseMs);
            return second.Start({file});
        });
    };
    const auto waiting = [](const QString& file) {
        return waitFor([file] {
            return TF_ErrorLog::LogLines().join(QLatin1Char(10)).contains(
                QStringLiteral("A second start waits for the program to end, then opens ") + file + QStringLiteral(" itself"));
        });
    };
    const auto ready = [](const std::future<TOneInstance::Role>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    const QString late = QStringLiteral("/data/late.jex4");
    std::future<TOneInstance::Role> afterTheEnd; // outlives the program it waits for
    {
        TOneInstance first(name);
        first.setMsgTransportTimeout(FuseMs);
        ASSERT_TRUE(first.Listen());
        QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);

        first.setTakingHandOvers(false);
        auto resumed = start(QStringLiteral("/data/resumed.jex4"));
        ASSERT_TRUE(waiting(QStringLiteral("/data/resumed.jex4")));
        EXPECT_FALSE(ready(resumed)) << "it waits while the program lives";
        first.setTakingHandOvers(true);
        ASSERT_TRUE(waitFor([&] { return spy.count() == 1 && ready(resumed); }));
        EXPECT_EQ(resumed.get(), TOneInstance::Role::HandedOver);
        EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("/data/resumed.jex4")});

        first.setTakingHandOvers(false);
        afterTheEnd = start(late);
        ASSERT_TRUE(waiting(late));
        EXPECT_FALSE(ready(afterTheEnd));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 1) << "nothing more was taken";
    }
    ASSERT_TRUE(waitFor([&] { return ready(afterTheEnd); }));
    EXPECT_EQ(afterTheEnd.get(), TOneInstance::Role::First) << "the start became the program";
    EXPECT_FALSE(TF_ErrorLog::LogLines().join(QLatin1Char(10)).contains(QStringLiteral("was not opened")));
}

// A program that goes as the message comes leaves no answer: the start asks again, finds nobody and
// becomes the program. One that keeps dropping the message unanswered is asked a bounded number of
// times; then the start runs on its own.
TEST_F(OneInstance, AProgramThatGoesWithoutAnAnswerLeavesTheStartToItself)
{
    const auto start = [this] {
        return std::async(std::launch::async, [this] {
            TOneInstance second(name);
            second.setMsgTransportTimeout(FuseMs);
            return second.Start({QStringLiteral("/data/a.jex4")});
        });
    };
    const auto ready = [](const std::future<TOneInstance::Role>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    {
        QLocalServer going;
        ASSERT_TRUE(going.listen(name));
        auto role = start();
        QLocalSocket* peer = nullptr;
        ASSERT_TRUE(waitFor([&] { return (peer = going.nextPendingConnection()) != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return peer->bytesAvailable() >= HandOverReader::HeaderBytes; }));
        going.close(); // the program has gone, and its connection with it
        peer->abort();
        ASSERT_TRUE(waitFor([&] { return ready(role); }));
        EXPECT_EQ(role.get(), TOneInstance::Role::First);
    }
    {
        QLocalServer dropping;
        ASSERT_TRUE(dropping.listen(name));
        auto role = start();
        int dropped = 0;
        ASSERT_TRUE(waitFor([&] {
            while (QLocalSocket* peer = dropping.nextPendingConnection()) {
                peer->abort();
                ++dropped;
            }
            return ready(role);
        }));
        EXPECT_EQ(role.get(), TOneInstance::Role::Alone);
        EXPECT_EQ(dropped, TOneInstance::MaxUnansweredRetries + 1);
    }
}

// Second starts that connect and never send hold a reader's place each only until their fuse
// blows; then the starts behind them are read. The fuses are fired here, not waited for.
TEST_F(OneInstance, SilentSendersLoseTheirPlacesWhenTheirFusesBlow)
{
    struct Fuses {
        QMutex lock;
        QList<std::pair<QPointer<QObject>, std::function<void()>>> armed;
        qsizetype count()
        {
            QMutexLocker locker(&lock);
            return armed.size();
        }
    };
    auto fuses = std::make_shared<Fuses>();
    TOneInstance first(name);
    first.setMsgTransportTimeout(FuseMs);
    first.setFuseStarter([fuses](QObject* context, int, std::function<void()> expire) {
        QMutexLocker locker(&fuses->lock);
        fuses->armed.append({context, std::move(expire)});
    });
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);

    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < TOneInstance::MaxPendingConnections; ++i) {
        auto& s = silent.emplace_back(std::make_unique<QLocalSocket>());
        s->connectToServer(name);
        ASSERT_TRUE(s->waitForConnected(FuseMs)) << i;
    }
    ASSERT_TRUE(waitFor([&] { return fuses->count() == TOneInstance::MaxPendingConnections; }))
        << fuses->count() << " of " << TOneInstance::MaxPendingConnections << " readers have a fuse";

    auto role = std::async(std::launch::async, [this] {
        TOneInstance second(name);
        second.setMsgTransportTimeout(FuseMs);
        return second.Start({QStringLiteral("/data/behind.jex4")});
    });
    {
        QMutexLocker locker(&fuses->lock);
        for (auto& [context, expire] : fuses->armed)
            if (context)
                QMetaObject::invokeMethod(context.data(), expire);
    }
    for (auto& s : silent)
        EXPECT_TRUE(waitFor([&s] { return s->state() == QLocalSocket::UnconnectedState; })) << "a silent sender kept its place";
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1 && role.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(role.get(), TOneInstance::Role::HandedOver);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("/data/behind.jex4")});
}

TEST_F(OneInstance, AFloodOfBadHandOversLogsABoundedNumberOfLines)
{
    TOneInstance first(name);
    first.setMsgTransportTimeout(FuseMs);
    ASSERT_TRUE(first.Listen());
    constexpr int Bad = 3 * TOneInstance::MaxLoggedRefusals;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < Bad; ++i) {
        auto& p = peers.emplace_back(std::make_unique<QLocalSocket>());
        p->connectToServer(name);
        ASSERT_TRUE(p->waitForConnected(FuseMs));
        p->write("GET / HTTP/1.0\r\n\r\n");
        p->flush();
    }
    for (auto& p : peers)
        ASSERT_TRUE(waitFor([&p] { return p->state() == QLocalSocket::UnconnectedState; }));
    ASSERT_TRUE(waitFor([] { return !TF_ErrorLog::LogLines().filter(QStringLiteral("Further ignored")).isEmpty(); }));
    const QStringList lines = TF_ErrorLog::LogLines();
    EXPECT_EQ(lines.filter(QStringLiteral("Ignored a hand-over")).size(), TOneInstance::MaxLoggedRefusals);
    EXPECT_EQ(lines.filter(QStringLiteral("Further ignored hand-overs are not logged")).size(), 1);
    EXPECT_EQ(lines.size(), TOneInstance::MaxLoggedRefusals + 1);

    // The control still takes a good one.
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);
    EXPECT_TRUE(handOverFromAnotherStart(name, {QStringLiteral("/c.jex4")}));
    EXPECT_TRUE(waitFor([&spy] { return spy.count() == 1; }));
}

// A first instance in a thread of its own, as another process would be: a second start in the
// test's thread can wait for its answer.
class FirstInstanceThread {
public:
    FirstInstanceThread()
    {
        m_thread.start();
        m_instance = new TOneInstance; // the program's own name in this test's runtime folder
        m_instance->moveToThread(&m_thread);
        QObject::connect(m_instance, &TOneInstance::OnNewInstanceLoad, &m_receiver,
                         [this](const QStringList& args) { handed << args; });
        QMetaObject::invokeMethod(m_instance, [this] { listening = m_instance->Listen(); }, Qt::BlockingQueuedConnection);
    }
    ~FirstInstanceThread()
    {
        QMetaObject::invokeMethod(m_instance, [this] { delete m_instance; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listening = false;
    QList<QStringList> handed; // arrives queued on the test's thread

private:
    QThread m_thread;
    TOneInstance* m_instance = nullptr;
    QObject m_receiver;
};

TEST_F(OneInstance, ASecondProgramStartHandsOverAnAbsoluteNameAndMakesNoWindow)
{
    FirstInstanceThread first;
    ASSERT_TRUE(first.listening);
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const int status = RunProgram({QStringLiteral("my"), QStringLiteral("core.jex4")});
    QDir::setCurrent(saved);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(F_Main, nullptr) << "the second start made no main window";
    ASSERT_TRUE(waitFor([&first] { return first.handed.size() == 1; }));
    EXPECT_EQ(first.handed.at(0), QStringList{dir.filePath(QStringLiteral("my core.jex4"))});
}

class HandOverToMain : public testhelpers::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ProjectLoading = false;
        createMain();
        F_Measurements = new TF_Measurements(main.get());
    }
};

TEST_F(HandOverToMain, AProjectOpensOnceTheFirstShowingEndedAndOtherFilesAreIgnored)
{
    const QString project = dir.filePath(QStringLiteral("handed over.jex4"));
    {
        // An empty but valid project file.
        main->A_NewProject->trigger();
        TF_SMDI* w = main->ActiveMDIChild();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(SaveProjectXML(w, project, false), 0);
        w->mdiFrame()->close();
        QCoreApplication::processEvents();
        ASSERT_TRUE(main->MDIChildren().isEmpty());
    }
    const QString image = dir.filePath(QStringLiteral("scan.png"));
    QImage(4, 4, QImage::Format_RGB32).save(image);

    // Waits for the first showing, then opens.
    main->OneInstanceNewInstanceLoad({project});
    EXPECT_TRUE(main->MDIChildren().isEmpty());
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(main->MDIChildren().size(), 1);
    EXPECT_EQ(main->MDIChildren()[0]->Project->Filename, project);

    // The second starts have ended: what is not opened is logged.
    const QString gone = dir.filePath(QStringLiteral("gone.jex4"));
    for (const QStringList& args : {QStringList{image}, QStringList{gone}, QStringList{}}) {
        main->OneInstanceNewInstanceLoad(args);
        EXPECT_EQ(main->MDIChildren().size(), 1) << args.join(QLatin1Char(' ')).toStdString();
    }
    const QString log = TF_ErrorLog::LogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("The file ") + gone + QStringLiteral(" cannot be found."))) << log.toStdString();
    EXPECT_TRUE(log.contains(image + QStringLiteral(" handed over by a second start is no project"))) << log.toStdString();
    // The same project again brings its window forward instead of a second one.
    main->OneInstanceNewInstanceLoad({project});
    EXPECT_EQ(main->MDIChildren().size(), 1);
}

// A second start has ended when its file turns out missing or no project: the running program
// shows the box that Load Project shows for that file, not only a log line the user may not see.
TEST_F(HandOverToMain, AFileThatCannotBeOpenedShowsTheBoxOfTheMenu)
{
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    const QString picture = dir.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture));
    const QString folder = dir.filePath(QStringLiteral("folder.jex4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The user works on a project meanwhile: its window and tree stay as they are.
    main->A_NewProject->trigger();
    QCoreApplication::processEvents();
    TF_SMDI* working = main->ActiveMDIChild();
    ASSERT_NE(working, nullptr);
    ASSERT_GT(F_Measurements->measurementModel()->rowCount(), 0);
    const int treeRows = F_Measurements->measurementModel()->rowCount();
    struct Row {
        const char* what;
        QString file;
    } rows[] = {
        {"missing", dir.filePath(QStringLiteral("gone.jex4"))},
        {"picture", picture},
        {"folder", folder},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qsizetype before = fake->shown().size();
        main->OneInstanceNewInstanceLoad({row.file});
        QCoreApplication::processEvents();
        ASSERT_EQ(fake->shown().size(), before + 1) << "one box";
        const FakeDialogs::Shown handedOver = fake->shown().last();

        before = fake->shown().size();
        fake->answerFile(row.file, 1);
        main->A_LoadProject->trigger();
        QCoreApplication::processEvents();
        ASSERT_EQ(fake->shown().size(), before + 2) << "the file dialog and one box";
        EXPECT_EQ(handedOver.text, fake->shown().last().text);
        EXPECT_EQ(handedOver.type, fake->shown().last().type);
        EXPECT_TRUE(handedOver.text.contains(row.file)) << handedOver.text.toStdString();
        EXPECT_EQ(main->MDIChildren(), QList<TF_SMDI*>{working});
        EXPECT_EQ(main->ActiveMDIChild(), working);
        EXPECT_EQ(F_Measurements->MDIForm(), working);
        EXPECT_EQ(F_Measurements->measurementModel()->rowCount(), treeRows) << "the tree still shows the project";
    }
    working->document().setChanged(false);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// A second start that comes while the splash shows, before the main window exists, is told its
// file was taken; the project opens once the main window has shown for the first time.
class HandOverBeforeMain : public testhelpers::MainWindowTest {};

TEST_F(HandOverBeforeMain, AProjectHandedOverDuringTheSplashOpensAfterTheFirstShowing)
{
    ASSERT_EQ(F_Main, nullptr);
    const QString project = dir.filePath(QStringLiteral("early.jex4"));
    {
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JEX4><ProjectData Name=\"early\" Notes=\"\" DPI=\"1200\" "
                  "Zoom=\"10\" CurXPos=\"0\" CurYPos=\"0\" ImageCount=\"0\"/></JEX4>");
    }
    const QString socketName = dir.filePath(QStringLiteral("jex4.sock"));
    TOneInstance first(socketName);
    ASSERT_TRUE(first.Listen());
    HandOverRoute route(first);
    QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);
    auto role = std::async(std::launch::async, [socketName, project] {
        TOneInstance second(socketName);
        return second.Start({project});
    });
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1 && role.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(role.get(), TOneInstance::Role::HandedOver);

    createMain();
    F_Measurements = new TF_Measurements(main.get());
    route.mainWindowMade();
    EXPECT_TRUE(main->MDIChildren().isEmpty()) << "nothing opens before the first showing";
    fake->answerMessage(mrNo); // the file association question
    main->show();
    ASSERT_TRUE(waitFor([this] { return main->MDIChildren().size() == 1; }));
    EXPECT_EQ(main->MDIChildren()[0]->Project->Filename, project);
}

// A file taken in the moment before the close query passed cannot be opened any more: the box and
// the log say so, for its second start has ended. Once the close query has passed no hand-over is
// taken: the next second start waits until the program has gone and becomes the program.
TEST_F(HandOverToMain, AClosingProgramOpensNoHandOverAndTakesNoMore)
{
    const QString socketName = dir.filePath(QStringLiteral("jex4.sock"));
    const QString project = dir.filePath(QStringLiteral("late.jex4"));
    const QString notOpened = QStringLiteral("The file ") + project
                              + QStringLiteral(" handed over by a second start was not opened: the program was ending.");
    auto secondStart = [socketName, project] {
        return std::async(std::launch::async, [socketName, project] {
            TOneInstance second(socketName);
            return second.Start({project});
        });
    };
    std::future<TOneInstance::Role> waited; // outlives the program it waits for
    {
        TOneInstance first(socketName);
        ASSERT_TRUE(first.Listen());
        HandOverRoute route(first);
        route.mainWindowMade();
        QSignalSpy spy(&first, &TOneInstance::OnNewInstanceLoad);

        main->Closing = true; // as if the close query passed as the hand-over was answered
        auto taken = secondStart();
        ASSERT_TRUE(waitFor([&] { return spy.count() == 1 && taken.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(taken.get(), TOneInstance::Role::HandedOver);
        EXPECT_TRUE(TF_ErrorLog::LogLines().join(QLatin1Char('\n')).contains(notOpened))
            << TF_ErrorLog::LogLines().join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(fake->shown().isEmpty());
        EXPECT_EQ(fake->shown().last().text, notOpened);
        EXPECT_EQ(fake->shown().last().type, mtError);
        main->Closing = false;

        ASSERT_TRUE(main->FormCloseQuery()); // no project asks anything
        waited = secondStart();
        ASSERT_TRUE(waitFor([] {
            return TF_ErrorLog::LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("A second start waits for the program to end"));
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 1) << "nothing more was taken";
        EXPECT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it waits while the program lives";
        EXPECT_TRUE(main->MDIChildren().isEmpty());
        main->Closing = false;
    }
    ASSERT_TRUE(waitFor([&] { return waited.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(waited.get(), TOneInstance::Role::First);
}

// Message boxes that run something while they are up, as a user takes a while to answer.
class DialogsHeldOpen : public FakeDialogs {
public:
    std::function<void()> whileOpen; // once, in the next message box

    int messageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override
    {
        if (auto act = std::exchange(whileOpen, nullptr))
            act();
        return FakeDialogs::messageDlg(text, type, buttons, helpCtx);
    }
    void showMessage(const QString& text) override
    {
        if (auto act = std::exchange(whileOpen, nullptr))
            act();
        FakeDialogs::showMessage(text);
    }
};

// Twenty second starts hand their projects over at once while a project opened from the menu
// shows a box (a .jex4 that is damaged, or a .jex import that finds nothing readable): each start
// is told its file was taken and none becomes a program, and each file opens after that opening,
// in the order the hand-overs were taken. While the box is up the window's thread runs its events, as a real
// box does, or is held without any, as a long load holds it.
TEST_F(HandOverToMain, FilesHandedOverWhileAProjectOpensOpenAfterItInTheirOrder)
{
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    auto held = std::make_unique<DialogsHeldOpen>();
    DialogsHeldOpen* boxes = held.get();
    struct Restore {
        std::unique_ptr<Dialogs> previous;
        ~Restore() { setDialogs(std::move(previous)); }
    } restore{setDialogs(std::move(held))};

    const auto project = [this](const QString& name, const char* dpi) {
        const QString file = dir.filePath(name + QStringLiteral(".jex4"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JEX4><ProjectData Name=\"%1\" Notes=\"\" "
                                 "DPI=\"%2\" Zoom=\"10\" CurXPos=\"0\" CurYPos=\"0\" ImageCount=\"0\"/></JEX4>")
                      .arg(name, QLatin1String(dpi))
                      .toUtf8());
        return file;
    };
    const QString damagedJex = dir.filePath(QStringLiteral("damaged.jex"));
    ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(damagedJex, "no older project"));
    struct Row {
        const char* what;
        QString held;      // opened first; its box holds the opening
        bool heldOpens;    // it gives a window of its own
        bool eventsRun;    // the window's thread runs events while the box is up
    };
    const Row rows[] = {
        {"a damaged .jex4 loads", project(QStringLiteral("damaged"), "many"), true, true},
        {"a .jex import finds nothing readable", damagedJex, false, true},
        {"a load holds the window's thread", project(QStringLiteral("held"), "many"), true, false},
    };
    constexpr int Starts = 20;
    const QString socketName = dir.filePath(QStringLiteral("jex4.sock"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (TF_SMDI* w : main->MDIChildren())
            DiscardImageWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(main->MDIChildren().isEmpty());
        TF_ErrorLog::ClearLog();
        QStringList later;
        for (int i = 1; i <= Starts; ++i)
            later << project(QStringLiteral("%1 core %2").arg(QLatin1String(row.what)).arg(i), "1200");

        TOneInstance first(socketName);
        ASSERT_TRUE(first.Listen());
        QStringList arrived;
        QObject::connect(&first, &TOneInstance::OnNewInstanceLoad, &first, [this, &arrived](const QStringList& args) {
            arrived << args.value(0);
            main->OneInstanceNewInstanceLoad(args);
        });
        // Each start as a program start makes it, with its own control and its fuses as they are.
        const auto start = [&socketName](const QString& file) {
            return std::async(std::launch::async, [socketName, file] {
                TOneInstance second(socketName);
                return second.Start({file});
            });
        };
        const auto allAnswered = [](const std::vector<std::future<TOneInstance::Role>>& answers) {
            return std::all_of(answers.begin(), answers.end(), [](const std::future<TOneInstance::Role>& a) {
                return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
        };

        std::vector<std::future<TOneInstance::Role>> answers;
        bool wasLoading = false;
        boxes->whileOpen = [&] {
            wasLoading = ProjectLoading;
            for (const QString& file : later)
                answers.push_back(start(file));
            if (row.eventsRun) {
                EXPECT_TRUE(waitFor([&] { return arrived.size() == Starts && allAnswered(answers); }))
                    << arrived.size() << " of " << Starts << " arrived during the opening";
            } else {
                // Nothing runs on this thread until every start has its answer (or the fuse blows).
                const auto fuse = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                for (auto& a : answers)
                    a.wait_until(fuse);
            }
            EXPECT_TRUE(ProjectLoading);
        };
        boxes->answerMessage(mrOk); // the held project's box
        main->OpenFile(row.held);
        const int windows = Starts + (row.heldOpens ? 1 : 0);
        EXPECT_TRUE(waitFor([&] { return main->MDIChildren().size() == windows && allAnswered(answers); }))
            << main->MDIChildren().size() << " of " << windows << " projects open";
        EXPECT_TRUE(wasLoading) << "the box came while the project was opening";
        int handedOver = 0;
        int programs = 0;
        for (std::future<TOneInstance::Role>& a : answers) {
            if (a.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                continue;
            const TOneInstance::Role role = a.get();
            handedOver += role == TOneInstance::Role::HandedOver;
            programs += role == TOneInstance::Role::First;
        }
        EXPECT_EQ(handedOver, Starts) << "starts told their file was taken";
        EXPECT_EQ(programs, 0) << "starts that became a program";

        QStringList opened;
        for (const QString& line : TF_ErrorLog::LogLines().filter(QStringLiteral(" loaded successfully!"))) {
            const qsizetype from = line.indexOf(QStringLiteral("JEX4 project ")) + 13;
            opened << line.mid(from, line.indexOf(QStringLiteral(" loaded successfully!")) - from);
        }
        EXPECT_EQ(opened.join(QLatin1Char(10)).toStdString(),
                  (row.heldOpens ? QStringList{row.held} + arrived : arrived).join(QLatin1Char(10)).toStdString())
            << "opened in the order taken";
        QStringList sorted = arrived;
        sorted.sort();
        QStringList expected = later;
        expected.sort();
        EXPECT_EQ(sorted.join(QLatin1Char(10)).toStdString(), expected.join(QLatin1Char(10)).toStdString());
        boxes->whileOpen = nullptr;
    }
}

} // namespace
