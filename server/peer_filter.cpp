#include "server/peer_filter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace vantrel::server {
namespace {

std::optional<AddressBlock> ParseAddress(const std::string& text) {
    AddressBlock block;
    if (inet_pton(AF_INET, text.c_str(), block.bytes.data()) == 1) {
        block.prefix = 32;
        return block;
    }
    if (inet_pton(AF_INET6, text.c_str(), block.bytes.data()) == 1) {
        block.v6 = true;
        block.prefix = 128;
        // ::ffff:a.b.c.d is the IPv4 address.
        const bool mapped = std::all_of(block.bytes.begin(), block.bytes.begin() + 10, [](auto b) { return b == 0; }) &&
                            block.bytes[10] == 0xff && block.bytes[11] == 0xff;
        if (mapped) {
            std::array<std::uint8_t, 16> v4{};
            std::copy(block.bytes.begin() + 12, block.bytes.end(), v4.begin());
            return AddressBlock{false, v4, 32};
        }
        return block;
    }
    return std::nullopt;
}

bool Within(const AddressBlock& address, const AddressBlock& block) {
    if (address.v6 != block.v6) return false;
    const int whole = block.prefix / 8, bits = block.prefix % 8;
    for (int i = 0; i < whole; ++i)
        if (address.bytes[i] != block.bytes[i]) return false;
    if (bits == 0) return true;
    const std::uint8_t mask = static_cast<std::uint8_t>(0xff << (8 - bits));
    return (address.bytes[whole] & mask) == (block.bytes[whole] & mask);
}

}  // namespace

std::optional<AddressBlock> ParseAddressBlock(const std::string& text) {
    const std::size_t slash = text.find('/');
    std::optional<AddressBlock> block = ParseAddress(text.substr(0, slash));
    if (!block || slash == std::string::npos) return block;
    const std::string digits = text.substr(slash + 1);
    int prefix = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    if (prefix < 0 || prefix > (block->v6 ? 128 : 32)) return std::nullopt;
    block->prefix = prefix;
    return block;
}

bool PeerFilter::allows(const std::string& address) const {
    if (blocks_.empty()) return true;
    const std::optional<AddressBlock> peer = ParseAddress(address);
    if (!peer) return false;
    for (const AddressBlock& block : blocks_)
        if (Within(*peer, block)) return true;
    return false;
}

}  // namespace vantrel::server
