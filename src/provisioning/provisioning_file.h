// The files of the provisioning view: a provisioning document read for the Open command, and an answer
// written for Save.
#pragma once

#include "xml/xml_node.h"

#include <optional>
#include <string>

namespace provisioning {

// Files of this size or more are refused: a provisioning document is meant to be small.
inline constexpr unsigned kProvisioningFileLimit = 65536;

// The document text of the file at a host path: its bytes up to the first zero byte, converted from the
// device's ANSI code page. Nothing when the file cannot be opened or read, or holds 65,536 bytes or more.
std::optional<std::u16string> readProvisioningFile(const std::string& hostPath);

// Writes the document's indented text as UTF-8 (its lines end in CR LF) to a new file beside the host path
// and renames it over the path once it is complete, so that a failed write never spoils a file that was
// there. False when the document is null or the file cannot be written.
bool saveAnswerFile(const XmlNodeRef& document, const std::string& hostPath);

} // namespace provisioning
