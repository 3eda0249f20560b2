// The binary form in which provisioning documents travel to handsets (WBXML with the public identifier of
// the provisioning document type, "-//WAPFORUM//DTD PROV 1.0//EN"), decoded to the text that the
// configuration service reads. libwbxml2 does the decoding; this file is the only one that sees it.
#pragma once

#include <string>
#include <string_view>

namespace port::wbxml {

// Whether the bytes start as a WBXML document does (a version byte of 0 to 3): text never does.
bool looksLikeWbxml(std::string_view bytes);

// The document as text. False with a reason for bytes that are not a WBXML provisioning document.
bool decodeProvisioning(std::string_view bytes, std::u16string* text, std::string* reason);

} // namespace port::wbxml
