// Keeping the log: the grid's context menu, Save Log As with its progress dialog, the boxes that
// say a save was cancelled or failed, and the notice when a copy was cut short.
#include "window_fixture.h"

#include "frame_log_model.h"
#include "log_grid_copy.h"
#include "log_save_command.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using travik::test::makeFrame;

class TestMainWindowSave : public QObject {
    Q_OBJECT

private slots:
    void contextMenuActions();
    void savesFile_data();
    void savesFile();
    void saveShortcut();
    void failedSaveSaysWhy();
    void cancelledSaveLeavesNoFile();
    void copyCutShortIsTold();
};

namespace {

LogSaveCommand* saveCommand(const WindowFixture& f)
{
    return f.window->findChild<LogSaveCommand*>(QStringLiteral("logSaveCommand"));
}

// Answers the file dialog with path and the filter at filterIndex.
void answerFileDialog(const WindowFixture& f, const QString& path, int filterIndex)
{
    saveCommand(f)->setFileQuestion([path, filterIndex](QWidget*, const QStringList& filters, QString* filter) {
        *filter = filters.at(filterIndex);
        return path;
    });
}

// Logs frames straight into the window's log, a read's worth at a time.
void logFrames(const WindowFixture& f, int count)
{
    auto* log = qobject_cast<FrameLogModel*>(f.log());
    std::vector<TCanFrame> read(TRAVIK_FRAME_BUF_LEN, makeFrame(0x123, {1, 2, 3}, 77));
    for (int logged = 0; logged < count; logged += TRAVIK_FRAME_BUF_LEN)
        log->appendFrames(read.data(), std::min<int>(TRAVIK_FRAME_BUF_LEN, count - logged));
}

// Triggers the save and waits for its end.
void save(const WindowFixture& f)
{
    QSignalSpy finished(&saveCommand(f)->exportJob(), &FrameLogExport::finished);
    saveCommand(f)->action()->trigger();
    QVERIFY(finished.wait(60000));
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestMainWindowSave::contextMenuActions()
{
    WindowFixture f;
    auto* grid = f.find<LogGridView>("SG");
    QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (QAction* action : grid->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All"), QStringLiteral("-"),
                                 QStringLiteral("Save Log As\u2026")}));
    QAction* saveAction = grid->actions().last();
    QCOMPARE(saveAction->shortcut(), QKeySequence(QKeySequence::Save));
    // The same action is File's: Ctrl+S works anywhere in the window.
    QCOMPARE(saveAction->shortcutContext(), Qt::WindowShortcut);
    QVERIFY(f.find<QMenu>("fileMenu")->actions().contains(saveAction));
}

void TestMainWindowSave::savesFile_data()
{
    QTest::addColumn<QString>("type"); // the identifier type at Init DLL
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter"); // 0 candump, 1 CSV
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QByteArray>("lastLine");

    QTest::newRow("candump, standard") << QStringLiteral("Standard") << QStringLiteral("capture") << 0
                                       << QStringLiteral("capture.log")
                                       << QByteArray("(0000000000.001000) can0 01F#0AFF\n");
    QTest::newRow("candump, extended") << QStringLiteral("Extended") << QStringLiteral("capture.log") << 1
                                       << QStringLiteral("capture.log")
                                       << QByteArray("(0000000000.001000) can0 0000001F#0AFF\n");
    QTest::newRow("csv by filter") << QStringLiteral("Standard") << QStringLiteral("capture") << 1
                                   << QStringLiteral("capture.csv")
                                   << QByteArray("2,0.001.0,01F,2,10,255,,,,,,,0A FF\r\n");
    QTest::newRow("csv by name") << QStringLiteral("Extended") << QStringLiteral("capture.CSV") << 0
                                 << QStringLiteral("capture.CSV")
                                 << QByteArray("2,0.001.0,01F,2,10,255,,,,,,,0A FF\r\n");
}

void TestMainWindowSave::savesFile()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(int, filter);
    QFETCH(QString, savedName);
    QFETCH(QByteArray, lastLine);
    WindowFixture f;
    f.find<QComboBox>("CB_Type")->setCurrentText(type);
    f.fake.initResult = 1;
    f.click("Button1");
    // The type at Init DLL counts, not a later choice.
    f.find<QComboBox>("CB_Type")->setCurrentText(QStringLiteral("Standard"));
    f.fake.queueRead({makeFrame(0x7FF, {}, 50), makeFrame(0x1F, {0x0A, 0xFF}, 10)});
    f.click("Button9");

    QTemporaryDir folder;
    answerFileDialog(f, folder.filePath(name), filter);
    save(f);
    // A CSV file has a header line, a candump log none.
    const QByteArray content = fileContent(folder.filePath(savedName));
    QCOMPARE(content.count('\n'), savedName.endsWith(QStringLiteral("CSV"), Qt::CaseInsensitive) ? 3 : 2);
    QVERIFY2(content.endsWith(lastLine), content.constData());
    QVERIFY(f.boxes.empty());
    QVERIFY(f.notices.empty());
}

void TestMainWindowSave::saveShortcut()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto* grid = f.find<LogGridView>("SG");
    grid->setFocus();
    f.fake.queueRead({makeFrame(0x100, {1}, 0)});
    f.click("Button9");
    QTemporaryDir folder;
    answerFileDialog(f, folder.filePath(QStringLiteral("keys.log")), 0);
    QSignalSpy finished(&saveCommand(f)->exportJob(), &FrameLogExport::finished);
    QTest::keySequence(grid, QKeySequence::Save);
    QVERIFY(finished.wait(60000));
    QCOMPARE(fileContent(folder.filePath(QStringLiteral("keys.log"))),
             QByteArray("(0000000000.000000) can0 100#01\n"));
}

void TestMainWindowSave::failedSaveSaysWhy()
{
    WindowFixture f;
    f.fake.queueRead({makeFrame(0x100, {1}, 0)});
    f.click("Button9");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("no such folder/capture.log"));
    answerFileDialog(f, path, 0);
    save(f);
    QCOMPARE(f.boxes.size(), size_t(1));
    const QString text = f.boxes[0].text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)) && text.contains(QStringLiteral("No file was written")),
             qPrintable(text));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.window->FrameCount(), qint64(1));
}

void TestMainWindowSave::cancelledSaveLeavesNoFile()
{
    WindowFixture f;
    logFrames(f, 1'000'000);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("capture.csv"));
    answerFileDialog(f, path, 1);
    QSignalSpy finished(&saveCommand(f)->exportJob(), &FrameLogExport::finished);
    saveCommand(f)->action()->trigger();
    QProgressDialog* progress = saveCommand(f)->progressDialog();
    QVERIFY(progress);
    QCOMPARE(progress->maximum(), 1'000'000);
    QVERIFY(progress->isVisible());
    // The window goes on logging while the file is written.
    logFrames(f, 10);
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY(!saveCommand(f)->progressDialog());
    QCOMPARE(f.notices.size(), size_t(1));
    QVERIFY2(f.notices[0].text.contains(QStringLiteral("cancelled")), qPrintable(f.notices[0].text));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(f.window->FrameCount(), qint64(1'000'010));
}

void TestMainWindowSave::copyCutShortIsTold()
{
    WindowFixture f;
    logFrames(f, LogGridCopy::kRowLimit + 1);
    auto* grid = f.find<LogGridView>("SG");
    grid->selectAll();
    grid->copyAction()->trigger();
    QCOMPARE(f.notices.size(), size_t(1));
    const QString text = f.notices[0].text;
    QVERIFY2(text.contains(QLocale().toString(LogGridCopy::kRowLimit)) &&
                 text.contains(QLocale().toString(LogGridCopy::kRowLimit + 1)),
             qPrintable(text));
}

QTEST_MAIN(TestMainWindowSave)
#include "tst_main_window_save.moc"
