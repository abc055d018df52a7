// A secret masked in a copy of the text page that a trace, log or picture shows:
// the virtual PC and the DOS test harness show the launch token this way, never in
// clear. Freestanding, so that both test machines use the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pci_model {

// What stands in for the secret wherever it is masked.
constexpr char kSecretMarker[] = "<launch token>";
constexpr uint8_t kSecretMarkerLength = sizeof kSecretMarker - 1;

// The character that fills a masked run of cells after the marker.
constexpr uint8_t kSecretFill = '*';

// Whether the `length` bytes of `secret` stand at character cell `cell` of `page`
// (cells read row after row, so a run may go on from one row into the next).
constexpr bool SecretAtCell(const uint8_t* page, size_t cells, size_t cell, const uint8_t* secret, size_t length) {
  if (cell + length > cells) return false;
  for (size_t k = 0; k < length; ++k) {
    if (page[(cell + k) * 2] != secret[k]) return false;
  }
  return true;
}

// Overwrites the characters of every exact occurrence of `secret` among the
// character cells of `page` (`pageBytes` bytes, character then attribute) with the
// marker, cut or filled with '*' to the secret's length. Occurrences are taken left
// to right without overlap; attributes stay as they are; an empty secret masks
// nothing. Returns how many occurrences were masked.
constexpr int MaskSecretInPage(uint8_t* page, size_t pageBytes, const uint8_t* secret, size_t length) {
  if (length == 0) return 0;
  const size_t cells = pageBytes / 2;
  int masked = 0;
  for (size_t cell = 0; cell + length <= cells;) {
    if (!SecretAtCell(page, cells, cell, secret, length)) {
      ++cell;
      continue;
    }
    for (size_t k = 0; k < length; ++k) {
      page[(cell + k) * 2] = k < kSecretMarkerLength ? static_cast<uint8_t>(kSecretMarker[k]) : kSecretFill;
    }
    cell += length;
    ++masked;
  }
  return masked;
}

}  // namespace pci_model
