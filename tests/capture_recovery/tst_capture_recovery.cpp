// Captures as the console's user meets them: one a killed console left, offered and opened at the
// next start; Record To with the names a user types; a recording that fails; a file that is not a
// capture.
#include "window_fixture.h"

#include "capture_window.h"
#include "frame_log_model.h"
#include "log_recording.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <utility>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Question {
    QString text;
};

} // namespace

class TestCaptureRecovery : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void killedConsoleCaptureOpensAtNextStart();
    void recordToTypedNames_data();
    void recordToTypedNames();
    void failedRecordingToldOnce();
    void fileOfAnotherKind();
    void commandLineAndDrop();
};

void TestCaptureRecovery::cleanup()
{
    travik::setQuestionSink({});
}

void TestCaptureRecovery::killedConsoleCaptureOpensAtNextStart()
{
    QTemporaryDir dir;
    QProcess child;
    child.start(QStringLiteral(CAPTURE_CHILD), {dir.path()});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

    // Frames logged (count) by the child's steady clock, which is this process's too.
    QList<QPair<qint64, qint64>> logged;
    QElapsedTimer waited;
    waited.start();
    while (logged.isEmpty() || logged.last().second - logged.first().second < 3000) {
        QVERIFY2(waited.elapsed() < 60000, "the child logged too little");
        child.waitForReadyRead(1000);
        while (child.canReadLine()) {
            const QList<QByteArray> parts = child.readLine().trimmed().split(' ');
            if (parts.size() == 2)
                logged.append({parts[0].toLongLong(), parts[1].toLongLong()});
        }
    }
    const qint64 killedAt = steadyMs();
    child.kill();
    QVERIFY(child.waitForFinished());
    qint64 settled = 0; // frames logged more than a second before the kill
    for (const auto& [count, at] : logged) {
        if (at <= killedAt - 1000)
            settled = count;
    }
    QVERIFY(settled > 0);

    WindowFixture f;
    Question asked;
    travik::setQuestionSink([&](const QString&, const QString& text) {
        asked.text = text;
        return true;
    });
    f.window->startRecording(dir.path());
    const QString opened = f.window->offerUnfinishedCaptures();
    QVERIFY2(!opened.isEmpty(), "the unfinished capture was not offered");
    QVERIFY(asked.text.contains(QDir::toNativeSeparators(opened)));
    QVERIFY(asked.text.contains(QStringLiteral("Open it now?")));

    auto* window = f.window->findChild<CaptureWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    const FrameLogModel& log = window->log();
    QVERIFY2(log.frameCount() >= settled,
             qPrintable(QStringLiteral("%1 of %2").arg(log.frameCount()).arg(settled)));
    QVERIFY(log.frameCount() <= logged.last().first + 200);
    QCOMPARE(log.segments().size(), size_t(1));
    QVERIFY(log.segments().front().extended);
    for (qint64 i = 0; i < log.frameCount(); ++i) {
        const TCanFrame frame = log.frameAt(i);
        if (frame.CobId != i || frame.Time != i || frame.NByte != i % 9 ||
            frame.Data[1] != static_cast<uint8_t>(i >> 1))
            QFAIL(qPrintable(QStringLiteral("frame %1 differs").arg(i)));
    }
    QCOMPARE(window->grid()->model()->index(0, 2).data().toString(), QStringLiteral("000"));

    // Offered once: the next start does not ask again.
    asked.text.clear();
    WindowFixture next;
    next.window->startRecording(dir.path());
    QVERIFY(next.window->offerUnfinishedCaptures().isEmpty());
    QVERIFY(asked.text.isEmpty());
}

void TestCaptureRecovery::recordToTypedNames_data()
{
    // The name the file question returns, the file already there, the answer to "replace?", and the
    // file the capture is then in (empty: it stays where it was).
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("recordedIn");
    QTest::addColumn<bool>("asked");
    QTest::newRow("full name, new") << QStringLiteral("trace.tcap") << QString() << false
                                    << QStringLiteral("trace.tcap") << false;

    QTest::newRow("full name, existing (the dialog asked)")
        << QStringLiteral("trace.tcap") << QStringLiteral("trace.tcap") << false
        << QStringLiteral("trace.tcap") << false;
    QTest::newRow("no suffix, new") << QStringLiteral("trace") << QStringLiteral("") << false
                                    << QStringLiteral("trace.tcap") << false;
    QTest::newRow("no suffix, suffixed one exists, kept")
        << QStringLiteral("trace") << QStringLiteral("trace.tcap") << false << QStringLiteral("") << true;
    QTest::newRow("no suffix, suffixed one exists, replaced")
        << QStringLiteral("trace") << QStringLiteral("trace.tcap") << true << QStringLiteral("trace.tcap")
        << true;
    QTest::newRow("other suffix kept")
        << QStringLiteral("trace.bin") << QStringLiteral("") << false << QStringLiteral("trace.bin") << false;
}

void TestCaptureRecovery::recordToTypedNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(bool, replace);
    QFETCH(QString, recordedIn);
    QFETCH(bool, asked);

    QTemporaryDir dir;
    QTemporaryDir cache;
    if (!existing.isEmpty()) {
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier capture");
    }
    WindowFixture f;
    bool questionAsked = false;
    travik::setQuestionSink([&](const QString&, const QString&) {
        questionAsked = true;
        return replace;
    });
    f.window->startRecording(cache.path());
    const QString first = f.window->logRecording().path();
    f.window->logRecording().setFileQuestion([&](QWidget*) { return dir.filePath(typed); });
    f.window->logRecording().recordToAction()->trigger();

    QCOMPARE(questionAsked, asked);
    const QString expected = recordedIn.isEmpty() ? first : dir.filePath(recordedIn);
    QCOMPARE(f.window->logRecording().path(), expected);
    QVERIFY(f.find<QLabel>("recordingStatus")->text().contains(QDir::toNativeSeparators(expected)));
    if (!existing.isEmpty() && recordedIn.isEmpty()) {
        QFile kept(dir.filePath(existing));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("an earlier capture"));
    }
}

void TestCaptureRecovery::failedRecordingToldOnce()
{
    QTemporaryDir dir;
    QFile notAFolder(dir.filePath(QStringLiteral("file")));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    WindowFixture f;
    f.window->frameLog().recordTo(notAFolder.fileName() + QStringLiteral("/capture.tcap"));
    for (int read = 0; read < 3; ++read) {
        f.fake.queueRead({travik::test::makeFrame(0x100 + read, {1, 2})});
        f.click("Button9");
        f.window->frameLog().flushRecording();
    }
    f.fake.queueRead({travik::test::makeFrame(0x200, {3})});
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), qint64(4));
    QCOMPARE(f.boxes.size(), size_t(1));
    QVERIFY(f.boxes[0].text.contains(QStringLiteral("could not be recorded")));
    QVERIFY(f.boxes[0].text.contains(QStringLiteral("Record To")));
    QVERIFY(f.find<QLabel>("recordingStatus")->text().contains(QStringLiteral("failed")));
}

void TestCaptureRecovery::fileOfAnotherKind()
{
    // Recognised by content: a name that promises a capture does not make one.
    QTemporaryDir dir;
    QFile other(dir.filePath(QStringLiteral("notes.tcap")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("Meeting notes\n");
    other.close();

    WindowFixture f;
    QCOMPARE(f.window->openCapture(other.fileName()), nullptr);
    QCOMPARE(f.boxes.size(), size_t(1));
    QVERIFY(f.boxes[0].text.contains(QStringLiteral("This is not a capture the console can read")));
    QVERIFY(!f.window->findChild<CaptureWindow*>());
}

void TestCaptureRecovery::commandLineAndDrop()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("trace.log"));
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    for (const auto& [path, text] : {std::pair{log, "(1.000000) can0 123#11\n"}, std::pair{other, "notes\n"}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // What the command line opens: each file in a window of its own, a box for the one that is no capture.
    WindowFixture f;
    const QList<CaptureWindow*> opened = f.window->openCaptures({log, other, log});
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0]->path(), log);
    QVERIFY(opened[0]->isVisible());
    QCOMPARE(f.boxes.size(), size_t(1));
    QVERIFY(f.boxes[0].text.contains(QDir::toNativeSeparators(other)));

    // A drop on the main window opens the same way.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(log)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.window.get(), &drop);
    QCOMPARE(f.window->findChildren<CaptureWindow*>().size(), 3);
    QCOMPARE(f.boxes.size(), size_t(1));
}

QTEST_MAIN(TestCaptureRecovery)
#include "tst_capture_recovery.moc"
