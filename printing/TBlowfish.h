#pragma once

#include "TBlockCipher.h"

#include <nettle/blowfish.h>

// Blowfish (64-bit block, the standard key schedule, keys of 8 to 448 bits). A new object is
// not initialised and its tables, IV and CV hold 0xFF bytes; destroying an object that is
// still initialised burns it first.
class TBlowfish final : public TBlockCipher64 {
public:
    TBlowfish();
    ~TBlowfish() override;

    int GetMaxKeySize() const override { return 448; }
    void EncryptECB(const void *InData, void *OutData) override;
    // Also fills the key tables (SBox, PBox) with 0xFF bytes.
    void Burn() override;

protected:
    void InitKey(const std::uint8_t *Key, std::size_t KeyBytes) override;
    void EncryptBlock(const std::uint8_t *InData, std::uint8_t *OutData) override;

private:
    // SBox and PBox: the key-dependent tables.
    blowfish_ctx ctx_;
};
