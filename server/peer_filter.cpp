/*
 * Parses CIDR blocks and decides whether an address falls in one of them. Single addresses and
 * blocks share the AddressBlock type, a lone address having a full prefix, and PeerAddress brings
 * both to one form, so that Within can compare bytes without a special case for mapped addresses.
 */
#include "server/peer_filter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace vantrel::server {
namespace {

std::optional<AddressBlock> ParseAddress(const std::string& text) {
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return PeerAddress(bytes.data(), 4);
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return PeerAddress(bytes.data(), 16);
    return std::nullopt;
}

bool Within(const AddressBlock& address, const AddressBlock& block) {
    if (address.v6 != block.v6) return false;
    const int whole = block.prefix / 8, bits = block.prefix % 8;
    for (int i = 0; i < whole; ++i)
        if (address.bytes[i] != block.bytes[i]) return false;
    // Also keeps a /128 from reading bytes[16], past the end of the array.
    if (bits == 0) return true;
    const std::uint8_t mask = static_cast<std::uint8_t>(0xff << (8 - bits));
    return (address.bytes[whole] & mask) == (block.bytes[whole] & mask);
}

}  // namespace

AddressBlock PeerAddress(const std::uint8_t* bytes, std::size_t size) {
    AddressBlock address;
    if (size == 16) {
        // ::ffff:a.b.c.d is the IPv4 address.
        const bool mapped = std::all_of(bytes, bytes + 10, [](std::uint8_t b) { return b == 0; }) &&
                            bytes[10] == 0xff && bytes[11] == 0xff;
        if (!mapped) {
            address.v6 = true;
            address.prefix = 128;
            std::copy(bytes, bytes + 16, address.bytes.begin());
            return address;
        }
        bytes += 12;
    }
    address.prefix = 32;
    std::copy(bytes, bytes + 4, address.bytes.begin());
    return address;
}

std::optional<AddressBlock> ParseAddressBlock(const std::string& text) {
    const std::size_t slash = text.find('/');
    std::optional<AddressBlock> block = ParseAddress(text.substr(0, slash));
    if (!block || slash == std::string::npos) return block;
    const std::string digits = text.substr(slash + 1);
    int prefix = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    // ::ffff:a.b.c.d/n is an IPv4 block of the n - 96 first bits.
    const bool mapped = !block->v6 && text.find(':') < slash;
    if (mapped) prefix -= 96;
    if (prefix < 0 || prefix > (block->v6 ? 128 : 32)) return std::nullopt;
    block->prefix = prefix;
    return block;
}

bool PeerFilter::allows(const AddressBlock& address) const {
    if (blocks_.empty()) return true;
    for (const AddressBlock& block : blocks_)
        if (Within(address, block)) return true;
    return false;
}

bool PeerFilter::allows(const std::string& address) const {
    const std::optional<AddressBlock> peer = ParseAddress(address);
    // A text that is no numeric address can match no block, so it is admitted only when there is
    // no block at all.
    return peer ? allows(*peer) : blocks_.empty();
}

}  // namespace vantrel::server
