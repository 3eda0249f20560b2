// The device's configuration service: provisioning documents in, answers out.
//
// Implemented: DMProcessConfigXML with CFGFLAG_PROCESS (CFGFLAG_METADATA answers E_NOTIMPL), the elements
// wap-provisioningdoc, characteristic, parm, nocharacteristic, noparm, characteristic-query and parm-query,
// whole-document transactions, error marking in the answer, the roles that follow the trust level, and the
// result codes below. The providers behind it live in csp_*.h.
#pragma once

#include "os/kernel/types.h"

#include <cstddef>
#include <string>

constexpr DWORD CFGFLAG_PROCESS = 0x1;
constexpr DWORD CFGFLAG_METADATA = 0x2;

constexpr HRESULT CONFIG_E_OBJECTBUSY = hresult(0x80042001);
constexpr HRESULT CONFIG_E_ENTRYNOTFOUND = hresult(0x80042004);
constexpr HRESULT CONFIG_E_CSPEXCEPTION = hresult(0x80042007);
constexpr HRESULT CONFIG_E_TRANSACTIONINGFAILURE = hresult(0x80042008);
constexpr HRESULT CONFIG_E_BAD_XML = hresult(0x80042009);

// Applies the sets and deletes of `document` and answers its queries, all in one transaction of the device
// store. `*answer` receives a text allocated with new WCHAR[] for the caller's delete[] (null when the text
// could not be read as a document at all). Returns S_OK when every element was processed.
HRESULT DMProcessConfigXML(LPCWSTR document, DWORD flags, LPWSTR* answer);

namespace port::config {

// The fixed text of a result code ("S_OK", "CONFIG_E_BAD_XML" ...), or null for a code of no name here.
const char* resultName(HRESULT hr);

// Limits of what the service accepts: longer or larger documents are refused as bad XML before anything is
// applied, and nesting beyond kMaxDepth as well.
constexpr std::size_t kMaxDocumentUnits = std::size_t{1} << 21;
constexpr std::size_t kMaxElements = 100000;
constexpr int kMaxDepth = 64;
// Attributes of one element, counted before the document is parsed: real documents have two or three, and
// the parser's cost grows with the square of their number.
constexpr std::size_t kMaxAttributes = 256;
// The longest answer that the service writes (64 MiB of UTF-16): a document whose answer would be longer
// fails before its commit with E_OUTOFMEMORY.
constexpr std::size_t kMaxAnswerUnits = std::size_t{32} << 20;

// Why the last call of DMProcessConfigXML on this thread did not answer S_OK, in one line for a person:
// for bad XML the line, column and reason, for an element that failed its name and where it stands. Empty
// after a call that succeeded.
const std::string& lastRefusal();

} // namespace port::config
