#include "serial_link.h"

#include "serial_port_hold.h"
#include "stopped_at_exit.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/serial_port.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace travik::slcan {

namespace {

// What was written just before a close (the adapter's own close command) gets this long to leave.
constexpr std::chrono::milliseconds kLastWriteTime{20};

// Frames wait for at most this much line time at the port's speed: an adapter that stops taking
// bytes then has its frames refused, rather than piling them up in memory without end.
constexpr int kQueueLineTimeMs = 300;
constexpr std::size_t kSmallestQueue = 1024;
// Room for commands beyond a queue full of frames, so a stop or a close still reaches the adapter.
constexpr std::size_t kCommandReserve = 1024;

std::size_t queueCapacity(int baud)
{
    const std::size_t bytesPerSecond = std::size_t(baud) / 10; // a start bit, 8 data bits, a stop bit
    return std::max(kSmallestQueue, bytesPerSecond * kQueueLineTimeMs / 1000);
}

using RunningLinks = StoppedAtExit<SerialLink, &SerialLink::closePort>;

#ifndef _WIN32
// The settings Asio gives a port it opens itself: raw bytes, receiver on, modem lines ignored.
bool makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_iflag |= IGNPAR;
    settings.c_cflag |= CREAD | CLOCAL;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}
#endif

void discardPendingInput(asio::serial_port& port)
{
#ifdef _WIN32
    ::PurgeComm(port.native_handle(), PURGE_RXCLEAR);
#else
    ::tcflush(port.native_handle(), TCIFLUSH);
#endif
}

} // namespace

// One opening of the port, with the thread that serves it. The link lets go of a session when it
// closes; a session whose close hangs finishes on its own, holding nothing of the link's.
struct SerialLink::Session {
    enum class State { Opening, Open, OpenFailed, Failed, Closing };

    Session(Receiver& r, std::chrono::milliseconds tick, Hooks h, std::size_t queueCapacity)
        : tickInterval(tick), hooks(std::move(h)), capacity(queueCapacity), receiver(&r)
    {
    }

    void run(const std::string& portName, int baud);
    // Empty when the port is open; otherwise why not, with `inUse` set when another program holds it.
    std::string open(const std::string& portName, int baud, bool& inUse);
    std::string openDescriptor(const std::string& portName, bool& inUse);
    void serve();
    void startRead();
    void startTick();
    void startWrite();
    void written(const std::error_code& error);
    void beginClose();
    void fail(const std::string& reason);
    void closeHandle();
    std::size_t queuedLocked() const { return outgoing.size() + inFlightBytes; }
    bool closing();
    template <typename Call> void tellReceiver(Call&& call);

    asio::io_context io;
    asio::serial_port port{io};
    SerialPortHold hold; // used by the session's thread only
    asio::steady_timer tickTimer{io};
    asio::steady_timer closeTimer{io};
    std::array<char, 4096> readBuffer{};
    std::string inFlight; // used by the session's thread only
    const std::chrono::milliseconds tickInterval;
    const Hooks hooks;
    const std::size_t capacity; // bytes of frames the queue takes

    std::mutex receiverMutex; // held around every call to the receiver
    Receiver* receiver;       // null once the link stopped listening

    std::mutex mutex; // guards everything below
    std::condition_variable changed;
    State state = State::Opening;
    std::string openError;
    bool openInUse = false;
    std::string outgoing;
    std::size_t inFlightBytes = 0; // handed to the port and not yet written
    bool writing = false;          // a write is posted or in flight
    bool closeRequested = false;
    bool finished = false;
};

template <typename Call> void SerialLink::Session::tellReceiver(Call&& call)
{
    std::lock_guard lock(receiverMutex);
    if (receiver)
        call(*receiver);
}

void SerialLink::Session::run(const std::string& portName, int baud)
{
    bool inUse = false;
    const std::string error = open(portName, baud, inUse);
    bool serving = false;
    {
        std::lock_guard lock(mutex);
        if (!error.empty()) {
            state = State::OpenFailed;
            openError = error;
            openInUse = inUse;
        } else {
            state = closeRequested ? State::Closing : State::Open;
            serving = !closeRequested;
        }
        changed.notify_all();
    }
    if (serving)
        serve();
    if (port.is_open())
        closeHandle();
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
}

#ifdef _WIN32
std::string SerialLink::Session::openDescriptor(const std::string& portName, bool& inUse)
{
    // Windows opens a COM port for one program only; "access denied" means another has it.
    std::error_code error;
    port.open(portName, error);
    if (!error)
        return {};
    inUse = error.value() == ERROR_ACCESS_DENIED;
    return inUse ? "in use by another program" : error.message();
}
#else
// Opened here rather than by Asio, whose open changes the port's settings at once: another
// program's connection must find the port held before anything of it is touched.
std::string SerialLink::Session::openDescriptor(const std::string& portName, bool& inUse)
{
    std::string reason;
    if (!hold.lockName(portName, reason)) {
        inUse = true;
        return reason;
    }
    const int fd = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openErrno = errno;
        hold.release();
        reason = SerialPortHold::busyReason(openErrno);
        inUse = !reason.empty();
        return inUse ? reason : std::strerror(openErrno);
    }
    if (!hold.lockDescriptor(fd, reason)) {
        hold.release();
        ::close(fd);
        inUse = true;
        return reason;
    }
    std::error_code error;
    if (!makeRaw(fd))
        error = std::error_code(errno, std::system_category());
    else
        port.assign(fd, error);
    if (error) {
        hold.release();
        ::close(fd);
        return error.message();
    }
    return {};
}
#endif

std::string SerialLink::Session::open(const std::string& portName, int baud, bool& inUse)
{
    using Base = asio::serial_port_base;
    const std::string failure = openDescriptor(portName, inUse);
    if (!failure.empty())
        return failure;
    std::error_code error;
    port.set_option(Base::baud_rate(static_cast<unsigned>(baud)), error);
    if (!error)
        port.set_option(Base::character_size(8), error);
    if (!error)
        port.set_option(Base::parity(Base::parity::none), error);
    if (!error)
        port.set_option(Base::stop_bits(Base::stop_bits::one), error);
    if (!error)
        port.set_option(Base::flow_control(Base::flow_control::none), error);
    if (error) {
        hold.release();
        std::error_code ignored;
        port.close(ignored);
        return error.message();
    }
    // Bytes the adapter sent while nobody listened belong to an earlier connection.
    discardPendingInput(port);
    return {};
}

void SerialLink::Session::serve()
{
    startRead();
    startTick();
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& e) {
            // Nothing may leave the thread: an escaping exception would end the whole process.
            fail(std::string("internal error: ") + e.what());
        }
    }
}

void SerialLink::Session::startRead()
{
    port.async_read_some(asio::buffer(readBuffer), [this](const std::error_code& error, std::size_t size) {
        if (error) {
            if (error != asio::error::operation_aborted && !closing())
                fail(error.message());
            return;
        }
        tellReceiver([this, size](Receiver& r) { r.received(readBuffer.data(), size); });
        startRead();
    });
}

void SerialLink::Session::startTick()
{
    tickTimer.expires_after(tickInterval);
    tickTimer.async_wait([this](const std::error_code& error) {
        if (error)
            return;
        tellReceiver([](Receiver& r) { r.tick(); });
        startTick();
    });
}

void SerialLink::Session::startWrite()
{
    {
        std::lock_guard lock(mutex);
        if (state != State::Open && state != State::Closing) {
            writing = false;
            outgoing.clear();
            inFlightBytes = 0;
            return;
        }
        inFlight = std::move(outgoing);
        outgoing.clear();
        inFlightBytes = inFlight.size();
    }
    asio::async_write(port, asio::buffer(inFlight),
                      [this](const std::error_code& error, std::size_t) { written(error); });
}

void SerialLink::Session::written(const std::error_code& error)
{
    if (error) {
        if (error == asio::error::operation_aborted)
            return;
        if (closing())
            io.stop();
        else
            fail(error.message());
        return;
    }
    std::unique_lock lock(mutex);
    if (outgoing.empty()) {
        writing = false;
        inFlightBytes = 0;
        const bool stop = state == State::Closing;
        lock.unlock();
        if (stop)
            io.stop();
        return;
    }
    inFlight = std::move(outgoing);
    outgoing.clear();
    inFlightBytes = inFlight.size();
    lock.unlock();
    asio::async_write(port, asio::buffer(inFlight),
                      [this](const std::error_code& e, std::size_t) { written(e); });
}

void SerialLink::Session::beginClose()
{
    bool waitForWrite = false;
    {
        std::lock_guard lock(mutex);
        if (state == State::Open)
            state = State::Closing;
        waitForWrite = state == State::Closing && writing;
    }
    tickTimer.cancel();
    if (!waitForWrite) {
        io.stop();
        return;
    }
    closeTimer.expires_after(kLastWriteTime);
    closeTimer.async_wait([this](const std::error_code& error) {
        if (!error)
            io.stop();
    });
}

void SerialLink::Session::fail(const std::string& reason)
{
    {
        std::lock_guard lock(mutex);
        if (state != State::Open)
            return;
        state = State::Failed;
        outgoing.clear();
        inFlightBytes = 0;
        writing = false;
    }
    tickTimer.cancel();
    closeTimer.cancel();
    // Close at once: a pseudo-terminal whose other end closed keeps reporting an error in a busy
    // loop while it stays open.
    closeHandle();
    tellReceiver([&reason](Receiver& r) { r.failed(reason); });
}

void SerialLink::Session::closeHandle()
{
    hold.release();
    if (hooks.closing)
        hooks.closing();
    std::error_code ignored;
    port.close(ignored);
}

bool SerialLink::Session::closing()
{
    std::lock_guard lock(mutex);
    return state == State::Closing;
}

SerialLink::SerialLink(Receiver& receiver, std::chrono::milliseconds tickInterval, Hooks hooks)
    : receiver_(receiver), tickInterval_(tickInterval), hooks_(std::move(hooks))
{
}

SerialLink::~SerialLink()
{
    closePort();
}

SerialLink::OpenResult SerialLink::openPort(const std::string& portName, int baud, std::chrono::milliseconds timeout,
                                            std::string& error)
{
    closePort();
    auto session = std::make_shared<Session>(receiver_, tickInterval_, hooks_, queueCapacity(baud));
    try {
        std::lock_guard own(mutex_);
        thread_ = std::thread([session, portName, baud] { session->run(portName, baud); });
        session_ = session;
    } catch (const std::system_error& e) {
        error = std::string("no thread could be started for the port: ") + e.what();
        return OpenResult::Failed;
    }
    RunningLinks::track(this, true);
    std::unique_lock lock(session->mutex);
    session->changed.wait_for(lock, timeout, [&session] { return session->state != Session::State::Opening; });
    if (session->state == Session::State::Open)
        return OpenResult::Opened;
    const bool failed = session->state == Session::State::OpenFailed;
    error = failed ? session->openError : "the port did not open in time";
    const OpenResult result = failed && session->openInUse ? OpenResult::InUse : OpenResult::Failed;
    lock.unlock();
    closePort();
    return result;
}

void SerialLink::closePort()
{
    std::shared_ptr<Session> session;
    std::thread thread;
    {
        std::lock_guard own(mutex_);
        session = std::move(session_);
        thread = std::move(thread_);
    }
    if (session) {
        {
            std::lock_guard lock(session->receiverMutex);
            session->receiver = nullptr;
        }
        {
            std::lock_guard lock(session->mutex);
            session->closeRequested = true;
        }
        asio::post(session->io, [s = session.get()] { s->beginClose(); });
        bool finished = false;
        {
            std::unique_lock lock(session->mutex);
            finished = session->changed.wait_for(lock, kCloseWait, [&session] { return session->finished; });
        }
        if (thread.joinable()) {
            if (finished)
                thread.join();
            else
                thread.detach(); // the session ends by itself once the port has closed
        }
    }
    RunningLinks::track(this, false);
}

bool SerialLink::write(std::string_view bytes, Kind kind)
{
    if (bytes.empty())
        return true;
    std::lock_guard own(mutex_);
    if (!session_)
        return false;
    Session& session = *session_;
    std::lock_guard lock(session.mutex);
    if (session.state != Session::State::Open)
        return false;
    const std::size_t room = kind == Kind::Frame ? session.capacity : session.capacity + kCommandReserve;
    if (session.queuedLocked() >= room)
        return false;
    session.outgoing.append(bytes);
    if (!session.writing) {
        session.writing = true;
        asio::post(session.io, [&session] { session.startWrite(); });
    }
    return true;
}

bool SerialLink::queueFull() const
{
    std::lock_guard own(mutex_);
    if (!session_)
        return false;
    std::lock_guard lock(session_->mutex);
    return session_->state == Session::State::Open && session_->queuedLocked() >= session_->capacity;
}

} // namespace travik::slcan
