// Arbitrary bytes read as a contact file: the vCard reader never crashes, hangs or reads outside its input,
// and every card it yields gives its numbers and its card rows (whose links are built from the card's text).
#include "os/services/contacts/contact_card.h"
#include "os/services/contacts/vcard.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result =
        port::contacts::readVCards(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const port::contacts::VCard& card : result.cards) {
        (void)card.mobileNumber();
        (void)card.businessNumber();
        (void)port::contacts::cardTitleOf(card);
        for (const port::contacts::CardRow& row : port::contacts::cardRowsOf(card))
            if (!row.target.empty() && row.target.find(u'?') != std::u16string::npos)
                __builtin_trap(); // no card text may add a query to a link
    }
    return 0;
}
