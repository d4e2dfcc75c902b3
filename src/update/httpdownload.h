#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One GET whose whole body is kept in memory, without ever blocking the caller's event loop.
// A body longer than the limit is refused as soon as its announced length or the bytes
// received pass it, and a transfer that receives nothing for the stall time is broken off.
// Nothing is written anywhere: the caller decides what to do with body().
class HttpDownload final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,
        Done,     // a 2xx answer, body complete
        Failed,   // no connection, an HTTP error status, a broken transfer
        TooLarge, // announced or received more than the limit
        Stalled,  // nothing received for the stall time
        Cancelled // cancel() was called
    };

    struct Limits
    {
        qint64 maxBytes = 0;
        int stallMs = 20000;
    };

    HttpDownload(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~HttpDownload() override;

    void start(const QUrl &url, const Limits &limits);
    void cancel();

    Outcome outcome() const { return m_outcome; }
    const QByteArray &body() const { return m_body; }
    // The HTTP status of the answer (0 when none came) and a short description of a failure.
    int httpStatus() const { return m_httpStatus; }
    QString errorText() const { return m_errorText; }

signals:
    // The answer's header has come; `total` is its announced length, -1 when it gave none.
    void started(qint64 total);
    void progress(qint64 received, qint64 total);
    void finished();

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void end(Outcome outcome, const QString &error = QString());

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stall;
    Limits m_limits;
    QByteArray m_body;
    qint64 m_total = -1;
    int m_httpStatus = 0;
    bool m_headerSeen = false;
    Outcome m_outcome = Outcome::Running;
    QString m_errorText;
};
