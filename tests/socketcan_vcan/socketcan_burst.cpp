// Receives a burst another program puts on a SocketCAN interface (cangen -g 0 in the virtual
// machine stage) the way the console does: the library's thread fills the queue, the reader
// takes up to 2000 records every 10 ms. Prints "ready" once listening, then the figures as
// "name: value unit" lines. Exits 0 when every frame arrived with nothing lost and no OV.
//   socketcan_burst <interface> <frames> [bit rate kbit/s]
#include "socketcan_channel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <interface> <frames> [bit rate kbit/s]\n", argv[0]);
        return 2;
    }
    const std::string interfaceName = argv[1];
    const uint64_t expected = std::strtoull(argv[2], nullptr, 10);
    const int bitRate = argc > 3 ? std::atoi(argv[3]) : 1000;

    travik::socketcan::SocketCanChannel channel(interfaceName, nullptr);
    if (!channel.open(bitRate, true) || !channel.start()) {
        std::fprintf(stderr, "cannot open %s: %s\n", interfaceName.c_str(), channel.errorString().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<TCanFrame> buffer(TRAVIK_FRAME_BUF_LEN);
    uint64_t received = 0;
    bool overrun = false;
    bool errorBits = false;
    steady_clock::time_point first{};
    steady_clock::time_point last = steady_clock::now();
    // Ends when every frame is in, or nothing came for 5 s (60 s before the first).
    for (;;) {
        const int n = channel.read(buffer.data(), int(buffer.size()));
        const uint8_t status = channel.status();
        overrun = overrun || (status & travik::Channel::kOverrun);
        errorBits = errorBits || (status & (travik::Channel::kWarning | travik::Channel::kBusOff));
        const auto now = steady_clock::now();
        if (n > 0) {
            if (received == 0)
                first = now;
            received += uint64_t(n);
            last = now;
        }
        if (received >= expected || now - last > (received == 0 ? seconds(60) : seconds(5)))
            break;
        if (n < int(buffer.size()))
            std::this_thread::sleep_for(milliseconds(10));
    }
    const double seconds = duration<double>(last - first).count();
    std::printf("burst_frames_expected: %llu frames\n", static_cast<unsigned long long>(expected));
    std::printf("burst_frames_received: %llu frames\n", static_cast<unsigned long long>(received));
    std::printf("burst_frames_lost: %llu frames\n",
                static_cast<unsigned long long>(received < expected ? expected - received : 0));
    std::printf("burst_socket_drops: %llu frames\n", static_cast<unsigned long long>(channel.socketDrops()));
    std::printf("burst_interface_drops: %llu frames\n", static_cast<unsigned long long>(channel.interfaceDrops()));
    std::printf("burst_overrun_seen: %d flag\n", overrun ? 1 : 0);
    std::printf("burst_receive_time: %.3f s\n", seconds);
    if (seconds > 0)
        std::printf("burst_receive_rate: %.0f frames/s\n", double(received) / seconds);
    channel.close();
    const bool clean = channel.socketDrops() == 0 && channel.interfaceDrops() == 0 && !overrun && !errorBits;
    // Frames that went missing must show as OV.
    if (received < expected && !overrun)
        std::printf("frames went missing without OV\n");
    return received == expected && clean ? 0 : 1;
}
