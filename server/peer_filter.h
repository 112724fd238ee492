// Which peers may connect: address blocks written as CIDR ("10.0.0.0/8",
// "::1/128", or a lone address). An IPv4 peer reaching an IPv6 socket
// (::ffff:a.b.c.d) counts as its IPv4 address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::server {

struct AddressBlock {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // v4 in the first four
    int prefix = 0;
};

// Nothing when the text is no CIDR block.
std::optional<AddressBlock> ParseAddressBlock(const std::string& text);

class PeerFilter {
public:
    void allow(const AddressBlock& block) { blocks_.push_back(block); }
    // Everyone when no block was given.
    bool allows(const std::string& address) const;

private:
    std::vector<AddressBlock> blocks_;
};

}  // namespace vantrel::server
