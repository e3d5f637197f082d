#include "loaded_library.h"

#include <QtTest>

#include <cstring>

using travik::LoadedLibrary;

namespace {

struct RecordingState {
    int32_t initPort, initRate, initStandard;
    int32_t baudRate, baudStandard;
    uint8_t sentArea[20];
    int32_t calls;
    uint8_t filterSet[256];
    uint32_t deInitResult;
    uint32_t statusResult;
};

RecordingState* stateOf(const char* path)
{
    // Opening the same file again yields the same instance, so the test sees what the library saw.
    static travik::DynamicLibrary peek;
    if (!peek.isOpen())
        peek.open(path);
    using StateFn = RecordingState* (*)();
    StateFn fn = nullptr;
    void* address = peek.symbol("RecordingLibraryState");
    std::memcpy(&fn, &address, sizeof fn);
    return fn ? fn() : nullptr;
}

} // namespace

class TestLoader : public QObject {
    Q_OBJECT

private slots:
    void callsCrossIntact();
    void booleanResultsReadLowByteOnly_data();
    void booleanResultsReadLowByteOnly();
    void missingFunctionIsNamedAndNeverCalled();
    void unusableLibraryPaths_data();
    void unusableLibraryPaths();
    void environmentOverride();
};

void TestLoader::callsCrossIntact()
{
    auto library = LoadedLibrary::loadFile(RECORDING_COMPLETE);
    QVERIFY2(library->isComplete(), library->problem().c_str());
    QVERIFY(library->problem().empty());
    RecordingState* state = stateOf(RECORDING_COMPLETE);
    QVERIFY(state);

    QCOMPARE(library->InitAnalyzer(9, 1000, false), 1);
    QCOMPARE(state->initPort, 9);
    QCOMPARE(state->initRate, 1000);
    QCOMPARE(state->initStandard, 0);
    library->InitAnalyzer(0, 10, true);
    QCOMPARE(state->initStandard, 1);

    library->SetBaudRate(250, true);
    QCOMPARE(state->baudRate, 250);
    QCOMPARE(state->baudStandard, 1);

    TCanFrame frames[TRAVIK_FRAME_BUF_LEN];
    std::memset(frames, 0xEE, sizeof frames);
    QCOMPARE(library->GetCanFrames(frames), 2);
    QCOMPARE(frames[0].CobId, 0x123u);
    QCOMPARE(frames[0].NByte, uint8_t(2));
    QCOMPARE(frames[0].Data[1], uint8_t(0xBB));
    QCOMPARE(frames[0].Time, 123456u);
    QCOMPARE(frames[1].CobId, 0x18FF00A5u);
    QCOMPARE(frames[1].Data[7], uint8_t(8));
    QCOMPARE(frames[1].Time, 0xFFFFFFFFu);
    QCOMPARE(frames[2].CobId, 0xEEEEEEEEu); // nothing beyond what the library wrote

    TCanFrame sent{};
    sent.CobId = 0x1FFFFFFF;
    sent.NByte = 8;
    for (uint8_t i = 0; i < 8; ++i)
        sent.Data[i] = static_cast<uint8_t>(0x11 * (i + 1));
    sent.Time = 0;
    library->SetCanFrame(sent);
    const uint8_t expectedArea[20] = {0xFF, 0xFF, 0xFF, 0x1F, 8, 0x11, 0x22, 0x33, 0x44, 0x55,
                                      0x66, 0x77, 0x88, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(state->sentArea), 20),
             QByteArray(reinterpret_cast<const char*>(expectedArea), 20));

    uint8_t block[TRAVIK_FILTER_BLOCK_SIZE] = {};
    library->GetFilter(block);
    QCOMPARE(block[0], uint8_t(0));
    QCOMPARE(block[255], uint8_t(255));
    block[36] = 0x08;
    library->SetFilter(block);
    QCOMPARE(state->filterSet[36], uint8_t(0x08));
    QCOMPARE(state->filterSet[255], uint8_t(255));

    const int before = state->calls;
    library->CanStart();
    library->CanStop();
    library->Reset();
    QCOMPARE(state->calls, before + 3);
    QCOMPARE(library->GetBusLoad(), -7);
    QCOMPARE(library->GetVersion(), 123);
}

void TestLoader::booleanResultsReadLowByteOnly_data()
{
    QTest::addColumn<uint>("deInitRegister");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<uint>("statusRegister");
    QTest::addColumn<int>("status");
    QTest::newRow("garbage, low byte 1") << 0xABCDEF01u << true << 0xABCDEF05u << 5;
    QTest::newRow("garbage, low byte 0") << 0xABCDEF00u << false << 0x123456FFu << 255;
    QTest::newRow("clean") << 1u << true << 0x1Fu << 0x1F;
}

void TestLoader::booleanResultsReadLowByteOnly()
{
    QFETCH(uint, deInitRegister);
    QFETCH(bool, closed);
    QFETCH(uint, statusRegister);
    QFETCH(int, status);
    auto library = LoadedLibrary::loadFile(RECORDING_COMPLETE);
    RecordingState* state = stateOf(RECORDING_COMPLETE);
    QVERIFY(state);
    state->deInitResult = deInitRegister;
    state->statusResult = statusRegister;
    QCOMPARE(library->DeInitAnalyzer(), closed);
    QCOMPARE(int(library->GetStatus()), status);
}

void TestLoader::missingFunctionIsNamedAndNeverCalled()
{
    auto library = LoadedLibrary::loadFile(RECORDING_INCOMPLETE);
    QVERIFY(library->isLoaded());
    QVERIFY(!library->isComplete());
    QCOMPARE(library->missingFunctions(), std::vector<std::string>{"GetVersion"});
    const QString problem = QString::fromStdString(library->problem());
    QVERIFY2(problem.contains(QLatin1String(RECORDING_INCOMPLETE)), qPrintable(problem));
    QVERIFY2(problem.contains(QLatin1String("GetVersion")), qPrintable(problem));
    QCOMPARE(library->GetVersion(), 0);
    QCOMPARE(library->InitAnalyzer(1, 125, true), 1);
}

void TestLoader::unusableLibraryPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("relative") << QStringLiteral("libtravik.so") << QStringLiteral("absolute path");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/libtravik.so")
                                  << QStringLiteral("/nonexistent/libtravik.so");
}

void TestLoader::unusableLibraryPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, mentioned);
    auto library = LoadedLibrary::loadFile(path.toStdString());
    QVERIFY(!library->isLoaded());
    const QString problem = QString::fromStdString(library->problem());
    QVERIFY2(problem.contains(mentioned), qPrintable(problem));
    // Every call answers "nothing happened" instead of going through a null pointer.
    TCanFrame frames[TRAVIK_FRAME_BUF_LEN];
    QCOMPARE(library->GetCanFrames(frames), 0);
    QCOMPARE(int(library->GetStatus()), 255);
    QVERIFY(library->GetBusLoad() > 100);
    QVERIFY(!library->DeInitAnalyzer());
    QCOMPARE(library->InitAnalyzer(0, 125, true), LoadedLibrary::kMissingInitResult);
    library->SetCanFrame(TCanFrame{});
    uint8_t block[TRAVIK_FILTER_BLOCK_SIZE] = {7};
    library->GetFilter(block);
    QCOMPARE(block[0], uint8_t(7));
}

void TestLoader::environmentOverride()
{
    qputenv("TRAVIK_LIBRARY", RECORDING_COMPLETE);
    auto library = LoadedLibrary::loadDefault();
    qunsetenv("TRAVIK_LIBRARY");
    QCOMPARE(QString::fromStdString(library->path()), QStringLiteral(RECORDING_COMPLETE));
    QVERIFY(library->isComplete());
}

QTEST_GUILESS_MAIN(TestLoader)
#include "tst_loader.moc"
