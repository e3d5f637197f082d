// Bounded waiting for the tests that drive an emulated SLCAN adapter.
#pragma once

#include "slcan_device_emulator.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <string>
#include <vector>

namespace travik::test {

template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

inline bool hasCommand(const SlcanDeviceEmulator& device, const std::string& line, int port = 0)
{
    const std::vector<std::string> seen = device.commands(port);
    return std::find(seen.begin(), seen.end(), line) != seen.end();
}

} // namespace travik::test
