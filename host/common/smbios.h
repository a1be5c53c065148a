// The vendor and product strings of an SMBIOS table, as Windows hands it out
// (GetSystemFirmwareTable 'RSMB': an 8-byte header, then the structures). Virtual machines
// name themselves there; the module decides what the strings mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::host {

// BIOS vendor (type 0), system manufacturer, product and version (type 1), board
// manufacturer (type 2), in table order, without empty ones. A cut or malformed table
// gives what was read before the fault.
std::vector<std::string> SmbiosVendorStrings(const std::uint8_t* rawSmbiosData, std::size_t size);

}  // namespace orv::host
