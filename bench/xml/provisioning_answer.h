// Generated provisioning answers of a chosen size: the configuration service's answer to a query, as toText
// writes it (one space per level, CR LF), attribute-heavy and nested three to five levels.
#pragma once

#include <cstddef>
#include <string>

std::string provisioningAnswer(std::size_t characters);
