// The run log's record writer.
#include "model/run_log/run_log.h"

#include "model/text_page/page_mask.h"

namespace run_log {

// Formats run log records and passes them on one character at a time, storing no more than the
// digits of one decimal number. Each record is a Begin, its fields and an End; Field writes the
// blank before its value, so no blank trails the line. The mask is shared state: set it before
// writing screens, children or port writes, which hide the secret.
void RecordWriter::Begin(const LogRecord& record) {
  for (const char* c = record.keyword; *c != 0; ++c) Char(*c);
}

void RecordWriter::Field(uint32_t value, int digits) {
  Char(' ');
  if (digits == kDecimal) {
    Decimal(value);
  } else {
    Hex(value, digits);
  }
}

void RecordWriter::Hex(uint32_t value, int digits) {
  // Starts at the top digit, so leading zeros are kept and higher bits dropped: 1Eh in 4 digits
  // has shifts 12, 8, 4, 0 and gives 001E.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) Char("0123456789ABCDEF"[(value >> shift) & 0xF]);
}

void RecordWriter::Decimal(uint32_t value) {
  // Ten digits hold the largest value, 4294967295. They come out lowest first and are written in
  // reverse; the do loop makes 0 print one digit.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) Char(digits[--n]);
}

void RecordWriter::Record(const LogRecord& record, uint32_t a, int digitsA) {
  Begin(record);
  Field(a, digitsA);
  End();
}

void RecordWriter::Record(const LogRecord& record, uint32_t a, int digitsA, uint32_t b, int digitsB) {
  Begin(record);
  Field(a, digitsA);
  Field(b, digitsB);
  End();
}

void RecordWriter::Record(const LogRecord& record, uint32_t a, int digitsA, uint32_t b, int digitsB, uint32_t c,
                          int digitsC) {
  Begin(record);
  Field(a, digitsA);
  Field(b, digitsB);
  Field(c, digitsC);
  End();
}

void RecordWriter::Screen(const LogRecord& record, int number, uint8_t* page, uint16_t bytes) {
  // Must precede the hex loop, and changes the caller's page.
  pci_model::MaskSecretInPage(page, bytes, mask_, static_cast<size_t>(maskLength_));
  Begin(record);
  if (number > 0) Field(static_cast<uint32_t>(number), kDecimal);
  Char(' ');
  for (uint16_t i = 0; i < bytes; ++i) Hex(page[i], 2);
  End();
}

void RecordWriter::Wait(int number, uint8_t timer, uint8_t border, uint8_t mode, uint16_t program) {
  Begin(kLogWait);
  Field(static_cast<uint32_t>(number), kDecimal);
  Field(timer, 2);
  Field(border, 2);
  Field(mode, 2);
  Field(program, 4);
  End();
}

// Bytes as hex digits, each occurrence of the mask's secret as kMaskedSecret.
void RecordWriter::MaskedHex(const uint8_t* bytes, int count) {
  for (int i = 0; i < count;) {
    // Checking the remaining length first keeps the comparison inside the bytes, and an empty mask
    // never matches, so `i` advances on every pass. With secret 41 42, the bytes 41 42 43 become
    // "-43".
    bool secret = maskLength_ > 0 && count - i >= maskLength_;
    for (int k = 0; secret && k < maskLength_; ++k) secret = bytes[i + k] == mask_[k];
    if (secret) {
      Char(kMaskedSecret);
      i += maskLength_;
    } else {
      Hex(bytes[i++], 2);
    }
  }
}

void RecordWriter::Child(int number, uint8_t depth, const char* name, int nameLength, const uint8_t* tail) {
  Begin(kLogChild);
  Field(static_cast<uint32_t>(number), 4);
  Field(depth, 2);
  Field(static_cast<uint32_t>(nameLength), 2);
  MaskedHex(reinterpret_cast<const uint8_t*>(name), nameLength);
  Field(tail[0], 2);
  // The length byte is logged as it stands, but at most 127 bytes after it are read.
  MaskedHex(tail + 1, tail[0] < 128 ? tail[0] : 127);
  End();
}

void RecordWriter::Out(uint32_t port, uint32_t value, const char* name, int nameLength) {
  Begin(kLogOut);
  Field(port, 2);
  Field(value, 2);
  Field(static_cast<uint32_t>(nameLength), 2);
  MaskedHex(reinterpret_cast<const uint8_t*>(name), nameLength);
  End();
}

void RecordWriter::ChildReport(int number, const char* text, int length) {
  Begin(kLogChildReport);
  Field(static_cast<uint32_t>(number), 4);
  Char(' ');
  for (int i = 0; i < length; ++i) Hex(static_cast<uint8_t>(text[i]), 2);
  End();
}

void RecordWriter::Error(const char* text) {
  Begin(kLogError);
  Char(' ');
  for (; *text != 0; ++text) Char(*text);
  End();
}

}  // namespace run_log
