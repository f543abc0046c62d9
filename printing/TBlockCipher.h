#pragma once

#include "TSha256.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Base of cipher objects. An object is created not initialised, becomes initialised by a
// successful key set-up (Init or InitStr) and stays so until Burn wipes its key material.
// Copying would duplicate key material, so cipher objects are not copyable.
class TCipherBase {
public:
    TCipherBase() = default;
    TCipherBase(const TCipherBase &) = delete;
    TCipherBase &operator=(const TCipherBase &) = delete;
    virtual ~TCipherBase() = default;

    // Key set-up from a pass phrase: the key is the first min(GetMaxKeySize(),
    // HashType::GetHashSize()) bits of HashType's digest of the pass phrase's UTF-16LE bytes,
    // and the cipher's own rule gives the initial value. Any failure is reported as
    // ECipherError "Unable to allocate sufficient memory for hash digest".
    template <class HashType> void InitStr(const QString &Key)
    {
        InitStrWith(Key, HashType::GetHashSize(), [] { return std::unique_ptr<THashBase>(new HashType); });
    }

    // Accepts a key of Size bits (its first Size / 8 bytes are used) and an initial value of
    // the cipher's block size, or none (nullptr) for the cipher's default. A Size the cipher
    // cannot take raises ECipherError "Invalid key size".
    virtual void Init(const void *Key, int Size, const void *InitVector) = 0;
    // Wipes the key material; the object is no longer initialised.
    virtual void Burn() = 0;
    // Largest key the cipher takes, in bits.
    virtual int GetMaxKeySize() const = 0;

    bool Initialized() const { return fInitialized; }

protected:
    using THashFactory = std::unique_ptr<THashBase> (*)();
    void InitStrWith(const QString &Key, int hashSize, THashFactory createHash);
    // Raises ECipherError "Cipher not initialized" unless the object is keyed.
    void RequireInitialized() const;

    bool fInitialized = false;
};

// Block ciphers turning whole texts into printable cipher texts and back.
class TBlockCipher : public TCipherBase {
public:
    // The standard Base64 text (padded with "=", no line breaks) of the text's UTF-16LE bytes
    // enciphered in 8-bit cipher feedback from the current register.
    QString EncryptString(const QString &Str);
    // The text whose cipher text Str is, deciphered from the current register. Never fails on
    // a keyed object: a value that is no cipher text of this key gives meaningless text.
    QString DecryptString(const QString &Str);

    // 8-bit cipher feedback over Size bytes; Indata and Outdata may be the same buffer.
    virtual void EncryptCFB8bit(const void *Indata, void *Outdata, std::size_t Size) = 0;
    virtual void DecryptCFB8bit(const void *Indata, void *Outdata, std::size_t Size) = 0;
};

// Block ciphers with a 64-bit block. IV is the initial value of the feedback register CV.
class TBlockCipher64 : public TBlockCipher {
public:
    static constexpr std::size_t BlockBytes = 8;
    using TBlock = std::array<std::uint8_t, BlockBytes>;

    // Size must be greater than 0, a multiple of 4, at most GetMaxKeySize() and give at least
    // one key byte. Without an InitVector the initial value is eight zero bytes enciphered
    // once under the new key. Ends with Reset.
    void Init(const void *Key, int Size, const void *InitVector) override;
    // IV and CV are filled with 0xFF bytes; the object is no longer initialised.
    void Burn() override;
    // CV := IV.
    void Reset();

    // One block encryption under the current key; InData and OutData may be the same.
    virtual void EncryptECB(const void *InData, void *OutData) = 0;

    void EncryptCFB8bit(const void *Indata, void *Outdata, std::size_t Size) override;
    void DecryptCFB8bit(const void *Indata, void *Outdata, std::size_t Size) override;

    const TBlock &GetIV() const { return IV; }
    const TBlock &GetCV() const { return CV; }

protected:
    TBlockCipher64();
    // The cipher's key schedule over KeyBytes bytes (1 to GetMaxKeySize() / 8).
    virtual void InitKey(const std::uint8_t *Key, std::size_t KeyBytes) = 0;
    // EncryptECB without the initialisation check, for use inside an operation that made it.
    virtual void EncryptBlock(const std::uint8_t *InData, std::uint8_t *OutData) = 0;

    TBlock IV;
    TBlock CV;

private:
    // One step of 8-bit cipher feedback: the first byte of the enciphered register, after
    // which the register takes cipherByte in its last place.
    std::uint8_t FeedbackByte();
    void Shift(std::uint8_t cipherByte);
};
