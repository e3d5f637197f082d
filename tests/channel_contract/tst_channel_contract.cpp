/*
 * Runs the shared channel contract against the simulated channel; the exit code is zero when every
 * test passes.
 */
#include "channel_contract.h"
#include "sim_channel_harness.h"

#include <QCoreApplication>
#include <QtTest>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    travik::test::ChannelContract contract(
        [] { return std::make_unique<travik::test::SimChannelHarness>(); });
    return QTest::qExec(&contract, argc, argv);
}
