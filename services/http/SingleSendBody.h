#pragma once

#include <QByteArray>
#include <QIODevice>

// The body of a POST that the network layer may send once. Qt silently sends
// a request again when the connection closes before an answer; that second
// send needs the body rewound, which this device refuses, so the request
// fails instead and the caller's retry policy decides. Only a redirect the
// server asked for may rewind it, once per redirect.
class SingleSendBody : public QIODevice
{
public:
    explicit SingleSendBody(QByteArray data);

    // The server answered with a redirect: the body may go out once more.
    void allowOneResend() { m_resendAllowed = true; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_data;
    bool m_resendAllowed = false;
};
