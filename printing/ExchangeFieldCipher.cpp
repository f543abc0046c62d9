#include "ExchangeFieldCipher.h"

#include "TBlowfish.h"
#include "TSha256.h"

namespace {

// Built into every installation: changing it makes all existing exchange files unreadable.
const QString FieldPassPhrase = QStringLiteral("QuillBanjo");

} // namespace

QString EncryptExchangeField(const QString &text)
{
    TBlowfish cipher;
    cipher.InitStr<TSha256>(FieldPassPhrase);
    QString result = cipher.EncryptString(text);
    cipher.Burn();
    return result;
}

QString DecryptExchangeField(const QString &cipherText)
{
    TBlowfish cipher;
    cipher.InitStr<TSha256>(FieldPassPhrase);
    QString result = cipher.DecryptString(cipherText);
    cipher.Burn();
    return result;
}
