#include "port_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace travik {

namespace {

constexpr int kMinSerialBaud = 300;
constexpr int kMaxSerialBaud = 12'000'000;

PortSpec invalid(std::string problem)
{
    PortSpec portSpec;
    portSpec.problem = std::move(problem);
    return portSpec;
}

std::string trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

template <typename T>
std::optional<T> parseDecimal(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool hasControlCharacter(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool isWindowsComName(const std::string& text)
{
    if (text.size() < 4 || (text.compare(0, 3, "COM") != 0 && text.compare(0, 3, "com") != 0))
        return false;
    const auto number = parseDecimal<int>(text.substr(3));
    return number && *number >= 1 && *number <= 256;
}

bool isDevicePath(const std::string& text, PortPlatform platform)
{
    if (platform == PortPlatform::Windows)
        return isWindowsComName(text) || text.rfind("\\\\.\\", 0) == 0;
    return text.size() > 1 && text[0] == '/';
}

PortSpec parseSimOptions(const std::string& options)
{
    PortSpec portSpec;
    portSpec.kind = PortSpec::Kind::Simulated;
    std::size_t pos = 0;
    while (pos <= options.size() && !options.empty()) {
        const std::size_t comma = options.find(',', pos);
        const std::string item = options.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string text = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        if (key == "load") {
            const auto load = parseDecimal<int>(text);
            if (!load || *load < 0 || *load > 100)
                return invalid("sim load must be a whole percentage from 0 to 100, not '" + text + "'");
            portSpec.loadPercent = *load;
        } else if (key == "seed") {
            const auto seed = parseDecimal<uint32_t>(text);
            if (!seed)
                return invalid("sim seed must be a whole number from 0 to 4294967295, not '" + text + "'");
            portSpec.seed = *seed;
        } else {
            return invalid("unknown sim option '" + item + "' (known: load=<0-100>, seed=<n>)");
        }
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return portSpec;
}

PortSpec slcanSpec(const std::string& target, PortPlatform platform)
{
    std::string port = target;
    int baud = kDefaultSerialBaud;
    if (const std::size_t at = target.rfind('@'); at != std::string::npos) {
        port = target.substr(0, at);
        const auto parsed = parseDecimal<int>(target.substr(at + 1));
        if (!parsed || *parsed < kMinSerialBaud || *parsed > kMaxSerialBaud)
            return invalid("serial baud rate must be a whole number from 300 to 12000000, not '"
                           + target.substr(at + 1) + "'");
        baud = *parsed;
    }
    if (port.empty())
        return invalid("no serial port named");
    if (!isDevicePath(port, platform)) {
        return invalid(platform == PortPlatform::Windows
                           ? "serial port must be COM<n> or \\\\.\\<name>, not '" + port + "'"
                           : "serial port must be an absolute device path such as /dev/ttyACM0, not '"
                               + port + "'");
    }
    PortSpec portSpec;
    portSpec.kind = PortSpec::Kind::Slcan;
    portSpec.port = port;
    portSpec.baud = baud;
    return portSpec;
}

// A network interface name goes to the kernel (and into the ip command a message suggests): at
// most IFNAMSIZ - 1 characters, and only those interface names are made of in practice.
PortSpec socketCanSpec(const std::string& name, bool hasSocketCan)
{
    if (!hasSocketCan)
        return invalid("socketcan:" + name + " needs Linux: SocketCAN interfaces exist only there (use an SLCAN "
                       "adapter through slcan:<port> on this system)");
    constexpr std::size_t kMaxInterfaceName = 15;
    if (name.empty())
        return invalid("no SocketCAN interface named (socketcan:<interface>, e.g. socketcan:can0)");
    if (name.size() > kMaxInterfaceName)
        return invalid("SocketCAN interface name '" + name + "' is longer than 15 characters");
    const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
    if (!allowed || name == "." || name == "..")
        return invalid("SocketCAN interface name '" + name
                       + "' may hold only letters, digits, '_', '-' and '.' (e.g. can0, vcan0)");
    PortSpec portSpec;
    portSpec.kind = PortSpec::Kind::SocketCan;
    portSpec.port = name;
    return portSpec;
}

} // namespace

std::string portVariableName(int index)
{
    return "TRAVIK_COM" + std::to_string(index + 1);
}

void applyAnswerWait(PortSpec& portSpec, const std::optional<std::string>& value)
{
    if (portSpec.kind != PortSpec::Kind::Slcan || !value)
        return;
    const std::string text = trimmed(*value);
    if (text.empty())
        return;
    const auto ms = parseDecimal<int>(text);
    if (!ms || *ms < 1 || *ms > kMaxAnswerWaitMs) {
        portSpec = invalid(std::string(kAnswerWaitVariable) + " must be a whole number of milliseconds from 1 to "
                           + std::to_string(kMaxAnswerWaitMs) + ", not '" + text + "'");
        return;
    }
    portSpec.answerWaitMs = *ms;
}

PortSpec parsePortValue(const std::optional<std::string>& value, int index, PortPlatform platform,
                        bool hasSocketCan)
{
    if (index < 0 || index >= kPortCount)
        return invalid("port index " + std::to_string(index) + " is outside Com1-Com10");
    const std::string text = value ? trimmed(*value) : std::string();
    if (text.empty()) {
        PortSpec portSpec;
        portSpec.kind = PortSpec::Kind::Slcan;
        portSpec.port = platform == PortPlatform::Windows ? "COM" + std::to_string(index + 1)
                                                      : "/dev/ttyS" + std::to_string(index);
        return portSpec;
    }
    if (hasControlCharacter(text))
        return invalid("the value contains control characters");
    if (text == "sim")
        return parseSimOptions({});
    if (text.rfind("sim:", 0) == 0)
        return parseSimOptions(text.substr(4));
    if (text.rfind("slcan:", 0) == 0)
        return slcanSpec(text.substr(6), platform);
    if (text.rfind("socketcan:", 0) == 0)
        return socketCanSpec(text.substr(10), hasSocketCan && platform == PortPlatform::Posix);
    if (isDevicePath(text, platform) || (text.find('@') != std::string::npos
                                         && isDevicePath(text.substr(0, text.rfind('@')), platform)))
        return slcanSpec(text, platform);
    return invalid("'" + text + "' is not a port value (use sim, sim:load=<0-100>,seed=<n>, "
                   "slcan:<port>[@<baud>], socketcan:<interface> or a device path)");
}

} // namespace travik
