#include "services/http/HttpAccess.h"

#include "services/http/HttpReply.h"

QNetworkReply* HttpAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                         QIODevice* outgoingData)
{
    // Taken whole at once: a body is sent as it was when the request was made,
    // and never read a second time.
    QByteArray body = outgoingData && outgoingData->isOpen() ? outgoingData->readAll() : QByteArray();
    return new HttpReply(this, operation, request, std::move(body));
}
