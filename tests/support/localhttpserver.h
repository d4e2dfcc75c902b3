#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for the update tests, serving a fixed answer per path
// (404 for any other). Answers can stall, break off, announce a length they never send, or
// trickle so that a transfer can be watched and cancelled. It never reaches any other address.
class LocalHttpServer final
{
public:
    enum class Behaviour {
        Normal,     // header and whole body, then close
        Stall,      // header and the first `sendBytes` bytes, then silence with the socket open
        CloseEarly, // header and the first `sendBytes` bytes, then close
        Trickle     // the body in 4096-byte pieces, one every 20 ms, then close
    };

    struct Answer
    {
        int status = 200;
        QByteArray body;
        Behaviour behaviour = Behaviour::Normal;
        qint64 announcedLength = -1; // Content-Length; -1: the body's length; -2: none (ends at close)
        qsizetype sendBytes = 0;     // for Stall and CloseEarly
    };

    LocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    ~LocalHttpServer()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }

    bool listen() { return m_server.listen(QHostAddress(QHostAddress::LocalHost)); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port())); }

    void setAnswer(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    void setFile(const QString &path, const QByteArray &body) { setAnswer(path, Answer{200, body}); }

    // The paths asked for, in order.
    QStringList requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        m_sockets.append(socket);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
            m_requests.append(path);
            answer(socket, m_answers.value(path, Answer{404, QByteArrayLiteral("not found")}));
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void answer(QTcpSocket *socket, const Answer &a)
    {
        const qint64 length = a.announcedLength == -1 ? a.body.size() : a.announcedLength;
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Error") +
            "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(length) +
            "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        switch (a.behaviour) {
        case Behaviour::Normal:
            socket->write(a.body);
            socket->disconnectFromHost();
            break;
        case Behaviour::Stall:
            socket->write(a.body.left(a.sendBytes));
            break;
        case Behaviour::CloseEarly:
            socket->write(a.body.left(a.sendBytes));
            socket->disconnectFromHost();
            break;
        case Behaviour::Trickle: {
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = a.body] {
                socket->write(body.mid(*sent, 4096));
                *sent += 4096;
                if (*sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(20);
            break;
        }
        }
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
};
