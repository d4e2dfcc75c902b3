/*
 * Runs one GET and keeps the whole body in memory. A single-shot stall timer is restarted when
 * start() runs, when the header arrives and after each chunk. start() resets the state and
 * connects the reply's metaDataChanged, readyRead and finished signals to the checks below. Every
 * ending goes through end(): done, failure, oversize, stall or cancel. end() acts once per start,
 * lets go of the reply and emits finished().
 */
#include "update/httpdownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

HttpDownload::HttpDownload(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_network(network)
{
    m_stall.setSingleShot(true);
    // Fires only after stallMs pass with no restart, ending the download as Stalled.
    connect(&m_stall, &QTimer::timeout, this,
            [this] { end(Outcome::Stalled, QStringLiteral("no data for %1 ms").arg(m_limits.stallMs)); });
}

HttpDownload::~HttpDownload()
{
    // Disconnected before abort(), so nothing the reply emits while aborting reaches an object
    // being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HttpDownload::start(const QUrl &url, const Limits &limits)
{
    m_limits = limits;
    // Clearing every field lets one object run a new download after an earlier one has ended.
    m_body.clear();
    m_total = -1;
    m_httpStatus = 0;
    m_headerSeen = false;
    m_outcome = Outcome::Running;
    m_errorText.clear();

    QNetworkRequest request(url);
    // The headers the update server has always been sent.
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // The body's length must be the bytes that are kept: no compressed transfer.
    request.setRawHeader("Accept-Encoding", "identity");
    // AlwaysNetwork keeps a cached copy from ever answering.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpDownload::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onFinished);
    // Started here as well, so a server that never sends a header also stalls out.
    m_stall.start(m_limits.stallMs);
}

void HttpDownload::cancel()
{
    end(Outcome::Cancelled, QStringLiteral("cancelled"));
}

void HttpDownload::onMetaData()
{
    if (m_outcome != Outcome::Running || m_headerSeen)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // metaDataChanged can come before a status is known; the next call tries again.
    if (!status.isValid())
        return;
    // A redirect's header comes first; the answer that counts is the one with the body.
    const int code = status.toInt();
    if (code >= 300 && code < 400)
        return;
    m_headerSeen = true;
    m_httpStatus = code;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_total = length.isValid() ? length.toLongLong() : -1;
    // An announced length above maxBytes ends the download before any body byte is kept; an
    // unknown length (-1) passes this check.
    if (m_total > m_limits.maxBytes) {
        end(Outcome::TooLarge, QStringLiteral("announced %1 bytes").arg(m_total));
        return;
    }
    m_stall.start(m_limits.stallMs);
    emit started(m_total);
}

void HttpDownload::onReadyRead()
{
    if (m_outcome != Outcome::Running)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    // Compares against the room left. With maxBytes 100, a 90-byte body and 20 bytes available, 20
    // > 10 ends the download as TooLarge.
    if (available > m_limits.maxBytes - m_body.size()) {
        end(Outcome::TooLarge, QStringLiteral("more than %1 bytes").arg(m_limits.maxBytes));
        return;
    }
    m_body.append(m_reply->read(available));
    m_stall.start(m_limits.stallMs);
    emit progress(m_body.size(), m_total);
}

void HttpDownload::onFinished()
{
    if (m_outcome != Outcome::Running)
        return;
    // Takes any bytes still unread. That read can itself end the download as TooLarge, hence the
    // second check.
    onReadyRead();
    if (m_outcome != Outcome::Running)
        return;
    // Read again here because onMetaData() may never have kept a status, for example when it saw
    // only a redirect.
    m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() != QNetworkReply::NoError) {
        end(Outcome::Failed, m_reply->errorString());
        return;
    }
    if (m_httpStatus < 200 || m_httpStatus > 299) {
        end(Outcome::Failed, QStringLiteral("HTTP status %1").arg(m_httpStatus));
        return;
    }
    // A known length must match exactly; with no announced length, any body size is accepted.
    if (m_total >= 0 && m_body.size() != m_total) {
        end(Outcome::Failed, QStringLiteral("%1 of %2 bytes").arg(m_body.size()).arg(m_total));
        return;
    }
    end(Outcome::Done);
}

void HttpDownload::end(Outcome outcome, const QString &error)
{
    // Later calls do nothing, so cancel() after the end changes nothing and finished() is emitted
    // once per start.
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    m_errorText = error;
    m_stall.stop();
    if (outcome != Outcome::Done)
        m_body.clear();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        // Cleared and disconnected before abort(), so nothing the reply emits while aborting
        // reaches these handlers.
        m_reply = nullptr;
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    emit finished();
}
