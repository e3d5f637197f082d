#include "channel_factory.h"

#include "sim/sim_channel.h"

#ifdef TRAVIK_HAVE_SLCAN
#include "create_slcan_channel.h"
#endif
#ifdef TRAVIK_HAVE_SOCKETCAN
#include "create_socketcan_channel.h"
#endif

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
#ifdef TRAVIK_HAVE_SLCAN
        // Declared in slcan/create_slcan_channel.h:
        //   std::unique_ptr<Channel> createSlcanChannel(const std::string& port, int baud, ClockPtr clock);
        // The port is handed to the serial port as a device name, nothing else.
        if (auto channel = createSlcanChannel(portSpec.port, portSpec.baud, std::move(clock)))
            return channel;
        reason = "the SLCAN channel for " + portSpec.port + " could not be created";
        return nullptr;
#else
        reason = "this build of libtravik has no SLCAN support, so " + portSpec.port
            + " cannot be used; map the port to sim instead";
        return nullptr;
#endif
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
