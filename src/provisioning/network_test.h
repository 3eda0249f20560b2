// The connection manager diagnostics of the provisioning view: which destination network serves the
// synchronisation server's URL, whether the operator's WAP network connects and which HTTP proxy it uses, and
// the list of the connection manager's destination networks.
#pragma once

#include "os/kernel/types.h"

#include <functional>
#include <string>
#include <vector>

namespace provisioning {

struct DestinationNetwork {
    std::u16string description;
    GUID guid{};
};

// The URL that the test maps: the synchronisation host is a build setting.
std::u16string syncServerUrl();

// Runs the test, handing each status line (CR LF included) to `write` as soon as its step is done: three
// lines, and a fourth with the proxy when the connection is made. The connection is released after the last
// step, so repeated runs do not pile connections up.
void runNetworkMappingTest(const std::function<void(const std::u16string&)>& write);

// The connection manager's destination networks in enumeration order; empty when it does not become ready
// within 20 seconds.
std::vector<DestinationNetwork> enumerateDestinations();

} // namespace provisioning
