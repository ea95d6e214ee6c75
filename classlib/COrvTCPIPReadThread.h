#pragma once

#include <atomic>
#include <vector>

#include "COrvEvent.h"
#include "COrvTCPIPBase.h"
#include "COrvThread.h"
#include "COrvTrace.h"

// Receives for its connection while it is up, and ends the connection when
// the peer closes, the socket fails or a disconnect asks for it.
class COrvTCPIPBase::CReadThread : public COrvThread
{
public:
    explicit CReadThread(COrvTCPIPBase& owner) : COrvThread(0), m_roOwner(owner) {}
    ~CReadThread() override;

    void SetName(const char* name);
    void WakeUp() { m_oStartReading.Signal(); }

protected:
    void Run() override;

private:
    void ReadTurn(int socket, int type);
    // recv or recvfrom of one block; the datagram's sender becomes the peer.
    ssize_t ReceiveBlock(int socket, int type);
    // A read that returned nothing: waits, retries or ends the connection.
    void HandleReadError(int socket);

    COrvTrace m_oTrace{"COrvTCPIPBase::CReadThread"};
    COrvTCPIPBase& m_roOwner;
    COrvEvent m_oStartReading;
    std::atomic<bool> m_bStop{false};
    std::vector<char> m_oBlock;
};
