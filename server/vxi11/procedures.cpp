// rpcgen's dispatch (device_link_svc.c) decodes each call and calls these;
// what they put in the result is encoded and then freed with xdr_free.
#include "server/vxi11/procedures.h"

#include <cstdlib>
#include <cstring>

#include "rpc/device_link.h"

namespace vx = vantrel::server::vxi11;

// maxRecvSize also caps what device_read returns, so changing it affects both directions.
static_assert(vx::maxRecvSize == DEVICE_MAX_WRITE, "create_link announces what a write may carry");

namespace {

// The generated dispatch passes no connection to the procedures, so each channel's thread leaves
// its own here. Null until the thread sets one; Access() then answers error 6.
thread_local vx::CallContext* context = nullptr;

std::chrono::milliseconds Milliseconds(unsigned long value) { return std::chrono::milliseconds(value); }

// The context of the connection the request came on, or nothing.
vx::CallContext* Caller(const svc_req* request) {
    if (context == nullptr || request == nullptr || request->rq_xprt != context->transport) return nullptr;
    return context;
}

// The calling connection's link when it may act now (it exists, and no
// other link holds the lock), else nothing with error set. Another
// connection's link is, for this one, a link that does not exist.
std::shared_ptr<vx::DeviceLink> AccessibleLink(const svc_req* request, long lid, long flags,
                                               unsigned long lockTimeout, Device_ErrorCode& error) {
    vx::CallContext* caller = Caller(request);
    if (caller == nullptr) {
        error = vx::error::channelNotEstablished;
        return nullptr;
    }
    error = caller->links->access(lid, caller->caller.owner, flags, Milliseconds(lockTimeout));
    if (error != vx::error::none) return nullptr;
    auto link = caller->links->find(lid, caller->caller.owner);
    if (!link) error = vx::error::invalidLink;
    return link;
}

}  // namespace

// Keeps the pointer only: the context must outlive the calls served on this thread.
void vx::SetCallContext(CallContext* callContext) { context = callContext; }

extern "C" {

bool_t create_link_1_svc(Create_LinkParms* in, Create_LinkResp* out, struct svc_req* request) {
    std::memset(out, 0, sizeof *out);
    vx::CallContext* context = Caller(request);
    if (context == nullptr) {
        out->error = vx::error::channelNotEstablished;
        return TRUE;
    }
    const vx::Links::Created created = context->links->create(context->caller, in->device ? in->device : "",
                                                              in->lockDevice, Milliseconds(in->lock_timeout));
    out->error = created.error;
    out->lid = created.id;
    out->abortPort = context->abortPort;
    out->maxRecvSize = vx::maxRecvSize;
    return TRUE;
}

bool_t device_write_1_svc(Device_WriteParms* in, Device_WriteResp* out, struct svc_req* request) {
    out->size = 0;
    const auto link = AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error);
    if (!link) return TRUE;
    out->error = link->write(std::string_view(in->data.data_val, in->data.data_len), in->flags & vx::flag::end,
                             Milliseconds(in->io_timeout));
    if (out->error == vx::error::none) out->size = in->data.data_len;
    return TRUE;
}

bool_t device_read_1_svc(Device_ReadParms* in, Device_ReadResp* out, struct svc_req* request) {
    std::memset(out, 0, sizeof *out);
    const auto link = AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error);
    if (!link) return TRUE;
    const std::size_t size = std::min<unsigned long>(in->requestSize, vx::maxRecvSize);
    std::optional<char> termChar;
    if (in->flags & vx::flag::termCharSet) termChar = in->termChar;
    vx::ReadResult read = link->read(size, Milliseconds(in->io_timeout), termChar, context->clientGone);
    out->error = read.error;
    out->reason = read.reason;
    if (!read.data.empty()) {
        // Freed by xdr_free, after the answer is sent.
        out->data.data_val = static_cast<char*>(std::malloc(read.data.size()));
        if (out->data.data_val == nullptr) {
            out->error = vx::error::outOfResources;
            out->reason = 0;
            return TRUE;
        }
        std::memcpy(out->data.data_val, read.data.data(), read.data.size());
        out->data.data_len = static_cast<u_int>(read.data.size());
    }
    return TRUE;
}

bool_t device_readstb_1_svc(Device_GenericParms* in, Device_ReadStbResp* out, struct svc_req* request) {
    out->stb = 0;
    if (const auto link = AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error))
        out->stb = link->statusByte();
    return TRUE;
}

bool_t device_trigger_1_svc(Device_GenericParms* in, Device_Error* out, struct svc_req* request) {
    if (const auto link = AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error))
        out->error = link->write("*TRG\n", true, Milliseconds(in->io_timeout));
    return TRUE;
}

bool_t device_clear_1_svc(Device_GenericParms* in, Device_Error* out, struct svc_req* request) {
    if (const auto link = AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error)) link->clear();
    return TRUE;
}

// The card has no front panel to lock out: remote and local are accepted.
bool_t device_remote_1_svc(Device_GenericParms* in, Device_Error* out, struct svc_req* request) {
    AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error);
    return TRUE;
}

bool_t device_local_1_svc(Device_GenericParms* in, Device_Error* out, struct svc_req* request) {
    AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error);
    return TRUE;
}

bool_t device_lock_1_svc(Device_LockParms* in, Device_Error* out, struct svc_req* request) {
    const vx::CallContext* context = Caller(request);
    out->error = context == nullptr
                     ? vx::error::channelNotEstablished
                     : context->links->lock(in->lid, context->caller.owner, in->flags, Milliseconds(in->lock_timeout));
    return TRUE;
}

bool_t device_unlock_1_svc(Device_Link* in, Device_Error* out, struct svc_req* request) {
    const vx::CallContext* context = Caller(request);
    if (context == nullptr) {
        out->error = vx::error::channelNotEstablished;
        return TRUE;
    }
    // What the holder wrote under the lock runs before another link may
    // write: device_write returns before its lines are executed. A line
    // that takes long (a READ?) is not waited for beyond a second.
    if (const auto link = context->links->find(*in, context->caller.owner)) link->settle(std::chrono::seconds{1});
    out->error = context->links->unlock(*in, context->caller.owner);
    return TRUE;
}

bool_t device_enable_srq_1_svc(Device_EnableSrqParms* in, Device_Error* out, struct svc_req* request) {
    const auto link = AccessibleLink(request, in->lid, 0, 0, out->error);
    if (!link) return TRUE;
    if (in->enable) {
        // The connection's interrupt channel, as it is when the request comes.
        link->enableServiceRequests([interrupts = context->interrupts,
                                     handle = std::string(in->handle.handle_val, in->handle.handle_len)] {
            interrupts->serviceRequest(handle);
        });
    } else {
        link->enableServiceRequests(nullptr);
    }
    return TRUE;
}

bool_t device_docmd_1_svc(Device_DocmdParms* in, Device_DocmdResp* out, struct svc_req* request) {
    std::memset(out, 0, sizeof *out);
    if (AccessibleLink(request, in->lid, in->flags, in->lock_timeout, out->error)) out->error = vx::error::notSupported;
    return TRUE;
}

bool_t destroy_link_1_svc(Device_Link* in, Device_Error* out, struct svc_req* request) {
    const vx::CallContext* context = Caller(request);
    out->error = context == nullptr ? vx::error::channelNotEstablished
                                    : context->links->destroy(*in, context->caller.owner);
    return TRUE;
}

bool_t create_intr_chan_1_svc(Device_RemoteFunc* in, Device_Error* out, struct svc_req* request) {
    const vx::CallContext* context = Caller(request);
    if (context == nullptr) {
        out->error = vx::error::channelNotEstablished;
    } else if (context->peerAddress == 0 || in->hostAddr != context->peerAddress) {
        // Only back to the client itself: never a connection elsewhere.
        out->error = vx::error::invalidAddress;
    } else {
        out->error = context->interrupts->open(static_cast<std::uint32_t>(in->hostAddr),
                                               static_cast<std::uint16_t>(in->hostPort), in->progNum, in->progVers,
                                               in->progFamily == DEVICE_TCP);
    }
    return TRUE;
}

bool_t destroy_intr_chan_1_svc(void*, Device_Error* out, struct svc_req* request) {
    const vx::CallContext* context = Caller(request);
    out->error = context == nullptr ? vx::error::channelNotEstablished : context->interrupts->close();
    return TRUE;
}

// On the abort channel, another connection than the link's own: taken only
// from the address that made the link.
bool_t device_abort_1_svc(Device_Link* in, Device_Error* out, struct svc_req* request) {
    const vx::CallContext* context = Caller(request);
    out->error = vx::error::none;
    if (const auto link = context == nullptr ? nullptr : context->links->findFrom(*in, context->caller.host))
        link->abortRead();
    else out->error = vx::error::invalidLink;
    return TRUE;
}

int device_core_1_freeresult(SVCXPRT*, xdrproc_t proc, caddr_t result) {
    // Releases what a procedure allocated for its result, such as device_read's malloc buffer.
    xdr_free(proc, result);
    return 1;
}

int device_async_1_freeresult(SVCXPRT*, xdrproc_t proc, caddr_t result) {
    xdr_free(proc, result);
    return 1;
}

}  // extern "C"

// The interrupt channel is the client's to serve: this server never answers
// device_intr_srq, rpcgen's dispatch for it is only linked in.
extern "C" bool_t device_intr_srq_1_svc(Device_SrqParms*, void*, struct svc_req*) { return FALSE; }
extern "C" int device_intr_1_freeresult(SVCXPRT*, xdrproc_t proc, caddr_t result) {
    xdr_free(proc, result);
    return 1;
}
