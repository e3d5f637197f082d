#include "channel_factory.h"

#include "sim/sim_channel.h"

#ifdef TRAVIK_HAVE_SLCAN
#include "create_slcan_channel.h"
#endif

namespace travik {

std::unique_ptr<Channel> createChannel(const PortSpec& spec, ClockPtr clock, std::string& reason)
{
    switch (spec.kind) {
    case PortSpec::Kind::Simulated: {
        SimOptions options;
        options.loadPercent = spec.loadPercent;
        options.seed = spec.seed;
        return std::make_unique<SimChannel>(options, std::move(clock));
    }
    case PortSpec::Kind::Slcan:
#ifdef TRAVIK_HAVE_SLCAN
        // Declared in slcan/create_slcan_channel.h:
        //   std::unique_ptr<Channel> createSlcanChannel(const std::string& port, int baud, ClockPtr clock);
        // The port is handed to the serial port as a device name, nothing else.
        if (auto channel = createSlcanChannel(spec.port, spec.baud, std::move(clock)))
            return channel;
        reason = "the SLCAN channel for " + spec.port + " could not be created";
        return nullptr;
#else
        reason = "this build of libtravik has no SLCAN support, so " + spec.port
            + " cannot be used; map the port to sim instead";
        return nullptr;
#endif
    case PortSpec::Kind::Invalid:
        break;
    }
    reason = spec.problem;
    return nullptr;
}

} // namespace travik
