/*
 * SHA-256 on nettle's context, plus the shared string feed and initialisation check of hash
 * objects; Init wipes and loads the start state, Update feeds bytes, and Final writes the digest
 * and wipes the object, so it needs Init again before further use.
 */
#include "TSha256.h"

#include "CipherText.h"
#include "ECipherError.h"

#include <cstdint>

void THashBase::UpdateStr(const QString &Str)
{
    const QByteArray bytes = Utf16LeBytes(Str);
    Update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void THashBase::RequireInitialized() const
{
    if (!fInitialized)
        throw ECipherError("Hash not initialized");
}

TSha256::TSha256()
{
    WipeBytes(&ctx_, sizeof ctx_, 0);
}

TSha256::~TSha256()
{
    if (fInitialized)
        Burn();
}

void TSha256::Init()
{
    // Wipes any earlier run's state before the fresh start.
    Burn();
    sha256_init(&ctx_);
    fInitialized = true;
}

void TSha256::Update(const void *Buffer, std::size_t Size)
{
    RequireInitialized();
    sha256_update(&ctx_, Size, static_cast<const std::uint8_t *>(Buffer));
}

void TSha256::Final(void *Digest)
{
    RequireInitialized();
    sha256_digest(&ctx_, SHA256_DIGEST_SIZE, static_cast<std::uint8_t *>(Digest));
    // After the digest, Update or Final throws until Init.
    Burn();
}

void TSha256::Burn()
{
    WipeBytes(&ctx_, sizeof ctx_, 0);
    fInitialized = false;
}
