#include "channel_factory.h"

#include "create_slcan_channel.h"
#ifdef TRAVIK_HAVE_SOCKETCAN
#include "create_socketcan_channel.h"
#endif
#include "sim/sim_channel.h"

namespace travik {

std::unique_ptr<Channel> createChannel(const PortSpec& portSpec, ClockPtr clock, std::string& reason)
{
    switch (portSpec.kind) {
    case PortSpec::Kind::Simulated: {
        SimOptions options;
        options.loadPercent = portSpec.loadPercent;
        options.seed = portSpec.seed;
        return std::make_unique<SimChannel>(options, std::move(clock));
    }
    case PortSpec::Kind::Slcan:
        // The port is handed to the serial port as a device name, nothing else.
        if (auto channel = createSlcanChannel(portSpec.port, portSpec.baud, portSpec.answerWaitMs, std::move(clock)))
            return channel;
        reason = "the SLCAN channel for " + portSpec.port + " could not be created";
        return nullptr;
    case PortSpec::Kind::SocketCan:
#ifdef TRAVIK_HAVE_SOCKETCAN
        return createSocketCanChannel(portSpec.port, std::move(clock));
#else
        reason = "this build of libtravik has no SocketCAN support, so socketcan:" + portSpec.port
            + " cannot be used";
        return nullptr;
#endif
    case PortSpec::Kind::Invalid:
        break;
    }
    reason = portSpec.problem;
    return nullptr;
}

} // namespace travik
