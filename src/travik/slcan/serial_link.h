// A serial port served by its own thread and event loop, so bytes are received continuously even
// when the host program blocks or runs no event loop of its own.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

QT_BEGIN_NAMESPACE
class QSerialPort;
QT_END_NAMESPACE

namespace travik::slcan {

class SerialLink final : public QThread {
public:
    // Called from the link's thread.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void received(const char* data, std::size_t size) = 0;
        // The port failed (read or write error, end of file, hang-up) and is already closed.
        virtual void failed(const std::string& reason) = 0;
        // Every tick interval while the port is open.
        virtual void tick() = 0;
    };

    SerialLink(Receiver& receiver, std::chrono::milliseconds tickInterval);
    ~SerialLink() override;

    // Opens the port in the link's thread; false with `error` when it cannot be opened in time.
    bool openPort(const QString& portName, int baud, std::chrono::milliseconds timeout, std::string& error);
    // Closes the port and ends the thread. Idempotent; safe when the port already failed.
    void closePort();
    // Queues bytes for the port, in call order, from any thread. Dropped while the port is closed.
    void write(std::string_view bytes);

protected:
    void run() override;

private:
    enum class OpenState { Pending, Opened, Failed };

    void flush();
    void fail(QSerialPort& port, const QString& what);

    Receiver& m_receiver;
    const std::chrono::milliseconds m_tickInterval;
    QString m_portName;
    int m_baud = 0;

    QMutex m_mutex; // guards everything below
    QWaitCondition m_opened;
    QSerialPort* m_port = nullptr;
    OpenState m_openState = OpenState::Pending;
    std::string m_openError;
    std::string m_outgoing;
    bool m_flushPosted = false;
};

} // namespace travik::slcan
