// Keeping the log: the grid's context menu, Save Log As with its progress dialog, the question
// before a file is replaced, the boxes that say a save was cancelled or failed, a save while memory
// is short, and the notice when a copy was cut short.
#include "window_fixture.h"

#include "frame_log_model.h"
#include "log_grid_copy.h"
#include "log_save_command.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <thread>

using travik::test::makeFrame;

namespace {

// While it is non-zero, allocations of this many bytes or more fail on every thread but the one
// that set it, as they do on a 32-bit console that has used up its address space.
std::atomic<std::size_t> largeAllocationLimit{0};
std::thread::id limitExempt;

using NewFunction = void* (*)(std::size_t);

// The operator new this program would have had: the C++ library's, or the sanitizer's.
NewFunction nextNew(const char* name)
{
    return reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, name));
}

void* limitedNew(std::size_t size, NewFunction next)
{
    const std::size_t limit = largeAllocationLimit.load();
    if (limit != 0 && size >= limit && std::this_thread::get_id() != limitExempt)
        throw std::bad_alloc();
    return next(size);
}

void limitLargeAllocations(std::size_t limit)
{
    limitExempt = std::this_thread::get_id();
    largeAllocationLimit = limit;
}

} // namespace

void* operator new(std::size_t size)
{
    static const NewFunction next = nextNew(sizeof(std::size_t) == 8 ? "_Znwm" : "_Znwj");
    return limitedNew(size, next);
}

void* operator new[](std::size_t size)
{
    static const NewFunction next = nextNew(sizeof(std::size_t) == 8 ? "_Znam" : "_Znaj");
    return limitedNew(size, next);
}

class TestMainWindowSave : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void contextMenuActions();
    void savesFile_data();
    void savesFile();
    void replaceAsked_data();
    void replaceAsked();
    void dialogAddsChosenSuffix();
    void saveWithMemoryShort_data();
    void saveWithMemoryShort();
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
    saveCommand(f)->setFileQuestion(
        [path, filterIndex](QWidget*, const QString&, const QStringList& filters, QString* filter) {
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

// Triggers the save and waits for its end, when one began.
void save(const WindowFixture& f)
{
    QSignalSpy finished(&saveCommand(f)->exportJob(), &FrameLogExport::finished);
    saveCommand(f)->action()->trigger();
    if (saveCommand(f)->exportJob().isRunning())
        QVERIFY(finished.wait(60000));
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestMainWindowSave::cleanup()
{
    travik::setQuestionSink({});
    limitLargeAllocations(0);
}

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
                                       << QByteArray("(0000000000.006000) can0 01F#0AFF\n");
    QTest::newRow("candump, extended") << QStringLiteral("Extended") << QStringLiteral("capture.log") << 1
                                       << QStringLiteral("capture.log")
                                       << QByteArray("(0000000000.006000) can0 0000001F#0AFF\n");
    QTest::newRow("csv by filter") << QStringLiteral("Standard") << QStringLiteral("capture") << 1
                                   << QStringLiteral("capture.csv")
                                   << QByteArray("2,=\"0.006.0\",=\"01F\",2,10,255,,,,,,,=\"0A FF\",Standard\r\n");
    QTest::newRow("csv by name") << QStringLiteral("Extended") << QStringLiteral("capture.CSV") << 0
                                 << QStringLiteral("capture.CSV")
                                 << QByteArray("2,=\"0.006.0\",=\"01F\",2,10,255,,,,,,,=\"0A FF\",Extended\r\n");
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
    f.fake.queueRead({makeFrame(0x7FF, {}, 50), makeFrame(0x1F, {0x0A, 0xFF}, 60)});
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

void TestMainWindowSave::replaceAsked_data()
{
    QTest::addColumn<QString>("typed");     // the name the dialog returns
    QTest::addColumn<int>("filter");        // 0 candump, 1 CSV
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("answer");       // to the question whether to replace
    QTest::addColumn<QString>("asked");     // the file asked about; empty: no question
    QTest::addColumn<QString>("written");   // the file that holds the log then; empty: none

    const QStringList none;
    const QString log = QStringLiteral("trace.log");
    const QString csv = QStringLiteral("trace.csv");
    QTest::newRow("no suffix, no file") << QStringLiteral("trace") << 0 << none << true << QString() << log;
    QTest::newRow("no suffix, trace.log there, replace") << QStringLiteral("trace") << 0 << QStringList{log} << true
                                                         << log << log;
    QTest::newRow("no suffix, trace.log there, keep") << QStringLiteral("trace") << 0 << QStringList{log} << false
                                                      << log << QString();
    QTest::newRow("no suffix, CSV, trace.csv there, keep")
        << QStringLiteral("trace") << 1 << QStringList{log, csv} << false << csv << QString();
    QTest::newRow("no suffix, CSV, only trace.log there")
        << QStringLiteral("trace") << 1 << QStringList{log} << true << QString() << csv;
    // The dialog asked about the name it returned.
    QTest::newRow("suffix typed, file there") << log << 0 << QStringList{log} << true << QString() << log;
    QTest::newRow("other suffix typed, file there") << QStringLiteral("trace.txt") << 0
                                                    << QStringList{QStringLiteral("trace.txt")} << true << QString()
                                                    << QStringLiteral("trace.txt");
    QTest::newRow("a file named as typed, none as saved")
        << QStringLiteral("trace") << 0 << QStringList{QStringLiteral("trace")} << true << QString() << log;
}

void TestMainWindowSave::replaceAsked()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QStringList, existing);
    QFETCH(bool, answer);
    QFETCH(QString, asked);
    QFETCH(QString, written);

    WindowFixture f;
    f.fake.queueRead({makeFrame(0x100, {1}, 0)});
    f.click("Button9");
    QTemporaryDir folder;
    const QByteArray earlier("an earlier capture\n");
    for (const QString& name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // The dialog returns the typed name, then, should it open again, is cancelled.
    QStringList proposals;
    saveCommand(f)->setFileQuestion([&](QWidget*, const QString& proposed, const QStringList& filters, QString* chosen) {
        proposals << proposed;
        *chosen = filters.at(filter);
        return proposals.size() == 1 ? folder.filePath(typed) : QString();
    });
    QStringList questions;
    travik::setQuestionSink([&](const QString&, const QString& text) {
        questions << text;
        return answer;
    });
    save(f);

    QCOMPARE(questions.size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty())
        QVERIFY2(questions[0].contains(QDir::toNativeSeparators(folder.filePath(asked))), qPrintable(questions[0]));
    // Kept: the dialog opens again at the name typed.
    QCOMPARE(proposals, answer ? QStringList{QString()} : (QStringList{QString(), folder.filePath(typed)}));
    for (const QString& name : existing) {
        if (name != written)
            QCOMPARE(fileContent(folder.filePath(name)), earlier);
    }
    // The frame logged, identifier 100, is in the file saved.
    if (!written.isEmpty())
        QVERIFY(fileContent(folder.filePath(written)).contains("100"));
    QStringList files = existing;
    if (!written.isEmpty() && !files.contains(written))
        files << written;
    files.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    QVERIFY(f.boxes.empty());
}

void TestMainWindowSave::dialogAddsChosenSuffix()
{
    // The console's own file dialog: the CSV type chosen, "trace" typed where trace.csv exists. The
    // dialog adds the suffix and asks about the file it names; the console does not ask again.
    WindowFixture f;
    f.fake.queueRead({makeFrame(0x100, {1}, 0)});
    f.click("Button9");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trace.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList questions;
    travik::setQuestionSink([&](const QString&, const QString& text) {
        questions << text;
        return true;
    });
    QString dialogQuestion;
    bool typed = false;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible()) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!types || !name || typed)
                return;
            typed = true;
            dialog->setDirectory(folder.path());
            QTest::keyClick(types, Qt::Key_Down);
            name->setText(QStringLiteral("trace"));
            // Queued: the dialog's question runs a loop of its own, in which this timer must fire.
            QMetaObject::invokeMethod(name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible() && dialogQuestion.isEmpty()) {
            dialogQuestion = box->text();
            QMetaObject::invokeMethod(box->button(QMessageBox::Yes), &QAbstractButton::click, Qt::QueuedConnection);
        }
    });
    answer.start();
    save(f);
    answer.stop();

    QVERIFY2(dialogQuestion.contains(QStringLiteral("trace.csv")), qPrintable(dialogQuestion));
    QCOMPARE(questions, QStringList());
    QVERIFY(fileContent(path).contains("100"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("trace.csv")});
}

void TestMainWindowSave::saveWithMemoryShort_data()
{
    QTest::addColumn<int>("limit"); // allocations of this many bytes or more fail on the save's thread
    QTest::addColumn<bool>("saved");
    QTest::newRow("none of 1 MiB: a smaller buffer") << (1 << 20) << true;
    QTest::newRow("none of 4 KiB: the save fails") << (4 << 10) << false;
}

void TestMainWindowSave::saveWithMemoryShort()
{
    QFETCH(int, limit);
    QFETCH(bool, saved);
    WindowFixture f;
    logFrames(f, 1000);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("capture.log"));
    answerFileDialog(f, path, 0);
    QSignalSpy finished(&saveCommand(f)->exportJob(), &FrameLogExport::finished);
    limitLargeAllocations(static_cast<std::size_t>(limit));
    saveCommand(f)->action()->trigger();
    const bool ended = finished.wait(60000);
    limitLargeAllocations(0);
    QVERIFY(ended);

    if (saved) {
        QCOMPARE(fileContent(path).count('\n'), 1000);
        QVERIFY(f.boxes.empty());
    } else {
        QCOMPARE(f.boxes.size(), size_t(1));
        const QString text = f.boxes[0].text;
        QVERIFY2(text.contains(QStringLiteral("memory")) && text.contains(QStringLiteral("No file was written")),
                 qPrintable(text));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    QCOMPARE(f.window->FrameCount(), qint64(1000));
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
