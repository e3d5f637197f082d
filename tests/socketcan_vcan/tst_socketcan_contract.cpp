// The channel contract on a virtual SocketCAN interface. Needs a kernel with CAN sockets and
// vcan0 up (the virtual machine stage); TRAVIK_SOCKETCAN_INTERFACE names another interface.
#include "channel_contract.h"
#include "socketcan_channel_harness.h"

#include <QCoreApplication>
#include <QtTest>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* named = std::getenv("TRAVIK_SOCKETCAN_INTERFACE");
    const std::string interfaceName = named && *named ? named : "vcan0";
    travik::test::ChannelContract contract(
        [interfaceName] { return std::make_unique<travik::test::SocketCanChannelHarness>(interfaceName); });
    return QTest::qExec(&contract, argc, argv);
}
