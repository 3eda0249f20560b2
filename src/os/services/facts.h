// The device facts that the program reads: SystemParametersInfoW (SPI_GETOEMINFO, SPI_GETPLATFORMTYPE),
// KernelIoControl (IOCTL_PROCESSOR_INFORMATION) and CeGetCurrentTrust.
//
// The facts live in the registry under HKEY_LOCAL_MACHINE\Software\TessarinePort\Device (values OemInfo,
// PlatformType, ProcessorName, ProcessorVendor, ProcessorCore, ClockSpeed, TrustLevel), so that a test or a
// device folder can set them; a new device takes them from the host (seedFromHost). The screen size is the
// window system's (GetSystemMetrics).
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <string_view>

using PVOID = void*;

constexpr UINT SPI_GETPLATFORMTYPE = 257;
constexpr UINT SPI_GETOEMINFO = 258;

// uiParam is the size of pvParam in bytes; the fact is copied as NUL-terminated UTF-16 text. A buffer too
// small fails with ERROR_INSUFFICIENT_BUFFER, an unknown action with ERROR_INVALID_PARAMETER, a missing fact
// with ERROR_FILE_NOT_FOUND (and the store's code when there is no device).
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

constexpr DWORD IOCTL_PROCESSOR_INFORMATION = 0x01010064;

// The platform's processor-information record: 576 bytes, the processor name at byte offset 84.
struct PROCESSOR_INFO {
    WORD wVersion;
    WCHAR szProcessorCore[40];
    WORD wCoreRevision;
    WCHAR szProcessorName[40];
    WORD wProcessorRevision;
    WCHAR szCatalogNumber[100];
    WCHAR szVendor[100];
    DWORD dwInstructionSet;
    DWORD dwClockSpeed;
};
static_assert(sizeof(PROCESSOR_INFO) == 576);
static_assert(offsetof(PROCESSOR_INFO, szProcessorName) == 84);

// IOCTL_PROCESSOR_INFORMATION fills a PROCESSOR_INFO at `out` (at least 576 bytes) and reports 576 bytes;
// other codes fail with ERROR_NOT_SUPPORTED.
BOOL KernelIoControl(DWORD ioControlCode, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD bytesReturned);

constexpr DWORD OEM_CERTIFY_FALSE = 0;
constexpr DWORD OEM_CERTIFY_RUN = 1;
constexpr DWORD OEM_CERTIFY_TRUST = 2;

// The device's trust level (TrustLevel); without a device or a readable value the lowest, OEM_CERTIFY_FALSE.
DWORD CeGetCurrentTrust();

namespace port::facts {

// Where the facts live, below HKEY_LOCAL_MACHINE.
constexpr std::u16string_view kFactsKey = u"Software\\TessarinePort\\Device";
// The platform's identity key that Device Info reads (OrigName, Name, Desc, UserName), below
// HKEY_LOCAL_MACHINE.
constexpr std::u16string_view kIdentKey = u"Ident";

// What /proc/cpuinfo says about the processor. `name`: the first "model name", else the first non-numeric
// "Processor", else "Hardware", else the implementer and part of an ARM core; `vendor`: "vendor_id" or the
// ARM implementer's name; `core`: the architecture ("x86", "ARMv8" ...); `mhz`: the first "cpu MHz", rounded.
struct CpuInfo {
    std::string name;
    std::string vendor;
    std::string core;
    DWORD mhz = 0;
};
CpuInfo parseCpuInfo(std::string_view text);

// The OEM text of the host: DMI vendor and product ("/sys/class/dmi/id/sys_vendor" and "product_name"), else
// the device-tree model; empty when neither is there. `root` prefixes the paths (tests point it elsewhere).
std::string hostOemInfo(const std::string& root = "");

// Writes the host's facts into the store that is open: the device name from the host name into Ident's
// OrigName and Name, OemInfo, the processor values, and PlatformType ("PocketPC") and TrustLevel (2) where
// the seed did not set them. Called once, when a new device is seeded.
bool seedFromHost();

} // namespace port::facts
