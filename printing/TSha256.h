#pragma once

#include <QString>

#include <nettle/sha2.h>

#include <cstddef>

// Base of hash objects. A hash object is initialised by Init, takes bytes through Update and
// UpdateStr, and ends with Final, which writes the digest and leaves the object wiped and not
// initialised. Feeding or finishing an object that is not initialised raises
// ECipherError "Hash not initialized".
class THashBase {
public:
    THashBase() = default;
    THashBase(const THashBase &) = delete;
    THashBase &operator=(const THashBase &) = delete;
    virtual ~THashBase() = default;

    // Wipes the object, loads the algorithm's initial state and initialises it.
    virtual void Init() = 0;
    virtual void Update(const void *Buffer, std::size_t Size) = 0;
    // Feeds the text's UTF-16LE bytes (two per code unit, no terminator).
    void UpdateStr(const QString &Str);
    // Writes HashSize() / 8 bytes to Digest, then burns the object.
    virtual void Final(void *Digest) = 0;
    // Zeroes the running state; the object is no longer initialised.
    virtual void Burn() = 0;
    // Digest size in bits.
    virtual int HashSize() const = 0;

    bool Initialized() const { return fInitialized; }

protected:
    void RequireInitialized() const;

    bool fInitialized = false;
};

// SHA-256 as FIPS 180-4 defines it.
class TSha256 final : public THashBase {
public:
    TSha256();
    ~TSha256() override;

    static constexpr int GetHashSize() { return 256; }

    void Init() override;
    void Update(const void *Buffer, std::size_t Size) override;
    void Final(void *Digest) override;
    void Burn() override;
    int HashSize() const override { return GetHashSize(); }

private:
    sha256_ctx ctx_;
};
