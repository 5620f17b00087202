#pragma once

#include <QString>
#include <QUrl>

// Whether a request can go to an address at all, judged before anything is
// sent: a port out of range would otherwise be dropped by the parser and the
// request, key and all, sent to port 80 or 443.
namespace AddressCheck {

// What is wrong with the address, as a clause of HttpMessages (notHttp,
// badPort, badAddress, noHost); empty when a request can go there. The
// address is named without its user, password, path or query.
QString problem(const QUrl& url);

// The scheme, host and port of an address, as a message names it.
QString origin(const QUrl& url);

} // namespace AddressCheck
