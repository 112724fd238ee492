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
// A peer's address from its bytes (4 or 16 of them), an IPv4-mapped IPv6
// address as its IPv4 one. A scope has no bytes: it never counts.
AddressBlock PeerAddress(const std::uint8_t* bytes, std::size_t size);

class PeerFilter {
public:
    void allow(const AddressBlock& block) { blocks_.push_back(block); }
    bool any() const { return !blocks_.empty(); }
    // Everyone when no block was given; compares the address's bytes.
    bool allows(const AddressBlock& address) const;
    // The same for an address written out ("10.1.2.3", "::1").
    bool allows(const std::string& address) const;

private:
    std::vector<AddressBlock> blocks_;
};

}  // namespace vantrel::server
