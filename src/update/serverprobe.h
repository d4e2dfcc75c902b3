#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

// Whether the update server can be reached: a TCP connection to the URL's host and port
// opens before the deadline. The answer comes through answered(), at the latest when the
// deadline passes, whatever the name lookup, the route or the server do; no request is sent.
class ServerProbe final : public QObject
{
    Q_OBJECT

public:
    explicit ServerProbe(QObject *parent = nullptr);
    ~ServerProbe() override;

    // The deadline leaves room for the event loop, so the answer comes within a second.
    void start(const QUrl &url, int deadlineMs = 900);

signals:
    void answered(bool reachable);

private:
    void answer(bool reachable);

    QTcpSocket *m_socket = nullptr;
    QTimer m_deadline;
    bool m_running = false;
};
