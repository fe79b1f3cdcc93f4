#pragma once

#include <QByteArray>
#include <QString>

namespace cvxml {

// Longest reply body taken; a longer one ends the exchange as a transport failure, so a
// runaway server cannot exhaust the caller's memory.
inline constexpr qsizetype kMaxReplyBytes = 64 * 1024 * 1024;

struct HttpReply
{
    bool completed = false; // an HTTP status arrived with its whole body
    long status = 0;
    QString statusText;
    QByteArray body;
    QByteArray contentType;
    QString error; // why the exchange failed when not completed
};

// One synchronous request: the headers "Accept: */*" and the form content type, in this order,
// then body as given. 15 s to connect, 60 s for the whole exchange, redirects not followed,
// HTTP and HTTPS only.
HttpReply httpPost(const QString &url, const QByteArray &method, const QByteArray &body);

// The reply body as text: the charset the server names, else the document's own declaration,
// else UTF-8, falling back to Windows-1252 for bytes that are not UTF-8.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

} // namespace cvxml
