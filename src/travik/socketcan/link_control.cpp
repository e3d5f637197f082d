#include "link_control.h"

#include <dlfcn.h>
#include <libsocketcan.h>

#include <type_traits>

namespace travik::socketcan {

namespace {

constexpr const char* kLibraryName = "libsocketcan.so.2";

// The pointer types follow the library's own header.
static_assert(std::is_same_v<decltype(&can_get_bittiming), int (*)(const char*, can_bittiming*)>);
static_assert(std::is_same_v<decltype(&can_set_bitrate), int (*)(const char*, __u32)>);
static_assert(std::is_same_v<decltype(&can_get_state), int (*)(const char*, int*)>);
static_assert(std::is_same_v<decltype(&can_do_restart), int (*)(const char*)>);

template <typename Call>
Call lookUp(void* handle, const char* name)
{
    return reinterpret_cast<Call>(dlsym(handle, name));
}

} // namespace

const LinkControl& LinkControl::instance()
{
    static const LinkControl control;
    return control;
}

LinkControl::LinkControl()
{
    // Never closed: the calls may be used until the process ends.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        unavailableReason_ = std::string(kLibraryName) + " could not be loaded (" + (why ? why : "not found")
            + "); install Debian's package libsocketcan2";
        return;
    }
    const auto getBitTiming = lookUp<BitTimingCall>(handle, "can_get_bittiming");
    const auto setBitRate = lookUp<SetBitRateCall>(handle, "can_set_bitrate");
    const auto getState = lookUp<StateCall>(handle, "can_get_state");
    const auto restart = lookUp<NameCall>(handle, "can_do_restart");
    const auto start = lookUp<NameCall>(handle, "can_do_start");
    const auto stop = lookUp<NameCall>(handle, "can_do_stop");
    if (!getBitTiming || !setBitRate || !getState || !restart || !start || !stop) {
        unavailableReason_ = std::string(kLibraryName) + " lacks a function libtravik needs; install Debian's "
                                                         "package libsocketcan2";
        return;
    }
    setBitRate_ = setBitRate;
    getState_ = getState;
    restart_ = restart;
    start_ = start;
    stop_ = stop;
    getBitTiming_ = getBitTiming;
}

std::optional<uint32_t> LinkControl::bitRate(const std::string& interfaceName) const
{
    can_bittiming timing{};
    if (!available() || getBitTiming_(interfaceName.c_str(), &timing) != 0 || timing.bitrate == 0)
        return std::nullopt;
    return timing.bitrate;
}

std::optional<int> LinkControl::state(const std::string& interfaceName) const
{
    int state = 0;
    if (!available() || getState_(interfaceName.c_str(), &state) != 0)
        return std::nullopt;
    return state;
}

bool LinkControl::setBitRate(const std::string& interfaceName, uint32_t bitsPerSecond) const
{
    return available() && setBitRate_(interfaceName.c_str(), bitsPerSecond) == 0;
}

bool LinkControl::restart(const std::string& interfaceName) const
{
    return available() && restart_(interfaceName.c_str()) == 0;
}

bool LinkControl::bringUp(const std::string& interfaceName) const
{
    return available() && start_(interfaceName.c_str()) == 0;
}

bool LinkControl::bringDown(const std::string& interfaceName) const
{
    return available() && stop_(interfaceName.c_str()) == 0;
}

} // namespace travik::socketcan
