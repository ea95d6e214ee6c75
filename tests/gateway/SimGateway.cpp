/*
 * Simulates a gateway device as a TCP server. An accept thread gives each connection its own
 * thread, which reassembles frames with SimFrameReader, decodes them into telegrams, records them
 * and answers them. Answer builds each confirmation, possibly distorted by the first matching
 * injected fault. Execute computes the payload from state that tests set, or from the attached SPI
 * target. stateMutex_ guards that state, the faults, the recordings and the stop flag;
 * targetMutex_ guards the target; connectionsMutex_ guards the connection list.
 */
#include "SimGateway.h"

#include "SimFrameReader.h"
#include "SimPartFactory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

// State of one accepted socket. Its thread keeps a reference to it, so an element may be removed
// from connections_ only after that thread is joined. Copying is deleted because the destructor
// closes fd.
struct SimGateway::Connection
{
    explicit Connection(int socket) : fd(socket) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // The thread is joined before a connection is destroyed.
    ~Connection() { ::close(fd); }

    const int fd;
    std::thread thread;
    // Set by the connection's own thread as its last step before shutting the socket down; read by
    // OpenConnections and ReapFinished.
    std::atomic<bool> finished{false};
    // The wire bytes of the last confirmation; kept so that its buffer is reused.
    std::vector<uint8_t> reply;
    // A confirmation held back until the next request; empty when none is.
    std::vector<uint8_t> held;
};

namespace
{

constexpr int kBacklog = 16;
// First payload byte of a confirmation: kOk for success, kFailed for a request that is malformed
// or not handled.
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kFailed = 0xFF;
// Data length of an SPI set-globals request: a 32-bit baud rate and three single bytes.
constexpr size_t kGlobalsSize = 7;
// Number of random loopback addresses tried before giving up.
constexpr int kLoopbackAttempts = 200;

// Appends the least significant byte first, so 0x01020304 becomes 04 03 02 01.
void AppendLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Inverse of AppendLe32; the caller guarantees four readable bytes.
uint32_t ReadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Repeats send until every byte is out, because one call may send only part; EINTR is retried.
// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, so a vanished
// client only ends its own connection.
bool SendAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        bytes += sent;
        count -= static_cast<size_t>(sent);
    }
    return true;
}

// A listening socket on address:port, or -1 with the reason in `error`.
int Listen(const std::string& address, uint16_t port, uint16_t& boundPort, std::string& error)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
    {
        error = "not an IPv4 address: " + address;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // SO_REUSEADDR lets a restarted gateway bind the same address while old connections linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // With port 0 the kernel picks a free port; getsockname reads back the port actually bound,
    // which boundPort reports.
    socklen_t length = sizeof socketAddress;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
        ::listen(fd, kBacklog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0)
    {
        // The text is built before close, so errno still holds the reason of the failing call.
        error = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    boundPort = ntohs(socketAddress.sin_port);
    return fd;
}

// Candidates 127.a.b.c with a >= 1, so never 127.0.0.1; seeded per process so
// that parallel test processes try different addresses first.
class LoopbackCandidates
{
public:
    // XOR with the process id separates processes even when random_device yields the same value.
    LoopbackCandidates() : rng_(std::random_device{}() ^ static_cast<unsigned>(::getpid())) {}
    std::string Next()
    {
        // Every octet runs from 1 to 254, so no candidate ends in 0 or 255.
        std::uniform_int_distribution<int> high(1, 254);
        std::uniform_int_distribution<int> low(1, 254);
        return "127." + std::to_string(high(rng_)) + "." + std::to_string(low(rng_)) + "." + std::to_string(low(rng_));
    }

private:
    std::mt19937 rng_;
};

} // namespace

// Until a part or another target is attached, SPI transfers go to a SimLoopbackTarget.
SimGateway::SimGateway(SimDeviceType type) : type_(type), target_(std::make_unique<SimLoopbackTarget>()) {}

SimGateway::~SimGateway()
{
    Stop();
}

// Each device type gets its own port: 4999 plus the enumerator's numeric value.
uint16_t SimGateway::DefaultPort(SimDeviceType type)
{
    return static_cast<uint16_t>(4999 + static_cast<unsigned>(type));
}

bool SimGateway::Start(const std::string& address, std::optional<uint16_t> port)
{
    // A joinable accept thread means the gateway is already listening, so a second Start fails and
    // leaves a reason in LastError.
    if (acceptThread_.joinable())
    {
        std::lock_guard lock(stateMutex_);
        lastError_ = "already running";
        return false;
    }
    std::string error;
    uint16_t bound = 0;
    // Without an explicit port the type's default is used. With port 0 the kernel chooses, and
    // port_ then holds the chosen port.
    const int fd = Listen(address, port.value_or(DefaultPort(type_)), bound, error);
    if (fd < 0)
    {
        std::lock_guard lock(stateMutex_);
        lastError_ = error;
        return false;
    }
    listener_ = fd;
    address_ = address;
    port_ = bound;
    // Reset before the thread starts, because Stop leaves it set and a stopped gateway can be
    // started again.
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

bool SimGateway::StartOnFreeLoopback(std::optional<uint16_t> port)
{
    LoopbackCandidates candidates;
    for (int attempt = 0; attempt < kLoopbackAttempts; ++attempt)
    {
        // A failure, such as an address already in use, just moves on to the next random address;
        // LastError keeps the last reason.
        if (Start(candidates.Next(), port))
        {
            return true;
        }
    }
    return false;
}

// The order matters. stopping_ is set under stateMutex_ and announced, so every Pause returns at
// once. Shutting the listener down wakes the blocked accept4, which then sees stopping_. Only
// after the accept thread is joined can no new connection appear, so the remaining connections are
// then shut down and their threads joined.
void SimGateway::Stop()
{
    if (!acceptThread_.joinable())
    {
        return;
    }
    {
        std::lock_guard lock(stateMutex_);
        stopping_ = true;
    }
    stateChanged_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listener_);
    listener_ = -1;
    CloseConnections();
    // Connection threads never take connectionsMutex_, so joining them while holding it cannot
    // deadlock.
    std::lock_guard lock(connectionsMutex_);
    for (auto& connection : connections_)
    {
        connection.thread.join();
    }
    connections_.clear();
}

bool SimGateway::IsRunning() const
{
    return acceptThread_.joinable();
}

std::string SimGateway::LastError() const
{
    std::lock_guard lock(stateMutex_);
    return lastError_;
}

SimSpiTarget& SimGateway::SetSpiTarget(std::unique_ptr<SimSpiTarget> target)
{
    if (!target)
    {
        throw std::invalid_argument("null SPI target");
    }
    // Execute holds targetMutex_ for a whole SPI transfer, so a target is never replaced in the
    // middle of one. The returned reference is owned by the gateway until the next replacement.
    std::lock_guard lock(targetMutex_);
    target_ = std::move(target);
    return *target_;
}

SimMemoryPart& SimGateway::SetMemoryPart(const std::string& name, SimPageMode mode)
{
    std::unique_ptr<SimMemoryPart> part = SimCreatePart(name, mode);
    if (!part)
    {
        throw std::invalid_argument("unknown memory part: " + name);
    }
    // The reference is taken before ownership moves, and it stays valid while the part remains
    // attached.
    SimMemoryPart& attached = *part;
    SetSpiTarget(std::move(part));
    return attached;
}

SimSpiTarget& SimGateway::SpiTarget()
{
    std::lock_guard lock(targetMutex_);
    return *target_;
}

SimMemoryPart* SimGateway::MemoryPart()
{
    std::lock_guard lock(targetMutex_);
    // Null when the attached target is not a SimMemoryPart.
    return dynamic_cast<SimMemoryPart*>(target_.get());
}

std::optional<SimSpiGlobals> SimGateway::LastSpiGlobals() const
{
    std::lock_guard lock(stateMutex_);
    return spiGlobals_;
}

void SimGateway::SetDeviceInfo(const SimDeviceInfo& info)
{
    std::lock_guard lock(stateMutex_);
    info_ = info;
}

void SimGateway::SetStatusBytes(const std::vector<uint8_t>& status)
{
    std::lock_guard lock(stateMutex_);
    status_ = status;
}

void SimGateway::SetDigitalInputs(uint32_t inputs)
{
    std::lock_guard lock(stateMutex_);
    inputs_ = inputs;
}

void SimGateway::SetDigitalOutputs(uint32_t outputs)
{
    std::lock_guard lock(stateMutex_);
    outputs_ = outputs;
}

uint32_t SimGateway::DigitalOutputs() const
{
    std::lock_guard lock(stateMutex_);
    return outputs_;
}

void SimGateway::SetAnalogValues(const std::vector<uint32_t>& values)
{
    std::lock_guard lock(stateMutex_);
    analog_ = values;
}

std::vector<SimTelegram> SimGateway::Received() const
{
    std::lock_guard lock(stateMutex_);
    // Returned as a copy, so callers can inspect it while connection threads keep recording.
    return received_;
}

void SimGateway::ClearReceived()
{
    std::lock_guard lock(stateMutex_);
    received_.clear();
}

void SimGateway::SetRecording(bool on)
{
    std::lock_guard lock(stateMutex_);
    recording_ = on;
}

// True when count telegrams were recorded before the timeout; Serve notifies after each recording.
// With recording off the count never grows, so the wait runs to its timeout.
bool SimGateway::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(stateMutex_);
    return stateChanged_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void SimGateway::InjectFault(uint16_t command, const SimFault& fault, int times)
{
    // times is the number of matching requests the fault applies to; kForever keeps it in force,
    // and zero adds nothing. Faults are tried in insertion order.
    if (times == 0)
    {
        return;
    }
    std::lock_guard lock(stateMutex_);
    faults_.push_back({command, fault, times});
}

void SimGateway::ClearFaults()
{
    std::lock_guard lock(stateMutex_);
    faults_.clear();
}

// The next times open requests get a confirmation whose only payload byte is 1, and the request
// itself is not run.
void SimGateway::RefuseOpen(int times)
{
    SimFault fault;
    fault.kind = SimFaultKind::ReturnCode;
    fault.returnCode = 1;
    InjectFault(SimCommand::Generic(type_, SimCommand::kOpen), fault, times);
}

// Finished connections stay in the list until reaped, so they are counted out by their flag rather
// than by the list size.
size_t SimGateway::OpenConnections() const
{
    std::lock_guard lock(connectionsMutex_);
    size_t open = 0;
    for (const auto& connection : connections_)
    {
        open += connection.finished ? 0 : 1;
    }
    return open;
}

// Counts every accepted connection; Stop does not reset it.
size_t SimGateway::AcceptedConnections() const
{
    std::lock_guard lock(stateMutex_);
    return accepted_;
}

// Shutting down rather than closing makes each blocked recv return 0, so each thread ends by
// itself; the descriptors are closed when the connections are destroyed.
void SimGateway::CloseConnections()
{
    std::lock_guard lock(connectionsMutex_);
    for (auto& connection : connections_)
    {
        ::shutdown(connection.fd, SHUT_RDWR);
    }
}

void SimGateway::AcceptLoop()
{
    for (;;)
    {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Checked right after accept4 returns, because Stop wakes the call by shutting the
        // listener down; a connection that arrived at that moment is closed without being served.
        if (stopping_)
        {
            if (fd >= 0)
            {
                ::close(fd);
            }
            return;
        }
        if (fd < 0)
        {
            // Transient failures (a connection aborted before accept, no
            // descriptors left): try again a little later.
            if (errno != EINTR && errno != ECONNABORTED)
            {
                // Waiting 10 ms keeps a lasting error from spinning the thread, and Pause returns
                // early once stopping; EINTR and ECONNABORTED are retried at once.
                Pause(std::chrono::milliseconds(10));
            }
            continue;
        }
        // TCP_NODELAY sends each small confirmation immediately instead of holding it back to
        // coalesce.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Counted before it is served, so that a peer holding an answer sees it counted.
        {
            std::lock_guard lock(stateMutex_);
            ++accepted_;
        }
        std::lock_guard lock(connectionsMutex_);
        // Finished connections are reaped only here and in Stop, so their descriptors stay open
        // until the next accept.
        ReapFinished();
        // The thread captures this element by reference; the element stays in place until
        // ReapFinished or Stop joins the thread.
        Connection& connection = connections_.emplace_back(fd);
        connection.thread = std::thread(
            [this, &connection]
            {
                Serve(connection);
                // Finished before the peer sees the end, so that a peer that saw it never
                // finds the connection still open; the descriptor is closed on reaping.
                connection.finished = true;
                ::shutdown(connection.fd, SHUT_RDWR);
            });
    }
}

// Runs with connectionsMutex_ held. A finished thread has already left Serve, so join returns at
// once; erasing the element runs its destructor, which closes the descriptor.
void SimGateway::ReapFinished()
{
    for (auto it = connections_.begin(); it != connections_.end();)
    {
        if (it->finished)
        {
            it->thread.join();
            it = connections_.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Reads up to 64 KiB at a time and answers every complete frame before reading again. A peer close
// (recv returns 0), a read error, Answer asking to close, or a broken stream ends the loop.
void SimGateway::Serve(Connection& connection)
{
    SimFrameReader reader;
    std::vector<uint8_t> chunk(64 * 1024);
    bool open = true;
    while (open)
    {
        const ssize_t got = ::recv(connection.fd, chunk.data(), chunk.size(), 0);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            break;
        }
        reader.Append(chunk.data(), static_cast<size_t>(got));
        while (open)
        {
            // The view points into the reader's buffer and stays valid until the next Append,
            // which only comes after this inner loop.
            const std::span<const uint8_t> frame = reader.NextView();
            if (frame.empty())
            {
                break;
            }
            // A frame of at least 7 bytes always decodes.
            SimTelegram request = *SimTelegram::Decode(frame.data(), frame.size());
            {
                // Recorded before the answer is sent, so a test waiting in WaitForReceived sees
                // the request no later than its confirmation.
                std::lock_guard lock(stateMutex_);
                if (recording_)
                {
                    received_.push_back(request);
                }
            }
            stateChanged_.notify_all();
            open = Answer(connection, request);
        }
        // A prefix beyond the largest legal frame leaves no way to resynchronise.
        open = open && !reader.Broken();
    }
}

// Returns false when the connection should close. A confirmation held by an earlier HeldReply
// fault goes out first, just ahead of this request's answer.
bool SimGateway::Answer(Connection& connection, const SimTelegram& request)
{
    const auto confirmation = static_cast<uint16_t>(request.command | SimTelegram::kConfirmationBit);
    if (!connection.held.empty())
    {
        const std::vector<uint8_t> held = std::move(connection.held);
        connection.held.clear();
        if (!SendAll(connection.fd, held.data(), held.size()))
        {
            return false;
        }
    }
    const std::optional<SimFault> fault = TakeFault(request.command);
    if (!fault)
    {
        SimTelegram::Make(confirmation, request.number, Execute(request)).EncodeTo(connection.reply);
        return SendAll(connection.fd, connection.reply.data(), connection.reply.size());
    }
    SimTelegram reply;
    switch (fault->kind)
    {
    // The request is neither run nor answered, yet the connection stays open.
    case SimFaultKind::NoReply:
        return true;
    case SimFaultKind::CloseConnection:
        return false;
    // The request is not run; the payload is only the injected code.
    case SimFaultKind::ReturnCode:
        reply = SimTelegram::Make(confirmation, request.number, {fault->returnCode});
        break;
    // Runs the request for its side effects, but the confirmation carries no payload at all, not
    // even the result byte.
    case SimFaultKind::NoData:
        Execute(request);
        reply = SimTelegram::Make(confirmation, request.number);
        break;
    // The request runs normally, but the confirmation carries the confirmation code plus one.
    case SimFaultKind::WrongCommand:
        reply = SimTelegram::Make(static_cast<uint16_t>(confirmation + 1), request.number, Execute(request));
        break;
    // Keeps the result byte plus keptBytes: a 9-byte payload with keptBytes 2 is cut to 3 bytes,
    // while a shorter payload stays whole.
    case SimFaultKind::ShortPayload:
    {
        std::vector<uint8_t> payload = Execute(request);
        payload.resize(std::min(payload.size(), 1 + fault->keptBytes));
        reply = SimTelegram::Make(confirmation, request.number, payload);
        break;
    }
    // The extra byte goes right after the result byte, or first when the payload is empty.
    case SimFaultKind::ExtraByte:
    {
        std::vector<uint8_t> payload = Execute(request);
        payload.insert(payload.begin() + (payload.empty() ? 0 : 1), fault->extraByte);
        reply = SimTelegram::Make(confirmation, request.number, payload);
        break;
    }
    // The remaining kinds build a normal confirmation; the steps below then change its check, its
    // timing or how it is delivered.
    default:
        reply = SimTelegram::Make(confirmation, request.number, Execute(request));
        break;
    }
    if (fault->kind == SimFaultKind::WrongCheck)
    {
        reply.check = static_cast<uint8_t>(~reply.check);
    }
    // A stop during the delay drops the reply and closes the connection.
    if (fault->kind == SimFaultKind::LateReply && !Pause(fault->delay))
    {
        return false;
    }
    // The encoded reply waits in held and is sent only when the next request on this connection
    // arrives.
    if (fault->kind == SimFaultKind::HeldReply)
    {
        connection.held = reply.Encode();
        return true;
    }
    std::vector<uint8_t> bytes;
    // extraFrames indications, each carrying the request command with the confirmation bit
    // cleared, the request number and no data, come before the confirmation in the same byte
    // stream.
    if (fault->kind == SimFaultKind::Batched)
    {
        const auto indication = static_cast<uint16_t>(request.command & ~SimTelegram::kConfirmationBit);
        const std::vector<uint8_t> extra = SimTelegram::Make(indication, request.number).Encode();
        for (int i = 0; i < fault->extraFrames; ++i)
        {
            bytes.insert(bytes.end(), extra.begin(), extra.end());
        }
    }
    const std::vector<uint8_t> frame = reply.Encode();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    // A second confirmation, numbered one above the request, follows the real one. Its payload is
    // kOk then one forgedByte per request data byte, so a request with 4 data bytes yields 00 and
    // four forged bytes.
    if (fault->kind == SimFaultKind::ForgedNext)
    {
        std::vector<uint8_t> forged(request.data.size() + 1, fault->forgedByte);
        forged[0] = kOk;
        const std::vector<uint8_t> next =
            SimTelegram::Make(confirmation, static_cast<uint16_t>(request.number + 1), forged).Encode();
        bytes.insert(bytes.end(), next.begin(), next.end());
    }
    // SplitWrites sends chunkSize bytes at a time with chunkPause between them, a size of 0
    // counting as 1. Example: 10 bytes in chunks of 4 go out as 4, 4 and 2 with two pauses. Every
    // other kind sends all bytes at once.
    const size_t chunk =
        fault->kind == SimFaultKind::SplitWrites ? std::max<size_t>(fault->chunkSize, 1) : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += chunk)
    {
        if (at > 0 && !Pause(fault->chunkPause))
        {
            return false;
        }
        if (!SendAll(connection.fd, bytes.data() + at, std::min(chunk, bytes.size() - at)))
        {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> SimGateway::Execute(const SimTelegram& request)
{
    using namespace SimCommand;
    // A request with a bad length or check fails before its command is looked at.
    if (!request.LengthOk() || !request.CheckOk())
    {
        return {kFailed};
    }
    const uint16_t command = request.command;
    const std::vector<uint8_t>& data = request.data;
    if (command == Generic(type_, kOpen) || command == Generic(type_, kClose))
    {
        return {kOk};
    }
    // SPI transfers hold only targetMutex_, so a slow target does not hold up the state setters or
    // fault injection.
    if (type_ == SimDeviceType::Spi && command == kSpiDataReq)
    {
        std::lock_guard lock(targetMutex_);
        const std::vector<uint8_t> rx = target_->Transfer(data);
        std::vector<uint8_t> reply;
        reply.reserve(1 + rx.size());
        reply.push_back(kOk);
        reply.insert(reply.end(), rx.begin(), rx.end());
        return reply;
    }
    std::vector<uint8_t> reply{kOk};
    // Every remaining command reads or writes shared state under stateMutex_.
    std::lock_guard lock(stateMutex_);
    // Info payload after the result byte: firmware, hardware and reserved words, each least
    // significant byte first, then the mac bytes, the device type and reserved2.
    if (command == Generic(type_, kInfo))
    {
        AppendLe32(reply, info_.firmwareVersion);
        AppendLe32(reply, info_.hardwareVersion);
        AppendLe32(reply, info_.reserved);
        reply.insert(reply.end(), info_.mac.begin(), info_.mac.end());
        reply.push_back(static_cast<uint8_t>(type_));
        reply.push_back(info_.reserved2);
    }
    else if (command == Generic(type_, kStatus))
    {
        reply.insert(reply.end(), status_.begin(), status_.end());
    }
    else if (command == Generic(type_, kReadDigital))
    {
        AppendLe32(reply, inputs_);
        AppendLe32(reply, outputs_);
    }
    else if (command == Generic(type_, kWriteDigital) && data.size() == 4)
    {
        outputs_ = ReadLe32(data.data());
    }
    else if (type_ == SimDeviceType::Spi && command == kSpiSetGlobals && data.size() == kGlobalsSize)
    {
        spiGlobals_ = SimSpiGlobals{ReadLe32(data.data()), data[4], data[5], data[6]};
    }
    else if (type_ == SimDeviceType::Spi && command == kSpiGetGlobals)
    {
        // Before any set-globals request, the defaults of SimSpiGlobals are reported.
        const SimSpiGlobals globals = spiGlobals_.value_or(SimSpiGlobals{});
        AppendLe32(reply, globals.baudRate);
        reply.push_back(globals.signalLevel);
        reply.push_back(globals.auxVoltage);
        reply.push_back(globals.clockMode);
    }
    else if (type_ == SimDeviceType::Analog && command == kAnalogRead)
    {
        // Each value takes 4 bytes, so the payload is 1 + 4 × the number of values bytes.
        for (uint32_t value : analog_)
        {
            AppendLe32(reply, value);
        }
    }
    else
    {
        // Unknown commands, known commands with the wrong data length, and commands for another
        // device type all fail.
        reply = {kFailed};
    }
    return reply;
}

// Returns the first fault whose command matches, or whose command is kAnyCommand, and counts one
// use. A fault whose count reaches zero is removed, so times 2 applies to the next two matching
// requests; kForever faults are never used up.
std::optional<SimFault> SimGateway::TakeFault(uint16_t command)
{
    std::lock_guard lock(stateMutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it)
    {
        if (it->command != kAnyCommand && it->command != command)
        {
            continue;
        }
        const SimFault fault = it->fault;
        if (it->remaining != kForever && --it->remaining == 0)
        {
            faults_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

// Returns true after the full wait and false as soon as stopping_ is set, so late and split
// replies end promptly when Stop runs.
bool SimGateway::Pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(stateMutex_);
    return !stateChanged_.wait_for(lock, duration, [&] { return stopping_.load(); });
}

// Probes random loopback addresses by binding the port and closing the socket at once; returns an
// empty string when every attempt fails.
std::string SimFreeLoopbackAddress(uint16_t port)
{
    LoopbackCandidates candidates;
    for (int attempt = 0; attempt < kLoopbackAttempts; ++attempt)
    {
        const std::string address = candidates.Next();
        std::string error;
        uint16_t bound = 0;
        const int fd = Listen(address, port, bound, error);
        if (fd >= 0)
        {
            ::close(fd);
            return address;
        }
    }
    return {};
}
