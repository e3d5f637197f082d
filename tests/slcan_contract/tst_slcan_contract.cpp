#include "channel_contract.h"
#include "slcan_channel_harness.h"

#include <QCoreApplication>
#include <QtTest>

// The channel contract against every emulated adapter family.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const travik::test::SlcanPersonality& personality : travik::test::SlcanPersonality::all()) {
        qInfo("adapter: %s", personality.name.c_str());
        travik::test::ChannelContract contract(
            [personality] { return std::make_unique<travik::test::SlcanChannelHarness>(personality); });
        failures += QTest::qExec(&contract, argc, argv);
    }
    return failures;
}
