#pragma once

#include <QByteArray>
#include <QString>

// The three operations the key store needs from the platform's keychain:
// generic password items found by service and account.
class Keychain
{
public:
    virtual ~Keychain() = default;

    virtual bool contains(const QString& service, const QString& account) = 0;
    // The item's data; false when there is no item or it cannot be read.
    virtual bool readData(const QString& service, const QString& account, QByteArray* data) = 0;
    virtual bool remove(const QString& service, const QString& account) = 0;

    // The keychain of this platform.
    static Keychain& system();
};

// A platform without a keychain: it holds no items.
class NoKeychain : public Keychain
{
public:
    bool contains(const QString&, const QString&) override { return false; }
    bool readData(const QString&, const QString&, QByteArray*) override { return false; }
    bool remove(const QString&, const QString&) override { return false; }
};
