// The plain reading of the name-database rules, and the generated files.
#include "tests/support/name_database/model.h"

#include <random>

#include "tests/support/dos_lines.h"
#include "tests/support/strings.h"

namespace name_database {
namespace {

// A `kind` that is empty or longer than one character matches no record, and neither does a record
// whose kind line was too short to give a kind.
bool KindIs(const ModelRecord& record, const std::string& kind) {
  return kind.size() == 1 && record.hasKind && record.kind == kind[0];
}

// A blank filter lets every record through, even one with an empty name; any other filter must
// equal the name's first character.
bool Passes(const ModelRecord& record, char filter) {
  return filter == ' ' || (!record.name.empty() && record.name[0] == filter);
}

}  // namespace

// Lines are taken three at a time as kind, key and name. Empty lines pad the last group, so a file
// cut after its key still gives a record, with an empty name, and the indexing below stays in
// range. An empty file gives no records.
std::vector<ModelRecord> ModelRecords(const std::string& file) {
  std::vector<std::string> lines = test_support::DosLines(file);
  while (lines.size() % 3 != 0) lines.emplace_back();
  std::vector<ModelRecord> records;
  for (size_t i = 0; i < lines.size(); i += 3) {
    ModelRecord record;
    record.hasKind = lines[i].size() >= 2;
    // The kind is the difference of the line's first two characters, modulo 256; what follows them
    // is ignored. "!w" gives 77h - 21h = 56h, 'V', and so does "0\x86" with 86h - 30h.
    if (record.hasKind) record.kind = static_cast<char>(lines[i][1] - lines[i][0]);
    record.key = lines[i + 1];
    record.name = lines[i + 2];
    records.push_back(record);
  }
  return records;
}

// The first record in file order that meets all three conditions wins. One with the right key
// whose name fails the filter is passed over and the search goes on. An empty result means either
// no match or a matching record with an empty name.
std::string ModelVendorName(const std::string& file, const std::string& kind, const std::string& vendorKey,
                            char filter) {
  for (const ModelRecord& record : ModelRecords(file)) {
    if (KindIs(record, kind) && record.key == vendorKey && Passes(record, filter)) return record.name;
  }
  return "";
}

// Devices belong to the vendor record they follow. The search first needs a vendor with both the
// given key and name, then looks only as far as the next vendor record. The filter applies to the
// device's name, not to the vendor's.
std::string ModelDeviceName(const std::string& file, const std::string& kind, const std::string& deviceKey,
                            const std::string& vendorKey, const std::string& vendorName, char filter) {
  bool vendorMet = false;
  for (const ModelRecord& record : ModelRecords(file)) {
    const bool isVendor = record.hasKind && record.kind == 'V';
    if (vendorMet) {
      // This test comes before the one for the next vendor, so with kind "V" the record that would
      // end the search can itself be the answer.
      if (KindIs(record, kind) && record.key == deviceKey && Passes(record, filter)) return record.name;
      // Even a repeat of the same vendor ends the search here, so devices under the second copy
      // are not reached.
      if (isVendor) return "";
    } else if (isVendor && record.key == vendorKey && record.name == vendorName) {
      // Set only after the checks above, so the vendor's own record is not taken for one of its
      // devices.
      vendorMet = true;
    }
  }
  return "";
}

std::string ModelVendorName(const std::string& file, const VendorQuery& query) {
  return ModelVendorName(file, query.kind, query.vendorKey, static_cast<char>(query.filter));
}

std::string ModelDeviceName(const std::string& file, const DeviceQuery& query) {
  return ModelDeviceName(file, query.kind, query.deviceKey, query.vendorKey, query.vendorName,
                         static_cast<char>(query.filter));
}

// Six bytes for each answer, the vendor queries first and then the device queries, both in table
// order; a row compared with this one must keep that order.
std::string ModelDigestRow(const std::string& file) {
  std::string row;
  auto add = [&row](const std::string& answer) {
    uint8_t digits[6];
    Digest(test_support::View(answer), digits);
    row.append(reinterpret_cast<const char*>(digits), 6);
  };
  for (const VendorQuery& query : kVendorQueries) add(ModelVendorName(file, query));
  for (const DeviceQuery& query : kDeviceQueries) add(ModelDeviceName(file, query));
  return row;
}

namespace {

const std::string kV = "!w";  // 77h - 21h = 'V'
const std::string kD = "!e";  // 65h - 21h = 'D'

std::string Record3(const std::string& kind, const std::string& key, const std::string& name,
                    const std::string& end = "\r\n") {
  return kind + end + key + end + name + end;
}

// The system's controller and its neighbours, as a file ends with them.
std::string RunnerRecords(const std::string& end = "\r\n") {
  // Keys 0001 and 4D52 stand under more than one vendor with different names, so a lookup that
  // runs past its vendor's records shows. The name of 300 N is read back as 255, and a device
  // query for ABCD must give that shortened name.
  return Record3(kV, "4B57", "Kestrelwyck Inc", end) + Record3(kD, "0001", "Kestrelwyck device one", end) +
         Record3(kD, "4D52", "MORAY Pentium PCI Chipset (KWX)", end) + Record3(kV, "1234", "Other Vendor", end) +
         Record3(kD, "0001", "Other device one", end) + Record3(kD, "4D52", "Other MORAY", end) +
         Record3(kV, "ABCD", std::string(300, 'N'), end) + Record3(kD, "4D52", "Under the long name", end);
}

// Filler records of a device nobody asks for, exactly `bytes` long (at least 12).
std::string Filler(size_t bytes) {
  const std::string head = "!e\r\nFFFF\r\n";
  const size_t smallest = head.size() + 2;
  std::string filler;
  while (filler.size() < bytes) {
    // `smallest` is 12, the size of a record with an empty name. With fewer than 12 bytes left
    // this subtraction would wrap round, which the choice of name length below prevents for later
    // records.
    const size_t room = bytes - filler.size() - smallest;
    // Names of 60 characters; the last record takes what is left.
    const size_t name = room < 60 + 2 * smallest ? room : 60;
    // A full record takes 72 bytes and is written only while at least 96 are left, so at least 24
    // remain for the next. Filler(4096) is 56 full records (4032 bytes) and one of 64 with a name
    // of 52.
    filler += head + std::string(name, 'f') + "\r\n";
  }
  return filler;
}

// `record` placed so that its byte `index` is the file's byte `edge`.
std::string Across(size_t edge, size_t index, const std::string& record) { return Filler(edge - index) + record; }

}  // namespace

std::vector<GeneratedFile> GeneratedFiles() {
  std::vector<GeneratedFile> files;
  auto add = [&files](const std::string& name, const std::string& bytes) { files.push_back({name, bytes}); };

  add("empty file", "");
  // The records after the Ctrl-Z lie past the file's end, so a reader that overlooks it gives
  // answers where none are due.
  add("only a Ctrl-Z", "\x1A" + RunnerRecords());
  add("CR LF line ends", RunnerRecords());
  add("CR line ends", RunnerRecords("\r"));
  // The first line is "!w", LF, "4B57", still of kind V, so "Kestrelwyck Inc" becomes its key and
  // the next "!w" its name. Every later group of three is shifted by one line.
  add("lone LF ends nothing: the kind line runs into the key", "!w\n4B57\r\nKestrelwyck Inc\r\n" + RunnerRecords());
  add("lone LF in the key line", Record3(kV, "4B57\n", "Wrong") + RunnerRecords());
  add("CR CR LF: an empty line after the line end", "!w\r\r\n4B57\r\nKestrelwyck Inc\r\n" + RunnerRecords());
  add("name line of exactly 255", Record3(kV, "4B57", std::string(255, 'K')) + RunnerRecords());
  // Reads back as the same 255 characters as the case before; the rest of the line must be
  // skipped, not taken for the next line.
  add("name line of 256", Record3(kV, "4B57", std::string(256, 'K')) + RunnerRecords());
  add("key line of 300", Record3(kV, "4B57" + std::string(296, 'x'), "Wrong") + RunnerRecords());
  add("kind line of 1000", Record3("!w" + std::string(998, 'w'), "4B57", "Kind line long") + RunnerRecords());
  add("kind lines of 0 and 1 characters", Record3("", "4B57", "No kind") + Record3("!", "4B57", "One") + RunnerRecords());
  add("keys not four characters", Record3(kV, "4B5", "Short") + Record3(kV, "4B57 ", "Blank") +
                                      Record3(kV, "4b57", "Lower") + RunnerRecords());
  add("duplicates", Record3(kV, "4B57", "Kestrelwyck Inc") + Record3(kD, "4D52", "First device") +
                        Record3(kD, "4D52", "Second device") + Record3(kV, "4B57", "Second vendor") + RunnerRecords());
  add("device before its vendor", Record3(kD, "4D52", "Before") + Record3(kV, "4B57", "Kestrelwyck Inc") +
                                      Record3(kV, "1234", "Other Vendor") + Record3(kD, "4D52", "Later vendor's"));
  // "!x" gives 'W', which neither answers a query for 'V' or 'D' nor ends the vendor's devices;
  // "0t" gives 74h - 30h = 44h, 'D'.
  add("other kinds between", Record3("!x", "4B57", "Kind W") + Record3(kV, "4B57", "Kestrelwyck Inc") +
                                 Record3("!x", "4D52", "Kind W device") + Record3("0t", "4D52", "D by another pair"));
  add("Ctrl-Z inside the vendor name", Record3(kV, "4B57", "Kest\x1Arelwyck Inc") + RunnerRecords());
  // The literal is split because a hexadecimal escape takes every hex digit after it: unsplit, the
  // 5 and 7 would join \x1A.
  add("Ctrl-Z inside the key", Record3(kV, "4B\x1A" "57", "Kestrelwyck Inc") + RunnerRecords());
  add("Ctrl-Z after the key line", "!w\r\n4B57\r\n\x1A" + RunnerRecords());
  // The CR has already ended the name line, so the vendor is complete, but nothing after it is
  // read.
  add("Ctrl-Z between CR and LF", "!w\r\n4B57\r\nKestrelwyck Inc\r\x1A\n" + RunnerRecords());
  add("Ctrl-Z inside the device name", Record3(kV, "4B57", "Kestrelwyck Inc") + "!e\r\n4D52\r\nMORAY\x1A rest\r\n");
  add("cut after the key, no CR", "!w\r\n4B57");
  add("cut after the key line", "!w\r\n4B57\r\n");
  add("cut inside the name", Record3(kV, "4B57", "Kestrelwyck Inc") + "!e\r\n4D52\r\nMORAY Pent");
  add("cut after a lone CR", RunnerRecords() + "\r");
  // Key lines that begin like the keys asked for, one, two and three characters the
  // same, and ones that hold the whole key with more after it, before the right ones.
  auto nearKeys = [](const std::string& end) {
    // The device with key 4B57 stands before the vendor with that key, so a vendor lookup that
    // compares keys without the kind gives the wrong name.
    return Record3(kV, "4A00", "One the same", end) + Record3(kV, "4B00", "Two the same", end) +
           Record3(kV, "4B50", "Three the same", end) + Record3(kV, "4B5", "Three, then the CR", end) +
           Record3(kV, "4B570", "Four, then one more", end) + Record3(kD, "4B57", "A device of the vendor's key", end) +
           Record3(kV, "4B57", "Kestrelwyck Inc", end) + Record3(kD, "4C52", "One the same", end) +
           Record3(kD, "4D00", "Two the same", end) + Record3(kD, "4D5", "Three, then the CR", end) +
           Record3(kD, "4D53", "Three the same", end) + Record3(kD, "4D52x", "Four, then one more", end) +
           Record3(kD, "4D52", "MORAY Pentium PCI Chipset (KWX)", end) + Record3(kV, "1230", "Three the same", end) +
           Record3(kV, "1234", "Other Vendor", end) + Record3(kD, "0002", "Three the same", end) +
           Record3(kD, "0001", "Other device one", end);
  };
  add("keys that begin like the ones asked for", nearKeys("\r\n"));
  add("keys that begin like the ones asked for, CR line ends", nearKeys("\r"));
  add("name line longer than a block", Record3(kV, "1111", std::string(40000, 'L')) + RunnerRecords());
  add("vendor name line longer than a block", Record3(kV, "ABCD", std::string(40000, 'N')) +
                                                  Record3(kD, "4D52", "Under the longest name"));

  // The reader's block edges: 4 KiB (DOS's cluster-sized reads) and 32 KiB (its own
  // block), then twice that.
  // The vendor record R = "!w" CR LF "4B57" CR LF "Kestrelwyck Inc" CR LF: its kind
  // line's LF is byte 3, the key's "5" byte 6, the name's CR byte 25 and LF byte 26.
  const std::string vendor = Record3(kV, "4B57", "Kestrelwyck Inc");
  const std::string after = Record3(kD, "4D52", "MORAY Pentium PCI Chipset (KWX)") + RunnerRecords();
  // Offsets count from 0, so byte `edge` is the first of a new block. Across(4096, 6, ...) writes
  // 4090 bytes of filler, which leaves the key's "4B" in one block and "57" in the next.
  for (size_t edge : {size_t{4096}, size_t{32768}, size_t{65536}}) {
    const std::string at = " at " + std::to_string(edge);
    add("record starts at the edge" + at, Across(edge, 0, vendor + after));
    add("kind line's LF at the edge" + at, Across(edge, 3, vendor + after));
    add("kind line's LF as the last byte before the edge" + at, Across(edge, 4, vendor + after));
    add("key across the edge" + at, Across(edge, 6, vendor + after));
    add("name's CR at the edge" + at, Across(edge, 25, vendor + after));
    add("name's LF at the edge" + at, Across(edge, 26, vendor + after));
    add("Ctrl-Z as the edge's first byte" + at, Filler(edge) + "\x1A" + vendor + after);
    add("Ctrl-Z as the last byte before the edge" + at, Filler(edge - 1) + "\x1A" + vendor + after);
    add("Ctrl-Z inside the name at the edge" + at, Across(edge, 12, "!w\r\n4B57\r\nKe\x1Astrelwyck Inc\r\n" + after));
    // The file's length is exactly `edge`, so its last block is full and the end shows only at the
    // next read.
    add("file ends at the edge" + at, Filler(edge - (vendor + after).size()) + vendor + after);
    // The vendor record is 27 bytes long and ends right before the edge; the device's name is read
    // as "MO".
    add("file cut just past the edge, inside a name" + at, Across(edge, 27, vendor + "!e\r\n4D52\r\nMO"));
    add("lone LF at the edge" + at, Across(edge, 2, "!w\n4B57\r\nKestrelwyck Inc\r\n" + vendor + after));
    // Records passed over up to the vendor's: the CR LF of one of their lines across the edge.
    add("a record's last CR before the edge, its LF after" + at, Filler(edge + 1) + vendor + after);
    // The key line's CR is byte 8 of this record, so it falls on edge - 1 and its LF on the edge.
    add("a key line's CR before the edge, its LF after" + at, Filler(edge - 9) + "!e\r\nFFFF\r\nffff\r\n" + vendor + after);
  }

  // Pseudo-random files: the keys and names the queries ask for among filler, every
  // line-end variant, now and then a Ctrl-Z or a cut, sizes across several blocks.
  std::mt19937 random(13);
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  const std::vector<std::string> kinds = {kV, kD, kD, kD, kD, "0\x86", "!eVVV", "!", "", "!x"};
  const std::vector<std::string> keys = {"4B57", "1234", "ABCD", "4D52", "0001", "FFFF", "FFFF",
                                         "FFFF", "4b57", "4B57 ", "4B5", ""};
  const std::vector<std::string> names = {"Kestrelwyck Inc", "Other Vendor", std::string(300, 'N'),
                                          "MORAY Pentium PCI Chipset (KWX)", "Kestrelwyck In", ""};
  // Two of the nine line ends upset the grouping by three: a lone LF joins two lines, and CR CR LF
  // adds an empty one.
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n"};
  for (int n = 0; n < 24; ++n) {
    std::string bytes;
    const size_t records = 100 + pick(3000);
    for (size_t r = 0; r < records; ++r) {
      const bool filler = pick(10) < 7;
      // One in eight of the other records gets a name of 200 to 399 characters, on both sides of
      // the 255 limit.
      const std::string name = filler ? std::string(pick(70), static_cast<char>('a' + pick(26)))
                                      : pick(8) == 0 ? std::string(200 + pick(200), 'z') : names[pick(names.size())];
      bytes += (filler ? kD : kinds[pick(kinds.size())]) + ends[pick(ends.size())];
      bytes += (filler ? "FFFF" : keys[pick(keys.size())]) + ends[pick(ends.size())];
      bytes += name + ends[pick(ends.size())];
      // The Ctrl-Z lands up to 29 bytes before the current end, and all records added later lie
      // behind it.
      if (pick(4000) == 0) bytes.insert(bytes.size() - pick(std::min<size_t>(bytes.size(), 30)), "\x1A");
    }
    if (n % 3 == 0) bytes += RunnerRecords(ends[pick(ends.size())]);
    // Cuts up to 39 bytes off. For files 9 and 21, which also got the closing records above, the
    // cut falls within those.
    if (n % 4 == 1) bytes.resize(bytes.size() - pick(std::min<size_t>(bytes.size(), 40)));
    add("random file " + std::to_string(n), bytes);
  }
  return files;
}

}  // namespace name_database
