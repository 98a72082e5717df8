#pragma once
// CRC-32 as the driver file's seal holds it: the IEEE polynomial, reflected, initial and final
// value 0xFFFFFFFF (the check value of "123456789" is 0xCBF43926). Pure; the kernel, mkdriver,
// the web page and the tests all use this one.
#include <cstdint>
#include <span>

uint32_t Crc32(std::span<const uint8_t> bytes);
