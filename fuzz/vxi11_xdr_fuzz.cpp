// The XDR decoding of every VXI-11 call's arguments (rpcgen's routines on
// libtirpc), on arbitrary bytes: the first byte picks the call, the rest is
// its arguments as they would arrive. Whatever the bytes, decoding ends,
// frees what it allocated, and what it decoded encodes back to at most the
// bytes it took, in a form that decodes and encodes to itself.
#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "rpc/device_link.h"

namespace {

struct Call {
    xdrproc_t decode;
    std::size_t size;
};

#define VANTREL_CALL(type) Call{reinterpret_cast<xdrproc_t>(xdr_##type), sizeof(type)}
const Call calls[] = {
    VANTREL_CALL(Create_LinkParms),   VANTREL_CALL(Device_WriteParms),     VANTREL_CALL(Device_ReadParms),
    VANTREL_CALL(Device_GenericParms), VANTREL_CALL(Device_LockParms),     VANTREL_CALL(Device_Link),
    VANTREL_CALL(Device_EnableSrqParms), VANTREL_CALL(Device_DocmdParms), VANTREL_CALL(Device_RemoteFunc),
    VANTREL_CALL(Device_SrqParms),
};
#undef VANTREL_CALL

}  // namespace

namespace {

// Encodes arguments into bytes; false when they do not fit.
bool Encode(const Call& call, void* arguments, std::vector<char>& bytes, u_int& length) {
    XDR out;
    xdrmem_create(&out, bytes.data(), static_cast<u_int>(bytes.size()), XDR_ENCODE);
    const bool encoded = call.decode(&out, arguments);
    length = xdr_getpos(&out);
    xdr_destroy(&out);
    return encoded;
}

// Decodes bytes into arguments (zeroed first, as rpcgen's dispatch does);
// the bytes taken, or nothing.
std::optional<u_int> Decode(const Call& call, char* bytes, u_int length, void* arguments) {
    std::memset(arguments, 0, call.size);
    XDR in;
    xdrmem_create(&in, bytes, length, XDR_DECODE);
    const bool decoded = call.decode(&in, arguments);
    const u_int taken = xdr_getpos(&in);
    xdr_destroy(&in);
    if (!decoded) return std::nullopt;
    return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Call& call = calls[data[0] % (sizeof calls / sizeof calls[0])];
    char* bytes = const_cast<char*>(reinterpret_cast<const char*>(data + 1));
    const auto length = static_cast<u_int>(size - 1);

    std::vector<std::max_align_t> first(call.size / sizeof(std::max_align_t) + 1);
    std::vector<std::max_align_t> second(first.size());
    const std::optional<u_int> taken = Decode(call, bytes, length, first.data());
    if (taken) {
        // A boolean reads any non-zero word as true and writes 1, a string
        // ends at its first NUL: what is encoded back is the canonical
        // form, no longer than what was read, and stable.
        std::vector<char> once(*taken + 8), twice(*taken + 8);
        u_int onceLength = 0, twiceLength = 0;
        if (!Encode(call, first.data(), once, onceLength) || onceLength > *taken) std::abort();
        if (!Decode(call, once.data(), onceLength, second.data())) std::abort();
        if (!Encode(call, second.data(), twice, twiceLength) || twiceLength != onceLength ||
            std::memcmp(once.data(), twice.data(), onceLength) != 0)
            std::abort();
        xdr_free(call.decode, reinterpret_cast<char*>(second.data()));
    }
    // What a failed decoding allocated is freed too, as svc_freeargs does.
    xdr_free(call.decode, reinterpret_cast<char*>(first.data()));
    return 0;
}
