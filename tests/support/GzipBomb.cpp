#include "support/GzipBomb.h"

#include <QtEndian>

#include <zlib.h>

namespace GzipBomb {

namespace {

constexpr qint64 chunkBytes = 1024 * 1024;

} // namespace

// After a full flush the compressor starts afresh, so every megabyte of zeros
// after it compresses to the same bytes: they are made once and repeated.
QByteArray ofZeros(qint64 megabytes)
{
    const QByteArray zeros(chunkBytes, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const auto squeeze = [&stream](const QByteArray& in, int flush) {
        QByteArray out(int(in.size() / 100 + 1024), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        out.truncate(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    const QByteArray first = squeeze(zeros, Z_FULL_FLUSH); // with the gzip head
    const QByteArray chunk = squeeze(zeros, Z_FULL_FLUSH);
    QByteArray tail = squeeze({}, Z_FINISH);
    deflateEnd(&stream);

    QByteArray bomb = first;
    bomb.reserve(first.size() + chunk.size() * (megabytes - 1) + tail.size());
    for (qint64 i = 1; i < megabytes; ++i)
        bomb += chunk;
    // The trailer counts what the stream holds: the CRC and the size mod 2^32.
    tail.chop(8);
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(chunkBytes));
    uLong crc = 0;
    for (qint64 i = 0; i < megabytes; ++i)
        crc = crc32_combine(crc, chunkCrc, chunkBytes);
    char trailer[8];
    qToLittleEndian(quint32(crc), trailer);
    qToLittleEndian(quint32(quint64(megabytes * chunkBytes)), trailer + 4);
    return bomb + tail + QByteArray(trailer, 8);
}

QByteArray gzip(const QByteArray& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

} // namespace GzipBomb
