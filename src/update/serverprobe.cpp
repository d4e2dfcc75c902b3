/*
 * Answers once whether a TCP connection to the URL's host opens: start() arms the deadline and the
 * socket, and whichever of connected, error or timeout comes first reaches answer(), which stops
 * the others and emits answered().
 */
#include "update/serverprobe.h"

#include <QTcpSocket>

ServerProbe::ServerProbe(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { answer(false); });
}

ServerProbe::~ServerProbe()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void ServerProbe::start(const QUrl &url, int deadlineMs)
{
    // Set before the early return too, so the queued answer passes the guard in answer().
    m_running = true;
    const QString scheme = url.scheme().toLower();
    const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || !http || url.host().isEmpty()) {
        // Answered from the event loop all the same, so callers see one order of events.
        QTimer::singleShot(0, this, [this] { answer(false); });
        return;
    }
    delete m_socket;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { answer(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { answer(false); });
    m_deadline.start(deadlineMs);
    m_socket->connectToHost(url.host(), quint16(url.port(scheme == QLatin1String("https") ? 443 : 80)));
}

void ServerProbe::answer(bool reachable)
{
    // Later signals from the same attempt end here.
    if (!m_running)
        return;
    m_running = false;
    m_deadline.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        // deleteLater because answer() may be running inside the socket's own signal.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit answered(reachable);
}
