// The contact card that IContact::Display shows: a full-screen top-level window of the class "ContactCard"
// with the contact's name, organisation and title, then a row for each phone number and e-mail address, and
// Done in the navigation bar.
//
// Messages: WM_CREATE, WM_PAINT, WM_LBUTTONUP (a tap on a number opens its `tel:` URI, on an address its
// `mailto:` URI, through ShellExecuteEx), WM_KEYUP (Up and Down move between the rows, Return opens the
// focused one, Escape closes), WM_COMMAND IDOK (Done: the card closes and the focus goes back to where it
// was), WM_DESTROY. One card at a time: showing another replaces it. The dump shows the card's rows.
#pragma once

#include "os/kernel/types.h"
#include "os/services/contacts/vcard.h"

#include <string>
#include <vector>

namespace port::contacts {

struct CardRow {
    std::u16string label; // "Mobile", "Work", "E-mail" ...
    std::u16string text;
    std::u16string target; // the URI that a tap opens
};

// The rows of a card in the order in which it shows them.
std::vector<CardRow> cardRowsOf(const VCard& card);
// The name that heads the card: first and last name, else the formatted name.
std::u16string cardTitleOf(const VCard& card);

// Shows the card; S_OK, or E_FAIL when its window cannot be made.
HRESULT showContactCard(const VCard& card);
// The card on screen, or null.
HWND contactCardWindow();

} // namespace port::contacts
