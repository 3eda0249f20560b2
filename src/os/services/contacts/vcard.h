// The vCard reader of the contact store: vCard 2.1, 3.0 and 4.0 text as phones, mail programs and
// contact-sync programs write it, read into the few facts that the device keeps of a contact.
//
// Read: line folding (a line starting with a blank continues the one before), quoted-printable values with
// their soft line breaks, CHARSET (any that the host's iconv knows; text without one is UTF-8, or
// Windows-1252 where it is not valid UTF-8, as older phones write it), the backslash escapes of 3.0 and 4.0,
// group prefixes ("item1.TEL"), parameters in every spelling (bare 2.1 types, TYPE=a,b, quoted lists,
// PREF=1), `tel:` URIs, and several cards in one text (a card nested inside another, as 2.1's AGENT allows,
// is not a contact of its own).
//
// Bounded on any input: each logical line keeps at most kMaxLineBytes (the rest of an endlessly folded line
// is read and dropped), a card at most kMaxValues phones and as many e-mail addresses, and the work is
// linear in the input's length. A card without END (a truncated file) is not a card.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace port::contacts {

struct VCardPhone {
    std::u16string number; // as shown: a `tel:` URI without its scheme and parameters
    std::u16string uri;    // what to dial: "tel:" and the number, or the card's own URI
    bool cell = false;
    bool work = false;
    bool home = false;
    bool fax = false;
    bool pager = false;
    bool preferred = false;
};

struct VCard {
    std::u16string lastName;
    std::u16string firstName;
    std::u16string formattedName;
    std::u16string organisation;
    std::u16string title;
    std::vector<VCardPhone> phones;
    std::vector<std::u16string> emails;

    // The first mobile number (a preferred one first), else empty.
    std::u16string mobileNumber() const;
    // The first work number that is not a mobile, fax or pager (a preferred one first), else empty.
    std::u16string businessNumber() const;
};

constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr std::size_t kMaxValues = 64;

struct VCardReadResult {
    std::vector<VCard> cards;
    // BEGIN:VCARD lines whose card never ended or could not be read.
    std::size_t broken = 0;
};

VCardReadResult readVCards(std::string_view text);

} // namespace port::contacts
