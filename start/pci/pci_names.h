// Names of PCI vendors and devices from the name database DATA\PCI.DAT.
//
// The file is a sequence of three-line records: a kind line (the kind is the code of
// its second character minus that of its first, modulo 256: 'V' vendor, 'D' device),
// a key line and a name line. A vendor's device records follow its own record, up
// to the next vendor record. Each lookup opens the file, reads it from the top and
// closes it again; a file that cannot be opened gives the empty text silently.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// The database, relative to the current directory.
inline constexpr char kPciNamesPath[] = "DATA\\PCI.DAT";

// Name line of the first record of `kind` whose key line is `vendorKey`; with a
// `filter` other than a blank the name must also begin with it. Empty: not found.
ShortString LookupVendorName(StringView kind, StringView vendorKey, uint8_t filter);

// Name line of the first record of `kind` with key `deviceKey` among the records of
// the vendor whose record has key `vendorKey` and name `vendorName` exactly. Device
// records before that vendor record, or after the next vendor record, do not count.
// `filter` restricts the name's first character as in LookupVendorName.
ShortString LookupDeviceName(StringView kind, StringView deviceKey, StringView vendorKey,
                             StringView vendorName, uint8_t filter);
