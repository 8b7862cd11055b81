#pragma once
// Builds small binary files field by field, for hand-made image fixtures and fuzz seeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

struct TWriter {
    TBytes B;
    TWriter& U8(unsigned V) {
        B.push_back(std::uint8_t(V));
        return *this;
    }
    TWriter& U16LE(unsigned V) { return U8(V).U8(V >> 8); }
    TWriter& U32LE(std::uint32_t V) { return U16LE(V & 0xFFFF).U16LE(V >> 16); }
    TWriter& U16BE(unsigned V) { return U8(V >> 8).U8(V); }
    TWriter& U32BE(std::uint32_t V) { return U16BE(V >> 16).U16BE(V & 0xFFFF); }
    TWriter& Str(const std::string& S) {
        B.insert(B.end(), S.begin(), S.end());
        return *this;
    }
    TWriter& Raw(const TBytes& Bytes) {
        B.insert(B.end(), Bytes.begin(), Bytes.end());
        return *this;
    }
    TWriter& Zeros(std::size_t N) {
        B.insert(B.end(), N, 0);
        return *this;
    }
    // Overwrites four bytes at At with V, most significant first (lengths known only later).
    void PutBE32At(std::size_t At, std::uint32_t V) {
        for (int k = 0; k < 4; ++k) B[At + std::size_t(k)] = std::uint8_t(V >> (24 - 8 * k));
    }
};
