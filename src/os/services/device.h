// The device folder: where the device's state lives (registry.db, contacts/), opened once per process before
// the program or a tool calls any device service. The first open of a new folder creates it (mode 0700) and
// seeds the registry from the .reg files of src/resources/device/, embedded at build, in file-name order.
#pragma once

#include <functional>
#include <string>

namespace port::device {

// Opens the device folder (creating and seeding it when new). On failure returns false with a one-line
// message in *error, and every device service keeps answering with its failure code.
bool open(const std::string& folder, std::string* error);
void close();
bool isOpen();
const std::string& folder();

// The last failure of the store on this thread in words ("the device folder's disk is full" ...).
std::string storeProblem();

// The default folder: $XDG_DATA_HOME/tessarine, else ~/.local/share/tessarine.
std::string defaultFolder();

// Runs `body` as one transaction of the store (taken for writing, waiting up to the busy time-out for another
// process). Registry calls that `body` makes on this thread join the transaction. It commits when `body`
// returns true and rolls back otherwise; a crash or kill at any moment leaves all of it or none of it.
// A read (`write` false) sees one state of the store and blocks no writer: queries read so.
enum class TxResult { committed, rolledBack, busy, failed };
TxResult transaction(const std::function<bool()>& body, bool write = true);

} // namespace port::device
