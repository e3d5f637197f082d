#include "emulator_waits.h"
#include "loaded_library.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

using namespace travik::test;

Q_DECLARE_METATYPE(travik::test::SlcanPersonality)

namespace {

// What libtravik prints on this process's standard error while `call` runs (it is shown as well).
template <typename Call> QByteArray stderrOf(Call call)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* capture = std::tmpfile();
    if (saved < 0 || !capture) {
        call();
        return {};
    }
    ::dup2(::fileno(capture), 2);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QByteArray text;
    std::rewind(capture);
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0)
        text.append(buffer, qsizetype(n));
    std::fclose(capture);
    std::fputs(text.constData(), stderr);
    return text;
}

// Where serial tools on Linux (minicom, lockdev, slcand's users) look for a port's lock file.
QString lockFilePath(const std::string& device)
{
    QString name = QString::fromStdString(device);
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/var/lock/LCK..") + name;
}

// A UUCP lock file names its holder as 10 characters of ASCII and a newline.
QByteArray lockFileNaming(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True while another open file of the device holds its flock.
bool heldByFlock(const std::string& device)
{
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool lockDirectoryWritable()
{
    return ::access("/var/lock", W_OK) == 0;
}

// Another program on the same library, with Com1 on the emulated adapter's port.
class PortUser {
public:
    explicit PortUser(const SlcanDeviceEmulator& device)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRAVIK_COM1"),
                           QStringLiteral("slcan:") + QString::fromStdString(device.portPath()));
        environment.insert(QStringLiteral("TRAVIK_SLCAN_ANSWER_MS"), QStringLiteral("5000"));
        process_.setProcessEnvironment(environment);
    }
    ~PortUser()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments)
    {
        process_.start(QStringLiteral(TRAVIK_PORT_USER), arguments);
        process_.waitForStarted(20000);
        pid_ = process_.processId();
    }
    // Waits (bounded) until the program printed `text`.
    bool waitForOutput(const QByteArray& text)
    {
        waitUntil([&] {
            process_.waitForReadyRead(10);
            collect();
            return output_.contains(text) || process_.state() == QProcess::NotRunning;
        }, 20000);
        collect();
        return output_.contains(text);
    }
    // Ends its standard input and waits for it to end.
    bool finish()
    {
        process_.closeWriteChannel();
        const bool ended = process_.waitForFinished(20000);
        collect();
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(20000);
    }
    qint64 pid() const { return pid_; }
    const QByteArray& output() const { return output_; }
    const QByteArray& errors() const { return errors_; }

private:
    void collect()
    {
        output_ += process_.readAllStandardOutput();
        errors_ += process_.readAllStandardError();
    }

    QProcess process_;
    qint64 pid_ = 0;
    QByteArray output_;
    QByteArray errors_;
};

} // namespace

// libtravik's 13 C functions on an SLCAN adapter named by TRAVIK_COM<n>.
class TestSlcanLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exportedFunctionsDriveTheAdapter();
    void portValueForms_data();
    void portValueForms();
    void silentAdapterFailsInit();
    void initAgainstDeviceBehaviours_data();
    void initAgainstDeviceBehaviours();
    void programEndsWithoutDeInit();
    void deInitOnAThreadWhileProgramEnds();
    void secondProgramFindsThePortInUse_data();
    void secondProgramFindsThePortInUse();
    void portHeldByAnotherTool_data();
    void portHeldByAnotherTool();
    void killedSessionLeavesNoHold();

private:
    std::unique_ptr<travik::LoadedLibrary> m_library;
};

void TestSlcanLibrary::initTestCase()
{
    m_library = travik::LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE);
    QVERIFY2(m_library->isComplete(), m_library->problem().c_str());
}

// Behaviour, not time bounds, is tested here: the library waits as long for the emulated adapter
// as the other SLCAN tests do, so a loaded machine cannot fail a test.
void TestSlcanLibrary::init()
{
    qputenv("TRAVIK_SLCAN_ANSWER_MS", "5000");
}

void TestSlcanLibrary::cleanup()
{
    m_library->DeInitAnalyzer();
    qunsetenv("TRAVIK_COM3");
    qunsetenv("TRAVIK_SLCAN_ANSWER_MS");
}

void TestSlcanLibrary::exportedFunctionsDriveTheAdapter()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    QCOMPARE(m_library->InitAnalyzer(2, 500, true), 1);
    QCOMPARE(int(m_library->GetStatus()), 0);
    m_library->CanStart();
    QCOMPARE(int(m_library->GetStatus()), 1);

    TCanFrame frame{};
    frame.CobId = 0x7FF;
    frame.NByte = 2;
    frame.Data[0] = 0xAA;
    frame.Data[1] = 0x55;
    m_library->SetCanFrame(frame);
    QVERIFY(waitUntil([&] { return hasCommand(device, "t7FF2AA55"); }));

    QCOMPARE(device.busSends("t1233010203"), 1);
    static TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
    int n = 0;
    QVERIFY(waitUntil([&] { return (n = m_library->GetCanFrames(buffer)) != 0; }));
    QCOMPARE(n, 1);
    QCOMPARE(buffer[0].CobId, 0x123u);
    QCOMPARE(buffer[0].NByte, uint8_t(3));
    QCOMPARE(buffer[0].Data[2], uint8_t(3));

    m_library->SetBaudRate(250, true);
    QCOMPARE(device.bitRateKbit(), 250);
    QCOMPARE(int(m_library->GetStatus()), 1);
    m_library->Reset();
    QCOMPARE(int(m_library->GetStatus()), 0);
    QVERIFY(!device.isChannelOpen());
    QVERIFY(m_library->DeInitAnalyzer());
    QCOMPARE(int(m_library->GetStatus()), 255);
    QVERIFY(waitUntil([&] { return device.commands().back() == "C"; }));
}

void TestSlcanLibrary::portValueForms_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("suffix");
    QTest::newRow("slcan: and a serial baud rate") << QByteArray("slcan:") << QByteArray("@57600");
    QTest::newRow("bare device path") << QByteArray() << QByteArray();
}

void TestSlcanLibrary::portValueForms()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    SlcanDeviceEmulator device(SlcanPersonality::usbtin());
    qputenv("TRAVIK_COM3", prefix + device.portPath().c_str() + suffix);
    QCOMPARE(m_library->InitAnalyzer(2, 125, false), 1);
    QCOMPARE(device.bitRateKbit(), 125);
}

void TestSlcanLibrary::silentAdapterFailsInit()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    device.setSilent(true);
    qunsetenv("TRAVIK_SLCAN_ANSWER_MS");
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    QCOMPARE(m_library->InitAnalyzer(2, 500, true), 0);
    QCOMPARE(int(m_library->GetStatus()), 255);
}

void TestSlcanLibrary::initAgainstDeviceBehaviours_data()
{
    QTest::addColumn<SlcanPersonality>("personality");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reason");
    for (const SlcanPersonality& p : SlcanPersonality::all())
        QTest::newRow(p.name.c_str()) << p << QStringLiteral("answers") << 1 << QByteArray();
    SlcanPersonality freeText = SlcanPersonality::lawicelCanusb();
    freeText.versionReply = "SLCAN adapter fw 2.4 (2023-05-11)";
    QTest::newRow("free-text version answer") << freeText << QStringLiteral("answers") << 1 << QByteArray();
    const SlcanPersonality lawicel = SlcanPersonality::lawicelCanusb();
    QTest::newRow("silent") << lawicel << QStringLiteral("silent") << 0 << QByteArray("no SLCAN adapter answers");
    QTest::newRow("echo (loopback plug, terminal, modem)")
        << lawicel << QStringLiteral("echo") << 0 << QByteArray("sends back what is written to it");
    QTest::newRow("garbled: another line speed")
        << SlcanPersonality::can232() << QStringLiteral("noise") << 0 << QByteArray("line speed");
}

// What answers at Init decides whether InitAnalyzer reports an adapter (1) or "Error in open
// port!" (0), with the reason on standard error.
void TestSlcanLibrary::initAgainstDeviceBehaviours()
{
    QFETCH(SlcanPersonality, personality);
    QFETCH(QString, behaviour);
    QFETCH(int, result);
    QFETCH(QByteArray, reason);
    SlcanDeviceEmulator device(personality);
    device.setSilent(behaviour == QLatin1String("silent"));
    device.setEcho(behaviour == QLatin1String("echo"));
    device.setLineNoise(behaviour == QLatin1String("noise"));
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    // A failing Init waits the whole answer time: shorter, but long enough for garbled answers.
    if (result != 1)
        qputenv("TRAVIK_SLCAN_ANSWER_MS", "1000");
    int32_t init = -100;
    const QByteArray errors = stderrOf([&] { init = m_library->InitAnalyzer(2, 500, true); });
    QCOMPARE(init, result);
    QCOMPARE(int(m_library->GetStatus()), result == 1 ? 0 : 255);
    QVERIFY2(errors.contains(reason), errors.constData());
    if (result != 1)
        return;
    // A frame sent is not received back.
    m_library->CanStart();
    TCanFrame frame{};
    frame.CobId = 0x123;
    frame.NByte = 1;
    m_library->SetCanFrame(frame);
    QVERIFY(waitUntil([&] { return hasCommand(device, "t123100"); }));
    static TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
    QThread::msleep(50);
    QCOMPARE(m_library->GetCanFrames(buffer), 0);
}

void TestSlcanLibrary::programEndsWithoutDeInit()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRAVIK_COM1"),
                       QStringLiteral("slcan:") + QString::fromStdString(device.portPath()));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TRAVIK_EXIT_HELPER), QStringList());
    QVERIFY2(program.waitForFinished(20000), "the program did not end with the connection open");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("init 1 status 1"));
    QVERIFY(waitUntil([&] { return hasCommand(device, "t123142"); }));
}

// The library stops what still runs when the process ends; a DeInit on another thread at that
// moment must neither stop the same connection twice at once nor free it while it is being
// stopped. The race lands differently from run to run: many runs, with main ending at different
// moments after the thread starts.
void TestSlcanLibrary::deInitOnAThreadWhileProgramEnds()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRAVIK_COM1"),
                       QStringLiteral("slcan:") + QString::fromStdString(device.portPath()));
    environment.insert(QStringLiteral("TRAVIK_SLCAN_ANSWER_MS"), QStringLiteral("5000"));
    const int delays[] = {0, 20, 100, 300, 1000, 3000};
    for (int run = 0; run < 60; ++run) {
        const int delay = delays[run % std::size(delays)];
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TRAVIK_DEINIT_AT_EXIT), {QString::number(delay)});
        const QByteArray context = "run " + QByteArray::number(run) + ", main ends "
            + QByteArray::number(delay) + " us after the thread starts";
        QVERIFY2(program.waitForFinished(20000), context.constData());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, context.constData());
        QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("init 1"));
    }
}

void TestSlcanLibrary::secondProgramFindsThePortInUse_data()
{
    QTest::addColumn<bool>("otherHolds");
    QTest::newRow("this program holds the port, another asks") << false;
    QTest::newRow("another program holds the port, this one asks") << true;
}

// A second Init on a port in use must not reach the adapter: its probe would close the holder's
// CAN channel, and the holder would receive nothing while still reporting a running channel.
void TestSlcanLibrary::secondProgramFindsThePortInUse()
{
    QFETCH(bool, otherHolds);
    constexpr int kFrames = 20;
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    PortUser other(device);
    qint64 holder = 0;
    QByteArray refusal;
    if (otherHolds) {
        other.start({QStringLiteral("--hold"), QString::number(kFrames)});
        QVERIFY2(other.waitForOutput("holding\n"), other.output() + other.errors());
        holder = other.pid();
        int32_t init = -100;
        refusal = stderrOf([&] { init = m_library->InitAnalyzer(2, 500, true); });
        QCOMPARE(init, 0);
        QCOMPARE(int(m_library->GetStatus()), 255);
    } else {
        QCOMPARE(m_library->InitAnalyzer(2, 500, true), 1);
        m_library->CanStart();
        holder = QCoreApplication::applicationPid();
        other.start({});
        QVERIFY(other.finish());
        QCOMPARE(other.output(), QByteArray("init 0\n"));
        refusal = other.errors();
    }
    QVERIFY2(refusal.contains("in use"), refusal.constData());
    if (lockDirectoryWritable())
        QVERIFY2(refusal.contains("process " + QByteArray::number(holder)), refusal.constData());
    QVERIFY(device.isChannelOpen());

    for (int i = 0; i < kFrames; ++i)
        QCOMPARE(device.busSends("t1001" + std::to_string(10 + i)), 1);
    if (otherHolds) {
        QVERIFY2(other.waitForOutput("received"), other.output() + other.errors());
        QVERIFY2(other.output().contains("received 20 status 1\n"), other.output());
        QVERIFY(other.finish());
    } else {
        static TCanFrame buffer[TRAVIK_FRAME_BUF_LEN];
        int received = 0;
        waitUntil([&] { return (received += m_library->GetCanFrames(buffer)) >= kFrames; });
        QCOMPARE(received, kFrames);
        QCOMPARE(int(m_library->GetStatus()), 1);
    }
}

void TestSlcanLibrary::portHeldByAnotherTool_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("holderRuns");
    QTest::newRow("lock file of a running program: in use") << QStringLiteral("lock file") << true;
    QTest::newRow("lock file of a program that ended: stale") << QStringLiteral("lock file") << false;
    QTest::newRow("flock of a running program: in use") << QStringLiteral("flock") << true;
}

// Other serial tools mark a port in use by a UUCP lock file (minicom) or an flock (picocom,
// pyserial); stand-ins here are `sleep` named in a lock file and util-linux `flock`.
void TestSlcanLibrary::portHeldByAnotherTool()
{
    QFETCH(QString, hold);
    QFETCH(bool, holderRuns);
    const bool lockFile = hold == QLatin1String("lock file");
    if (lockFile && !lockDirectoryWritable())
        QSKIP("/var/lock is not writable here");
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    const QString path = lockFilePath(device.portPath());
    QProcess program;
    const auto cleanup = qScopeGuard([&] {
        m_library->DeInitAnalyzer();
        if (lockFile)
            QFile::remove(path);
        program.kill();
        program.waitForFinished();
    });
    if (lockFile) {
        program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    } else {
        program.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"),
                                                QString::fromStdString(device.portPath()),
                                                QStringLiteral("sleep"), QStringLiteral("30")});
    }
    QVERIFY(program.waitForStarted());
    const qint64 pid = program.processId();
    if (!holderRuns) {
        program.kill();
        program.waitForFinished();
    }
    if (lockFile) {
        QFile lock(path);
        QVERIFY2(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(path));
        lock.write(lockFileNaming(pid));
    } else {
        QVERIFY(waitUntil([&] { return heldByFlock(device.portPath()); }, 20000));
    }

    int32_t init = -100;
    const QByteArray errors = stderrOf([&] { init = m_library->InitAnalyzer(2, 500, true); });
    if (holderRuns) {
        QCOMPARE(init, 0);
        const QByteArray holder = lockFile ? "in use by process " + QByteArray::number(pid) : "in use";
        QVERIFY2(errors.contains(holder), errors.constData());
        QVERIFY(!hasCommand(device, "V"));
        if (lockFile)
            QCOMPARE(readFile(path), lockFileNaming(pid));
    } else {
        QCOMPARE(init, 1);
        QCOMPARE(readFile(path), lockFileNaming(QCoreApplication::applicationPid()));
        QVERIFY(m_library->DeInitAnalyzer());
        QVERIFY(!QFile::exists(path));
    }
}

// A session killed while it held the port leaves its lock file behind; the next Init takes over.
void TestSlcanLibrary::killedSessionLeavesNoHold()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    const QString path = lockFilePath(device.portPath());
    PortUser other(device);
    other.start({QStringLiteral("--hold"), QStringLiteral("0")});
    QVERIFY2(other.waitForOutput("holding\n"), other.output() + other.errors());
    if (lockDirectoryWritable())
        QCOMPARE(readFile(path), lockFileNaming(other.pid()));
    other.kill();
    QCOMPARE(m_library->InitAnalyzer(2, 500, true), 1);
    m_library->CanStart();
    QCOMPARE(int(m_library->GetStatus()), 1);
    if (lockDirectoryWritable())
        QCOMPARE(readFile(path), lockFileNaming(QCoreApplication::applicationPid()));
}

QTEST_GUILESS_MAIN(TestSlcanLibrary)
#include "tst_slcan_library.moc"
