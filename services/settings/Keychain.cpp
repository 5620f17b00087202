#include "services/settings/Keychain.h"

Keychain& Keychain::system()
{
    // Only macOS has the keychain that older versions kept keys in.
    static NoKeychain none;
    return none;
}
