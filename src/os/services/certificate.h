// What the certificate store needs of an X.509 certificate: its SHA-1 thumbprint and the subject, issuer and
// expiry read from its DER encoding, and the base64 text that carries it in provisioning documents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port::csp {

// Strict base64 (RFC 4648 alphabet, padding required); white space between groups is skipped. Empty result
// for text that is not base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::u16string_view text);

std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& data);
// 40 upper-case hexadecimal digits.
std::u16string thumbprintText(const std::vector<std::uint8_t>& der);

struct CertificateInfo {
    std::u16string subject; // "O=..., CN=..." in the certificate's order
    std::u16string issuer;
    std::u16string validTo; // "YYYY-MM-DDTHH:MM:SSZ"
};

// Reads the fields of a DER certificate; nullopt when the bytes are not one well-formed certificate.
std::optional<CertificateInfo> readCertificate(const std::vector<std::uint8_t>& der);

} // namespace port::csp
