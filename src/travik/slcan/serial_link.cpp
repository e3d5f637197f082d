#include "serial_link.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSerialPort>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <set>

namespace travik::slcan {

namespace {

// Errors that mean the line is gone. Others (an unsupported control line on a pseudo-terminal,
// a timeout of a wait we never make) leave the port usable.
bool isFatal(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
           error == QSerialPort::ResourceError;
}

// A thread that does not end in this time is left running rather than destroyed while running.
constexpr unsigned long kStopTimeoutMs = 2000;
// What was written just before a close gets this long to leave.
constexpr int kLastWriteTimeoutMs = 20;

// Links whose thread runs. A host may end without closing the library (the console never does),
// so the threads are stopped at exit, before the toolkit's own statics are destroyed: this list is
// created after them and so destroyed first.
struct RunningLinks {
    std::mutex mutex;
    std::set<SerialLink*> links;

    ~RunningLinks();
};

std::atomic<bool> g_exiting{false};

RunningLinks& runningLinks()
{
    static RunningLinks instance;
    return instance;
}

RunningLinks::~RunningLinks()
{
    g_exiting = true;
    std::lock_guard lock(mutex);
    for (SerialLink* link : links)
        link->closePort();
    links.clear();
}

void track(SerialLink* link, bool running)
{
    if (g_exiting)
        return;
    RunningLinks& all = runningLinks();
    std::lock_guard lock(all.mutex);
    if (running)
        all.links.insert(link);
    else
        all.links.erase(link);
}

} // namespace

SerialLink::SerialLink(Receiver& receiver, std::chrono::milliseconds tickInterval)
    : m_receiver(receiver), m_tickInterval(tickInterval)
{
}

SerialLink::~SerialLink()
{
    closePort();
}

bool SerialLink::openPort(const QString& portName, int baud, std::chrono::milliseconds timeout,
                          std::string& error)
{
    closePort();
    m_portName = portName;
    m_baud = baud;
    {
        QMutexLocker lock(&m_mutex);
        m_openState = OpenState::Pending;
        m_openError.clear();
        m_outgoing.clear();
        m_flushPosted = false;
    }
    start();
    track(this, true);
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(timeout.count());
    while (m_openState == OpenState::Pending) {
        if (!m_opened.wait(&m_mutex, deadline))
            break;
    }
    if (m_openState == OpenState::Opened)
        return true;
    error = m_openState == OpenState::Failed ? m_openError : "the port did not open in time";
    return false;
}

void SerialLink::closePort()
{
    if (isRunning()) {
        quit();
        wait(QDeadlineTimer(kStopTimeoutMs));
    }
    track(this, false);
}

void SerialLink::write(std::string_view bytes)
{
    QMutexLocker lock(&m_mutex);
    if (!m_port || bytes.empty())
        return;
    m_outgoing.append(bytes);
    if (!m_flushPosted) {
        m_flushPosted = true;
        QMetaObject::invokeMethod(
            m_port, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void SerialLink::run()
{
    QSerialPort port;
    port.setPortName(m_portName);
    port.setBaudRate(m_baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    const bool opened = port.open(QIODevice::ReadWrite);
    // Bytes the adapter sent while nobody listened belong to an earlier connection.
    if (opened)
        port.clear(QSerialPort::Input);
    {
        QMutexLocker lock(&m_mutex);
        if (opened) {
            m_port = &port;
            m_openState = OpenState::Opened;
        } else {
            m_openState = OpenState::Failed;
            m_openError = port.errorString().toStdString();
        }
        m_opened.wakeAll();
    }
    if (!opened)
        return;

    QTimer tick;
    QObject::connect(&port, &QSerialPort::readyRead, &port, [this, &port] {
        const QByteArray bytes = port.readAll();
        if (!bytes.isEmpty())
            m_receiver.received(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, &port,
                     [this, &port, &tick](QSerialPort::SerialPortError e) {
                         if (!isFatal(e) || !port.isOpen())
                             return;
                         tick.stop();
                         fail(port, port.errorString());
                     });
    QObject::connect(&tick, &QTimer::timeout, &port, [this, &port] {
        if (port.isOpen())
            m_receiver.tick();
    });
    tick.start(m_tickInterval);

    exec();

    QMutexLocker lock(&m_mutex);
    m_port = nullptr;
    const std::string last = std::move(m_outgoing);
    m_outgoing.clear();
    lock.unlock();
    // What was written just before the close (the adapter's own close command) still goes out.
    if (port.isOpen()) {
        if (!last.empty())
            port.write(last.data(), static_cast<qint64>(last.size()));
        if (port.bytesToWrite() > 0)
            port.waitForBytesWritten(kLastWriteTimeoutMs);
    }
    port.close();
}

void SerialLink::flush()
{
    QMutexLocker lock(&m_mutex);
    m_flushPosted = false;
    if (!m_port || !m_port->isOpen() || m_outgoing.empty())
        return;
    const std::string bytes = std::move(m_outgoing);
    m_outgoing.clear();
    QSerialPort* port = m_port;
    lock.unlock();
    if (port->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) &&
        port->isOpen())
        fail(*port, port->errorString());
}

void SerialLink::fail(QSerialPort& port, const QString& what)
{
    // Close at once: a pseudo-terminal whose other end closed keeps reporting ReadError in a
    // busy loop while the port stays open.
    port.close();
    m_receiver.failed(what.toStdString());
}

} // namespace travik::slcan
