#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COrvMutex.h"

class COrvTCPIPContainerConnection;
class COrvWakeableThread;

enum ContainerSlotState : int
{
    CONTAINER_SLOT_FREE = 0,
    CONTAINER_SLOT_WAITING = 1,
    CONTAINER_SLOT_CONNECTED = 2,
};

// A pool of server-side connections on one address and port. It has a fixed
// number of slots and keeps a chosen number of them listening, so that
// several clients can be connected at once and a new client finds a
// listening connection while slots are left. A derived pool decides which
// connection class fills a slot; the object made for a slot serves the later
// clients of that slot as well.
class COrvTCPIPContainer
{
public:
    // More slots than this are not made: each costs two threads.
    static constexpr unsigned MaxSlots = 32;
    // A slot whose listen turn failed listens again after this pause.
    static constexpr int ListenRetryMs = 1000;

    virtual ~COrvTCPIPContainer();

    COrvTCPIPContainer(const COrvTCPIPContainer&) = delete;
    COrvTCPIPContainer& operator=(const COrvTCPIPContainer&) = delete;

    // Brings the number of listening slots up to the reserve.
    void EnsureWaitingConnections();
    // A pool connection came up or went down (its connect or read thread).
    virtual void SetState(int id, bool up);

    unsigned GetSlotCount() const { return static_cast<unsigned>(m_oSlots.size()); }
    // Whether the pool has begun to stop its connections.
    bool IsClosing() const { return m_bClosing.load(); }
    ContainerSlotState GetSlotState(unsigned index);
    // The port the pool listens on once a slot listens (useful with port 0).
    uint16_t GetLocalPort();

protected:
    // maxConnections above MaxSlots is capped with a warning; a reserve above
    // the slot count, or a negative one, makes every slot listen.
    COrvTCPIPContainer(unsigned maxConnections, int reserveConnections, const std::string& address, uint16_t port,
                       bool datagramSlot);

    // A new connection of the derived class with that id, disconnected.
    virtual std::unique_ptr<COrvTCPIPContainerConnection> CreateNewClass(int id) = 0;

    // Stops every connection before any is deleted; from then on no
    // notification reaches the pool. A derived pool calls it first in its
    // destructor, while its own members still exist.
    void StopConnections();

    struct Slot
    {
        std::unique_ptr<COrvTCPIPContainerConnection> connection;
        ContainerSlotState state = CONTAINER_SLOT_FREE;
        // A slot whose listen turn failed does not listen before then.
        std::chrono::steady_clock::time_point notBefore{};
    };

    // Caller holds the mutex. The slot whose connection has that id.
    Slot* FindSlot(int id);

    // Guards the slots and the next id. Recursive: connections made under it
    // register their traces on the same thread, and the trace server then
    // asks the pool for masks.
    COrvMutex m_oMutex;
    std::vector<Slot> m_oSlots;

private:
    // Caller holds the mutex. Starts the slot's connection listening.
    bool StartListening(std::size_t index);
    // Listens on the slots whose pause has passed; the milliseconds until
    // the next pause ends, or -1 when no slot pauses.
    int RetryPausedSlots();

    int m_iReserve;
    std::string m_sAddress;
    uint16_t m_wPort;
    bool m_bDatagramSlot;
    int m_iNextId = 0;
    std::atomic<bool> m_bClosing{false};
    std::unique_ptr<COrvWakeableThread> m_poRetryThread;
};
