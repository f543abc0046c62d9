#include "ExchangeFieldCipher.h"

#include "TBlowfish.h"
#include "TSha256.h"

namespace {

// Built into every installation: changing it makes all existing exchange files unreadable.
const QString FieldPassPhrase = QStringLiteral("QuillBanjo");

// One field, one cipher object: keyed afresh, used once, burnt.
QString WithFieldCipher(QString (TBlockCipher::*operation)(const QString &), const QString &value)
{
    TBlowfish cipher;
    cipher.InitStr<TSha256>(FieldPassPhrase);
    QString result = (cipher.*operation)(value);
    cipher.Burn();
    return result;
}

} // namespace

QString EncryptExchangeField(const QString &text)
{
    return WithFieldCipher(&TBlockCipher::EncryptString, text);
}

QString DecryptExchangeField(const QString &cipherText)
{
    return WithFieldCipher(&TBlockCipher::DecryptString, cipherText);
}
