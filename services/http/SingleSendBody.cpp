#include "services/http/SingleSendBody.h"

#include <cstring>

SingleSendBody::SingleSendBody(QByteArray data) : m_data(std::move(data))
{
    // Unbuffered: the position is what the network layer has taken.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool SingleSendBody::seek(qint64 pos)
{
    // Going back over bytes already taken is sending them again.
    if (pos < this->pos()) {
        if (!m_resendAllowed)
            return false;
        m_resendAllowed = false;
    }
    if (pos > m_data.size())
        return false;
    return QIODevice::seek(pos);
}

qint64 SingleSendBody::readData(char* data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, m_data.size() - pos());
    if (n <= 0)
        return 0;
    std::memcpy(data, m_data.constData() + pos(), size_t(n));
    return n;
}

qint64 SingleSendBody::writeData(const char*, qint64)
{
    return -1;
}
