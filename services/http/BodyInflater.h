#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// Inflates a body a server sent compressed though none was asked for (gzip
// or deflate), a piece at a time and only as far as it is asked: the caller
// decides how much may be held, so a body that inflates a thousandfold costs
// no more than one that does not.
class BodyInflater
{
public:
    // The content codings it reads ("gzip", "x-gzip", "deflate").
    static bool reads(const QByteArray& coding);

    BodyInflater();
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Compressed bytes, after those given before.
    void give(QByteArrayView bytes);
    // Compressed bytes given and not yet inflated.
    bool pending() const;
    // Up to `maxBytes` of the inflated body; false once the stream is
    // broken (or goes on past its end with bytes of no stream).
    bool inflate(QByteArray& out, qsizetype maxBytes);
    // Every stream given ended whole: a body that stops short does not.
    bool ended() const { return m_ended && !pending(); }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_in;
    qsizetype m_at = 0; // of m_in, inflated
    bool m_ended = false;
    bool m_broken = false;
};
