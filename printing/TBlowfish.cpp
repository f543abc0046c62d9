#include "TBlowfish.h"

#include "CipherText.h"

TBlowfish::TBlowfish()
{
    WipeBytes(&ctx_, sizeof ctx_, 0xFF);
}

TBlowfish::~TBlowfish()
{
    if (fInitialized)
        Burn();
}

void TBlowfish::EncryptECB(const void *InData, void *OutData)
{
    RequireInitialized();
    EncryptBlock(static_cast<const std::uint8_t *>(InData), static_cast<std::uint8_t *>(OutData));
}

void TBlowfish::Burn()
{
    WipeBytes(&ctx_, sizeof ctx_, 0xFF);
    TBlockCipher64::Burn();
}

void TBlowfish::InitKey(const std::uint8_t *Key, std::size_t KeyBytes)
{
    // The result only flags keys with repeated S-box entries; Blowfish itself takes every
    // key, and so do files written with one.
    blowfish_set_key(&ctx_, KeyBytes, Key);
}

void TBlowfish::EncryptBlock(const std::uint8_t *InData, std::uint8_t *OutData)
{
    blowfish_encrypt(&ctx_, BlockBytes, OutData, InData);
}
