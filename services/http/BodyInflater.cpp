#include "services/http/BodyInflater.h"

#include <zlib.h>

struct BodyInflater::Stream {
    z_stream z{};
};

bool BodyInflater::reads(const QByteArray& coding)
{
    const QByteArray lower = coding.trimmed().toLower();
    return lower == "gzip" || lower == "x-gzip" || lower == "deflate";
}

BodyInflater::BodyInflater() : m_stream(std::make_unique<Stream>())
{
    // Both wrappings: a gzip member, or the zlib stream "deflate" stands for.
    if (inflateInit2(&m_stream->z, 15 + 32) != Z_OK)
        m_broken = true;
}

BodyInflater::~BodyInflater()
{
    inflateEnd(&m_stream->z);
}

void BodyInflater::give(QByteArrayView bytes)
{
    if (m_at == m_in.size()) {
        m_in.clear();
        m_at = 0;
    }
    m_in.append(bytes);
}

bool BodyInflater::pending() const
{
    return m_at < m_in.size();
}

bool BodyInflater::inflate(QByteArray& out, qsizetype maxBytes)
{
    if (m_broken)
        return false;
    const qsizetype start = out.size();
    out.resize(start + maxBytes);
    z_stream& z = m_stream->z;
    qsizetype produced = 0;
    while (!m_broken && pending() && produced < maxBytes) {
        if (m_ended) {
            // Another gzip member may follow, as gzip writes them; anything
            // else after the end is padding, and is dropped.
            const bool member =
                m_in.size() - m_at >= 2 && quint8(m_in.at(m_at)) == 0x1f && quint8(m_in.at(m_at + 1)) == 0x8b;
            if (!member) {
                m_at = m_in.size();
                break;
            }
            if (inflateReset(&z) != Z_OK) {
                m_broken = true;
                break;
            }
            m_ended = false;
        }
        z.next_in = reinterpret_cast<Bytef*>(m_in.data() + m_at);
        z.avail_in = uInt(qMin<qsizetype>(m_in.size() - m_at, 1 << 30));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + start + produced);
        z.avail_out = uInt(maxBytes - produced);
        const int result = ::inflate(&z, Z_NO_FLUSH);
        const qsizetype taken = qsizetype(reinterpret_cast<char*>(z.next_in) - (m_in.data() + m_at));
        const qsizetype before = produced;
        m_at += taken;
        produced = qsizetype(reinterpret_cast<char*>(z.next_out) - (out.data() + start));
        if (result == Z_STREAM_END)
            m_ended = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            m_broken = true;
        else if (taken == 0 && produced == before)
            m_broken = true; // input it can make nothing of
    }
    out.resize(start + produced);
    return !m_broken;
}
